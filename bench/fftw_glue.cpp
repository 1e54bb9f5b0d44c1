// One build of the FFTW hops' glue (fftw_glue.h); MIDSPLIT_GLUE names the
// record this build defines. Everything else has internal linkage, so no
// build calls into another one's instructions.
#include "bench/fftw_glue.h"

#include "bench/fftw_hop.h"
#include "support/plain_center.h"

namespace {

void loadWindowed(FftwHop& hop, const EngineState& engine) {
    for (int n = 0; n < kWindowSize; ++n) {
        const StereoFrame& in = engine.ring[(engine.ringPos + n) & (kWindowSize - 1)];
        hop.left[n] = hop.window[n] * in.left;
        hop.right[n] = hop.window[n] * in.right;
    }
}

// The plain engine's bin loop on FFTW's Hartley output, center in natural order.
void hartleyCenter(FftwHop& hop, int firstBin) {
    hop.center[0] = 0.0;
    hop.center[kHalfWindow] = 0.0;
    for (int j = 1; j < kHalfWindow; ++j) {
        const double a = hop.left[j], b = hop.left[kWindowSize - j];
        const double c = hop.right[j], d = hop.right[kWindowSize - j];
        const double T = (a + b) + (c + d);
        const double O = (a - b) + (c - d);
        const double coef = j >= firstBin ? plainCenterCoefficient(T, O, (a + b) - (c + d), (a - b) - (c - d)) : 0.0;
        hop.center[j] = coef * T + coef * O;
        hop.center[kWindowSize - j] = coef * T - coef * O;
    }
}

// The same from complex bins. FFTW's bin X = re + i im of a real sequence
// is the Hartley pair H[j] = re - im, H[N - j] = re + im, so the Hartley sums
// are T = 2 re(L + R), O = -2 im(L + R), G = 2 re(L - R), W = -2 im(L - R)
// (exact doublings), and the center bin coef T - i coef O.
void complexCenter(FftwHop& hop, int firstBin) {
    hop.centerBins[0][0] = hop.centerBins[0][1] = 0.0;
    hop.centerBins[kHalfWindow][0] = hop.centerBins[kHalfWindow][1] = 0.0;
    for (int j = 1; j < kHalfWindow; ++j) {
        const double T = 2.0 * (hop.leftBins[j][0] + hop.rightBins[j][0]);
        const double O = -2.0 * (hop.leftBins[j][1] + hop.rightBins[j][1]);
        const double G = 2.0 * (hop.leftBins[j][0] - hop.rightBins[j][0]);
        const double W = -2.0 * (hop.leftBins[j][1] - hop.rightBins[j][1]);
        const double coef = j >= firstBin ? plainCenterCoefficient(T, O, G, W) : 0.0;
        hop.centerBins[j][0] = coef * T;
        hop.centerBins[j][1] = -(coef * O);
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

}  // namespace

extern const FftwGlue MIDSPLIT_GLUE = {MIDSPLIT_GLUE_NAME, loadWindowed, hartleyCenter, complexCenter, overlapAdd};
