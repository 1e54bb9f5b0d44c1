// Runs the engine's Hartley transform on a natural-order sequence of any
// supported length: builds the sine table and the bit-reversed load itself.
#pragma once

#include <vector>

#include "engine/hartley.h"
#include "engine/tables.h"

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

// The unnormalised Hartley transform of x, in natural order.
inline std::vector<double> engineHartley(const std::vector<double>& x) {
    const int count = static_cast<int>(x.size());
    std::vector<double> sineTable(count);
    buildSineTable(sineTable.data(), count);
    std::vector<double> values = bitReversedCopy(x);
    hartleyTransform(values.data(), count, sineTable.data());
    return values;
}

inline double maxAbs(const std::vector<double>& values) {
    double largest = 0.0;
    for (double v : values) {
        largest = v < 0 ? (-v > largest ? -v : largest) : (v > largest ? v : largest);
    }
    return largest;
}
