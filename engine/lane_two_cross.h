// The one cross-lane pass of the two-lane kernel sets (SSE2, NEON, portable),
// half-span kHalfWindow, which combines the two lanes (see lane_transform.h),
// for any two-lane record O. Internal linkage, like the rest.
#pragma once

#include "engine/lane_transform.h"

namespace {

// Lane layout x (x[2p] = natural p, x[2p + 1] = natural kHalfWindow + p) to
// natural-order y. Butterflies k and k + 1 (k even) in the two lanes:
// position k holds their p and u, position c - k their r and v.
template <class O>
void twoLaneLastPasses(double* x, double* y, const EngineState& state) {
    static_assert(O::kLanes == 2, "the pass pairs the two lanes of a two-lane record");
    using V = typename O::V;
    constexpr int c = kHalfWindow;
    const double* sine = state.passSine + c / 2;
    const double* cosine = state.passCosine + c / 2;
    LaneTransform<O>::lastSpecials(x, y);
    LaneTransform<O>::lastButterflyAt(x, y, 1, sine[1], cosine[1]);
    for (int k = 2; k < c / 2; k += 2) {
        const int m = c - k;
        const V a = O::load(x + 2 * k), b = O::load(x + 2 * (k + 1));
        const V e = O::load(x + 2 * m), f = O::load(x + 2 * (m - 1));
        const V p = O::zipLow(a, b), u = O::zipHigh(a, b);
        const V r = O::zipLow(e, f), v = O::zipHigh(e, f);
        const V s = O::load(sine + k), co = O::load(cosine + k);
        const V t1 = O::add(O::mul(co, u), O::mul(s, v));
        const V t2 = O::sub(O::mul(s, u), O::mul(co, v));
        O::store(y + k, O::add(p, t1));
        O::store(y + c + k, O::sub(p, t1));
        O::storeReversed(y + c - k - 1, O::add(r, t2));
        O::storeReversed(y + 2 * c - k - 1, O::sub(r, t2));
    }
}

}  // namespace
