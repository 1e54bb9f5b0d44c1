// Audio between the file tool's sample words and the engine's scale.
//
// Integer input: libsndfile's int words (the sample at the top of an int32)
// enter the engine as word * 2^-15, as the player's PCM does at any width, and
// leave through the engine's own PCM conversion (rounded at 32 bits,
// saturated, truncated to the output's width), so every output equals what
// the player's module returns for that width bit for bit.
// Float input (floating-point and lossy files): x enters as x * 65536, the
// float scale of the Linux plug-ins, and a float output gets value / 65536:
// nothing is clipped or quantised on the way. Non-finite samples (NaN,
// infinity) enter as 0 and are counted. No allocation, no state.
#pragma once

#include <cstdint>

#include "audio/stereo_frame.h"

struct FrameEncoding {
    bool floatScale = false;  // write value / 65536 as doubles (a float file from float input)
    int bps = 16;             // else: PCM words of this width (8, 16, 24, 32)
    bool shorts = false;      // bps 16 only: int16 samples instead of words (for 16-bit files)
};

// Bytes per sample of an encoding's output: 8 (doubles), 2 (shorts) or 4 (words).
int encodedSampleBytes(const FrameEncoding& encoding);

void framesFromWords(const int32_t* words, int count, StereoFrame* frames);
// Returns the number of samples that were not finite (and became 0).
int64_t framesFromFloats(const double* samples, int count, StereoFrame* frames);
// count frames into 2 * count samples of the encoding at `out`.
void encodeFrames(const StereoFrame* frames, int count, const FrameEncoding& encoding, void* out);
