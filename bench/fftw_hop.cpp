/*
 * Plans, builds, runs and frees reference hops whose transforms are FFTW's, with the code around
 * them called through a table of function pointers. One set of plans, made on scratch arrays, is
 * shared by every hop and executed on that hop's own arrays. createFftwHop chooses the table and
 * fills the buffers, and runFftwHop then takes one window from the engine's ring to the hop's
 * block. The overlap arrays carry partial sums from run to run, so successive runs must follow the
 * ring in order.
 */
#include "bench/fftw_hop.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>

#include "engine/kernels.h"
#include "engine/window.h"

#if defined(__x86_64__)
extern const FftwGlue kFftwGlueAvx512;
extern const FftwGlue kFftwGlueAvx2;
#endif
extern const FftwGlue kFftwGlueBaseline;

// Fills glues from index 0, widest instruction set first and baseline last, so the count is at
// least 1. With AVX2 but no AVX-512 the result is avx2, baseline and a count of 2.
int runnableFftwGlues(const FftwGlue** glues) {
    int count = 0;
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq")) glues[count++] = &kFftwGlueAvx512;
    if (__builtin_cpu_supports("avx2")) glues[count++] = &kFftwGlueAvx2;
#endif
    glues[count++] = &kFftwGlueBaseline;
    return count;
}

// Searches only the builds this processor can run, so "avx512" on a processor without it yields
// the baseline instead of an illegal instruction.
const FftwGlue& fftwGlueFor(const char* kernels) {
    const FftwGlue* glues[3];
    const int count = runnableFftwGlues(glues);
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(glues[i]->name, kernels) == 0) return *glues[i];
    }
    return kFftwGlueBaseline;
}

namespace {

// FFTW's new-array execute calls need arrays aligned like the planned ones, which fftw_malloc
// ensures; release with fftw_free.
double* allocateDoubles() { return static_cast<double*>(fftw_malloc(sizeof(double) * kWindowSize)); }

}  // namespace

// The fastest of three FFTW_PATIENT plans for make, each planned afresh.
fftw_plan fastestPlan(const std::function<fftw_plan()>& make, const std::function<void(fftw_plan)>& run) {
    fftw_plan best = nullptr;
    double bestSeconds = 0.0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Without this, later attempts would take the first plan back from wisdom instead of
        // measuring again.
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
        // Planning overwrites the arrays, and two unnormalised Hartley transforms multiply the
        // data by kWindowSize. Without a refill, 200 in-place runs would scale it by kWindowSize
        // to the 100th power, far past a double's range.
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
                                             // c2r destroys its bins, so each run rebuilds them;
                                             // realToComplex must therefore be planned first.
                                             fftw_execute_dft_r2c(made.realToComplex, real, bins);
                                             fftw_execute_dft_c2r(p, bins, real);
                                         });
        fftw_free(bins);
        fftw_free(real);
        return made;
    }();
    return plans;
}

FftwHop* createFftwHop(FftwKind kind, const EngineState& engine, const FftwGlue* glue) {
    // The parentheses zero the struct, so the first hop adds to empty overlaps.
    FftwHop* hop = new FftwHop();
    hop->kind = kind;
    hop->glue = glue ? glue : &fftwGlueFor(engine.kernels->name);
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
    // Bins below firstBin get coefficient 0, which keeps the bass out of the center.
    const int firstBin = engine.settings.bassToSides ? bassCutoffBin(engine.settings.sampleRate) : 0;
    const FftwPlans& plans = fftwPlans();
    hop.glue->loadWindowed(hop, engine);
    if (hop.kind == FftwKind::Hartley) {
        fftw_execute_r2r(plans.hartley, hop.left, hop.left);
        fftw_execute_r2r(plans.hartley, hop.right, hop.right);
        hop.glue->hartleyCenter(hop, firstBin);
        // The Hartley transform is its own inverse up to a factor of kWindowSize, so the forward
        // plan serves here too.
        fftw_execute_r2r(plans.hartley, hop.center, hop.center);
    } else {
        fftw_execute_dft_r2c(plans.realToComplex, hop.left, hop.leftBins);
        fftw_execute_dft_r2c(plans.realToComplex, hop.right, hop.rightBins);
        hop.glue->complexCenter(hop, firstBin);  // c2r destroys its input: rebuilt every hop
        fftw_execute_dft_c2r(plans.complexToReal, hop.centerBins, hop.center);
    }
    // Reads the ring at ringPos again for the sides, so the caller advances ringPos only after
    // this returns.
    hop.glue->overlapAdd(hop, engine);
}
