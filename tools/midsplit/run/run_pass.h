// One pass over one input makes every requested output (see
// effects/forming.h for how each is formed, effects/upmix.h for the
// upmix). Output frame k belongs to input frame k and every output is as
// long as the input: the engine (or the upmix) runs at its constant latency
// on the input followed by silence.
//
// Every core: the input is cut into segments of kSegmentFrames, each
// processed by a worker (run/worker.h) with the same bits whatever the
// number of threads. The main thread reads and hands segments out in order;
// encoder lanes (run/encoder_lane.h) write their results in order, each
// output on a thread of its own; at most
// jobs + 2 + lanes segments are in memory (see kSegmentFrames). An upmix
// output runs on the same workers and segments.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "tools/midsplit/cli/progress.h"
#include "audio/frame_encoding.h"
#include "effects/forming.h"
#include "effects/upmix.h"
#include "tools/midsplit/outputs/speakers.h"
#include "tools/midsplit/outputs/sound_writer.h"
#include "tools/midsplit/reading/sound_reader.h"
#include "tools/midsplit/run/raw_buffer.h"
#include "tools/midsplit/run/segment.h"

struct PassOutput {
    EffectKind kind = EffectKind::Center;
    FrameEncoding encoding;
    SoundWriter* writer = nullptr;
    const UpmixLayout* layout = nullptr;  // the upmix's speakers instead of a stereo effect (floats encoding)
    SpeakerOrder order;                   // where the file has them
    int replacedFd = -1;                  // the file it replaces (dropCachedPages), or -1

    int channels() const { return layout ? layout->channels : 2; }
};

struct PassSettings {
    bool floatInput = false;  // read as doubles in the float scale (else int words)
    EngineSettings engine;    // center mode (engineSettingsFor), whatever the outputs
    MixGains gains;           // for EffectKind::Mix
    EffectParams params{};    // for an upmix output: its center level and mask
    UpmixControls upmix;
    bool fileEdges = false;   // the engine sees the file mirrored at its ends, not silence (effects/file_edges.h)
    int jobs = 1;             // 1: everything on the calling thread
    int bufferFrames = 1024;  // frames per engine call
    int64_t expectedFrames = -1;  // the input's length, as its header gives it (-1: not known)
};

struct PassResult {
    int64_t framesRead = 0;
    int64_t nonFiniteSamples = 0;  // float input: NaN or infinity, taken as 0
    std::vector<int64_t> clipped;  // per output: samples saturated at full scale (an upmix's: beyond it)
};

// What a batch's passes hand on to the next: the segments' buffers and the
// workers' engines and frames, whose fresh pages cost a short file as much
// as its engine does. The caller keeps it; empty at first.
struct PassPool {
    std::vector<std::unique_ptr<Segment>> segments;
    std::vector<EngineOwner> engines;
    std::vector<RawBuffer<StereoFrame>> frames;
};

constexpr int kSegmentFrames = 64 * kHop;  // 131072 frames, about 3 s at 44.1 kHz

// Returns false with a one-line `error` on a write fault; reading stops at
// the end of the input or at the first frame libsndfile cannot decode (the
// caller judges that with finishReading).
bool runPass(const PassSettings& settings, SoundReader& input, const std::vector<PassOutput>& outputs,
             ProgressBar& progress, PassResult& result, std::string& error, PassPool& pool);
