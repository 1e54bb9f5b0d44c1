// Vector arithmetic for the engine's fast paths: one record of operations
// per instruction set, each a vector V of kLanes doubles. Only IEEE
// operations that round exactly like their scalar forms are offered (add,
// sub, mul, div, sqrt, compares, bit blends, moves): a vector lane computes
// the same bits as the scalar code it replaces. No fused multiply-add, ever.
//
// Everything here has internal linkage on purpose: the AVX2 record is
// compiled only in a translation unit built with -mavx2, and no function
// compiled there may be shared with (and so picked by the linker for) the
// code that runs on machines without AVX.
#pragma once

#include <emmintrin.h>
#if defined(__AVX2__)
#include <immintrin.h>
#endif

#include "audio/stereo_frame.h"

namespace {

// SSE2: two lanes. Every x86-64 machine has it, and the 32-bit DLL is built
// with -msse2.
struct Sse2 {
    using V = __m128d;
    static constexpr int kLanes = 2;

    static V load(const double* p) { return _mm_loadu_pd(p); }
    static void store(double* p, V v) { _mm_storeu_pd(p, v); }
    static V set1(double value) { return _mm_set1_pd(value); }
    static V add(V a, V b) { return _mm_add_pd(a, b); }
    static V sub(V a, V b) { return _mm_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm_mul_pd(a, b); }
    static V div(V a, V b) { return _mm_div_pd(a, b); }
    static V sqrt(V a) { return _mm_sqrt_pd(a); }
    static V greater(V a, V b) { return _mm_cmpgt_pd(a, b); }
    // mask ? a : b, lane by lane (mask lanes all ones or all zeros).
    static V select(V mask, V a, V b) { return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b)); }
    static V keep(V mask, V a) { return _mm_and_pd(mask, a); }  // mask ? a : +0.0
    static V reverse(V a) { return _mm_shuffle_pd(a, a, 1); }
    static V loadReversed(const double* p) { return reverse(load(p)); }  // p[1], p[0]
    static void storeReversed(double* p, V v) { store(p, reverse(v)); }

    // Lane order of a bit-reversed load: lane l of the vector at a lane-layout
    // position holds natural offset reverse(l) of the kLanes-aligned chunk
    // (see lane_transform.h). For two lanes that is the natural order.
    static V loadLaneOrder(const double* p) { return load(p); }
    static void loadFramesLaneOrder(const StereoFrame* f, V& left, V& right) {
        const V a = load(&f[0].left);  // L0 R0
        const V b = load(&f[1].left);  // L1 R1
        left = _mm_unpacklo_pd(a, b);
        right = _mm_unpackhi_pd(a, b);
    }
    // Natural-order c0 c1 as stereo frames (c0, c0), (c1, c1): two vectors.
    static void duplicate(V c, V& first, V& second) {
        first = _mm_unpacklo_pd(c, c);
        second = _mm_unpackhi_pd(c, c);
    }
};

#if defined(__AVX2__)
// AVX2: four lanes, chosen at run time where the processor and the system
// support it. (AVX2 is used for its one-instruction lane permutes; the
// arithmetic is plain AVX.)
struct Avx2 {
    using V = __m256d;
    static constexpr int kLanes = 4;

    static V load(const double* p) { return _mm256_loadu_pd(p); }
    static void store(double* p, V v) { _mm256_storeu_pd(p, v); }
    static V set1(double value) { return _mm256_set1_pd(value); }
    static V add(V a, V b) { return _mm256_add_pd(a, b); }
    static V sub(V a, V b) { return _mm256_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm256_mul_pd(a, b); }
    static V div(V a, V b) { return _mm256_div_pd(a, b); }
    static V sqrt(V a) { return _mm256_sqrt_pd(a); }
    static V greater(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_GT_OQ); }
    static V select(V mask, V a, V b) { return _mm256_blendv_pd(b, a, mask); }
    static V keep(V mask, V a) { return _mm256_and_pd(mask, a); }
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
};
#endif

}  // namespace
