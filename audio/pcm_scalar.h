// One sample's conversion in plain C++: the rules every kernel set of
// pcm_kernels.h reproduces bit for bit, and the loops of the portable set
// and of the vector sets' tails.
//
// Internal linkage on purpose: the AVX2 file includes this too, and nothing
// compiled there may be shared with (and so picked by the linker for) code
// that runs on processors without AVX.
#pragma once

#include <cstddef>
#include <cstdint>

namespace {

constexpr double kPcmToEngine = 0.000030517578125;  // 2^-15
constexpr double kEngineToPcm = 32768.0;            // 2^15
constexpr double kWordMax = 2147483647.0;
constexpr double kWordMin = -2147483648.0;

// A sample of Bytes bytes sits at the top of a signed 32-bit word; 8-bit
// PCM is unsigned, so its top bit is inverted there.
template <int Bytes>
constexpr int kWordShift = 32 - 8 * Bytes;
template <int Bytes>
constexpr uint32_t kTopBit = Bytes == 1 ? 0x80000000u : 0u;

template <int Bytes>
inline double readSample(const uint8_t* pcm) {
    uint32_t word = 0;
    for (int b = 0; b < Bytes; ++b) word |= uint32_t(pcm[b]) << (8 * b);
    word = (word << kWordShift<Bytes>) ^ kTopBit<Bytes>;
    return double(int32_t(word)) * kPcmToEngine;
}

// Rounds half away from zero at 32-bit resolution and saturates. Clamping
// first and then adding +-0.5 by the sign is the same arithmetic as
// "y > 0 ? min(y, max) + 0.5 : max(y, min) - 0.5" (x - 0.5 and x + -0.5 are
// one IEEE operation), written without branches. The comparisons send a NaN
// to the negative bound, never to an undefined float-to-int conversion.
inline int32_t toSaturatedWord(double value) {
    const double y = value * kEngineToPcm;
    double clamped = y > kWordMin ? y : kWordMin;
    clamped = clamped < kWordMax ? clamped : kWordMax;
    return int32_t(clamped + (y > 0 ? 0.5 : -0.5));  // truncation; within int32 range here
}

// Dropping the low bits of the word rounds toward minus infinity at the
// target width.
template <int Bytes>
inline void writeSample(double value, uint8_t* pcm) {
    const uint32_t word = (uint32_t(toSaturatedWord(value)) ^ kTopBit<Bytes>) >> kWordShift<Bytes>;
    for (int b = 0; b < Bytes; ++b) pcm[b] = uint8_t(word >> (8 * b));
}

template <int Bytes>
void readSamples(const uint8_t* pcm, double* values, std::ptrdiff_t samples) {
    for (std::ptrdiff_t i = 0; i < samples; ++i, pcm += Bytes) values[i] = readSample<Bytes>(pcm);
}

template <int Bytes>
void writeSamples(const double* values, uint8_t* pcm, std::ptrdiff_t samples) {
    for (std::ptrdiff_t i = 0; i < samples; ++i, pcm += Bytes) writeSample<Bytes>(values[i], pcm);
}

}  // namespace
