// A host block's parameter events, and the block run piecewise at them, so
// that every event takes effect at its own frame. Both DAW instances (the
// stereo daw/instance.h and the upmix daw/upmix_instance.h) split their
// blocks here.
#pragma once

#include <algorithm>
#include <cstdint>

struct DawEvent {
    uint32_t frame;  // in the block; events come in frame order
    int parameter;   // the instance's parameter index (each instance names its own extras, e.g. kProgramEvent)
    double value;    // plain (for a program: its index)
};

// A block's events in frame order: next gives the next one, false at the end
// (and is not called again). A null next is a block without events.
struct DawEvents {
    void* context;
    bool (*next)(void* context, DawEvent& event);
};

// Every event, in the order given, to take(event): for events outside a block
// and for a block that is not run.
template <typename Take>
void takeEvents(const DawEvents& events, Take&& take) {
    DawEvent e;
    while (events.next && events.next(events.context, e)) take(e);
}

// Frames [0, frames) through run(from, to), split at the events: each event
// goes to take(event) before the frames from its frame on are run, so frames
// before it hear the old value and it acts from its frame exactly. Events at
// one frame are taken in their order before that frame runs. run is called
// only with from < to, for contiguous pieces in order that cover the block
// (never, for an empty block).
// Events are taken in the order given, whatever their frames: one whose frame
// is before the previous one's (out of order) is taken where the split
// stands, at the previous one's frame (late, never early); one at or past the
// block's end is taken after the last frame has run.
template <typename Take, typename Run>
void runSplitAtEvents(uint32_t frames, const DawEvents& events, Take&& take, Run&& run) {
    DawEvent e;
    bool pending = events.next && events.next(events.context, e);
    for (uint32_t at = 0; at < frames;) {
        while (pending && e.frame <= at) {
            take(e);
            pending = events.next(events.context, e);
        }
        const uint32_t to = pending ? std::min(e.frame, frames) : frames;
        run(at, to);
        at = to;
    }
    while (pending) {
        take(e);
        pending = events.next(events.context, e);
    }
}
