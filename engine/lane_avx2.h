// The AVX2 kernels' two cross-lane passes (half-spans 2048 and 4096); lane
// l, position p holds natural element 2048 l + p (see lane_transform.h). Only
// for translation units built with -mavx2 -mno-fma. Internal linkage, like
// the rest.
#pragma once

#include <initializer_list>

#include "engine/lane_transform.h"
#include "engine/simd_avx2.h"

namespace {

using Avx2Lanes = LaneTransform<Avx2>;

namespace avx2cross {

using V = __m256d;

V load(const double* x, int position) { return Avx2::load(x + 4 * position); }
void store(double* x, int position, V v) { Avx2::store(x + 4 * position, v); }

// t1 = co u + s v, t2 = s u - co v: the butterfly's two products.
void twiddle(V u, V v, V s, V co, V& t1, V& t2) {
    t1 = Avx2::add(Avx2::mul(co, u), Avx2::mul(s, v));
    t2 = Avx2::sub(Avx2::mul(s, u), Avx2::mul(co, v));
}

// Half-span 2048, in place: lanes 0, 1 form the block at 0, lanes 2, 3 the
// block at 4096. Butterflies k and k + 1 of both blocks at once: positions
// k, k + 1 hold their p (lanes 0, 2) and u (lanes 1, 3), positions m, m - 1
// (m = 2048 - k) their r and v.
void pass2048(double* x, const EngineState& state) {
    constexpr int c = 2048;
    const double* sine = state.passSine + c / 2;
    const double* cosine = state.passCosine + c / 2;
    for (int h : {0, 2 * c}) {
        Avx2Lanes::specialsAt(x, h, c);
        Avx2Lanes::butterflyAt(x, h, c, 1, sine[1], cosine[1]);
    }
    for (int k = 2; k < c / 2; k += 2) {
        const int m = c - k;
        const V a = load(x, k), b = load(x, k + 1), e = load(x, m), f = load(x, m - 1);
        const V p = _mm256_unpacklo_pd(a, b), u = _mm256_unpackhi_pd(a, b);
        const V r = _mm256_unpacklo_pd(e, f), v = _mm256_unpackhi_pd(e, f);
        const V s = _mm256_broadcast_pd(reinterpret_cast<const __m128d*>(sine + k));
        const V co = _mm256_broadcast_pd(reinterpret_cast<const __m128d*>(cosine + k));
        V t1, t2;
        twiddle(u, v, s, co, t1, t2);
        const V pPlus = Avx2::add(p, t1), pMinus = Avx2::sub(p, t1);
        const V rPlus = Avx2::add(r, t2), rMinus = Avx2::sub(r, t2);
        store(x, k, _mm256_unpacklo_pd(pPlus, pMinus));
        store(x, k + 1, _mm256_unpackhi_pd(pPlus, pMinus));
        store(x, m, _mm256_unpacklo_pd(rPlus, rMinus));
        store(x, m - 1, _mm256_unpackhi_pd(rPlus, rMinus));
    }
}

// Rows r0 .. r3 become columns: c_i = (r0[i], r1[i], r2[i], r3[i]).
void transpose(V r0, V r1, V r2, V r3, V& c0, V& c1, V& c2, V& c3) {
    const V t0 = _mm256_unpacklo_pd(r0, r1), t1 = _mm256_unpackhi_pd(r0, r1);
    const V t2 = _mm256_unpacklo_pd(r2, r3), t3 = _mm256_unpackhi_pd(r2, r3);
    c0 = _mm256_permute2f128_pd(t0, t2, 0x20);
    c1 = _mm256_permute2f128_pd(t1, t3, 0x20);
    c2 = _mm256_permute2f128_pd(t0, t2, 0x31);
    c3 = _mm256_permute2f128_pd(t1, t3, 0x31);
}

// Half-span 4096, lane layout x to natural y. Positions k .. k + 3 hold p
// (lane 0) and u (lane 2) of butterflies k .. k + 3 and r (lane 1) and v
// (lane 3) of butterflies 2048 - k - i; positions 2048 - k - i the other
// way round. Eight butterflies per step, the ones in the middle one by one.
void pass4096(double* x, double* y, const EngineState& state) {
    constexpr int c = kHalfWindow, q = c / 2;
    const double* sine = state.passSine + q;
    const double* cosine = state.passCosine + q;
    Avx2Lanes::lastSpecials(x, y);
    int k = 1;
    for (; k + 3 < q - k - 3; k += 4) {
        V p, r2, u, v2, p2, r, u2, v;
        transpose(load(x, k), load(x, k + 1), load(x, k + 2), load(x, k + 3), p, r2, u, v2);
        transpose(load(x, q - k), load(x, q - k - 1), load(x, q - k - 2), load(x, q - k - 3), p2, r, u2, v);
        V t1, t2;
        twiddle(u, v, Avx2::load(sine + k), Avx2::load(cosine + k), t1, t2);
        Avx2::store(y + k, Avx2::add(p, t1));
        Avx2::store(y + c + k, Avx2::sub(p, t1));
        Avx2::storeReversed(y + c - k - 3, Avx2::add(r, t2));
        Avx2::storeReversed(y + 2 * c - k - 3, Avx2::sub(r, t2));
        // Butterflies 2048 - k - i: p2 u2 hold their p and u, r2 v2 their r and v.
        twiddle(u2, v2, Avx2::loadReversed(sine + q - k - 3), Avx2::loadReversed(cosine + q - k - 3), t1, t2);
        Avx2::storeReversed(y + q - k - 3, Avx2::add(p2, t1));
        Avx2::storeReversed(y + c + q - k - 3, Avx2::sub(p2, t1));
        Avx2::store(y + c - q + k, Avx2::add(r2, t2));
        Avx2::store(y + 2 * c - q + k, Avx2::sub(r2, t2));
    }
    for (; k <= q - k; ++k) {
        Avx2Lanes::lastButterflyAt(x, y, k, sine[k], cosine[k]);
        if (q - k != k) Avx2Lanes::lastButterflyAt(x, y, q - k, sine[q - k], cosine[q - k]);
    }
}

}  // namespace avx2cross

void avx2LastPasses(double* x, double* y, const EngineState& state) {
    avx2cross::pass2048(x, state);
    avx2cross::pass4096(x, y, state);
}

}  // namespace
