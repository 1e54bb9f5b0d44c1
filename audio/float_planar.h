// Planar float audio (full scale +-1.0) and its frames in the engine
// scale: a sample x enters the engine as x * kEngineFullScale and leaves as
// value / kEngineFullScale, with no integer step, so nothing is rounded or
// saturated beyond the float. A host's NaN or infinity enters as 0 (one such
// sample would otherwise spread over every window that covers it), and an
// output beyond the float's range leaves as the largest float of its sign:
// every output is finite.
#pragma once

#include <cfloat>
#include <cmath>

#include "audio/stereo_frame.h"

constexpr double kFloatToEngine = kEngineFullScale;
constexpr double kEngineToFloat = 1.0 / kEngineFullScale;  // exact: a power of two

// Four planar channels of one call; the outputs may alias the inputs.
struct FloatAudio {
    const float* inLeft;
    const float* inRight;
    float* outLeft;
    float* outRight;
};

inline double finiteOrZero(float x) { return std::isfinite(x) ? double(x) : 0.0; }

inline float saturatedFloat(double x) {
    return float(x < -double(FLT_MAX) ? -double(FLT_MAX) : x > double(FLT_MAX) ? double(FLT_MAX) : x);
}

// audio's frames from `first` on; `at` in read/write counts from there.
struct FloatIo {
    const FloatAudio& audio;
    int first;

    void read(int at, StereoFrame* to, int n) const {
        const float* left = audio.inLeft + first + at;
        const float* right = audio.inRight + first + at;
        for (int i = 0; i < n; ++i) {
            to[i].left = finiteOrZero(left[i]) * kFloatToEngine;
            to[i].right = finiteOrZero(right[i]) * kFloatToEngine;
        }
    }
    void write(int at, const StereoFrame* from, int n) const {
        float* left = audio.outLeft + first + at;
        float* right = audio.outRight + first + at;
        for (int i = 0; i < n; ++i) {
            left[i] = saturatedFloat(from[i].left * kEngineToFloat);
            right[i] = saturatedFloat(from[i].right * kEngineToFloat);
        }
    }
    void silence(int from, int to) const {
        for (int i = from; i < to; ++i) {
            audio.outLeft[first + i] = 0.0f;
            audio.outRight[first + i] = 0.0f;
        }
    }
};
