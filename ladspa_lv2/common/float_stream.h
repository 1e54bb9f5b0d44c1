// The engine driven by hosts that hand over planar float audio: a sample x
// (full scale +-1) enters the engine as x * 65536 and leaves as value / 65536,
// with no integer step, so no rounding or saturation beyond the float itself.
//
// Every call consumes numFrames input frames and writes exactly numFrames
// output frames, delayed by a constant kExtractionLatency (effects.h).
// Input and output may be the same buffers (per channel). No allocation and
// no lock once prepareFloatStream succeeded; not thread safe: one engine
// state per plug-in instance.
#pragma once

#include "audio/stereo_frame.h"
#include "engine/engine_state.h"

struct FloatAudio {
    const float* inLeft;
    const float* inRight;
    float* outLeft;
    float* outRight;
};

// The engine's work is done in chunks of at most this many frames: each
// chunk is fed in full, then its own output written. So at most one queued
// block is left after a chunk, and one more is completed within the next.
constexpr int kFloatChunkFrames = kHop;
constexpr int kFloatStreamBlocks = 2;

// Resets the engine and allocates the kFloatStreamBlocks output blocks the
// stream ever needs, so that processFloatStream never allocates. Sets
// silenceLeft to kExtractionLatency. Returns false when memory ran out; the
// engine must then not be run.
bool prepareFloatStream(EngineState& state, int& silenceLeft);

// Feeds audio's numFrames input frames to the engine and writes numFrames
// output frames: silence while silenceLeft counts down, then the engine's
// output in order. sampleRate and the mode flags govern every extraction
// frame completed from this call on.
void processFloatStream(EngineState& state, const FloatAudio& audio, int numFrames, int sampleRate,
                        bool outputCenter, bool bassToSides, int& silenceLeft);

// The classic vocal remover on float audio, without delay, chunk by chunk
// through scratch (kFloatChunkFrames frames, owned by the caller).
void removeVocalsFloat(const FloatAudio& audio, int numFrames, StereoFrame* scratch);

// Writes numFrames frames of silence to audio's outputs.
void writeFloatSilence(const FloatAudio& audio, int numFrames);
