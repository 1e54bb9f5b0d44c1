#include "bench/fftw_hop.h"

#include <chrono>
#include <cmath>
#include <functional>
#include <initializer_list>

#include "engine/window.h"

namespace {

constexpr double kSilenceThreshold = 1e-15;

void loadWindowed(FftwHop& hop, const EngineState& engine) {
    for (int n = 0; n < kWindowSize; ++n) {
        const StereoFrame& in = engine.ring[(engine.ringPos + n) % kWindowSize];
        hop.left[n] = hop.window[n] * in.left;
        hop.right[n] = hop.window[n] * in.right;
    }
}

// The engine's bin loop on FFTW's Hartley output, center in natural order.
void hartleyCenter(FftwHop& hop, int firstBin) {
    hop.center[0] = 0.0;
    hop.center[kHalfWindow] = 0.0;
    for (int j = 1; j < kHalfWindow; ++j) {
        const double a = hop.left[j], b = hop.left[kWindowSize - j];
        const double c = hop.right[j], d = hop.right[kWindowSize - j];
        const double T = (a + b) + (c + d);
        const double O = (a - b) + (c - d);
        const double G = (a + b) - (c + d);
        const double W = (a - b) - (c - d);
        const double U = O * O + T * T;
        double coef = 0.0;
        if (U > kSilenceThreshold && j >= firstBin) coef = 0.5 - 0.5 * std::sqrt((W * W + G * G) / U);
        hop.center[j] = coef * T + coef * O;
        hop.center[kWindowSize - j] = coef * T - coef * O;
    }
}

// The same coefficient from complex bins: |L-R|^2 / |L+R|^2, center 2 coef (L+R).
void complexCenter(FftwHop& hop, int firstBin) {
    hop.centerBins[0][0] = hop.centerBins[0][1] = 0.0;
    hop.centerBins[kHalfWindow][0] = hop.centerBins[kHalfWindow][1] = 0.0;
    for (int j = 1; j < kHalfWindow; ++j) {
        const double sr = hop.leftBins[j][0] + hop.rightBins[j][0];
        const double si = hop.leftBins[j][1] + hop.rightBins[j][1];
        const double dr = hop.leftBins[j][0] - hop.rightBins[j][0];
        const double di = hop.leftBins[j][1] - hop.rightBins[j][1];
        const double U = 4.0 * (sr * sr + si * si);
        double twiceCoef = 0.0;
        if (U > kSilenceThreshold && j >= firstBin)
            twiceCoef = 1.0 - std::sqrt((dr * dr + di * di) / (sr * sr + si * si));
        hop.centerBins[j][0] = twiceCoef * sr;
        hop.centerBins[j][1] = twiceCoef * si;
    }
}

void overlapAdd(FftwHop& hop, const EngineState& engine) {
    for (int j = 0; j < kHop; ++j) {
        const StereoFrame& in = engine.ring[engine.ringPos + j];
        const double C = hop.center[j] * hop.synthesis[j] + hop.overlap1[j];
        hop.block.frames[j] = engine.settings.outputCenter ? StereoFrame{C, C} : StereoFrame{in.left - C, in.right - C};
        hop.overlap1[j] = hop.center[kHop + j] * hop.synthesis[kHop + j] + hop.overlap2[j];
        hop.overlap2[j] = hop.center[2 * kHop + j] * hop.synthesis[2 * kHop + j] + hop.overlap3[j];
        hop.overlap3[j] = hop.center[3 * kHop + j] * hop.synthesis[3 * kHop + j];
    }
}

double* allocateDoubles() { return static_cast<double*>(fftw_malloc(sizeof(double) * kWindowSize)); }

}  // namespace

// The fastest of three FFTW_PATIENT plans for make, each planned afresh.
fftw_plan fastestPlan(const std::function<fftw_plan()>& make, const std::function<void(fftw_plan)>& run) {
    fftw_plan best = nullptr;
    double bestSeconds = 0.0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        fftw_forget_wisdom();
        fftw_plan plan = make();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 200; ++i) run(plan);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!best || seconds < bestSeconds) {
            if (best) fftw_destroy_plan(best);
            best = plan;
            bestSeconds = seconds;
        } else {
            fftw_destroy_plan(plan);
        }
    }
    return best;
}

