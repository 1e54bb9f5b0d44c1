// Integer samples rounded to the output's own width, the file tool's way
// outside the player's arithmetic (--mask classic keeps the player's words,
// truncated at the width, encoding.h): a stem is never half a step low, and
// the sides are the input's samples minus the center's written samples, so
// integer stems of one width sum back to the input exactly (saturated
// samples aside). Optional TPDF dither (two uniform variates, +-1 step) for
// a width below the input's: reproducible, from the sample's position in
// the file and the stream, not from the threads. No allocation, no state.
#pragma once

#include <cstdint>

#include "audio/stereo_frame.h"

// Dither of one stream (the center, the input the sides are formed from,
// the mix, the vocal remover) from the file's frame firstFrame on.
struct WordDither {
    uint64_t stream;
    int64_t firstFrame;
};

// 2 * count samples of frames (engine scale) as steps of a bps-bit sample
// (8, 16, 24 or 32), rounded half up, saturated at full scale; dither null:
// none.
void roundedSteps(const StereoFrame* frames, int count, int bps, const WordDither* dither, int32_t* steps);

// Steps as the writer's samples: int16 (shorts, bps 16) or int32 words with
// the sample at the top (the low bits 0).
void stepsToSamples(const int32_t* steps, int count, int bps, bool shorts, void* out);

// sides[i] = input[i] - center[i] in steps, saturated at the width;
// returns how many saturated.
int64_t sidesSteps(const int32_t* input, const int32_t* center, int count, int bps, int32_t* sides);
