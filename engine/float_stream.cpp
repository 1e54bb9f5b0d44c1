// The constant-latency drivers behind engine.h: exactly as many output
// frames as input frames on every call, kEngineLatency late. One chunk loop
// serves planar float audio and engine-scale frames with their delayed input.
#include "engine/engine.h"
#include "audio/float_planar.h"
#include "engine/stream_loop.h"

namespace {

struct DelayedFrames {
    const StereoFrame* input;
    StereoFrame* output;
    StereoFrame* delayedInput;
};

// Engine-scale frames from `first` on. The ring slot a frame is written to
// holds the frame kWindowSize (= kEngineLatency) frames older, the one whose
// center leaves the engine now: it goes to delayedInput before it is
// overwritten, frame by frame so that delayedInput may alias input.
struct DelayedFrameIo {
    const DelayedFrames& audio;
    int first;

    void read(int at, StereoFrame* to, int n) const {
        const StereoFrame* in = audio.input + first + at;
        StereoFrame* delayed = audio.delayedInput + first + at;
        for (int i = 0; i < n; ++i) {
            const StereoFrame frame = in[i];
            delayed[i] = to[i];
            to[i] = frame;
        }
    }
    void write(int at, const StereoFrame* from, int n) const {
        StereoFrame* out = audio.output + first + at;
        for (int i = 0; i < n; ++i) out[i] = from[i];
    }
    void silence(int from, int to) const {
        for (int i = from; i < to; ++i) audio.output[first + i] = StereoFrame{0.0, 0.0};
    }
};

template <class Io, class Audio>
void processAtConstantLatency(EngineState& state, const Audio& audio, int numFrames) {
    static_assert(kEngineLatency == kWindowSize, "the delayed input is the ring's oldest frame");
    for (int first = 0; first < numFrames; first += kFloatChunkFrames) {
        const int n = numFrames - first < kFloatChunkFrames ? numFrames - first : kFloatChunkFrames;
        const Io io{audio, first};
        // A chunk completes at most one window, so with kFloatStreamBlocks
        // reserved the queue never fills and the feed writes no output.
        feedRing(state, io, n);
        int written = state.latencyPadLeft < n ? state.latencyPadLeft : n;
        io.silence(0, written);
        state.latencyPadLeft -= written;
        // The engine has delivered all input older than kEngineLatency
        // frames, so the queue covers the rest of the chunk.
        written = drainQueue(state, io, written, n);
        io.silence(written, n);
    }
}

}  // namespace

void engineProcessFloat(EngineState& state, const FloatAudio& audio, int numFrames) {
    processAtConstantLatency<FloatIo>(state, audio, numFrames);
}

void engineProcessDelayed(EngineState& state, const StereoFrame* input, int numFrames, StereoFrame* output,
                          StereoFrame* delayedInput) {
    processAtConstantLatency<DelayedFrameIo>(state, DelayedFrames{input, output, delayedInput}, numFrames);
}
