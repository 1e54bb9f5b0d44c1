#include "audio/convert.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr double kToEngineScale = 0.000030517578125;  // 2^-15
constexpr double kFromEngineScale = 32768.0;          // 2^15

// The width is a template parameter, so each loop is specialised once per
// call instead of branching on the width for every sample.
template <int Bytes>
void pcmToFrames(const uint8_t* pcm, double* out, std::ptrdiff_t samples) {
    constexpr int shift = 32 - 8 * Bytes;
    constexpr uint32_t topBit = Bytes == 1 ? 0x80000000u : 0u;  // 8-bit PCM is unsigned
    for (std::ptrdiff_t i = 0; i < samples; ++i, pcm += Bytes) {
        uint32_t word = 0;
        for (int b = 0; b < Bytes; ++b) word |= uint32_t(pcm[b]) << (8 * b);
        word = (word << shift) ^ topBit;
        out[i] = double(int32_t(word)) * kToEngineScale;
    }
}

// Rounds half away from zero at 32-bit resolution and saturates; the
// comparisons are written so that a NaN saturates to the negative bound
// instead of reaching an undefined float-to-int conversion.
inline int32_t toSaturatedWord(double v) {
    double y = v * kFromEngineScale;
    if (y > 0) {
        y = (y < 2147483647.0 ? y : 2147483647.0) + 0.5;
    } else {
        y = (y > -2147483648.0 ? y : -2147483648.0) - 0.5;
    }
    return int32_t(y);  // truncation toward zero; y is within int32 range here
}

template <int Bytes>
void framesToPcm(const double* in, uint8_t* pcm, std::ptrdiff_t samples) {
    constexpr int shift = 32 - 8 * Bytes;
    constexpr uint32_t topBit = Bytes == 1 ? 0x80000000u : 0u;
    for (std::ptrdiff_t i = 0; i < samples; ++i, pcm += Bytes) {
        // Dropping the low bits rounds toward minus infinity at the target width.
        const uint32_t word = (uint32_t(toSaturatedWord(in[i])) ^ topBit) >> shift;
        for (int b = 0; b < Bytes; ++b) pcm[b] = uint8_t(word >> (8 * b));
    }
}

template <int Bytes>
void convertWidth(ConvertDirection direction, uint8_t* pcm, double* frames, std::ptrdiff_t samples) {
    if (direction == PcmToFrames) {
        pcmToFrames<Bytes>(pcm, frames, samples);
    } else {
        framesToPcm<Bytes>(frames, pcm, samples);
    }
}

}  // namespace

void convertSamples(ConvertDirection direction, void* pcm, double* frames, int count, int bps, int nch) {
    if (count <= 0 || nch <= 0) return;
    const std::ptrdiff_t samples = static_cast<std::ptrdiff_t>(count) * nch;  // a buffer this long fits the address space
    uint8_t* bytes = static_cast<uint8_t*>(pcm);
    switch ((bps + 7) / 8) {
        case 1: convertWidth<1>(direction, bytes, frames, samples); break;
        case 2: convertWidth<2>(direction, bytes, frames, samples); break;
        case 3: convertWidth<3>(direction, bytes, frames, samples); break;
        case 4: convertWidth<4>(direction, bytes, frames, samples); break;
        default: break;  // callers pass only 8, 16, 24 or 32
    }
}
