// The classic vocal remover: every stereo frame becomes half the difference
// of its channels, on both channels. Stateless and without latency.
#pragma once

#include "audio/stereo_frame.h"

// frames: count stereo frames in the engine scale, rewritten in place; the
// arithmetic of the effect, shared with hosts that hand over floats.
void removeVocalsInFrames(StereoFrame* frames, int count);

// pcm: frames interleaved stereo frames of bps bits (8, 16, 24, 32), rewritten
// in place (frames <= 0 or another width: nothing, audio/pcm_width.h). No allocation, cannot fail.
void removeVocals(void* pcm, int frames, int bps);
