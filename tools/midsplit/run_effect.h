// One pass over one input makes every requested output.
//
// The center comes from one run of the engine in center mode; the sides are
// the engine's own input - center (engineSidesFromCenter), the mix its
// level-weighted sum (engineMix) and the vocal remover the frames' half
// difference, each from the input frames the center belongs to. Output frame
// k belongs to input frame k and every output is as long as the input: the
// engine runs at its constant latency on the input followed by silence.
//
// Every core: the input is cut into segments of kSegmentFrames. A worker
// that does not continue its own previous segment starts its engine
// kRestartLead frames (three windows) before the segment and drops the output
// before it, where the windows of the earlier input are missing; from the
// segment's first frame on, every overlap-add sum is formed from the same
// windows in the same order as in one uninterrupted run, so the output bits
// do not depend on the number of threads. The main thread reads, hands
// segments out in order and writes their results in order; at most
// jobs + 2 segments are in memory (see kSegmentFrames).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "tools/midsplit/frame_codec.h"
#include "tools/midsplit/progress.h"
#include "tools/midsplit/sound_file.h"

enum class OutputKind { Center, Sides, Mix, VocalRemover };

struct PassOutput {
    OutputKind kind = OutputKind::Center;
    FrameEncoding encoding;
    SoundWriter* writer = nullptr;
};

struct PassSettings {
    bool floatInput = false;  // read as doubles in the float scale (else int words)
    EngineSettings engine;    // rate and bass settings; the center is what runs
    double centerGain = 1.0;  // for OutputKind::Mix
    double sidesGain = 1.0;
    int jobs = 1;             // 1: everything on the calling thread
    int bufferFrames = 1024;  // frames per engine call
};

struct PassResult {
    int64_t framesRead = 0;
    int64_t nonFiniteSamples = 0;  // float input: NaN or infinity, taken as 0
};

constexpr int kSegmentFrames = 64 * kHop;           // 131072 frames, about 3 s at 44.1 kHz
constexpr int kRestartLead = kFadeInFrames;         // three windows' worth of hops

// Returns false with a one-line `error` on a write fault; reading stops at
// the end of the input or at the first frame libsndfile cannot decode (the
// caller judges that with finishReading).
bool runPass(const PassSettings& settings, SoundReader& input, const std::vector<PassOutput>& outputs,
             ProgressBar& progress, PassResult& result, std::string& error);
