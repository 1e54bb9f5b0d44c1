// Forming one output's frames from the input and the engine's center.
//
// The center comes from one run of the engine in center mode; the sides are
// the engine's own input - center (engineSidesFromCenter), the mix its
// level-weighted sum (engineMix) and the vocal remover the frames' half
// difference, each from the input frames the center belongs to.
#pragma once

#include "audio/stereo_frame.h"

enum class OutputKind { Center, Sides, Mix, VocalRemover };

struct MixGains {
    double center = 1.0;
    double sides = 1.0;
};

// Whether the output needs the engine's center.
bool needsCenter(OutputKind kind);

// The n frames of output `kind`: `center` itself, or frames formed in
// `scratch` (n frames) from `input` and `center` (null when no output of the
// pass needs it).
const StereoFrame* formOutput(OutputKind kind, const StereoFrame* input, const StereoFrame* center, int n,
                              const MixGains& gains, StereoFrame* scratch);
