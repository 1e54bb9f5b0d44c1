// Radix-2 decimation-in-time fast Hartley transform, bit-reversed input,
// natural-order output. Passes of span 4 and 8 are written out; the general
// passes combine two half-span transforms with twiddles from the sine table.
#include "engine/hartley.h"

namespace {

constexpr double kSqrtHalf = 0.7071067811865476;

void lengthFourPass(double* x, int count) {
    for (int q = 0; q < count; q += 4) {
        const double a = x[q];
        const double b = x[q + 1];
        const double c = x[q + 2];
        const double d = x[q + 3];
        x[q] = (a + b) + (c + d);
        x[q + 1] = (a - b) + (c - d);
        x[q + 2] = (a + b) - (c + d);
        x[q + 3] = (a - b) - (c - d);
    }
}

void lengthEightPass(double* x, int count) {
    for (int q = 0; q < count; q += 8) {
        const double x0 = x[q], x1 = x[q + 1], x2 = x[q + 2], x3 = x[q + 3];
        const double x4 = x[q + 4], x5 = x[q + 5], x6 = x[q + 6], x7 = x[q + 7];
        x[q] = x0 + x4;
        x[q + 4] = x0 - x4;
        x[q + 2] = x2 + x6;
        x[q + 6] = x2 - x6;
        const double m = (x5 + x7) * kSqrtHalf;
        x[q + 1] = x1 + m;
        x[q + 5] = x1 - m;
        const double t = (x5 - x7) * kSqrtHalf;
        x[q + 3] = x3 + t;
        x[q + 7] = x3 - t;
    }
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

void generalPass(double* values, int count, int c, const double* sineTable) {
    const int d = 2 * c;
    const int e = count / d;
    const int quarter = count / 4;
    const int half = c / 2;
    for (int h = 0; h < count; h += d) {
        double* x = values + h;
        const double x0 = x[0], xc = x[c];
        x[0] = x0 + xc;
        x[c] = x0 - xc;
        const double xh = x[half], xch = x[c + half];
        x[half] = xh + xch;
        x[c + half] = xh - xch;

        // Butterflies of different k touch disjoint elements, so running four
        // per iteration gives the same result as one at a time.
        int k = 1;
        if (c >= 16) {
            for (; k + 3 < half; k += 4) {
                butterfly(x, c, k, sineTable[k * e], sineTable[k * e + quarter]);
                butterfly(x, c, k + 1, sineTable[(k + 1) * e], sineTable[(k + 1) * e + quarter]);
                butterfly(x, c, k + 2, sineTable[(k + 2) * e], sineTable[(k + 2) * e + quarter]);
                butterfly(x, c, k + 3, sineTable[(k + 3) * e], sineTable[(k + 3) * e + quarter]);
            }
        }
        for (; k < half; ++k) {
            butterfly(x, c, k, sineTable[k * e], sineTable[k * e + quarter]);
        }
    }
}

}  // namespace

void hartleyTransform(double* values, int count, const double* sineTable) {
    lengthFourPass(values, count);
    lengthEightPass(values, count);
    for (int c = 8; c <= count / 2; c *= 2) {
        generalPass(values, count, c, sineTable);
    }
}
