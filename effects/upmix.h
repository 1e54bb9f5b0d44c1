// The upmix (docs/upmix.md): a stereo stream into the speakers of a layout
// (effects/upmix_layout.h), from one engine window that gives the center,
// the direct sound of the sides and the LFE together (engine.h, UPMIX); the
// ambience is the input less them. Planar float in and out, a constant
// latency of kUpmixLatency frames (silence before). Nothing remembers more
// than the last few windows' input, so a stream started again
// kFadeInFrames + kHop frames early (on a hop boundary of the first, with
// the same settings) gives the same bits from there on.
//
// Memory: upmixCreate allocates the engine, the first upmixStart the state
// of the window's other parts (as a processor's first start reserves the
// engine's blocks); after that upmixStart and upmixProcess never allocate.
// One upmix per thread.
#pragma once

#include "effects/parameters.h"
#include "effects/upmix_layout.h"
#include "engine/engine.h"

constexpr int kUpmixLatency = kEngineLatency;  // the engine's one window

// The upmix's own controls, beside the effects' parameters (the center
// level, the mask's controls).
struct UpmixControls {
    double surroundLevelDb = 0.0;  // levelGain's dB
    bool lfe = true;               // off: the LFE channel is silent
    double crossoverHz = kDefaultCrossoverHz;
};

// The controls of the upmix's parameter rows (ParamSurroundLevel,
// ParamLfe, ParamCrossover).
UpmixControls upmixControlsOf(const EffectParams& params);

struct Upmix;

// Null when memory runs out.
Upmix* upmixCreate();
void upmixDestroy(Upmix* upmix);

// Resets the stream for `layout` at `sampleRate` with the settings below.
// False when the first start ran out of memory (then the output is
// silence until a start succeeds).
bool upmixStart(Upmix& upmix, const UpmixLayout& layout, const EffectParams& params, const UpmixControls& controls,
                int sampleRate);

// New settings for the stream from now on: the engine's (the center's mask,
// the LFE's crossover) take effect at its next window, the levels (and the
// LFE switched on or off) glide to theirs over one hop.
void upmixConfigure(Upmix& upmix, const EffectParams& params, const UpmixControls& controls);

// Reads numFrames frames of inLeft / inRight (full scale +-1.0) and writes
// numFrames frames into out[0 .. layout.channels - 1], kUpmixLatency late.
// A NaN or infinite input sample, or one of 2^64 or more, is taken as 0 (as
// the stereo effects take it), so every output is finite for any input; the
// LFE's crossover is held at a fifth of the rate at most. Outputs may not
// alias inputs.
void upmixProcess(Upmix& upmix, const float* inLeft, const float* inRight, float* const* out, int numFrames);
