// Every sample conversion kernel set against the plain conversion, bit for
// bit: every 8- and 16-bit sample, random wider ones, and values at the
// rounding ties, the width steps and saturation, NaN and infinities. Every
// length up to a few vectors and every misalignment, so the vector loops and
// their tails both run; the bytes and doubles around a run stay untouched.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "audio/pcm_kernels.h"
#include "support/kernel_sets.h"
#include "support/plain_convert.h"

namespace {

constexpr int kGuard = 32;          // bytes (or doubles) either side of a run
constexpr int kLongestShortRun = 70;  // past the widest vector loop plus its tail
constexpr uint8_t kGuardByte = 0x5A;

// Doubles compared as bit patterns: NaNs and signed zeros must agree too.
bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

std::string exactly(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// Reads `samples` samples at byte offset `shift` of pcm with the kernel and
// with the plain code, into guarded buffers; true when they agree.
::testing::AssertionResult readsAlike(const PcmKernels& set, int bytes, const std::vector<uint8_t>& pcm,
                                      int shift, std::ptrdiff_t samples) {
    const double sentinel = -1.25;
    std::vector<double> expected(samples + 2 * kGuard, sentinel), actual = expected;
    plainPcmToValues(pcm.data() + shift, expected.data() + kGuard, samples, bytes);
    set.read[bytes - 1](pcm.data() + shift, actual.data() + kGuard, samples);
    if (sameBits(actual, expected)) return ::testing::AssertionSuccess();
    for (size_t i = 0; i < actual.size(); ++i) {
        if (std::memcmp(&actual[i], &expected[i], sizeof(double)) != 0) {
            return ::testing::AssertionFailure() << set.name << " " << 8 * bytes << "-bit read of " << samples
                                                 << " at offset " << shift << ": value " << i - kGuard << " is "
                                                 << exactly(actual[i]) << ", plain " << exactly(expected[i]);
        }
    }
    return ::testing::AssertionFailure();
}

::testing::AssertionResult writesAlike(const PcmKernels& set, int bytes, const std::vector<double>& values,
                                       int shift, std::ptrdiff_t samples) {
    std::vector<uint8_t> expected(samples * bytes + 2 * kGuard, kGuardByte), actual = expected;
    plainValuesToPcm(values.data() + shift, expected.data() + kGuard + shift, samples, bytes);
    set.write[bytes - 1](values.data() + shift, actual.data() + kGuard + shift, samples);
    if (actual == expected) return ::testing::AssertionSuccess();
    for (size_t i = 0; i < actual.size(); ++i) {
        if (actual[i] != expected[i]) {
            const std::ptrdiff_t byte = std::ptrdiff_t(i) - kGuard - shift;
            const std::ptrdiff_t sample = byte >= 0 ? byte / bytes : -1;
            return ::testing::AssertionFailure()
                   << set.name << " " << 8 * bytes << "-bit write of " << samples << " at offset " << shift
                   << ": byte " << byte << " differs"
                   << (sample >= 0 && sample < samples ? " (value " + exactly(values[shift + sample]) + ")"
                                                       : std::string(" (outside the run)"));
        }
    }
    return ::testing::AssertionFailure();
}

// Values that sit where the conversion decides something: 32-bit rounding
// ties and their neighbours, the steps of every target width, saturation,
// and what is not a number at all.
std::vector<double> edgeValues() {
    std::vector<double> edges;
    auto withNeighbours = [&](double v) {
        edges.push_back(v);
        edges.push_back(std::nextafter(v, -INFINITY));
        edges.push_back(std::nextafter(v, INFINITY));
    };
    const double step = 1.0 / 32768;  // one 32-bit word step in the engine scale
    for (double word : {0.0, 1.0, 2.0, 3.0, 255.0, 256.0, 65535.0, 65536.0, 16777215.0, 16777216.0, 1e9,
                        2147483646.0, 2147483647.0, 2147483648.0}) {
        for (double sign : {1.0, -1.0}) {
            withNeighbours(sign * word * step);
            withNeighbours(sign * (word + 0.5) * step);  // a tie
            withNeighbours(sign * (word - 0.5) * step);
        }
    }
    for (int bits : {8, 16, 24}) {  // the steps of each narrower width
        const double widthStep = std::ldexp(1.0, 32 - bits) * step;
        for (double k : {-2.0, -1.0, 1.0, 2.0, 127.0, -128.0}) withNeighbours(k * widthStep);
    }
    for (double v : {65536.0, -65536.0, 65537.0, -65537.0, 1e300, -1e300, DBL_MAX, -DBL_MAX, DBL_MIN, -DBL_MIN,
                     DBL_TRUE_MIN, -DBL_TRUE_MIN, 0.4, -0.4, 2.9}) {
        withNeighbours(v);
    }
    edges.push_back(-0.0);
    edges.push_back(INFINITY);
    edges.push_back(-INFINITY);
    edges.push_back(std::numeric_limits<double>::quiet_NaN());
    edges.push_back(-std::numeric_limits<double>::quiet_NaN());
    edges.push_back(std::numeric_limits<double>::signaling_NaN());
    return edges;
}

// The edges, then random values: inside and beyond full scale, exact ties
// at random words, and arbitrary bit patterns (NaNs and infinities among them).
std::vector<double> writeMaterial() {
    std::vector<double> values = edgeValues();
    std::mt19937_64 generator(11);
    std::uniform_real_distribution<double> beyondFullScale(-70000.0, 70000.0);
    std::uniform_int_distribution<int64_t> word(INT32_MIN, INT32_MAX);
    for (int i = 0; i < 20000; ++i) {
        values.push_back(beyondFullScale(generator));
        values.push_back((double(word(generator)) + 0.5) / 32768);
        const uint64_t bits = generator();
        double any;
        std::memcpy(&any, &bits, sizeof any);
        values.push_back(any);
    }
    return values;
}

}  // namespace

TEST(PcmKernels, ReadLikeThePlainConversion) {
    std::mt19937 generator(5);
    for (const PcmKernels* set : conversionSets()) {
        for (int bytes = 1; bytes <= 4; ++bytes) {
            // Every 8- and 16-bit sample (twice, at both byte alignments), random wider ones.
            std::vector<uint8_t> pcm;
            if (bytes <= 2) {
                for (uint32_t v = 0; v < (1u << (8 * bytes)); ++v) {
                    for (int b = 0; b < bytes; ++b) pcm.push_back(uint8_t(v >> (8 * b)));
                }
            } else {
                for (int i = 0; i < bytes * 65536; ++i) pcm.push_back(uint8_t(generator()));
            }
            pcm.push_back(0);  // room for the shifted run
            const std::ptrdiff_t all = std::ptrdiff_t(pcm.size() - 1) / bytes;
            EXPECT_TRUE(readsAlike(*set, bytes, pcm, 0, all));
            EXPECT_TRUE(readsAlike(*set, bytes, pcm, 1, all));
            // Short runs: every vector loop count and tail, every misalignment.
            for (int shift = 0; shift < 4; ++shift) {
                for (int samples = 0; samples <= kLongestShortRun; ++samples) {
                    // Exactly sized, so a sanitizer build sees a read past the run.
                    std::vector<uint8_t> run(pcm.begin() + 97, pcm.begin() + 97 + shift + samples * bytes);
                    ASSERT_TRUE(readsAlike(*set, bytes, run, shift, samples));
                }
            }
        }
    }
}

TEST(PcmKernels, WriteLikeThePlainConversionAtTiesSaturationAndNaN) {
    const std::vector<double> values = writeMaterial();
    const std::vector<double> edges = edgeValues();
    for (const PcmKernels* set : conversionSets()) {
        for (int bytes = 1; bytes <= 4; ++bytes) {
            for (int shift = 0; shift < 4; ++shift) {
                EXPECT_TRUE(writesAlike(*set, bytes, values, shift, std::ptrdiff_t(values.size()) - 4));
                for (int samples = 0; samples <= kLongestShortRun; ++samples) {
                    ASSERT_TRUE(writesAlike(*set, bytes, edges, shift, samples));
                }
            }
        }
    }
}
