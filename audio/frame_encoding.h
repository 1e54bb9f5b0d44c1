// Engine frames in an output's encoding, the samples its writer takes, and
// float samples into engine frames: the file tool's conversions, which the
// Python module shares so that it gives the tool's bits.
//
// Integer output (roundBps 0, the classic mask's) leaves through the engine's own PCM conversion at 32 bits
// (rounded, saturated) as libsndfile's int words, with the bits below the
// width the effect ran at cleared (truncated to that width), so every output
// equals what the player's module returns for that width bit for bit.
// Float output from float input gets value / 65536, the inverse of the
// float scale input enters the engine at: nothing is clipped or quantised
// on the way. No allocation, no state.
#pragma once

#include <cstdint>

#include "audio/stereo_frame.h"

struct FrameEncoding {
    bool floatScale = false;  // write value / 65536 as doubles (a float file from float input)
    int bps = 16;             // else: words truncated to this width (8, 16, 24, 32)
    bool shorts = false;      // bps 16 only: int16 samples instead of words (for 16-bit files)
    bool floats = false;      // the upmix's speakers: floats at full scale for any file (floatScale: no clipping)
    // Integer samples rounded at the writer's width (audio/rounded_words.h), the
    // sides as the input's minus the center's samples; 0: the player's
    // words as above.
    int roundBps = 0;
    bool dither = false;      // with roundBps: TPDF dither (a width below the input's)
};

// Bytes per sample of an encoding's output: 8 (doubles), 2 (shorts) or 4
// (words, floats).
int encodedSampleBytes(const FrameEncoding& encoding);

// How many of the 2 * count samples the encoding saturates at full scale
// (none for floats, which hold any level).
int64_t clippedSamples(const StereoFrame* frames, int count, const FrameEncoding& encoding);

// count frames into 2 * count samples of the encoding at `out`; returns
// clippedSamples of them, counted on the same pass.
int64_t encodeFrames(const StereoFrame* frames, int count, const FrameEncoding& encoding, void* out);

// count interleaved float frames into engine frames; returns the number of
// samples that were not finite (and became 0).
int64_t framesFromFloats(const double* samples, int count, StereoFrame* frames);
