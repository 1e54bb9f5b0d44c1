// The stream driver: feeds a host buffer of any length into the ring,
// running an extraction window every kHop input frames, then drains finished
// output back into the caller's buffer.
#pragma once

#include "engine/engine_state.h"

// input, output: interleaved stereo PCM of bps bits (8, 16, 24, 32), numFrames
// frames (> 0). They may be the same buffer: all input is consumed before
// output overwrites it. sampleRate and the mode flags govern every frame
// completed from this call on.
// Returns the frames written to output (0 .. numFrames), or -1 if the queue
// claims a block that is missing. Engine must be initialised.
int processStream(EngineState& state, const void* input, int numFrames, void* output, int bps,
                  int sampleRate, bool outputCenter, bool bassToSides);
