// The plain transform at every length and each kernel set's transform at the
// window's length against FFTW's discrete Hartley transform (FFTW_DHT:
// unnormalised, cos + sin kernel, natural order in and out).
#include <fftw3.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "unit/engine_hartley_support.h"
#include "unit/engine_random.h"

namespace {

// Compares each transform under test with FFTW on the same random input, at the power-of-two
// lengths from 16 to 8192 that it supports. fftwHartley() takes its input by value because FFTW
// wants a writable pointer; FFTW_ESTIMATE plans without overwriting the arrays, so the data may be
// filled in before planning.
std::vector<double> fftwHartley(std::vector<double> x) {
    std::vector<double> y(x.size());
    fftw_plan plan = fftw_plan_r2r_1d(static_cast<int>(x.size()), x.data(), y.data(), FFTW_DHT, FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    return y;
}

TEST(HartleyAgainstFftw, AgreesToRoundingAtEveryPowerOfTwoSize) {
    for (const TransformUnderTest& transform : transformsUnderTest()) {
        double worst = 0.0;
        for (int count = 16; count <= 8192; count *= 2) {
            if (!transform.runs(count)) continue;
            for (unsigned seed : {1u, 2u, 3u}) {
                // Mixing the length into the seed gives each pair its own input: seed 1 at length
                // 16 uses 7935.
                const std::vector<double> x = randomValues(count, seed * 7919 + count);
                const std::vector<double> ours = transform(x);
                const std::vector<double> reference = fftwHartley(x);
                const double scale = maxAbs(reference);
                double largest = 0.0;
                for (int k = 0; k < count; ++k) {
                    // The error is measured against the largest bin, since rounding error follows
                    // the size of the whole signal and a bin near zero would inflate a per-bin
                    // ratio.
                    const double error = std::fabs(ours[k] - reference[k]) / scale;
                    largest = error > largest ? error : largest;
                }
                EXPECT_LT(largest, 1e-14) << transform.name << " count " << count << " seed " << seed;
                worst = largest > worst ? largest : worst;
            }
        }
        std::printf("[ measured ] Hartley (%s) vs FFTW_DHT: max |error| / max |bin| = %.3g\n", transform.name.c_str(),
                    worst);
    }
}

}  // namespace
