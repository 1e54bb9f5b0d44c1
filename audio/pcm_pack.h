// The vector writers that pack four 32-bit words at a time into 8-, 16- and
// 32-bit samples, shared by the SSE2 and AVX2 sets: Words(values) gives the
// saturated, rounded words of four doubles (toSaturatedWord). The last few
// samples take the plain loop. Internal linkage (see pcm_scalar.h).
#pragma once

#include <emmintrin.h>

#include "audio/pcm_scalar.h"

namespace {

using FourWords = __m128i (*)(const double* values);

inline void storeBytes(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Arithmetic shifts keep each target sample's bits in the low bytes and
// keep the packs from saturating, so a pack only drops the high bytes.
template <FourWords Words>
void writePacked8(const double* __restrict values, uint8_t* __restrict pcm, std::ptrdiff_t samples) {
    std::ptrdiff_t i = 0;
    for (; i + 16 <= samples; i += 16) {
        const __m128i a = _mm_srai_epi32(Words(values + i), 24);
        const __m128i b = _mm_srai_epi32(Words(values + i + 4), 24);
        const __m128i c = _mm_srai_epi32(Words(values + i + 8), 24);
        const __m128i d = _mm_srai_epi32(Words(values + i + 12), 24);
        const __m128i bytes = _mm_packs_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
        storeBytes(pcm + i, _mm_xor_si128(bytes, _mm_set1_epi8(char(0x80))));
    }
    writeSamples<1>(values + i, pcm + i, samples - i);
}

template <FourWords Words>
void writePacked16(const double* __restrict values, uint8_t* __restrict pcm, std::ptrdiff_t samples) {
    std::ptrdiff_t i = 0;
    for (; i + 8 <= samples; i += 8) {
        const __m128i a = _mm_srai_epi32(Words(values + i), 16);
        const __m128i b = _mm_srai_epi32(Words(values + i + 4), 16);
        storeBytes(pcm + 2 * i, _mm_packs_epi32(a, b));
    }
    writeSamples<2>(values + i, pcm + 2 * i, samples - i);
}

template <FourWords Words>
void writePacked32(const double* __restrict values, uint8_t* __restrict pcm, std::ptrdiff_t samples) {
    std::ptrdiff_t i = 0;
    for (; i + 4 <= samples; i += 4) storeBytes(pcm + 4 * i, Words(values + i));
    writeSamples<4>(values + i, pcm + 4 * i, samples - i);
}

}  // namespace
