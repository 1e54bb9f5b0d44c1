// The tests' packer of words into the player's PCM layout and back (what the
// one-pass tests feed the plug-in): byte order, 3-byte 24-bit samples,
// unsigned 8-bit samples.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/pcm_words.h"

namespace {

struct LayoutCase {
    int bps;
    int32_t word;
    std::vector<uint8_t> bytes;  // what the plug-in sees
};

TEST(PcmPack, LittleEndianLayoutOfEachWidth) {
    const LayoutCase cases[] = {
        {8, 0, {0x80}},                                   // 8-bit zero is 128
        {8, int32_t(0x7F000000), {0xFF}},
        {8, int32_t(0x80000000), {0x00}},
        {8, int32_t(0xFF000000), {0x7F}},                 // -1 step
        {16, 0x12340000, {0x34, 0x12}},
        {16, int32_t(0x80000000), {0x00, 0x80}},
        {24, 0x12345600, {0x56, 0x34, 0x12}},             // three bytes, no padding
        {24, int32_t(0xFFFFFF00), {0xFF, 0xFF, 0xFF}},
        {32, 0x12345678, {0x78, 0x56, 0x34, 0x12}},
        {32, int32_t(0x80000001), {0x01, 0x00, 0x00, 0x80}},
    };
    for (const LayoutCase& c : cases) {
        std::vector<uint8_t> bytes(c.bytes.size() + 1, 0xEE);  // one guard byte past the sample
        packPcm(&c.word, 1, c.bps, bytes.data());
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end() - 1), c.bytes) << c.bps << " " << c.word;
        EXPECT_EQ(bytes.back(), 0xEE) << "wrote past a " << c.bps << "-bit sample";
        int32_t back = 0;
        unpackPcm(c.bytes.data(), 1, c.bps, &back);
        EXPECT_EQ(back, c.word) << c.bps;
    }
}

TEST(PcmPack, RoundTripKeepsTheTopBitsOfEveryWord) {
    std::vector<int32_t> words;
    uint32_t seed = 7;
    for (int i = 0; i < 4096; ++i) words.push_back(int32_t(seed = seed * 1664525u + 1013904223u));
    words.push_back(INT32_MIN);
    words.push_back(INT32_MAX);
    for (int bps : {8, 16, 24, 32}) {
        std::vector<uint8_t> pcm(words.size() * (bps / 8));
        std::vector<int32_t> back(words.size());
        packPcm(words.data(), words.size(), bps, pcm.data());
        unpackPcm(pcm.data(), words.size(), bps, back.data());
        const uint32_t mask = bps == 32 ? 0xFFFFFFFFu : ~((1u << (32 - bps)) - 1u);
        for (std::size_t i = 0; i < words.size(); ++i)
            ASSERT_EQ(uint32_t(back[i]), uint32_t(words[i]) & mask) << bps << " at " << i;
    }
}

}  // namespace
