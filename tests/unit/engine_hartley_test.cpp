// The transforms against their definition: the plain reference transform at
// every length, each kernel set's own transform at the window's length.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "unit/engine_hartley_support.h"
#include "unit/engine_random.h"

namespace {

// Checks each transform from transformsUnderTest against closed forms for impulses and a constant,
// against directHartley on random input, and against its own result when applied twice. Where the
// lengths vary, runs() skips a kernel set at lengths other than kWindowSize, while the plain
// transform takes them all. Results that need no rounding are compared exactly; the others get a
// tolerance.
constexpr double kPi = 3.14159265358979323846;

// Bin k of the defining sum, in long double with the angle reduced exactly.
double directHartley(const std::vector<double>& x, int k) {
    const long count = static_cast<long>(x.size());
    long double sum = 0.0L;
    for (long n = 0; n < count; ++n) {
        // Reducing n * k in integers keeps the angle below one turn without rounding: for count
        // 16, n = 5, k = 7 the product 35 becomes 3, so the angle is 2 pi * 3 / 16.
        const long double angle = 2.0L * static_cast<long double>(kPi) * ((n * k) % count) / count;
        sum += x[n] * (std::cos(angle) + std::sin(angle));
    }
    return static_cast<double>(sum);
}

// Divides by the number of values, so x must not be empty.
double rms(const std::vector<double>& x) {
    double sum = 0.0;
    for (double v : x) {
        sum += v * v;
    }
    return std::sqrt(sum / x.size());
}

TEST(HartleyTransform, ImpulseAtZeroGivesAllOnes) {
    for (const TransformUnderTest& transform : transformsUnderTest()) {
        for (int count : {16, 8192}) {
            if (!transform.runs(count)) continue;
            std::vector<double> x(count, 0.0);
            x[0] = 1.0;
            for (double v : transform(x)) {
                // Only n = 0 contributes, with cos 0 + sin 0 = 1, so there is nothing to round.
                ASSERT_EQ(v, 1.0) << transform.name;
            }
        }
    }
}

TEST(HartleyTransform, ImpulseAtOneGivesCosPlusSin) {
    for (const TransformUnderTest& transform : transformsUnderTest()) {
        for (int count : {16, 64, 8192}) {
            if (!transform.runs(count)) continue;
            std::vector<double> x(count, 0.0);
            x[1] = 1.0;
            const std::vector<double> y = transform(x);
            for (int k = 0; k < count; ++k) {
                const double angle = 2.0 * kPi * k / count;
                ASSERT_NEAR(y[k], std::cos(angle) + std::sin(angle), 1e-14) << transform.name << " " << count << " bin " << k;
            }
        }
    }
}

TEST(HartleyTransform, ConstantGoesToBinZeroOnly) {
    for (const TransformUnderTest& transform : transformsUnderTest()) {
        std::vector<double> x(8192, 0.75);
        const std::vector<double> y = transform(x);
        // Sums of 0.75 up to 8192 * 0.75 = 6144 are exact in double, hence no tolerance.
        EXPECT_EQ(y[0], 8192 * 0.75) << transform.name;
        for (int k = 1; k < 8192; ++k) {
            ASSERT_NEAR(y[k], 0.0, 1e-12) << transform.name << " " << k;
        }
    }
}

// Every bin of the smaller sizes, a spread of bins at the engine's size.
TEST(HartleyTransform, MatchesTheDefiningSumOnRandomInput) {
    struct Case {
        int count;
        int binStep;
    };
    for (const TransformUnderTest& transform : transformsUnderTest()) {
        // A direct bin costs count terms, so 8192 is sampled; the odd step 317 reaches both even
        // and odd bins.
        for (const Case c : {Case{16, 1}, Case{32, 1}, Case{64, 1}, Case{128, 1}, Case{1024, 1}, Case{8192, 317}}) {
            if (!transform.runs(c.count)) continue;
            const std::vector<double> x = randomValues(c.count, 1000 + c.count);
            const std::vector<double> y = transform(x);
            // Rounding grows with sqrt(count) for random input: 1e-15 relative
            // to the bins' rms size is a few ulps.
            const double tolerance = 1e-14 * rms(x) * std::sqrt(static_cast<double>(c.count));
            for (int k = 0; k < c.count; k += c.binStep) {
                ASSERT_NEAR(y[k], directHartley(x, k), tolerance) << transform.name << " count " << c.count << " bin " << k;
            }
            // Steps of 317 end at bin 7925, so the last bin, 8191, needs its own check.
            ASSERT_NEAR(y[c.count - 1], directHartley(x, c.count - 1), tolerance) << transform.name << " " << c.count;
        }
    }
}

TEST(HartleyTransform, ApplyingItTwiceGivesCountTimesTheInput) {
    for (const TransformUnderTest& transform : transformsUnderTest()) {
        for (int count : {16, 256, 8192}) {
            if (!transform.runs(count)) continue;
            const std::vector<double> x = randomValues(count, 7 + count);
            const std::vector<double> back = transform(transform(x));
            for (int n = 0; n < count; ++n) {
                // The transform is unnormalised, so two passes return the input scaled by count,
                // not the input itself.
                ASSERT_NEAR(back[n], count * x[n], 1e-12 * count * kFullScale) << transform.name << " " << count << " at " << n;
            }
        }
    }
}

}  // namespace
