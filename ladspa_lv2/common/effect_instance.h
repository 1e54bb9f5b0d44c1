// One plug-in instance of any row of the effect table, the part shared by
// the LADSPA and LV2 entry points: the host's port buffers over one
// processor (effects/processor.h). Nothing is shared between instances, so a
// host may run any number at once, each in its own thread; calls on one
// instance must not overlap (both interfaces say so).
//
// Lifecycle: createEffectInstance (allocates) -> connectEffectPort (any time)
// -> activateEffect (resets) -> runEffect (audio thread: no allocation, no
// lock) ... -> deactivateEffect -> destroyEffectInstance.
#pragma once

#include "effects/processor.h"
#include "ladspa_lv2/common/ports.h"

struct EffectInstance {
    const EffectInfo* effect;
    int sampleRate;
    Processor* processor;     // owned
    bool active;              // activated and ready: runEffect processes
    float* ports[kMaxPorts];  // the host's buffers, null until connected
};

// Null when memory runs out. sampleRate is the host's, rounded to whole frames.
EffectInstance* createEffectInstance(const EffectInfo& effect, double sampleRate);
void destroyEffectInstance(EffectInstance* instance);

// Ports the effect does not have are ignored.
void connectEffectPort(EffectInstance& instance, unsigned long port, void* data);

// Resets the effect: the next output is the start of a new stream, at the
// controls' values of now.
void activateEffect(EffectInstance& instance);
void deactivateEffect(EffectInstance& instance);

// Consumes frames input frames and writes exactly frames output frames on
// every output, and the latency port; unconnected controls read as their
// defaults. Before activation (or if activation ran out of memory) the
// output is silence.
void runEffect(EffectInstance& instance, unsigned long frames);
