/*
 * Converts interleaved stereo samples to the engine's frames of doubles and back. The caller picks
 * the input function by sample type, and FrameEncoding picks one of three output paths: scaled
 * doubles, int16 samples, or PCM packed in chunks and unpacked into words. Callers size the output
 * buffer as 2 * count * encodedSampleBytes.
 */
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

// Exact in both directions of sign: an int32 fits a double and the factor is a power of two, so
// -2^31 becomes -65536.
void framesFromWords(const int32_t* words, int count, StereoFrame* frames) {
    for (int i = 0; i < count; ++i)
        frames[i] = StereoFrame{double(words[2 * i]) * kWordToEngine, double(words[2 * i + 1]) * kWordToEngine};
}

int64_t framesFromFloats(const double* samples, int count, StereoFrame* frames) {
    int64_t nonFinite = 0;
    for (int i = 0; i < count; ++i) {
        double left = samples[2 * i], right = samples[2 * i + 1];
        // Each channel is tested alone, so a bad left sample leaves the right one intact, and a
        // frame with both bad counts as 2.
        if (!std::isfinite(left)) left = 0.0, ++nonFinite;
        if (!std::isfinite(right)) right = 0.0, ++nonFinite;
        frames[i] = StereoFrame{left * kFloatToEngine, right * kFloatToEngine};
    }
    return nonFinite;
}

int encodedSampleBytes(const FrameEncoding& encoding) {
    // floatScale is tested first here and in encodeFrames, so it overrides shorts and bps in both.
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
    // 16-bit PCM is little-endian int16: the shorts libsndfile takes.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "PCM and host samples share their byte order");
    if (encoding.shorts) {
        // Reads the frames as one run of doubles, so StereoFrame must stay left then right with
        // nothing between.
        convertSamples(FramesToPcm, out, const_cast<double*>(&frames[0].left), count, 16, 2);
        return;
    }
    int32_t* words = static_cast<int32_t*>(out);
    // Four bytes per sample covers the widest output, 32 bits.
    uint8_t pcm[kChunkFrames * 2 * 4];
    for (int done = 0; done < count; done += kChunkFrames) {
        // A count of 2500 is done as 1024, 1024 and 452 frames.
        const int n = count - done < kChunkFrames ? count - done : kChunkFrames;
        framesToPcm(&frames[done].left, pcm, n, encoding.bps, 2);
        unpackPcm(pcm, std::size_t(n) * 2, encoding.bps, words + std::ptrdiff_t(done) * 2);
    }
}
