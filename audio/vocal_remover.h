// The classic vocal remover: every stereo frame becomes half the difference
// of its channels, on both channels. Stateless and without latency.
#pragma once

// pcm: frames interleaved stereo frames of bps bits (8, 16, 24, 32), rewritten
// in place. Uses a scratch array of frames StereoFrames for the call; returns
// false, leaving the buffer as it was, when that cannot be allocated.
bool removeVocals(void* pcm, int frames, int bps);
