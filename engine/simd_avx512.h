// AVX-512 vector record for the lane kernels: eight double lanes, for the
// translation unit built with -mavx512f -mavx512dq -mno-fma only (see
// simd_sse2.h for what a record offers and why it has internal linkage).
// The same operations per lane as the other records; compares give mask
// registers, and select and keep are masked moves.
#pragma once

// GCC 12's AVX-512 headers start some intrinsics from a self-initialised
// "undefined" vector, which -Wuninitialized reports where they expand.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop

#include "audio/stereo_frame.h"

namespace {

struct Avx512 {
    using V = __m512d;
    using Mask = __mmask8;
    static constexpr int kLanes = 8;

    static V load(const double* p) { return _mm512_loadu_pd(p); }
    static void store(double* p, V v) { _mm512_storeu_pd(p, v); }
    static V set1(double value) { return _mm512_set1_pd(value); }
    static V add(V a, V b) { return _mm512_add_pd(a, b); }
    static V sub(V a, V b) { return _mm512_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm512_mul_pd(a, b); }
    static V div(V a, V b) { return _mm512_div_pd(a, b); }
    static V sqrt(V a) { return _mm512_sqrt_pd(a); }
    static Mask greater(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_GT_OQ); }
    static V select(Mask mask, V a, V b) { return _mm512_mask_blend_pd(mask, b, a); }
    static V keep(Mask mask, V a) { return _mm512_maskz_mov_pd(mask, a); }
    static V reverse(V a) { return _mm512_permutexvar_pd(_mm512_set_epi64(0, 1, 2, 3, 4, 5, 6, 7), a); }
    static V loadReversed(const double* p) { return reverse(load(p)); }
    static void storeReversed(double* p, V v) { store(p, reverse(v)); }

    // Lanes 0 .. 7 hold natural offsets 0 4 2 6 1 5 3 7 (3-bit reversal).
    static V loadLaneOrder(const double* p) {
        return _mm512_permutexvar_pd(_mm512_set_epi64(7, 3, 5, 1, 6, 2, 4, 0), load(p));
    }
    static void loadFramesLaneOrder(const StereoFrame* f, V& left, V& right) {
        const V a = load(&f[0].left);  // L0 R0 .. L3 R3
        const V b = load(&f[4].left);  // L4 R4 .. L7 R7
        // Frame n's left sample is element 2n of a:b (8 and on: b).
        const __m512i leftIndex = _mm512_set_epi64(14, 6, 10, 2, 12, 4, 8, 0);
        left = _mm512_permutex2var_pd(a, leftIndex, b);
        right = _mm512_permutex2var_pd(a, _mm512_add_epi64(leftIndex, _mm512_set1_epi64(1)), b);
    }
    static void duplicate(V c, V& first, V& second) {
        first = _mm512_permutexvar_pd(_mm512_set_epi64(3, 3, 2, 2, 1, 1, 0, 0), c);
        second = _mm512_permutexvar_pd(_mm512_set_epi64(7, 7, 6, 6, 5, 5, 4, 4), c);
    }
    // Left l0 .. l7 and right r0 .. r7 as the frames (l0, r0) .. (l7, r7).
    static void interleave(V l, V r, V& first, V& second) {
        first = _mm512_permutex2var_pd(l, _mm512_set_epi64(11, 3, 10, 2, 9, 1, 8, 0), r);
        second = _mm512_permutex2var_pd(l, _mm512_set_epi64(15, 7, 14, 6, 13, 5, 12, 4), r);
    }
};

}  // namespace
