#include "audio/rounded_words.h"

#include <cmath>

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
// to floor, so that the loops over it vectorise: inside the range the
// truncated value is the floor, less one where truncation went up.
inline int32_t roundedStep(double x, double bottom, double top) {
    const double y = x + 0.5;
    const double inside = y >= bottom && y < top + 1.0 ? y : 0.0;
    const int32_t t = int32_t(inside);
    const int32_t q = t - (double(t) > inside);
    return !(y >= bottom) ? int32_t(bottom) : y >= top + 1.0 ? int32_t(top) : q;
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
    for (int i = 0; i < 2 * count; ++i) steps[i] = roundedStep(values[i] * perStep, bottom, top);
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
