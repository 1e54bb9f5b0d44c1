// SSE2 vector record for the lane kernels: two double lanes. Every x86-64
// machine has it, and the 32-bit DLL is built with -msse2.
//
// A record offers only IEEE operations that round exactly like their scalar
// forms (add, sub, mul, div, sqrt, compares, bit blends, moves), so a vector
// lane computes the same bits as the scalar code it replaces. No fused
// multiply-add, ever. What lane_transform.h and lane_window.h need of a
// record: V, Mask, kLanes, load, store, set1, add, sub, mul, div, sqrt,
// greater, select, keep, reverse, loadReversed, storeReversed, loadLaneOrder,
// loadFramesLaneOrder, duplicate, interleave; two-lane records also zipLow
// and zipHigh (lane_two_cross.h).
//
// Internal linkage on purpose: each kernel set's translation unit gets its
// own copy, compiled with that set's flags, and the linker can never pick
// one compiled for another instruction set.
#pragma once

#include <emmintrin.h>

#include "audio/stereo_frame.h"

namespace {

struct Sse2 {
    using V = __m128d;
    using Mask = __m128d;  // lanes all ones or all zeros
    static constexpr int kLanes = 2;

    static V load(const double* p) { return _mm_loadu_pd(p); }
    static void store(double* p, V v) { _mm_storeu_pd(p, v); }
    static V set1(double value) { return _mm_set1_pd(value); }
    static V add(V a, V b) { return _mm_add_pd(a, b); }
    static V sub(V a, V b) { return _mm_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm_mul_pd(a, b); }
    static V div(V a, V b) { return _mm_div_pd(a, b); }
    static V sqrt(V a) { return _mm_sqrt_pd(a); }
    static Mask greater(V a, V b) { return _mm_cmpgt_pd(a, b); }
    // mask ? a : b, lane by lane.
    static V select(Mask mask, V a, V b) { return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b)); }
    static V keep(Mask mask, V a) { return _mm_and_pd(mask, a); }  // mask ? a : +0.0
    static V reverse(V a) { return _mm_shuffle_pd(a, a, 1); }
    static V loadReversed(const double* p) { return reverse(load(p)); }  // p[1], p[0]
    static void storeReversed(double* p, V v) { store(p, reverse(v)); }
    static V zipLow(V a, V b) { return _mm_unpacklo_pd(a, b); }   // a0 b0
    static V zipHigh(V a, V b) { return _mm_unpackhi_pd(a, b); }  // a1 b1

    // Lane order of a bit-reversed load: lane l of the vector at a lane-layout
    // position holds natural offset reverse(l) of the kLanes-aligned chunk
    // (see lane_transform.h). For two lanes that is the natural order.
    static V loadLaneOrder(const double* p) { return load(p); }
    static void loadFramesLaneOrder(const StereoFrame* f, V& left, V& right) {
        const V a = load(&f[0].left);  // L0 R0
        const V b = load(&f[1].left);  // L1 R1
        left = zipLow(a, b);
        right = zipHigh(a, b);
    }
    // Natural-order c0 c1 as stereo frames (c0, c0), (c1, c1): two vectors.
    static void duplicate(V c, V& first, V& second) {
        first = zipLow(c, c);
        second = zipHigh(c, c);
    }
    // Left l0 l1 and right r0 r1 as stereo frames (l0, r0), (l1, r1).
    static void interleave(V l, V r, V& first, V& second) {
        first = zipLow(l, r);
        second = zipHigh(l, r);
    }
};

}  // namespace
