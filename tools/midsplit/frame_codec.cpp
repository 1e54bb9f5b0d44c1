#include "tools/midsplit/frame_codec.h"

#include <cmath>
#include <cstddef>

#include "audio/convert.h"
#include "tools/midsplit/pcm_pack.h"

namespace {

constexpr double kWordToEngine = 1.0 / 32768.0;  // 2^-15: full scale 2^31 becomes 65536
constexpr double kFloatToEngine = 65536.0;       // the engine's float scale
constexpr double kEngineToFloat = 1.0 / 65536.0; // exact: a power of two
constexpr int kChunkFrames = 1024;               // PCM scratch on the stack

}  // namespace

void framesFromWords(const int32_t* words, int count, StereoFrame* frames) {
    for (int i = 0; i < count; ++i)
        frames[i] = StereoFrame{double(words[2 * i]) * kWordToEngine, double(words[2 * i + 1]) * kWordToEngine};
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

void encodeFrames(const StereoFrame* frames, int count, const FrameEncoding& encoding, int32_t* words,
                  double* samples) {
    if (encoding.floatScale) {
        for (int i = 0; i < count; ++i) {
            samples[2 * i] = frames[i].left * kEngineToFloat;
            samples[2 * i + 1] = frames[i].right * kEngineToFloat;
        }
        return;
    }
    uint8_t pcm[kChunkFrames * 2 * 4];
    for (int done = 0; done < count; done += kChunkFrames) {
        const int n = count - done < kChunkFrames ? count - done : kChunkFrames;
        convertSamples(FramesToPcm, pcm, const_cast<double*>(&frames[done].left), n, encoding.bps, 2);
        unpackPcm(pcm, std::size_t(n) * 2, encoding.bps, words + std::ptrdiff_t(done) * 2);
    }
}
