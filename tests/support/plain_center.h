// The plain engine's center coefficient of one bin, the reference formula
// the plain window (plain_engine.cpp) and the benchmarks' FFTW hops share.
// From the channels' Hartley bins a = L[j], b = L[N - j], c = R[j],
// d = R[N - j]: tSum = (a + b) + (c + d), oSum = (a - b) + (c - d),
// gDiff = (a + b) - (c + d), wDiff = (a - b) - (c - d); the center of the
// bin is then coef * tSum + coef * oSum at j and coef * tSum - coef * oSum
// at N - j.
//
// Internal linkage: the benchmarks compile it into units built for
// different instruction sets, and no unit may end up calling another's copy.
#pragma once

#include <cmath>

namespace {

constexpr double kPlainSilenceThreshold = 1e-15;

inline double plainCenterCoefficient(double tSum, double oSum, double gDiff, double wDiff) {
    const double U = oSum * oSum + tSum * tSum;
    double coef = 0.0;
    if (U > kPlainSilenceThreshold) {
        coef = 0.5 - 0.5 * std::sqrt((wDiff * wDiff + gDiff * gDiff) / U);
    }
    return coef;
}

}  // namespace
