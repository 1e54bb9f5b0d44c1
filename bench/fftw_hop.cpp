#include "bench/fftw_hop.h"

#include <cmath>
#include <initializer_list>

#include "engine/frame.h"

namespace {

constexpr double kSilenceThreshold = 1e-15;

void loadWindowed(FftwHop& hop, const EngineState& engine) {
    for (int n = 0; n < kFrameSize; ++n) {
        const StereoFrame& in = engine.ring[(engine.ringPos + n) % kFrameSize];
        hop.left[n] = hop.window[n] * in.left;
        hop.right[n] = hop.window[n] * in.right;
    }
}

// The engine's bin loop on FFTW's Hartley output, center in natural order.
void hartleyCenter(FftwHop& hop, int firstBin) {
    hop.center[0] = 0.0;
    hop.center[kHalfFrame] = 0.0;
    for (int j = 1; j < kHalfFrame; ++j) {
        const double a = hop.left[j], b = hop.left[kFrameSize - j];
        const double c = hop.right[j], d = hop.right[kFrameSize - j];
        const double T = (a + b) + (c + d);
        const double O = (a - b) + (c - d);
        const double G = (a + b) - (c + d);
        const double W = (a - b) - (c - d);
        const double U = O * O + T * T;
        double coef = 0.0;
        if (U > kSilenceThreshold && j >= firstBin) coef = 0.5 - 0.5 * std::sqrt((W * W + G * G) / U);
        hop.center[j] = coef * T + coef * O;
        hop.center[kFrameSize - j] = coef * T - coef * O;
    }
}

// The same coefficient from complex bins: |L-R|^2 / |L+R|^2, center 2 coef (L+R).
void complexCenter(FftwHop& hop, int firstBin) {
    hop.centerBins[0][0] = hop.centerBins[0][1] = 0.0;
    hop.centerBins[kHalfFrame][0] = hop.centerBins[kHalfFrame][1] = 0.0;
    for (int j = 1; j < kHalfFrame; ++j) {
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
        hop.block.frames[j] = engine.outputCenter ? StereoFrame{C, C} : StereoFrame{in.left - C, in.right - C};
        hop.overlap1[j] = hop.center[kHop + j] * hop.synthesis[kHop + j] + hop.overlap2[j];
        hop.overlap2[j] = hop.center[2 * kHop + j] * hop.synthesis[2 * kHop + j] + hop.overlap3[j];
        hop.overlap3[j] = hop.center[3 * kHop + j] * hop.synthesis[3 * kHop + j];
    }
}

double* allocateDoubles() { return static_cast<double*>(fftw_malloc(sizeof(double) * kFrameSize)); }

}  // namespace

fftw_plan planFftwHartley(double* values) {
    return fftw_plan_r2r_1d(kFrameSize, values, values, FFTW_DHT, FFTW_PATIENT);
}

fftw_plan planFftwRealToComplex(double* in, fftw_complex* out) {
    return fftw_plan_dft_r2c_1d(kFrameSize, in, out, FFTW_PATIENT);
}

FftwHop* createFftwHop(FftwKind kind, const EngineState& engine) {
    FftwHop* hop = new FftwHop();
    hop->kind = kind;
    hop->left = allocateDoubles();
    hop->right = allocateDoubles();
    hop->center = allocateDoubles();
    hop->window = allocateDoubles();
    hop->synthesis = allocateDoubles();
    for (int n = 0; n < kFrameSize; ++n) {
        hop->window[n] = engine.analysisWindow[engine.bitReverse[n]];
        hop->synthesis[n] = engine.synthesisWindow[n];
    }
    if (kind == FftwKind::Hartley) {
        hop->forwardLeft = planFftwHartley(hop->left);
        hop->forwardRight = planFftwHartley(hop->right);
        hop->inverse = planFftwHartley(hop->center);
    } else {
        const size_t bins = sizeof(fftw_complex) * (kHalfFrame + 1);
        hop->leftBins = static_cast<fftw_complex*>(fftw_malloc(bins));
        hop->rightBins = static_cast<fftw_complex*>(fftw_malloc(bins));
        hop->centerBins = static_cast<fftw_complex*>(fftw_malloc(bins));
        hop->forwardLeft = planFftwRealToComplex(hop->left, hop->leftBins);
        hop->forwardRight = planFftwRealToComplex(hop->right, hop->rightBins);
        hop->inverse = fftw_plan_dft_c2r_1d(kFrameSize, hop->centerBins, hop->center, FFTW_PATIENT);
    }
    return hop;
}

void destroyFftwHop(FftwHop* hop) {
    fftw_destroy_plan(hop->forwardLeft);
    fftw_destroy_plan(hop->forwardRight);
    fftw_destroy_plan(hop->inverse);
    for (double* p : {hop->left, hop->right, hop->center, hop->window, hop->synthesis}) fftw_free(p);
    if (hop->kind == FftwKind::RealComplex) {
        fftw_free(hop->leftBins);
        fftw_free(hop->rightBins);
        fftw_free(hop->centerBins);
    }
    delete hop;
}

void runFftwHop(FftwHop& hop, const EngineState& engine) {
    const int firstBin = engine.bassToSides ? bassCutoffBin(engine.sampleRate) : 0;
    loadWindowed(hop, engine);
    fftw_execute(hop.forwardLeft);
    fftw_execute(hop.forwardRight);
    if (hop.kind == FftwKind::Hartley) {
        hartleyCenter(hop, firstBin);
    } else {
        complexCenter(hop, firstBin);  // c2r destroys its input: rebuilt every hop
    }
    fftw_execute(hop.inverse);
    overlapAdd(hop, engine);
}
