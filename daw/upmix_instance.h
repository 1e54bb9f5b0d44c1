// One DAW upmix plug-in instance: stereo in, one layout's speakers out, a
// single processor of that layout's row. Its parameters are the row's
// controls (kUpmixControls, index i is control ids[i]); no effect selector
// and no presets, so its latency never changes. Values take effect at their
// frame (daw/events.h), and the threads rules of daw/instance.h hold.
//
// State: "midsplit-upmix 1\n" then "symbol value\n" per control; a symbol it
// does not name is left at its default.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

#include "daw/events.h"
#include "effects/effect_table.h"
#include "effects/processor.h"

constexpr int kUpmixParameterCount = kUpmixControls.count;

struct DawUpmix {
    const EffectInfo* effect;  // the upmix row
    std::atomic<float> values[kUpmixParameterCount];
    Processor* processor;
    float applied[kUpmixParameterCount];
    int sampleRate;
    bool active;
    bool fresh;
};

// The row of the layout named ("5.1"), or null.
const EffectInfo* upmixRow(const char* layout);

// Null when memory runs out.
DawUpmix* dawUpmixCreate(const EffectInfo& effect);
void dawUpmixDestroy(DawUpmix* upmix);

const ParamInfo& upmixParameterRow(int parameter);
void dawUpmixSet(DawUpmix& upmix, int parameter, double value);
float dawUpmixGet(const DawUpmix& upmix, int parameter);

bool dawUpmixActivate(DawUpmix& upmix, double sampleRate);
void dawUpmixDeactivate(DawUpmix& upmix);
void dawUpmixReset(DawUpmix& upmix);
int dawUpmixLatency(const DawUpmix& upmix);
int dawUpmixOutputs(const DawUpmix& upmix);

// Planar stereo in, the layout's channels out (in the layout's order),
// events at their frames; silence when not active.
void dawUpmixProcess(DawUpmix& upmix, const float* const* in, float* const* out, uint32_t frames,
                     const DawEvents& events);
void dawUpmixApplyEvents(DawUpmix& upmix, const DawEvents& events);

std::string dawUpmixState(const DawUpmix& upmix);
// False, and the instance unchanged, for bytes that are not a whole state.
bool dawUpmixLoadState(DawUpmix& upmix, const char* bytes, std::size_t size);
