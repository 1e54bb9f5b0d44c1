// The feed and drain loops shared by the stream drivers: processStream
// (integer PCM) and the float driver of the Linux plug-ins. Only the sample
// conversion differs between them, so the caller's audio is reached through
// an Io record with two members:
//   void read(int at, StereoFrame* to, int n) const;          // caller frames at .. at+n-1 -> engine frames
//   void write(int at, const StereoFrame* from, int n) const; // engine frames -> caller frames at .. at+n-1
// `at` counts frames from the start of the caller's buffer for this call.
// No allocation beyond a queue slot's first use; not thread safe.
#pragma once

#include <cassert>

#include "engine/block_queue.h"
#include "engine/engine_state.h"
#include "engine/window.h"

// Moves queued output into caller frames written .. limit - 1, block by block,
// recycling every block read to its end. Returns the new written count.
template <class Io>
int drainQueue(EngineState& state, const Io& io, int written, int limit) {
    while (written < limit && state.blockCount > 0) {
        OutputBlock* front = state.blocks[0];
        assert(front && "every filled slot of the queue holds a block (block_queue.h)");
        const int available = kHop - state.readPos;
        const int n = available < limit - written ? available : limit - written;
        io.write(written, &front->frames[state.readPos], n);
        state.readPos += n;
        if (state.readPos == kHop) popBlock(state);
        written += n;
    }
    return written;
}

// Feeds caller frames 0 .. numFrames - 1 into the ring, running an extraction
// frame every kHop frames. Output is written only when the queue is full: a
// call long enough to complete more frames than the queue holds delivers
// what is queued first (into caller frames from 0, up to numFrames), then
// runs the window again, so no input is lost and output stays aligned with
// it. Returns the output frames so written.
template <class Io>
int feedRing(EngineState& state, const Io& io, int numFrames) {
    int written = 0;
    for (int at = 0; at < numFrames;) {
        const int remaining = numFrames - at;
        const int n = state.framesUntilWindow < remaining ? state.framesUntilWindow : remaining;
        io.read(at, &state.ring[state.ringPos], n);
        state.framesUntilWindow -= n;
        state.ringPos = (state.ringPos + n) % kWindowSize;
        at += n;
        if (state.framesUntilWindow > 0) continue;
        if (!processWindow(state)) {
            written = drainQueue(state, io, written, numFrames);
            if (!processWindow(state)) state.framesUntilWindow = kHop;  // no memory: the window is dropped
        }
    }
    return written;
}
