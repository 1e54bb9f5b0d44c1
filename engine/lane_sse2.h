// The SSE2 kernels' one cross-lane pass, half-span kHalfWindow, which
// combines the two lanes (see lane_transform.h). Internal linkage, like the rest.
#pragma once

#include "engine/lane_transform.h"

namespace {

using Sse2Lanes = LaneTransform<Sse2>;

// Lane layout x (x[2p] = natural p, x[2p + 1] = natural kHalfWindow + p) to
// natural-order y. Butterflies k and k + 1 (k even) in the two lanes:
// position k holds their p and u, position c - k their r and v.
void sse2LastPasses(double* x, double* y, const EngineState& state) {
    constexpr int c = kHalfWindow;
    const double* sine = state.passSine + c / 2;
    const double* cosine = state.passCosine + c / 2;
    Sse2Lanes::lastSpecials(x, y);
    Sse2Lanes::lastButterflyAt(x, y, 1, sine[1], cosine[1]);
    for (int k = 2; k < c / 2; k += 2) {
        const int m = c - k;
        const __m128d a = Sse2::load(x + 2 * k), b = Sse2::load(x + 2 * (k + 1));
        const __m128d e = Sse2::load(x + 2 * m), f = Sse2::load(x + 2 * (m - 1));
        const __m128d p = _mm_unpacklo_pd(a, b), u = _mm_unpackhi_pd(a, b);
        const __m128d r = _mm_unpacklo_pd(e, f), v = _mm_unpackhi_pd(e, f);
        const __m128d s = Sse2::load(sine + k), co = Sse2::load(cosine + k);
        const __m128d t1 = Sse2::add(Sse2::mul(co, u), Sse2::mul(s, v));
        const __m128d t2 = Sse2::sub(Sse2::mul(s, u), Sse2::mul(co, v));
        Sse2::store(y + k, Sse2::add(p, t1));
        Sse2::store(y + c + k, Sse2::sub(p, t1));
        Sse2::storeReversed(y + c - k - 1, Sse2::add(r, t2));
        Sse2::storeReversed(y + 2 * c - k - 1, Sse2::sub(r, t2));
    }
}

}  // namespace
