#include "support/plain_convert.h"

namespace {

constexpr double kToEngineScale = 0.000030517578125;  // 2^-15
constexpr double kFromEngineScale = 32768.0;          // 2^15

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

}  // namespace

void plainPcmToValues(const uint8_t* pcm, double* values, std::ptrdiff_t samples, int bytes) {
    switch (bytes) {
        case 1: pcmToFrames<1>(pcm, values, samples); break;
        case 2: pcmToFrames<2>(pcm, values, samples); break;
        case 3: pcmToFrames<3>(pcm, values, samples); break;
        case 4: pcmToFrames<4>(pcm, values, samples); break;
        default: break;
    }
}

void plainValuesToPcm(const double* values, uint8_t* pcm, std::ptrdiff_t samples, int bytes) {
    switch (bytes) {
        case 1: framesToPcm<1>(values, pcm, samples); break;
        case 2: framesToPcm<2>(values, pcm, samples); break;
        case 3: framesToPcm<3>(values, pcm, samples); break;
        case 4: framesToPcm<4>(values, pcm, samples); break;
        default: break;
    }
}
