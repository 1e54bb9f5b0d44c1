#include "audio/rounded_words.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

uint64_t mixBits(uint64_t x) {  // splitmix64's finaliser
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

double uniform(uint64_t bits) { return double(bits >> 11) * (1.0 / 9007199254740992.0); }  // [0, 1)

// Triangular noise in steps, -1 .. 1, for sample `index` of the stream.
double tpdf(const WordDither& d, uint64_t index) {
    const uint64_t key = mixBits(d.stream) ^ (index * 2);
    return uniform(mixBits(key)) + uniform(mixBits(key + 1)) - 1.0;
}

// floor(x + 0.5) saturated at [bottom, top] (NaN: bottom), without a call
// to floor or a branch, so that the loops over it vectorise: clamped first
// (the floor of a value beyond the range is beyond it too), then the
// truncated value, less one where truncation went up.
inline int32_t roundedStep(double x, double bottom, double top) {
    const double y = x + 0.5;
    double c = y > bottom ? y : bottom;
    c = c < top ? c : top;
    const int32_t t = int32_t(c);
    return t - int32_t(double(t) > c);
}

}  // namespace

void roundedSteps(const StereoFrame* frames, int count, int bps, const WordDither* dither, int32_t* steps) {
    // Full scale is 2^16 in the engine: a step of bps bits is 2^(17 - bps).
    const double perStep = std::ldexp(1.0, bps - 17);
    const double top = std::ldexp(1.0, bps - 1) - 1.0, bottom = -std::ldexp(1.0, bps - 1);
    const double* values = &frames[0].left;
    if (dither) {
        for (int i = 0; i < 2 * count; ++i) {
            const double x = values[i] * perStep + tpdf(*dither, uint64_t(2 * dither->firstFrame + i));
            steps[i] = roundedStep(x, bottom, top);
        }
        return;
    }
    int i = 0;
#if defined(__SSE2__)
    // Two at a time, the same operations as roundedStep.
    const __m128d scale = _mm_set1_pd(perStep), half = _mm_set1_pd(0.5), low = _mm_set1_pd(bottom),
                  high = _mm_set1_pd(top);
    for (; i + 2 <= 2 * count; i += 2) {
        const __m128d y = _mm_add_pd(_mm_mul_pd(_mm_loadu_pd(values + i), scale), half);
        const __m128d c = _mm_min_pd(_mm_max_pd(y, low), high);  // max: NaN gives `low`
        const __m128i t = _mm_cvttpd_epi32(c);
        const __m128d up = _mm_cmpgt_pd(_mm_cvtepi32_pd(t), c);
        const __m128i less = _mm_shuffle_epi32(_mm_castpd_si128(up), _MM_SHUFFLE(2, 0, 2, 0));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(steps + i), _mm_add_epi32(t, less));
    }
#endif
    for (; i < 2 * count; ++i) steps[i] = roundedStep(values[i] * perStep, bottom, top);
}

void stepsToSamples(const int32_t* steps, int count, int bps, bool shorts, void* out) {
    if (shorts) {
        int16_t* samples = static_cast<int16_t*>(out);
        for (int i = 0; i < 2 * count; ++i) samples[i] = int16_t(steps[i]);
        return;
    }
    int32_t* words = static_cast<int32_t*>(out);
    for (int i = 0; i < 2 * count; ++i) words[i] = int32_t(uint32_t(steps[i]) << (32 - bps));
}

int64_t sidesSteps(const int32_t* input, const int32_t* center, int count, int bps, int32_t* sides) {
    const int64_t top = (int64_t(1) << (bps - 1)) - 1, bottom = -(int64_t(1) << (bps - 1));
    int64_t clipped = 0;
    for (int i = 0; i < 2 * count; ++i) {
        const int64_t s = int64_t(input[i]) - center[i];
        clipped += s < bottom || s > top;
        sides[i] = int32_t(s < bottom ? bottom : (s > top ? top : s));
    }
    return clipped;
}
