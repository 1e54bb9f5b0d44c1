// NEON (AArch64 AdvSIMD) vector record for the lane kernels: two double
// lanes (see simd_sse2.h for what a record offers and why it has internal
// linkage). vdivq_f64 and vsqrtq_f64 are correctly rounded IEEE operations,
// and the build never contracts a multiply and an add into one (FMLA) since
// it compiles with -ffp-contract=off, so each lane computes the scalar bits.
#pragma once

#include <arm_neon.h>

#include "audio/stereo_frame.h"

namespace {

struct Neon {
    using V = float64x2_t;
    using Mask = uint64x2_t;  // lanes all ones or all zeros
    static constexpr int kLanes = 2;

    static V load(const double* p) { return vld1q_f64(p); }
    static void store(double* p, V v) { vst1q_f64(p, v); }
    static V set1(double value) { return vdupq_n_f64(value); }
    static V add(V a, V b) { return vaddq_f64(a, b); }
    static V sub(V a, V b) { return vsubq_f64(a, b); }
    static V mul(V a, V b) { return vmulq_f64(a, b); }
    static V div(V a, V b) { return vdivq_f64(a, b); }
    static V sqrt(V a) { return vsqrtq_f64(a); }
    static Mask greater(V a, V b) { return vcgtq_f64(a, b); }  // false where either is NaN, as in C++
    static V select(Mask mask, V a, V b) { return vbslq_f64(mask, a, b); }
    static V keep(Mask mask, V a) { return vreinterpretq_f64_u64(vandq_u64(mask, vreinterpretq_u64_f64(a))); }
    static V reverse(V a) { return vextq_f64(a, a, 1); }
    static V loadReversed(const double* p) { return reverse(load(p)); }
    static void storeReversed(double* p, V v) { store(p, reverse(v)); }
    static V zipLow(V a, V b) { return vzip1q_f64(a, b); }
    static V zipHigh(V a, V b) { return vzip2q_f64(a, b); }

    static V loadLaneOrder(const double* p) { return load(p); }  // two lanes: natural order
    static void loadFramesLaneOrder(const StereoFrame* f, V& left, V& right) {
        const float64x2x2_t frames = vld2q_f64(&f[0].left);  // de-interleaves L0 R0 L1 R1
        left = frames.val[0];
        right = frames.val[1];
    }
    static void duplicate(V c, V& first, V& second) {
        first = vdupq_laneq_f64(c, 0);
        second = vdupq_laneq_f64(c, 1);
    }
    static void interleave(V l, V r, V& first, V& second) {
        first = zipLow(l, r);
        second = zipHigh(l, r);
    }
};

}  // namespace
