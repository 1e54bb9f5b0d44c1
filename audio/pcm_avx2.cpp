// The AVX2 kernel set: four doubles a vector, built with -mavx2 and never
// with FMA. The same words and IEEE operations as the plain rules
// (pcm_scalar.h); byte shuffles gather and scatter the 24-bit samples. The
// last few samples, which a full vector load or store would run past, take
// the plain loop.
#include "audio/pcm_kernels.h"

#include <immintrin.h>

#include "audio/pcm_pack.h"
#include "audio/pcm_scalar.h"

namespace {

inline __m128i load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Four and eight words to doubles in the engine scale.
inline void storeValues(double* values, __m128i words) {
    _mm256_storeu_pd(values, _mm256_mul_pd(_mm256_cvtepi32_pd(words), _mm256_set1_pd(kPcmToEngine)));
}
inline void storeValues(double* values, __m256i words) {
    storeValues(values, _mm256_castsi256_si128(words));
    storeValues(values + 4, _mm256_extracti128_si256(words, 1));
}

// Four doubles to their saturated, rounded words (toSaturatedWord). maxpd
// and minpd return their second operand for a NaN, as the plain
// comparisons do.
inline __m128i saturatedWords(const double* values) {
    const __m256d y = _mm256_mul_pd(_mm256_loadu_pd(values), _mm256_set1_pd(kEngineToPcm));
    const __m256d clamped =
        _mm256_min_pd(_mm256_max_pd(y, _mm256_set1_pd(kWordMin)), _mm256_set1_pd(kWordMax));
    const __m256d positive = _mm256_cmp_pd(y, _mm256_setzero_pd(), _CMP_GT_OQ);
    // -0.5, with the sign bit cleared (+0.5) where y > 0.
    const __m256d half = _mm256_xor_pd(_mm256_set1_pd(-0.5), _mm256_and_pd(positive, _mm256_set1_pd(-0.0)));
    return _mm256_cvttpd_epi32(_mm256_add_pd(clamped, half));
}

void read8(const uint8_t* __restrict pcm, double* __restrict values, std::ptrdiff_t samples) {
    std::ptrdiff_t i = 0;
    for (; i + 16 <= samples; i += 16) {
        const __m128i bytes = _mm_xor_si128(load(pcm + i), _mm_set1_epi8(char(0x80)));
        storeValues(values + i, _mm256_slli_epi32(_mm256_cvtepi8_epi32(bytes), 24));
        storeValues(values + i + 8, _mm256_slli_epi32(_mm256_cvtepi8_epi32(_mm_srli_si128(bytes, 8)), 24));
    }
    readSamples<1>(pcm + i, values + i, samples - i);
}

void read16(const uint8_t* __restrict pcm, double* __restrict values, std::ptrdiff_t samples) {
    std::ptrdiff_t i = 0;
    for (; i + 16 <= samples; i += 16) {
        storeValues(values + i, _mm256_slli_epi32(_mm256_cvtepi16_epi32(load(pcm + 2 * i)), 16));
        storeValues(values + i + 8, _mm256_slli_epi32(_mm256_cvtepi16_epi32(load(pcm + 2 * i + 16)), 16));
    }
    readSamples<2>(pcm + 2 * i, values + i, samples - i);
}

void read24(const uint8_t* __restrict pcm, double* __restrict values, std::ptrdiff_t samples) {
    // Per 128-bit half: samples 0..3 of its 16 bytes, each to the top of a word.
    const __m256i toWords = _mm256_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11,
                                             -1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
    std::ptrdiff_t i = 0;
    for (; i + 10 <= samples; i += 8) {  // the loads reach 28 bytes of the 30 or more left
        const uint8_t* p = pcm + 3 * i;
        const __m256i bytes = _mm256_inserti128_si256(_mm256_castsi128_si256(load(p)), load(p + 12), 1);
        storeValues(values + i, _mm256_shuffle_epi8(bytes, toWords));
    }
    readSamples<3>(pcm + 3 * i, values + i, samples - i);
}

void read32(const uint8_t* __restrict pcm, double* __restrict values, std::ptrdiff_t samples) {
    std::ptrdiff_t i = 0;
    for (; i + 8 <= samples; i += 8) {
        storeValues(values + i, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pcm + 4 * i)));
    }
    readSamples<4>(pcm + 4 * i, values + i, samples - i);
}

void write24(const double* __restrict values, uint8_t* __restrict pcm, std::ptrdiff_t samples) {
    // The top three bytes of each word, twelve bytes in a row.
    const __m128i topBytes = _mm_setr_epi8(1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, -1, -1, -1, -1);
    std::ptrdiff_t i = 0;
    for (; i + 8 <= samples; i += 8) {
        const __m128i a = _mm_shuffle_epi8(saturatedWords(values + i), topBytes);
        const __m128i b = _mm_shuffle_epi8(saturatedWords(values + i + 4), topBytes);
        uint8_t* p = pcm + 3 * i;
        storeBytes(p, _mm_or_si128(a, _mm_slli_si128(b, 12)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 16), _mm_srli_si128(b, 4));
    }
    writeSamples<3>(values + i, pcm + 3 * i, samples - i);
}

}  // namespace

extern const PcmKernels kPcmAvx2 = {
    "avx2",
    {read8, read16, read24, read32},
    {writePacked8<saturatedWords>, writePacked16<saturatedWords>, write24, writePacked32<saturatedWords>},
};
