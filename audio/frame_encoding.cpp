#include "audio/frame_encoding.h"

#include <cmath>
#include <cstdint>

#include "audio/convert.h"
#include "audio/float_planar.h"

namespace {

// Full scale is 2^16 in the engine; beyond it the conversion saturates
// (what only rounds up to full scale, half a 32-bit step, is not counted;
// nor is NaN).
int64_t countClipped(const double* values, int count) {
    constexpr double kFullScale = 65536.0;
    int clipped = 0;
    for (int i = 0; i < count; ++i) clipped += std::fabs(values[i]) > kFullScale;
    return clipped;
}

// Frames per piece of encodeFrames: the values stay in the first-level
// cache from the clip count to the packing.
constexpr int kPieceFrames = 256;

}  // namespace

int64_t clippedSamples(const StereoFrame* frames, int count, const FrameEncoding& encoding) {
    return encoding.floatScale || count <= 0 ? 0 : countClipped(&frames[0].left, 2 * count);
}

int encodedSampleBytes(const FrameEncoding& encoding) {
    if (encoding.floats) return int(sizeof(float));
    if (encoding.floatScale) return int(sizeof(double));
    return encoding.shorts ? int(sizeof(int16_t)) : int(sizeof(int32_t));
}

int64_t encodeFrames(const StereoFrame* frames, int count, const FrameEncoding& encoding, void* out) {
    if (encoding.floatScale) {
        double* samples = static_cast<double*>(out);
        for (int i = 0; i < count; ++i) {
            samples[2 * i] = frames[i].left * kEngineToFloat;
            samples[2 * i + 1] = frames[i].right * kEngineToFloat;
        }
        return 0;
    }
    // Little-endian PCM of 16 and 32 bits is the host's int16 and int32.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "PCM and host samples share their byte order");
    // The narrower PCM of the same frames is the top bps bits of 32-bit words.
    const uint32_t kept = encoding.bps >= 32 ? ~uint32_t(0) : ~((uint32_t(1) << (32 - encoding.bps)) - 1);
    int64_t clipped = 0;
    for (int at = 0; at < count; at += kPieceFrames) {
        const int n = count - at < kPieceFrames ? count - at : kPieceFrames;
        const double* values = &frames[at].left;
        clipped += countClipped(values, 2 * n);
        if (encoding.shorts) {
            framesToPcm(values, static_cast<int16_t*>(out) + 2 * at, n, 16, 2);
            continue;
        }
        int32_t* words = static_cast<int32_t*>(out) + 2 * at;
        framesToPcm(values, words, n, 32, 2);
        if (encoding.bps < 32)
            for (int i = 0; i < 2 * n; ++i) words[i] = int32_t(uint32_t(words[i]) & kept);
    }
    return clipped;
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
