// Hartley transforms of natural-order sequences for the transform tests: the
// plain reference transform at any supported length (it builds the sine table
// and the bit-reversed load itself), and a kernel set's own transform at the
// window's length (with the tables of a started engine).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "support/kernel_sets.h"
#include "support/plain_engine.h"
#include "support/started_engine.h"

inline int reverseBits(int value, int bits) {
    int reversed = 0;
    for (int b = 0; b < bits; ++b) {
        reversed = (reversed << 1) | ((value >> b) & 1);
    }
    return reversed;
}

// y[k] = x[reverse(k)], the order the transform expects.
inline std::vector<double> bitReversedCopy(const std::vector<double>& x) {
    int bits = 0;
    while ((1 << bits) < static_cast<int>(x.size())) {
        ++bits;
    }
    std::vector<double> y(x.size());
    for (int k = 0; k < static_cast<int>(x.size()); ++k) {
        y[k] = x[reverseBits(k, bits)];
    }
    return y;
}

// The unnormalised Hartley transform of x by the plain transform, natural order.
inline std::vector<double> plainHartley(const std::vector<double>& x) {
    const int count = static_cast<int>(x.size());
    std::vector<double> sineTable(count);
    buildSineTable(sineTable.data(), count);
    std::vector<double> values = bitReversedCopy(x);
    plainHartleyTransform(values.data(), count, sineTable.data());
    return values;
}

// The same by a kernel set's transform; x has kWindowSize values.
inline std::vector<double> kernelHartley(const EngineKernels& kernels, const std::vector<double>& x) {
    static const StartedEngine engine = startEngine(44100, true, false);
    std::vector<double> values(x.size());
    kernels.transform(*engine, x.data(), values.data());
    return values;
}

// A transform under test: the plain one at any length, or a kernel set's.
struct TransformUnderTest {
    std::string name;
    const EngineKernels* kernels;  // null: the plain transform
    bool runs(int count) const { return kernels == nullptr || count == kWindowSize; }
    std::vector<double> operator()(const std::vector<double>& x) const {
        return kernels ? kernelHartley(*kernels, x) : plainHartley(x);
    }
};

inline std::vector<TransformUnderTest> transformsUnderTest() {
    std::vector<TransformUnderTest> transforms{{"plain", nullptr}};
    for (const EngineKernels* set : kernelSets()) transforms.push_back({set->name, set});
    return transforms;
}

inline double maxAbs(const std::vector<double>& values) {
    double largest = 0.0;
    for (double v : values) {
        largest = v < 0 ? (-v > largest ? -v : largest) : (v > largest ? v : largest);
    }
    return largest;
}
