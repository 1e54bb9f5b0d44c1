// A whole file's edges. A stream starts on silence, so the windows over its
// first frames fade its center in (engine/engine.h, LATENCY), and ends on
// the silence that flushes it. A face that has the whole file (the file
// tool, Python's one-call functions) feeds the engine the file mirrored
// about its first frame before it and about its last frame after it
// instead: the windows at the edges see the file's own sound, so a file
// that starts on a voice keeps it in the center. The frames fed before the
// file (kEdgeLead, a multiple of the hop) give the engine's warm-up and
// the clean mask's history; their output is dropped.
#pragma once

#include <cstdint>

#include "engine/engine.h"

// The engine's warm-up windows and one window of the clean mask's history.
constexpr int kEdgeLead = kFadeInFrames + kHop;

// The file frame fed at position at (any, also before 0 or from frames on)
// of a file of frames > 0 frames: at itself inside, else its mirror image
// about the first or the last frame (the edge frame itself not repeated),
// folded again for a file shorter than the reach.
inline int64_t mirroredFrame(int64_t at, int64_t frames) {
    if (frames <= 1) return 0;
    const int64_t period = 2 * (frames - 1);
    int64_t k = at % period;
    if (k < 0) k += period;
    return k < frames ? k : period - k;
}
