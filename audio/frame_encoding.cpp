#include "audio/frame_encoding.h"

#include <cmath>
#include <cstdint>

#include "audio/convert.h"
#include "audio/float_planar.h"

int64_t clippedSamples(const StereoFrame* frames, int count, const FrameEncoding& encoding) {
    if (encoding.floatScale) return 0;
    // Full scale is 2^16 in the engine; beyond it the conversion saturates
    // (what only rounds up to full scale, half a 32-bit step, is not counted).
    constexpr double kFullScale = 65536.0;
    int64_t clipped = 0;
    const double* values = &frames[0].left;
    for (int i = 0; i < 2 * count; ++i) clipped += values[i] > kFullScale || values[i] < -kFullScale;
    return clipped;
}

int encodedSampleBytes(const FrameEncoding& encoding) {
    if (encoding.floats) return int(sizeof(float));
    if (encoding.floatScale) return int(sizeof(double));
    return encoding.shorts ? int(sizeof(int16_t)) : int(sizeof(int32_t));
}

void encodeFrames(const StereoFrame* frames, int count, const FrameEncoding& encoding, void* out) {
    if (encoding.floatScale) {
        double* samples = static_cast<double*>(out);
        for (int i = 0; i < count; ++i) {
            samples[2 * i] = frames[i].left * kEngineToFloat;
            samples[2 * i + 1] = frames[i].right * kEngineToFloat;
        }
        return;
    }
    // Little-endian PCM of 16 and 32 bits is the host's int16 and int32.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "PCM and host samples share their byte order");
    const double* values = &frames[0].left;
    if (encoding.shorts) {
        framesToPcm(values, out, count, 16, 2);
        return;
    }
    framesToPcm(values, out, count, 32, 2);
    if (encoding.bps >= 32) return;
    // The narrower PCM of the same frames is the top bps bits of these words.
    const uint32_t kept = ~((uint32_t(1) << (32 - encoding.bps)) - 1);
    int32_t* words = static_cast<int32_t*>(out);
    for (int i = 0; i < 2 * count; ++i) words[i] = int32_t(uint32_t(words[i]) & kept);
}

int64_t framesFromFloats(const double* samples, int count, StereoFrame* frames) {
    int64_t nonFinite = 0;
    for (int i = 0; i < count; ++i) {
        double left = samples[2 * i], right = samples[2 * i + 1];
        if (!std::isfinite(left)) left = 0.0, ++nonFinite;
        if (!std::isfinite(right)) right = 0.0, ++nonFinite;
        frames[i] = StereoFrame{left * kFloatToEngine, right * kFloatToEngine};
    }
    return nonFinite;
}
