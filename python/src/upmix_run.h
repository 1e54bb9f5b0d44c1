// The upmix rows of the effect table over a whole input for the Python
// module, time-aligned and sample for sample as the file tool's --upmix
// writes a float file: the input's samples become floats as libsndfile
// reads them into the tool (int16 / 32768, int32 / 2^31, float64 rounded to
// float), and the processor's aligned run (effects/processor.h) does the
// rest. No Python in here.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "effects/parameters.h"
#include "effects/processor.h"
#include "python/src/sample_arrays.h"

// `frames` interleaved stereo frames of `samples` into `out`: frames x
// channels interleaved floats, upmixed to kLayouts[layout] with `params`.
// Throws std::bad_alloc when the upmix cannot be made. `between` is called
// between pieces (it may throw to stop).
void upmixAligned(int layout, const EffectParams& params, int sampleRate, SampleType type, const void* samples,
                  int64_t frames, float* out, const std::function<void()>& between = {});

// One upmix stream over blocks (Python's Engine): the same processor and the
// same float reading as upmixAligned, so the blocks' outputs joined, with
// processorLatency frames of silence fed at the end and as many dropped at
// the start, are upmixAligned's output bit for bit, whatever the blocks.
struct UpmixStream {
    std::unique_ptr<Processor, void (*)(Processor*)> processor{nullptr, processorDestroy};
    int channels = 0;
    int sampleRate = 0;
    std::vector<float> input, speakers;  // one piece's planar input and output
};

// A stream on kLayouts[layout] at sampleRate with `params`. Throws
// std::bad_alloc when memory runs out.
void upmixStreamStart(UpmixStream& stream, int layout, const EffectParams& params, int sampleRate);

// Settings from now on (the levels glide over a hop, the engine's settings
// take the windows completed after the call).
void upmixStreamConfigure(UpmixStream& stream, const EffectParams& params);

// The stream from its start again, settings kept. Throws std::bad_alloc.
void upmixStreamReset(UpmixStream& stream);

// `frames` interleaved stereo frames in, as many interleaved frames of
// stream.channels floats out, processorLatency frames late. `between` is
// called between pieces (it may throw to stop).
void upmixStreamProcess(UpmixStream& stream, SampleType type, const void* samples, int64_t frames, float* out,
                        const std::function<void()>& between = {});
