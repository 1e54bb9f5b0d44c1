// One extraction window against an independent formulation with complex
// spectra: per bin coef = (1 - |L-R| / |L+R|) / 2 of the windowed channels,
// center = inverse of 2 * coef * (L + R), synthesis-windowed; bins 0 and
// N/2 carry no center, nor do the bass bins in the bass modes. Overlap-adding
// the frames after the warm-up must give the engine's blocks.
#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <vector>

#include "unit/engine_fixture.h"
#include "unit/engine_random.h"

namespace {

// Recomputes the center extraction with FFTW complex spectra and compares it with the engine,
// first window by window and then on the overlap-added output. The test feeds ten hops through a
// WindowDriver, draining output after each one, while referenceCenter() builds the matching window
// straight from the input. The stored reference windows are then summed into the expected blocks,
// so an error in the overlap-add shows up separately from an error in one window.
constexpr int kHops = 10;

// A real signal's spectrum is fixed by its first N/2 + 1 bins, which is all that FFTW's r2c
// transform writes. The cast is valid because std::complex<double> and fftw_complex share one
// memory layout.
std::vector<std::complex<double>> spectrum(std::vector<double> x) {
    std::vector<std::complex<double>> bins(kHalfWindow + 1);
    fftw_plan plan = fftw_plan_dft_r2c_1d(kWindowSize, x.data(), reinterpret_cast<fftw_complex*>(bins.data()),
                                          FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    return bins;
}

// FFTW's c2r transform is unnormalised, so the result is N times the signal and the caller divides
// by N. It also overwrites its input, which is why the bins are passed by value.
std::vector<double> signalOf(std::vector<std::complex<double>> bins) {
    std::vector<double> x(kWindowSize);
    fftw_plan plan = fftw_plan_dft_c2r_1d(kWindowSize, reinterpret_cast<fftw_complex*>(bins.data()), x.data(),
                                          FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    return x;
}

// The windowed center signal of the window whose oldest position is input
// frame `start` (earlier input is the ring's initial silence).
std::vector<double> referenceCenter(const std::vector<StereoFrame>& input, long start, int cutoffBin) {
    std::vector<double> left(kWindowSize), right(kWindowSize);
    for (int n = 0; n < kWindowSize; ++n) {
        const long t = start + n;
        const StereoFrame in = t >= 0 ? input[t] : StereoFrame{0.0, 0.0};
        left[n] = raisedCosine(n, kWindowSize) * in.left;
        right[n] = raisedCosine(n, kWindowSize) * in.right;
    }
    const std::vector<std::complex<double>> l = spectrum(left);
    const std::vector<std::complex<double>> r = spectrum(right);
    std::vector<std::complex<double>> center(kHalfWindow + 1, 0.0);
    // With cutoffBin 0 the loop still starts at bin 1. Bins it skips keep the zero they were
    // created with.
    for (int j = std::max(1, cutoffBin); j < kHalfWindow; ++j) {
        // Equal channels give 0.5 and a center of L + R; a bin in one channel alone gives 0. The
        // value is not clamped: L = 1 and R = -0.5 give 0.5 * (1 - 1.5 / 0.5) = -1.
        const double coef = 0.5 * (1.0 - std::abs(l[j] - r[j]) / std::abs(l[j] + r[j]));
        center[j] = 2.0 * coef * (l[j] + r[j]);
    }
    std::vector<double> x = signalOf(center);
    for (int n = 0; n < kWindowSize; ++n) {
        // 0.25 / N from the analysis side, 1.6 h^2 the synthesis window.
        x[n] = x[n] * 0.25 / kWindowSize * (1.6 * raisedCosine(n, kWindowSize) * raisedCosine(n, kWindowSize));
    }
    return x;
}

struct Case {
    std::string name;
    bool outputCenter;
    bool bassToSides;
    int sampleRate;
    double centerShare;  // share of a common signal in both channels
};

TEST(FrameAgainstComplexSpectra, CenterSignalAndBlocksMatchTheIndependentModel) {
    const Case cases[] = {
        {"independent noise, center", true, false, 44100, 0.0},
        {"half-center mix, center", true, false, 44100, 0.5},
        {"half-center mix, sides", false, false, 44100, 0.5},
        {"mostly center, bass to sides, center", true, true, 44100, 0.8},
        {"mostly center, bass to sides, sides", false, true, 48000, 0.8},
    };
    double worstSignal = 0.0, worstBlock = 0.0;
    for (const Case& c : cases) {
        // Separate seeds, 17 here and 18 for the common part, keep the shared signal independent
        // of each channel's own noise.
        const std::vector<StereoFrame> noise = randomStereo(kHops * kHop, 17);
        const std::vector<double> common = randomValues(kHops * kHop, 18);
        std::vector<StereoFrame> input(noise.size());
        for (size_t t = 0; t < input.size(); ++t) {
            input[t] = StereoFrame{c.centerShare * common[t] + (1.0 - c.centerShare) * noise[t].left,
                                   c.centerShare * common[t] + (1.0 - c.centerShare) * noise[t].right};
        }
        const int cutoffBin = c.bassToSides ? bassCutoffBin(c.sampleRate) : 0;

        WindowDriver driver(c.sampleRate, c.outputCenter, c.bassToSides);
        std::vector<std::vector<double>> centers;  // frame g's center, g = 1 ..
        std::vector<StereoFrame> out;
        double signalError = 0.0;
        for (int g = 1; g <= kHops; ++g) {
            driver.feedHop(recorded(input));
            driver.drain(out);
            // After g hops the window starts at (g - 4) * kHop. For g = 1 that is three hops
            // before the input, read as silence; g = 4 is the first window that starts at frame 0.
            centers.push_back(referenceCenter(input, (g - 4) * long{kHop}, cutoffBin));
            for (int n = 0; n < kWindowSize; ++n) {
                // Despite its name, centerSpectrum is compared here position by position with the
                // windowed center signal in time.
                signalError = std::fmax(signalError, std::fabs(driver.state->centerSpectrum[n] - centers.back()[n]));
            }
        }
        // Three of the ten hops are warm-up, leaving seven. This must stop the test on failure,
        // because the loop below uses the output's length to index the input.
        ASSERT_EQ(out.size(), static_cast<size_t>(kHops - 3) * kHop);

        double blockError = 0.0;
        for (long t = 0; t < static_cast<long>(out.size()); ++t) {
            double C = 0.0;
            // Windows 1 to 3 start before the input and add nothing to the blocks. For t = 2 *
            // kHop + 5, window 4 adds its position 2 * kHop + 5, window 5 its kHop + 5 and window
            // 6 its position 5.
            for (int g = 4; g <= kHops; ++g) {
                const long position = t - (g - 4) * long{kHop};
                if (position >= 0 && position < kWindowSize) {
                    C += centers[g - 1][position];
                }
            }
            // Sides are the input minus the center at the same t, so drained output lines up with
            // the input with no further delay to allow for.
            const double expectedLeft = c.outputCenter ? C : input[t].left - C;
            const double expectedRight = c.outputCenter ? C : input[t].right - C;
            blockError = std::fmax(blockError, std::fabs(out[t].left - expectedLeft));
            blockError = std::fmax(blockError, std::fabs(out[t].right - expectedRight));
        }
        EXPECT_LT(signalError / kFullScale, 1e-9) << c.name;
        EXPECT_LT(blockError / kFullScale, 1e-9) << c.name;
        worstSignal = std::fmax(worstSignal, signalError / kFullScale);
        worstBlock = std::fmax(worstBlock, blockError / kFullScale);
    }
    std::printf("[ measured ] frame vs complex-spectrum model, of full scale: center signal %.3g, blocks %.3g\n",
                worstSignal, worstBlock);
}

}  // namespace
