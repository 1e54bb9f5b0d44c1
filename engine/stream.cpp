#include "engine/stream.h"

#include <cstdint>

#include "audio/convert.h"
#include "engine/block_queue.h"
#include "engine/frame.h"

namespace {

constexpr int kInconsistentQueue = -1;

// Moves queued output into out, frames written .. limit - 1, block by block,
// recycling every block read to its end. Returns the new written count, or
// kInconsistentQueue if the queue claims a block that is not there.
int drainQueue(EngineState& state, uint8_t* out, int frameBytes, int bps, int written, int limit) {
    while (written < limit && state.blockCount > 0) {
        OutputBlock* front = state.blocks[0];
        if (!front) return kInconsistentQueue;
        const int available = kHop - state.readPos;
        const int n = available < limit - written ? available : limit - written;
        convertSamples(FramesToPcm, out + static_cast<std::ptrdiff_t>(written) * frameBytes,
                       &front->frames[state.readPos].left, n, bps, 2);
        state.readPos += n;
        if (state.readPos == kHop) popBlock(state);
        written += n;
    }
    return written;
}

}  // namespace

int processStream(EngineState& state, const void* input, int numFrames, void* output, int bps,
                  int sampleRate, bool outputCenter, bool bassToSides) {
    state.sampleRate = sampleRate;
    state.outputCenter = outputCenter;
    state.bassToSides = bassToSides;

    const int frameBytes = 2 * (bps / 8);
    // The ring is filled before any output is written, and the queue never
    // holds output for input that has not arrived, so writing the output over
    // the input (the same buffer) never overtakes the frames still to be read.
    auto* in = static_cast<uint8_t*>(const_cast<void*>(input));
    auto* out = static_cast<uint8_t*>(output);
    int written = 0;

    for (int remaining = numFrames; remaining > 0;) {
        const int n = state.framesUntilFrame < remaining ? state.framesUntilFrame : remaining;
        convertSamples(PcmToFrames, in, &state.ring[state.ringPos].left, n, bps, 2);
        state.framesUntilFrame -= n;
        state.ringPos = (state.ringPos + n) % kFrameSize;
        remaining -= n;
        in += static_cast<std::ptrdiff_t>(n) * frameBytes;
        if (state.framesUntilFrame > 0) continue;
        if (!processFrame(state)) {
            // Queue full: a call this long completes more frames than the
            // queue holds. Deliver what is queued first, then run the frame
            // again, so no input is lost and output stays aligned with it.
            written = drainQueue(state, out, frameBytes, bps, written, numFrames);
            if (written < 0) return kInconsistentQueue;
            if (!processFrame(state)) state.framesUntilFrame = kHop;  // no memory: the frame is dropped
        }
    }
    return drainQueue(state, out, frameBytes, bps, written, numFrames);
}
