// Planar float audio (full scale +-1.0) as the engine's stream loops see it:
// a sample x enters the engine as x * 65536 and leaves as value / 65536,
// with no integer step, so nothing is rounded or saturated beyond the float.
#pragma once

#include "audio/stereo_frame.h"
#include "engine/engine.h"

constexpr double kFloatToEngine = 65536.0;          // full-scale 1.0 is engine 65536
constexpr double kEngineToFloat = 1.0 / 65536.0;    // exact: a power of two

// audio's frames from `first` on; `at` in read/write counts from there.
struct FloatIo {
    const FloatAudio& audio;
    int first;

    void read(int at, StereoFrame* to, int n) const {
        const float* left = audio.inLeft + first + at;
        const float* right = audio.inRight + first + at;
        for (int i = 0; i < n; ++i) {
            to[i].left = double(left[i]) * kFloatToEngine;
            to[i].right = double(right[i]) * kFloatToEngine;
        }
    }
    void write(int at, const StereoFrame* from, int n) const {
        float* left = audio.outLeft + first + at;
        float* right = audio.outRight + first + at;
        for (int i = 0; i < n; ++i) {
            left[i] = float(from[i].left * kEngineToFloat);
            right[i] = float(from[i].right * kEngineToFloat);
        }
    }
    void silence(int from, int to) const {
        for (int i = from; i < to; ++i) {
            audio.outLeft[first + i] = 0.0f;
            audio.outRight[first + i] = 0.0f;
        }
    }
};
