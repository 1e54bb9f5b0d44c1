// One engine and what it was last doing: turns a segment's input into every
// output's encoded frames. A worker belongs to one thread.
//
// A worker that does not continue its own previous segment starts its
// engine kRestartLead frames (four hops) before the segment and drops the
// output before it, where the windows of the earlier input are missing (and
// the clean mask's history, which the fourth hop's window gives);
// from the segment's first frame on, every overlap-add sum is formed from
// the same windows in the same order as in one uninterrupted run, so the
// output bits do not depend on the number of threads. The upmix starts
// again the same way (effects/upmix.h).
#pragma once

#include <cstdint>
#include <vector>

#include <memory>

#include "effects/upmix.h"
#include "engine/engine.h"
#include "tools/midsplit/run/run_pass.h"
#include "tools/midsplit/run/raw_buffer.h"
#include "tools/midsplit/run/segment.h"

constexpr int kRestartLead = kFadeInFrames + kHop;  // the warm-up's hops and one window of history

struct Worker {
    const PassSettings* settings = nullptr;
    const std::vector<PassOutput>* outputs = nullptr;
    bool engine = false;
    EngineOwner state;
    int64_t streamPosition = -1;  // the input frame fed next; -1: no stream
    bool shortInput = false;      // integer input comes as 16-bit samples
    std::vector<StereoFrame> in, center, delayed, scratch;
    std::vector<int32_t> steps, centerSteps;  // rounded integer samples (rounded_words.h)
    RawBuffer<StereoFrame> frames;  // the segment's integer input as frames
    // The upmix's stream, when an output is one.
    std::unique_ptr<Upmix, void (*)(Upmix*)> upmix{nullptr, upmixDestroy};
    int64_t upmixPosition = -1;  // the input frame fed next; -1: no stream
    std::vector<float> left, right, speakers, interleaved;
};

// The first upmix output of the pass (every one has the same layout), or null.
const PassOutput* upmixOutput(const std::vector<PassOutput>& outputs);

// Whether any of the stereo outputs needs the engine's center.
bool needsEngine(const std::vector<PassOutput>& outputs);

Worker makeWorker(const PassSettings& settings, const std::vector<PassOutput>& outputs);

// Fills s.encoded from s.input.
void processSegment(Worker& w, Segment& s);
