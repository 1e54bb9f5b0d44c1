// The SSE2 kernel set: two doubles a vector. Each loop builds the samples'
// 32-bit words (see pcm_scalar.h) a vector at a time and converts them with
// the same IEEE operations as the plain rules; the last few samples, which
// a full vector load or store would run past, take the plain loop.
#include "audio/pcm_kernels.h"

#include <emmintrin.h>

#include <cstring>

#include "audio/pcm_pack.h"
#include "audio/pcm_scalar.h"

namespace {

// Four words to four doubles in the engine scale.
inline void storeValues(double* values, __m128i words) {
    const __m128d scale = _mm_set1_pd(kPcmToEngine);
    _mm_storeu_pd(values, _mm_mul_pd(_mm_cvtepi32_pd(words), scale));
    _mm_storeu_pd(values + 2, _mm_mul_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(words, 0x0E)), scale));
}

// Two doubles to their saturated, rounded words (toSaturatedWord) in the
// low half. maxpd and minpd return their second operand for a NaN, as the
// plain comparisons do.
inline __m128i saturatedWords(__m128d value) {
    const __m128d y = _mm_mul_pd(value, _mm_set1_pd(kEngineToPcm));
    const __m128d clamped = _mm_min_pd(_mm_max_pd(y, _mm_set1_pd(kWordMin)), _mm_set1_pd(kWordMax));
    const __m128d positive = _mm_cmpgt_pd(y, _mm_setzero_pd());
    // -0.5, with the sign bit cleared (+0.5) where y > 0.
    const __m128d half = _mm_xor_pd(_mm_set1_pd(-0.5), _mm_and_pd(positive, _mm_set1_pd(-0.0)));
    return _mm_cvttpd_epi32(_mm_add_pd(clamped, half));
}

// Four doubles to four words.
inline __m128i saturatedWords4(const double* values) {
    return _mm_unpacklo_epi64(saturatedWords(_mm_loadu_pd(values)), saturatedWords(_mm_loadu_pd(values + 2)));
}

inline __m128i load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

void read8(const uint8_t* __restrict pcm, double* __restrict values, std::ptrdiff_t samples) {
    const __m128i zero = _mm_setzero_si128();
    std::ptrdiff_t i = 0;
    for (; i + 16 <= samples; i += 16) {
        const __m128i bytes = _mm_xor_si128(load(pcm + i), _mm_set1_epi8(char(0x80)));
        const __m128i low = _mm_unpacklo_epi8(zero, bytes);  // each byte at the top of 16 bits
        const __m128i high = _mm_unpackhi_epi8(zero, bytes);
        storeValues(values + i, _mm_unpacklo_epi16(zero, low));
        storeValues(values + i + 4, _mm_unpackhi_epi16(zero, low));
        storeValues(values + i + 8, _mm_unpacklo_epi16(zero, high));
        storeValues(values + i + 12, _mm_unpackhi_epi16(zero, high));
    }
    readSamples<1>(pcm + i, values + i, samples - i);
}

void read16(const uint8_t* __restrict pcm, double* __restrict values, std::ptrdiff_t samples) {
    const __m128i zero = _mm_setzero_si128();
    std::ptrdiff_t i = 0;
    for (; i + 8 <= samples; i += 8) {
        const __m128i pairs = load(pcm + 2 * i);
        storeValues(values + i, _mm_unpacklo_epi16(zero, pairs));
        storeValues(values + i + 4, _mm_unpackhi_epi16(zero, pairs));
    }
    readSamples<2>(pcm + 2 * i, values + i, samples - i);
}

// Four samples from the first 12 of 16 loaded bytes: each shifted down by
// its offset, the low dwords gathered, the three bytes moved to the top.
inline __m128i words24(__m128i bytes) {
    const __m128i first = _mm_unpacklo_epi32(bytes, _mm_srli_si128(bytes, 3));
    const __m128i second = _mm_unpacklo_epi32(_mm_srli_si128(bytes, 6), _mm_srli_si128(bytes, 9));
    return _mm_slli_epi32(_mm_unpacklo_epi64(first, second), 8);
}

void read24(const uint8_t* __restrict pcm, double* __restrict values, std::ptrdiff_t samples) {
    std::ptrdiff_t i = 0;
    for (; i + 6 <= samples; i += 4) {  // the load reads 16 bytes of the 18 or more left
        storeValues(values + i, words24(load(pcm + 3 * i)));
    }
    readSamples<3>(pcm + 3 * i, values + i, samples - i);
}

void read32(const uint8_t* __restrict pcm, double* __restrict values, std::ptrdiff_t samples) {
    std::ptrdiff_t i = 0;
    for (; i + 4 <= samples; i += 4) storeValues(values + i, load(pcm + 4 * i));
    readSamples<4>(pcm + 4 * i, values + i, samples - i);
}

void write24(const double* __restrict values, uint8_t* __restrict pcm, std::ptrdiff_t samples) {
    const __m128i lowThree = _mm_set_epi32(0, 0xFFFFFF, 0, 0xFFFFFF);
    const __m128i lowSix = _mm_set_epi32(0, 0, 0xFFFF, -1);
    std::ptrdiff_t i = 0;
    for (; i + 4 <= samples; i += 4) {
        // Words a b c d; their top three bytes as 24-bit values a' b' c' d'.
        const __m128i w = _mm_srli_epi32(saturatedWords4(values + i), 8);
        // 64-bit halves a' | b' << 24 and c' | d' << 24 (six bytes each) ...
        const __m128i halves = _mm_or_si128(_mm_and_si128(w, lowThree), _mm_slli_epi64(_mm_srli_epi64(w, 32), 24));
        // ... joined into twelve bytes.
        const __m128i packed = _mm_or_si128(_mm_and_si128(halves, lowSix),
                                            _mm_andnot_si128(lowSix, _mm_srli_si128(halves, 2)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(pcm + 3 * i), packed);
        const int last = _mm_cvtsi128_si32(_mm_srli_si128(packed, 8));
        std::memcpy(pcm + 3 * i + 8, &last, 4);
    }
    writeSamples<3>(values + i, pcm + 3 * i, samples - i);
}

}  // namespace

extern const PcmKernels kPcmSse2 = {
    "sse2",
    {read8, read16, read24, read32},
    {writePacked8<saturatedWords4>, writePacked16<saturatedWords4>, write24, writePacked32<saturatedWords4>},
};
