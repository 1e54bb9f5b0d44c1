// One effect over a whole input, for the Python module's one-shot calls: the
// engine in center mode at its constant latency, the requested output formed
// from the center and the input of the same delay by the file tool's own
// formOutput (effects/forming.h), so the same input gives the
// same output frames.
//
// The vocal remover runs without the engine and without latency. No Python
// in here; one run per thread.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "audio/stereo_frame.h"
#include "engine/engine.h"
#include "effects/forming.h"

struct RunSettings {
    int sampleRate = 44100;
    EffectParams params = defaultParams();  // the effects' parameters (effects/parameters.h), the mask's among them
};

struct EffectRun {
    EffectKind effect = EffectKind::Center;
    RunSettings settings;
    EngineOwner engine;  // null for the vocal remover
    std::vector<StereoFrame> center, delayed, formed;
};

// Frames per engine call: longer blocks are fed in pieces of this size.
constexpr int kRunPieceFrames = 4096;

// The output's delay in frames: kEngineLatency, or 0 for the vocal remover.
int runLatency(EffectKind effect);

// Starts a fresh stream with these settings. Throws std::bad_alloc when the
// engine's output blocks cannot be reserved (the stream would output silence).
void runStart(EffectRun& run, EffectKind effect, const RunSettings& settings);

// The stream from its start again, settings kept.
void runReset(EffectRun& run);

// count frames in, count frames of the effect out, runLatency frames late
// (silence before). out may alias in.
void runProcess(EffectRun& run, const StereoFrame* in, int64_t count, StereoFrame* out);

// Center and sides of one stream together (either may be null), as split()
// returns them: both from the same center, kEngineLatency late.
void runProcessSplit(EffectRun& run, const StereoFrame* in, int64_t count, StereoFrame* center,
                     StereoFrame* sides);

// A whole input, time-aligned as the file tool's outputs: output frame k
// belongs to input frame k, every output as long as the input (the stream is
// fed the input and then runLatency frames of silence, the first runLatency
// output frames dropped; with the clean mask the input's mirror image
// before and after it instead, as the file tool does: effects/file_edges.h).
// read may be asked for one frame again (the mirror image). read(at, n, frames) supplies input frames
// [at, at + n); write(at, n, outputs) takes output frames [at, at + n) of
// each output: the effect's one, or center and sides when `split`.
using ReadFrames = std::function<void(int64_t at, int n, StereoFrame* frames)>;
using WriteFrames = std::function<void(int64_t at, int n, const StereoFrame* const* outputs)>;
void runAligned(EffectRun& run, int64_t frames, bool split, const ReadFrames& read, const WriteFrames& write);
