#include "ladspa_lv2/common/float_stream.h"

#include "audio/vocal_remover.h"
#include "engine/block_queue.h"
#include "engine/stream_loop.h"
#include "engine/tables.h"
#include "ladspa_lv2/common/effects.h"

namespace {

constexpr double kToEngine = 65536.0;          // full-scale float 1.0 is engine 65536
constexpr double kFromEngine = 1.0 / 65536.0;  // exact: a power of two

// Float audio from frame `first` on, as the shared stream loops see it.
struct FloatIo {
    const FloatAudio& audio;
    int first;

    void read(int at, StereoFrame* to, int n) const {
        const float* left = audio.inLeft + first + at;
        const float* right = audio.inRight + first + at;
        for (int i = 0; i < n; ++i) {
            to[i].left = double(left[i]) * kToEngine;
            to[i].right = double(right[i]) * kToEngine;
        }
    }
    void write(int at, const StereoFrame* from, int n) const {
        float* left = audio.outLeft + first + at;
        float* right = audio.outRight + first + at;
        for (int i = 0; i < n; ++i) {
            left[i] = float(from[i].left * kFromEngine);
            right[i] = float(from[i].right * kFromEngine);
        }
    }
};

void writeSilence(const FloatAudio& audio, int from, int to) {
    for (int i = from; i < to; ++i) {
        audio.outLeft[i] = 0.0f;
        audio.outRight[i] = 0.0f;
    }
}

}  // namespace

bool prepareFloatStream(EngineState& state, int& silenceLeft) {
    resetBlockQueue(state);
    silenceLeft = kExtractionLatency;
    if (!initEngine(state)) return false;
    // Take the blocks into use once and hand them back: they stay allocated
    // as spares behind the empty queue and are reused from then on.
    int taken = 0;
    while (taken < kFloatStreamBlocks && acquireWriteBlock(state)) ++taken;
    for (int i = 0; i < taken; ++i) popBlock(state);
    return taken == kFloatStreamBlocks;
}

void processFloatStream(EngineState& state, const FloatAudio& audio, int numFrames, int sampleRate,
                        bool outputCenter, bool bassToSides, int& silenceLeft) {
    state.sampleRate = sampleRate;
    state.outputCenter = outputCenter;
    state.bassToSides = bassToSides;
    for (int first = 0; first < numFrames; first += kFloatChunkFrames) {
        const int n = numFrames - first < kFloatChunkFrames ? numFrames - first : kFloatChunkFrames;
        const FloatIo io{audio, first};
        // A chunk completes at most one frame, so the queue never fills and
        // the feed writes no output of its own.
        feedRing(state, io, n);
        int written = silenceLeft < n ? silenceLeft : n;
        writeSilence(audio, first, first + written);
        silenceLeft -= written;
        // The engine has delivered all input older than kExtractionLatency
        // frames, so the queue covers the rest of the chunk.
        written = drainQueue(state, io, written, n);
        if (written < 0) written = 0;
        writeSilence(audio, first + written, first + n);
    }
}

void removeVocalsFloat(const FloatAudio& audio, int numFrames, StereoFrame* scratch) {
    for (int first = 0; first < numFrames; first += kFloatChunkFrames) {
        const int n = numFrames - first < kFloatChunkFrames ? numFrames - first : kFloatChunkFrames;
        const FloatIo io{audio, first};
        io.read(0, scratch, n);
        removeVocalsInFrames(scratch, n);
        io.write(0, scratch, n);
    }
}

void writeFloatSilence(const FloatAudio& audio, int numFrames) { writeSilence(audio, 0, numFrames); }
