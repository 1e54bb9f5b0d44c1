// The classic vocal remover's arithmetic: half the channel difference, with
// the rounding and saturation of the sample conversion.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "audio/vocal_remover.h"
#include "support/pcm_sample.h"

namespace {

struct FrameCase {
    int bps;
    int64_t left, right;   // input frame
    int64_t expected;      // both output channels
};

}  // namespace

TEST(RemoveVocals, HalvesTheChannelDifference) {
    const FrameCase cases[] = {
        {16, 1000, 200, 400}, {16, 200, 1000, -400}, {16, 777, 777, 0},
        {16, 1001, 200, 400},     // 400.5 rounds toward minus infinity at 16 bits
        {16, 32767, -32768, 32767},
        {8, 255, 0, 255}, {8, 0, 255, 0}, {8, 128, 128, 128},
        {24, 8388607, -8388608, 8388607}, {24, -3, 4, -4},
        {32, INT32_MAX, INT32_MIN, INT32_MAX},  // beyond full scale: saturates
        {32, INT32_MIN, INT32_MAX, INT32_MIN},
    };
    for (const FrameCase& c : cases) {
        const int bytes = c.bps / 8;
        std::vector<uint8_t> pcm(2 * bytes);
        writePcmSample(&pcm[0], bytes, c.left);
        writePcmSample(&pcm[bytes], bytes, c.right);
        removeVocals(pcm.data(), 1, c.bps);
        EXPECT_EQ(readPcmSample(&pcm[0], bytes), c.expected) << c.bps << ": " << c.left << ", " << c.right;
        EXPECT_EQ(readPcmSample(&pcm[bytes], bytes), c.expected) << c.bps << ": " << c.left << ", " << c.right;
    }
}

// A long buffer is processed in pieces: every frame comes out as it does
// alone, whatever its place in the buffer.
TEST(RemoveVocals, LongBuffersMatchFrameByFrame) {
    for (int bps : {8, 16, 24, 32}) {
        const int bytes = bps / 8, frames = 1000;
        std::vector<uint8_t> pcm(size_t(2 * bytes * frames));
        uint32_t seed = 12345;
        for (uint8_t& b : pcm) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
        std::vector<uint8_t> alone = pcm;
        for (int f = 0; f < frames; ++f) removeVocals(&alone[size_t(2 * bytes * f)], 1, bps);
        removeVocals(pcm.data(), frames, bps);
        EXPECT_EQ(pcm, alone) << bps << "-bit";
    }
}
