// Radix-2 decimation-in-time fast Hartley transform, bit-reversed input,
// natural-order output. The passes of span 4 and 8 run together on each
// group of eight; the general passes combine two half-span transforms with
// twiddles from the sine table, two butterflies at a time in SSE2 lanes.
// Every value is computed by the same operations on the same operands as in
// the one-at-a-time form, so the result bits do not depend on the grouping.
// (The extraction window uses its own vector pipeline, lane_transform.h.)
#include "engine/hartley.h"

#include "engine/simd.h"

namespace {

constexpr double kSqrtHalf = 0.7071067811865476;

// The length-4 passes on x[0..3] and x[4..7], then the length-8 pass on x[0..7].
void spanFourEight(double* x) {
    for (int q = 0; q < 8; q += 4) {
        const double a = x[q], b = x[q + 1], c = x[q + 2], d = x[q + 3];
        x[q] = (a + b) + (c + d);
        x[q + 1] = (a - b) + (c - d);
        x[q + 2] = (a + b) - (c + d);
        x[q + 3] = (a - b) - (c - d);
    }
    const double x0 = x[0], x1 = x[1], x2 = x[2], x3 = x[3];
    const double x4 = x[4], x5 = x[5], x6 = x[6], x7 = x[7];
    x[0] = x0 + x4;
    x[4] = x0 - x4;
    x[2] = x2 + x6;
    x[6] = x2 - x6;
    const double m = (x5 + x7) * kSqrtHalf;
    x[1] = x1 + m;
    x[5] = x1 - m;
    const double t = (x5 - x7) * kSqrtHalf;
    x[3] = x3 + t;
    x[7] = x3 - t;
}

// Butterfly k of a block at x (= values + h) with half-span c: pairs bins
// k and c - k of the second half-transform, which share one twiddle.
inline void butterfly(double* x, int c, int k, double s, double co) {
    const double u = x[c + k];
    const double v = x[2 * c - k];
    const double t1 = co * u + s * v;
    const double t2 = s * u - co * v;
    const double p = x[k];
    const double r = x[c - k];
    x[k] = p + t1;
    x[c + k] = p - t1;
    x[c - k] = r + t2;
    x[2 * c - k] = r - t2;
}

// Butterflies k and k + 1 (k even) side by side: their p and u are adjacent
// ascending, their r and v adjacent descending.
inline void butterflyPair(double* x, int c, int k, __m128d s, __m128d co) {
    const __m128d u = Sse2::load(x + c + k);
    const __m128d v = Sse2::loadReversed(x + 2 * c - k - 1);
    const __m128d t1 = Sse2::add(Sse2::mul(co, u), Sse2::mul(s, v));
    const __m128d t2 = Sse2::sub(Sse2::mul(s, u), Sse2::mul(co, v));
    const __m128d p = Sse2::load(x + k);
    const __m128d r = Sse2::loadReversed(x + c - k - 1);
    Sse2::store(x + k, Sse2::add(p, t1));
    Sse2::store(x + c + k, Sse2::sub(p, t1));
    Sse2::storeReversed(x + c - k - 1, Sse2::add(r, t2));
    Sse2::storeReversed(x + 2 * c - k - 1, Sse2::sub(r, t2));
}

void generalPass(double* values, int count, int c, const double* sineTable) {
    const int e = count / (2 * c);
    const int quarter = count / 4;
    const int half = c / 2;
    for (int h = 0; h < count; h += 2 * c) {
        double* x = values + h;
        const double x0 = x[0], xc = x[c];
        x[0] = x0 + xc;
        x[c] = x0 - xc;
        const double xh = x[half], xch = x[c + half];
        x[half] = xh + xch;
        x[c + half] = xh - xch;
        butterfly(x, c, 1, sineTable[e], sineTable[e + quarter]);
        for (int k = 2; k < half; k += 2) {
            const __m128d s = _mm_set_pd(sineTable[(k + 1) * e], sineTable[k * e]);
            const __m128d co = _mm_set_pd(sineTable[(k + 1) * e + quarter], sineTable[k * e + quarter]);
            butterflyPair(x, c, k, s, co);
        }
    }
}

}  // namespace

void hartleyTransform(double* values, int count, const double* sineTable) {
    for (int q = 0; q < count; q += 8) {
        spanFourEight(values + q);
    }
    for (int c = 8; c <= count / 2; c *= 2) {
        generalPass(values, count, c, sineTable);
    }
}