const FftwPlans& fftwPlans() {
    static const FftwPlans plans = [] {
        double* real = allocateDoubles();
        auto* bins = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * (kHalfWindow + 1)));
        auto fill = [&] {
            for (int n = 0; n < kWindowSize; ++n) real[n] = std::sin(0.01 * n * n);
        };
        FftwPlans made;
        made.hartley = fastestPlan([&] { return fftw_plan_r2r_1d(kWindowSize, real, real, FFTW_DHT, FFTW_PATIENT); },
                                   [&](fftw_plan p) { fill(); fftw_execute_r2r(p, real, real); });
        made.realToComplex = fastestPlan([&] { return fftw_plan_dft_r2c_1d(kWindowSize, real, bins, FFTW_PATIENT); },
                                         [&](fftw_plan p) { fill(); fftw_execute_dft_r2c(p, real, bins); });
        made.complexToReal = fastestPlan([&] { return fftw_plan_dft_c2r_1d(kWindowSize, bins, real, FFTW_PATIENT); },
                                         [&](fftw_plan p) {
                                             fill();
                                             fftw_execute_dft_r2c(made.realToComplex, real, bins);
                                             fftw_execute_dft_c2r(p, bins, real);
                                         });
        fftw_free(bins);
        fftw_free(real);
        return made;
    }();
    return plans;
}

FftwHop* createFftwHop(FftwKind kind, const EngineState& engine) {
    FftwHop* hop = new FftwHop();
    hop->kind = kind;
    hop->left = allocateDoubles();
    hop->right = allocateDoubles();
    hop->center = allocateDoubles();
    hop->window = allocateDoubles();
    hop->synthesis = allocateDoubles();
    for (int n = 0; n < kWindowSize; ++n) {
        hop->window[n] = engine.analysisWindowNatural[n];
        hop->synthesis[n] = engine.synthesisWindow[n];
    }
    if (kind == FftwKind::RealComplex) {
        const size_t bins = sizeof(fftw_complex) * (kHalfWindow + 1);
        hop->leftBins = static_cast<fftw_complex*>(fftw_malloc(bins));
        hop->rightBins = static_cast<fftw_complex*>(fftw_malloc(bins));
        hop->centerBins = static_cast<fftw_complex*>(fftw_malloc(bins));
    }
    fftwPlans();  // planned now rather than in the first hop
    return hop;
}

void destroyFftwHop(FftwHop* hop) {
    for (double* p : {hop->left, hop->right, hop->center, hop->window, hop->synthesis}) fftw_free(p);
    if (hop->kind == FftwKind::RealComplex) {
        fftw_free(hop->leftBins);
        fftw_free(hop->rightBins);
        fftw_free(hop->centerBins);
    }
    delete hop;
}

void runFftwHop(FftwHop& hop, const EngineState& engine) {
    const int firstBin = engine.settings.bassToSides ? bassCutoffBin(engine.settings.sampleRate) : 0;
    const FftwPlans& plans = fftwPlans();
    loadWindowed(hop, engine);
    if (hop.kind == FftwKind::Hartley) {
        fftw_execute_r2r(plans.hartley, hop.left, hop.left);
        fftw_execute_r2r(plans.hartley, hop.right, hop.right);
        hartleyCenter(hop, firstBin);
        fftw_execute_r2r(plans.hartley, hop.center, hop.center);
    } else {
        fftw_execute_dft_r2c(plans.realToComplex, hop.left, hop.leftBins);
        fftw_execute_dft_r2c(plans.realToComplex, hop.right, hop.rightBins);
        complexCenter(hop, firstBin);  // c2r destroys its input: rebuilt every hop
        fftw_execute_dft_c2r(plans.complexToReal, hop.centerBins, hop.center);
    }
    overlapAdd(hop, engine);
}
