// Planar float audio (full scale +-1.0) and its frames in the engine
// scale: a sample x enters the engine as x * kEngineFullScale and leaves as
// value / kEngineFullScale, with no integer step, so nothing is rounded or
// saturated beyond the float. A host's NaN or infinity enters as 0 (one such
// sample would otherwise spread over every window that covers it), and so
// does a sample of 2^64 (385 dB over full scale) or more, which no signal
// reaches: below that no level takes an output beyond the float's range, so
// every output is finite.
#pragma once

#include <cstdint>
#include <cstring>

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

// On the bits, a compare and a mask, so that the read loop stays vectorised
// (std::isfinite's branch cost the plug-ins' float path a fifth): an
// exponent field of 191 (2^64) and up, infinities and NaN included, gives 0.
inline double usableOrZero(float x) {
    int32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    bits &= (bits & 0x7f800000) < 0x5f800000 ? -1 : 0;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// audio's frames from `first` on; `at` in read/write counts from there.
struct FloatIo {
    const FloatAudio& audio;
    int first;

    void read(int at, StereoFrame* to, int n) const {
        const float* left = audio.inLeft + first + at;
        const float* right = audio.inRight + first + at;
        for (int i = 0; i < n; ++i) {
            to[i].left = usableOrZero(left[i]) * kFloatToEngine;
            to[i].right = usableOrZero(right[i]) * kFloatToEngine;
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
