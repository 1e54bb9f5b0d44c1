// WebAssembly SIMD128 vector record for the lane kernels: two double lanes
// (see simd_sse2.h for what a record offers and why it has internal
// linkage). f64x2 add, sub, mul, div and sqrt are correctly rounded IEEE
// operations, and SIMD128 has no fused multiply-add, so each lane computes
// the scalar bits.
#pragma once

#include <wasm_simd128.h>

#include "audio/stereo_frame.h"

namespace {

struct Wasm {
    using V = v128_t;
    using Mask = v128_t;  // lanes all ones or all zeros
    static constexpr int kLanes = 2;

    static V load(const double* p) { return wasm_v128_load(p); }
    static void store(double* p, V v) { wasm_v128_store(p, v); }
    static V set1(double value) { return wasm_f64x2_splat(value); }
    static V add(V a, V b) { return wasm_f64x2_add(a, b); }
    static V sub(V a, V b) { return wasm_f64x2_sub(a, b); }
    static V mul(V a, V b) { return wasm_f64x2_mul(a, b); }
    static V div(V a, V b) { return wasm_f64x2_div(a, b); }
    static V sqrt(V a) { return wasm_f64x2_sqrt(a); }
    static Mask greater(V a, V b) { return wasm_f64x2_gt(a, b); }  // false where either is NaN, as in C++
    static V select(Mask mask, V a, V b) { return wasm_v128_bitselect(a, b, mask); }
    static V keep(Mask mask, V a) { return wasm_v128_and(mask, a); }
    static V reverse(V a) { return wasm_i64x2_shuffle(a, a, 1, 0); }
    static V loadReversed(const double* p) { return reverse(load(p)); }
    static void storeReversed(double* p, V v) { store(p, reverse(v)); }
    static V zipLow(V a, V b) { return wasm_i64x2_shuffle(a, b, 0, 2); }   // a0 b0
    static V zipHigh(V a, V b) { return wasm_i64x2_shuffle(a, b, 1, 3); }  // a1 b1

    static V loadLaneOrder(const double* p) { return load(p); }  // two lanes: natural order
    static void loadFramesLaneOrder(const StereoFrame* f, V& left, V& right) {
        const V a = load(&f[0].left);  // L0 R0
        const V b = load(&f[1].left);  // L1 R1
        left = zipLow(a, b);
        right = zipHigh(a, b);
    }
    static void duplicate(V c, V& first, V& second) {
        first = zipLow(c, c);
        second = zipHigh(c, c);
    }
    static void interleave(V l, V r, V& first, V& second) {
        first = zipLow(l, r);
        second = zipHigh(l, r);
    }
};

}  // namespace
