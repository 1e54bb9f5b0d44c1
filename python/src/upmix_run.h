// The upmix rows of the effect table over a whole input for the Python
// module, time-aligned and sample for sample as the file tool's --upmix
// writes a float file: the input's samples become floats as libsndfile
// reads them into the tool (int16 / 32768, int32 / 2^31, float64 rounded to
// float), and the processor's aligned run (effects/processor.h) does the
// rest. No Python in here.
#pragma once

#include <cstdint>
#include <functional>

#include "effects/parameters.h"
#include "python/src/sample_arrays.h"

// `frames` interleaved stereo frames of `samples` into `out`: frames x
// channels interleaved floats, upmixed to kLayouts[layout] with `params`.
// Throws std::bad_alloc when the upmix cannot be made. `between` is called
// between pieces (it may throw to stop).
void upmixAligned(int layout, const EffectParams& params, int sampleRate, SampleType type, const void* samples,
                  int64_t frames, float* out, const std::function<void()>& between = {});
