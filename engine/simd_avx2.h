// AVX2 vector record for the lane kernels: four double lanes, for the
// translation unit built with -mavx2 -mno-fma only (see simd_sse2.h for what
// a record offers and why it has internal linkage). AVX2 is used for its
// one-instruction lane permutes; the arithmetic is plain AVX.
#pragma once

#include <immintrin.h>

#include "audio/stereo_frame.h"

namespace {

struct Avx2 {
    using V = __m256d;
    using Mask = __m256d;
    static constexpr int kLanes = 4;

    static V load(const double* p) { return _mm256_loadu_pd(p); }
    static void store(double* p, V v) { _mm256_storeu_pd(p, v); }
    static V set1(double value) { return _mm256_set1_pd(value); }
    static V add(V a, V b) { return _mm256_add_pd(a, b); }
    static V sub(V a, V b) { return _mm256_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm256_mul_pd(a, b); }
    static V div(V a, V b) { return _mm256_div_pd(a, b); }
    static V sqrt(V a) { return _mm256_sqrt_pd(a); }
    static Mask greater(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_GT_OQ); }
    static V select(Mask mask, V a, V b) { return _mm256_blendv_pd(b, a, mask); }
    static V keep(Mask mask, V a) { return _mm256_and_pd(mask, a); }
    static V reverse(V a) { return _mm256_permute4x64_pd(a, 0x1B); }
    static V loadReversed(const double* p) { return reverse(load(p)); }
    static void storeReversed(double* p, V v) { store(p, reverse(v)); }

    // Lanes 0 1 2 3 hold natural offsets 0 2 1 3 (2-bit reversal).
    static V loadLaneOrder(const double* p) { return _mm256_permute4x64_pd(load(p), 0xD8); }
    static void loadFramesLaneOrder(const StereoFrame* f, V& left, V& right) {
        const V a = load(&f[0].left);  // L0 R0 L1 R1
        const V b = load(&f[2].left);  // L2 R2 L3 R3
        left = _mm256_unpacklo_pd(a, b);   // L0 L2 L1 L3
        right = _mm256_unpackhi_pd(a, b);  // R0 R2 R1 R3
    }
    static void duplicate(V c, V& first, V& second) {
        const V low = _mm256_unpacklo_pd(c, c);   // c0 c0 c2 c2
        const V high = _mm256_unpackhi_pd(c, c);  // c1 c1 c3 c3
        first = _mm256_permute2f128_pd(low, high, 0x20);
        second = _mm256_permute2f128_pd(low, high, 0x31);
    }
    // Left l0 .. l3 and right r0 .. r3 as the frames (l0, r0) .. (l3, r3).
    static void interleave(V l, V r, V& first, V& second) {
        const V low = _mm256_unpacklo_pd(l, r);   // l0 r0 l2 r2
        const V high = _mm256_unpackhi_pd(l, r);  // l1 r1 l3 r3
        first = _mm256_permute2f128_pd(low, high, 0x20);
        second = _mm256_permute2f128_pd(low, high, 0x31);
    }
};

}  // namespace
