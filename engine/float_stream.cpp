// The float stream driver behind engine.h: constant latency, exactly as
// many output frames as input frames on every call.
#include "engine/engine.h"
#include "engine/float_io.h"
#include "engine/stream_loop.h"

void engineProcessFloat(EngineState& state, const FloatAudio& audio, int numFrames) {
    for (int first = 0; first < numFrames; first += kFloatChunkFrames) {
        const int n = numFrames - first < kFloatChunkFrames ? numFrames - first : kFloatChunkFrames;
        const FloatIo io{audio, first};
        // A chunk completes at most one window, so with kFloatStreamBlocks
        // reserved the queue never fills and the feed writes no output.
        feedRing(state, io, n);
        int written = state.latencyPadLeft < n ? state.latencyPadLeft : n;
        io.silence(0, written);
        state.latencyPadLeft -= written;
        // The engine has delivered all input older than kEngineLatency
        // frames, so the queue covers the rest of the chunk.
        written = drainQueue(state, io, written, n);
        if (written < 0) written = 0;
        io.silence(written, n);
    }
}
