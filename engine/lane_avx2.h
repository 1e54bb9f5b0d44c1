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

// t1 = co u + s v, t2 = s u - co v: the butterfly's two products.
void twiddle(V u, V v, V s, V co, V& t1, V& t2) {
    t1 = Avx2::add(Avx2::mul(co, u), Avx2::mul(s, v));
    t2 = Avx2::sub(Avx2::mul(s, u), Avx2::mul(co, v));
}

// Half-span 2048 on four positions: lanes 0, 1 form the block at 0, lanes
// 2, 3 the block at 4096. Butterflies k and k + 1 of both blocks at once: a,
// b (positions k, k + 1) hold their p (lanes 0, 2) and u (lanes 1, 3), e, f
// (positions m, m - 1, m = 2048 - k) their r and v; sine and cosine point at
// the twiddles of butterfly k. The results stay interleaved: positions k,
// k + 1 are unpacklo and unpackhi of pPlus and pMinus, positions m, m - 1
// those of rPlus and rMinus (the pass 4096 takes them so, lastTwoPasses).
void span2048Pair(V a, V b, V e, V f, const double* sine, const double* cosine, V& pPlus, V& pMinus, V& rPlus,
                  V& rMinus) {
    const V p = _mm256_unpacklo_pd(a, b), u = _mm256_unpackhi_pd(a, b);
    const V r = _mm256_unpacklo_pd(e, f), v = _mm256_unpackhi_pd(e, f);
    const V s = _mm256_broadcast_pd(reinterpret_cast<const __m128d*>(sine));
    const V co = _mm256_broadcast_pd(reinterpret_cast<const __m128d*>(cosine));
    V t1, t2;
    twiddle(u, v, s, co, t1, t2);
    pPlus = Avx2::add(p, t1);
    pMinus = Avx2::sub(p, t1);
    rPlus = Avx2::add(r, t2);
    rMinus = Avx2::sub(r, t2);
}

// The second half of a 4 x 4 transpose: the rows were r0 .. r3 with
// low = unpacklo(r0, r1), high = unpackhi(r0, r1), low2, high2 the same of
// r2, r3; the columns c_i = (r0[i], r1[i], r2[i], r3[i]) are
// c0 = low | low2, c1 = high | high2 (lower halves), c2, c3 (upper halves).
void columns(V low, V high, V low2, V high2, V& c0, V& c1, V& c2, V& c3) {
    c0 = _mm256_permute2f128_pd(low, low2, 0x20);
    c1 = _mm256_permute2f128_pd(high, high2, 0x20);
    c2 = _mm256_permute2f128_pd(low, low2, 0x31);
    c3 = _mm256_permute2f128_pd(high, high2, 0x31);
}

// Half-spans 2048 and 4096 in one sweep, lane layout x to natural y. The
// butterflies k of both passes touch positions k and 2048 - k only, so each
// step loads positions k .. k + 3 and 2048 - k - 3 .. 2048 - k once, runs
// the pass 2048 on them in registers (span2048Pair), then the pass 4096:
// transposed (columns), positions k .. k + 3 give p (lane 0) and u (lane 2) of
// butterflies k .. k + 3 and r (lane 1) and v (lane 3) of butterflies
// 2048 - k - i; positions 2048 - k - i the other way round. Eight
// butterflies of each pass per step; the specials and the ones in the
// middle one by one, the pass 2048's before the pass 4096's.
void lastTwoPasses(double* x, double* y, const EngineState& state) {
    constexpr int c = kHalfWindow, q = c / 2;
    const double* sine = state.passSine + q;  // half-span 4096
    const double* cosine = state.passCosine + q;
    const double* sineQ = state.passSine + q / 2;  // half-span 2048
    const double* cosineQ = state.passCosine + q / 2;
    for (int h : {0, c}) Avx2Lanes::specialsAt(x, h, q);  // positions 0 and 1024
    Avx2Lanes::lastSpecials(x, y);
    int k = 1;
    for (; k + 3 < q - k - 3; k += 4) {
        V pPlus, pMinus, rPlus, rMinus, pPlus2, pMinus2, rPlus2, rMinus2;
        span2048Pair(load(x, k), load(x, k + 1), load(x, q - k), load(x, q - k - 1), sineQ + k, cosineQ + k, pPlus,
                     pMinus, rPlus, rMinus);
        span2048Pair(load(x, k + 2), load(x, k + 3), load(x, q - k - 2), load(x, q - k - 3), sineQ + k + 2,
                     cosineQ + k + 2, pPlus2, pMinus2, rPlus2, rMinus2);
        // The transposes of positions k .. k + 3 and 2048 - k .. 2048 - k - 3.
        V p, r2, u, v2, p2, r, u2, v;
        columns(pPlus, pMinus, pPlus2, pMinus2, p, r2, u, v2);
        columns(rPlus, rMinus, rPlus2, rMinus2, p2, r, u2, v);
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
    // Positions k .. 2048 - k are left (1024 already through the pass 2048).
    for (int j = k; j < q / 2; ++j) {
        for (int h : {0, c}) Avx2Lanes::butterflyAt(x, h, q, j, sineQ[j], cosineQ[j]);
    }
    for (; k <= q - k; ++k) {
        Avx2Lanes::lastButterflyAt(x, y, k, sine[k], cosine[k]);
        if (q - k != k) Avx2Lanes::lastButterflyAt(x, y, q - k, sine[q - k], cosine[q - k]);
    }
}

}  // namespace avx2cross

void avx2LastPasses(double* x, double* y, const EngineState& state) { avx2cross::lastTwoPasses(x, y, state); }

}  // namespace
