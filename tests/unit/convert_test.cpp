// PCM <-> engine-scale conversion: exact round trips, rounding, saturation,
// and that exactly the bytes of the converted samples are touched.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "audio/convert.h"
#include "support/pcm_sample.h"

namespace {

// Every value of a width, converted to doubles and back, in one buffer.
void expectRoundTrip(int bps, const std::vector<int64_t>& values) {
    const int bytes = bps / 8;
    // One buffer holds all samples back to back, so the conversion runs over long stretches as
    // well as single samples.
    std::vector<uint8_t> pcm(values.size() * bytes);
    for (size_t i = 0; i < values.size(); ++i) writePcmSample(&pcm[i * bytes], bytes, values[i]);
    const std::vector<uint8_t> original = pcm;
    std::vector<double> frames(values.size());
    const int count = int(values.size());  // one channel: count frames of one sample
    convertSamples(PcmToFrames, pcm.data(), frames.data(), count, bps, 1);
    // Wipes the source bytes, so a conversion back that skipped some samples could not pass on
    // what was left there.
    std::fill(pcm.begin(), pcm.end(), 0xA5);
    convertSamples(FramesToPcm, pcm.data(), frames.data(), count, bps, 1);
    ASSERT_EQ(pcm, original) << bps << "-bit round trip";
}

}  // namespace

TEST(ConvertSamples, RoundTripIsExactForEveryValueOf8To24Bits) {
    for (int bps : {8, 16, 24}) {
        // 8-bit PCM is unsigned, 0 to 255 with its middle at 128; the wider formats are signed, so
        // 16 bits run from -32768 to 32767. At 24 bits this makes 16777216 values, 48 MiB of PCM.
        const int64_t lo = bps == 8 ? 0 : -(int64_t(1) << (bps - 1));
        const int64_t hi = bps == 8 ? 255 : (int64_t(1) << (bps - 1)) - 1;
        std::vector<int64_t> values;
        for (int64_t v = lo; v <= hi; ++v) values.push_back(v);
        expectRoundTrip(bps, values);
    }
}

TEST(ConvertSamples, RoundTripIsExactForExtremesAndASpreadOf32BitValues) {
    std::vector<int64_t> values = {INT32_MIN, INT32_MIN + 1, -1, 0, 1, INT32_MAX - 1, INT32_MAX};
    // The 64-bit counter can step past INT32_MAX and end the loop, where a 32-bit one would
    // overflow. The stride gives 4097 values over the whole range, with changing low bits.
    for (int64_t v = INT32_MIN; v <= INT32_MAX; v += 1048573) values.push_back(v);  // prime stride
    // Every value around zero, far enough out to cross 65536 on both sides, where the low 16 bits
    // carry into the upper half.
    for (int64_t v = -70000; v <= 70000; ++v) values.push_back(v);
    expectRoundTrip(32, values);
}

// Full scale is 65536 at every width: 16-bit samples are doubled, 24-bit ones divided by 128 and
// 32-bit ones by 32768. 8-bit samples lose their offset first: (255 - 128) * 512 = 65024.
TEST(ConvertSamples, ReadsIntoTheEngineScale) {
    struct Case { int bps; int64_t sample; double expected; };
    const Case cases[] = {
        {16, 32767, 65534.0}, {16, -32768, -65536.0}, {16, 1, 2.0},
        {8, 0, -65536.0}, {8, 255, 65024.0}, {8, 128, 0.0},
        {24, 8388607, 8388607 / 128.0}, {24, -8388608, -65536.0},
        {32, INT32_MAX, INT32_MAX / 32768.0}, {32, INT32_MIN, -65536.0},
    };
    for (const Case& c : cases) {
        uint8_t pcm[4] = {};
        writePcmSample(pcm, c.bps / 8, c.sample);
        // No case expects -1, so a value that was never written fails.
        double value = -1;
        convertSamples(PcmToFrames, pcm, &value, 1, c.bps, 1);
        EXPECT_EQ(value, c.expected) << c.bps << "-bit " << c.sample;
    }
}

TEST(ConvertSamples, WritesWithRoundingAndSaturation) {
    struct Case { int bps; double value; int64_t expected; };
    const Case cases[] = {
        {16, 65536.0, 32767}, {16, 1e300, 32767}, {16, -65537.0, -32768}, {16, -1e300, -32768},
        {8, 65536.0, 255}, {8, -65537.0, 0},
        {16, 0.4, 0}, {16, -0.4, -1}, {16, 2.9, 1}, {16, 0.0, 0},
        {32, 65536.0, INT32_MAX}, {32, -65536.0, INT32_MIN},
        {32, 0.5 / 32768, 1},   // half a 32-bit step rounds away from zero
        {32, -0.5 / 32768, -1},
        {24, 1.0 / 128, 1}, {24, -0.25 / 128, -1},
    };
    for (const Case& c : cases) {
        uint8_t pcm[4] = {};
        double value = c.value;
        convertSamples(FramesToPcm, pcm, &value, 1, c.bps, 1);
        EXPECT_EQ(readPcmSample(pcm, c.bps / 8), c.expected) << c.bps << "-bit " << c.value;
    }
}

TEST(ConvertSamples, TouchesExactlyTheConvertedBytes) {
    for (int bps : {8, 16, 24, 32}) {
        const int bytes = bps / 8, frames = 5, guard = 16;
        // Five stereo frames sit between two guards of 16 bytes; the doubles have one guard value
        // on each side, hence the + 1 in the calls.
        std::vector<uint8_t> buffer(guard + frames * 2 * bytes + guard, 0x5A);
        std::vector<double> values(frames * 2 + 2, 1234.5);
        convertSamples(PcmToFrames, buffer.data() + guard, values.data() + 1, frames, bps, 2);
        EXPECT_EQ(values.front(), 1234.5);
        EXPECT_EQ(values.back(), 1234.5);
        convertSamples(FramesToPcm, buffer.data() + guard, values.data() + 1, frames, bps, 2);
        for (int i = 0; i < guard; ++i) {
            EXPECT_EQ(buffer[i], 0x5A) << bps;
            EXPECT_EQ(buffer[buffer.size() - 1 - i], 0x5A) << bps;
        }
        // Nothing at all for a count of zero or less.
        std::vector<uint8_t> copy = buffer;
        convertSamples(FramesToPcm, buffer.data() + guard, values.data() + 1, 0, bps, 2);
        convertSamples(FramesToPcm, buffer.data() + guard, values.data() + 1, -3, bps, 2);
        EXPECT_EQ(buffer, copy);
    }
}

TEST(ConvertSamples, LastSampleEndingAtTheBufferEndIsConvertedInPlace) {
    // An exactly sized heap buffer: a sanitizer build reports any byte past it.
    for (int bps : {8, 16, 24, 32}) {
        const int bytes = bps / 8;
        std::vector<uint8_t> pcm(3 * 2 * bytes);
        // An odd factor keeps all these bytes distinct, so swapped or shifted bytes show up. At 24
        // bits the buffer has 18 bytes, and a 4-byte access to the last sample would run past its
        // end.
        for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = uint8_t(17 * i + 3);
        const std::vector<uint8_t> original = pcm;
        std::vector<double> frames(6);
        convertSamples(PcmToFrames, pcm.data(), frames.data(), 3, bps, 2);
        convertSamples(FramesToPcm, pcm.data(), frames.data(), 3, bps, 2);
        EXPECT_EQ(pcm, original) << bps;
    }
}
