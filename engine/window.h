// One extraction window: the last kWindowSize input frames in ring become kHop
// frames of center (or sides) output, overlap-added into a new queued block.
#pragma once

#include "engine/engine_state.h"

// The bin a cutoff of the band or the bass modes falls on: cutoffHz in bins of
// sampleRate / kWindowSize, rounded to nearest, at most kHalfWindow. 0 for a
// rate of 0 or less, or a cutoff that is not positive.
int bassCutoffBin(int sampleRate, double cutoffHz = kDefaultBassCutoffHz);

// Runs when framesUntilWindow reached 0 and ringPos (a multiple of kHop)
// indexes the oldest frame. Returns true when processed (a discarded warm-up
// window included) and sets framesUntilWindow = kHop; false when no output block
// could be obtained, leaving the accumulators, the queue and framesUntilWindow
// unchanged, so the same window can run again once a block is free.
// No allocation beyond a queue slot's first use, no trigonometry.
bool processWindow(EngineState& state);

// processWindow's second half, once centerSpectrum holds the windowed center:
// during the warm-up the window is dropped, otherwise overlapAdd puts it into
// a new queued block. Returns as processWindow. (The tests' plain reference
// window ends the same way.)
bool queueWindow(EngineState& state, void (*overlapAdd)(EngineState& state, OutputBlock& block));

// The mask's constants for a pan position and width (clamped as
// engineConfigure clamps them); true when they are off the default mask's.
bool maskSteeringFor(double position, double width, MaskSteering& m);

// The upmix's window (engine.h, UPMIX) once the kernels have computed it:
// dropped in the warm-up, otherwise overlapAdd puts the center into
// upmix.center and overlapAddUpmix the other parts into their hops. Never
// fails (the hops are the upmix's own). The plain reference ends the same way.
void queueUpmixWindow(EngineState& state, UpmixWindowState& upmix,
                      void (*overlapAdd)(EngineState& state, OutputBlock& block),
                      void (*overlapAddUpmix)(EngineState& state, UpmixWindowState& upmix));

