// Portable vector record for the lane kernels: two double lanes in plain
// C++, no intrinsics. Each operation is the scalar IEEE operation lane by
// lane, so the portable set computes what the two-lane vector sets compute,
// in the same order, with the same bits (see simd_sse2.h for what a record
// offers and why it has internal linkage). Chosen where no vector set runs.
#pragma once

#include <cmath>

#include "audio/stereo_frame.h"

namespace {

struct Portable {
    struct V {
        double lane[2];
    };
    struct Mask {
        bool lane[2];
    };
    static constexpr int kLanes = 2;

    static V load(const double* p) { return V{{p[0], p[1]}}; }
    static void store(double* p, V v) {
        p[0] = v.lane[0];
        p[1] = v.lane[1];
    }
    static V set1(double value) { return V{{value, value}}; }
    static V add(V a, V b) { return V{{a.lane[0] + b.lane[0], a.lane[1] + b.lane[1]}}; }
    static V sub(V a, V b) { return V{{a.lane[0] - b.lane[0], a.lane[1] - b.lane[1]}}; }
    static V mul(V a, V b) { return V{{a.lane[0] * b.lane[0], a.lane[1] * b.lane[1]}}; }
    static V div(V a, V b) { return V{{a.lane[0] / b.lane[0], a.lane[1] / b.lane[1]}}; }
    static V sqrt(V a) { return V{{std::sqrt(a.lane[0]), std::sqrt(a.lane[1])}}; }
    static Mask greater(V a, V b) { return Mask{{a.lane[0] > b.lane[0], a.lane[1] > b.lane[1]}}; }
    static V select(Mask mask, V a, V b) {
        return V{{mask.lane[0] ? a.lane[0] : b.lane[0], mask.lane[1] ? a.lane[1] : b.lane[1]}};
    }
    static V keep(Mask mask, V a) { return V{{mask.lane[0] ? a.lane[0] : 0.0, mask.lane[1] ? a.lane[1] : 0.0}}; }
    static V reverse(V a) { return V{{a.lane[1], a.lane[0]}}; }
    static V loadReversed(const double* p) { return V{{p[1], p[0]}}; }
    static void storeReversed(double* p, V v) { store(p, reverse(v)); }
    static V zipLow(V a, V b) { return V{{a.lane[0], b.lane[0]}}; }
    static V zipHigh(V a, V b) { return V{{a.lane[1], b.lane[1]}}; }

    static V loadLaneOrder(const double* p) { return load(p); }  // two lanes: natural order
    static void loadFramesLaneOrder(const StereoFrame* f, V& left, V& right) {
        left = V{{f[0].left, f[1].left}};
        right = V{{f[0].right, f[1].right}};
    }
    static void duplicate(V c, V& first, V& second) {
        first = set1(c.lane[0]);
        second = set1(c.lane[1]);
    }
    static void interleave(V l, V r, V& first, V& second) {
        first = zipLow(l, r);
        second = zipHigh(l, r);
    }
};

}  // namespace
