// One plug-in instance, the part shared by the LADSPA and LV2 entry points:
// its own engine state, its ports and its delay counter. Nothing is shared
// between instances, so a host may run any number at once, each in its own
// thread; calls on one instance must not overlap (both interfaces say so).
//
// Lifecycle: createEffectInstance (allocates) -> connectEffectPort (any time)
// -> activateEffect (resets; allocates nothing after it) -> runEffect (audio
// thread: no allocation, no lock) ... -> deactivateEffect -> destroyEffectInstance.
#pragma once

#include "audio/stereo_frame.h"
#include "effects/mix_effect.h"
#include "ladspa_lv2/common/ports.h"
#include "engine/engine.h"

struct EffectInstance {
    const EffectInfo* effect;
    int sampleRate;
    EngineState* engine;              // extraction effects only; owned
    MixEffect* mix;                   // the Mix effect only; owned
    bool active;                      // activated and ready: runEffect processes
    float* ports[MixPortCount];       // the host's buffers, null until connected
    StereoFrame scratch[kFloatChunkFrames];  // the vocal remover's work area
};

// Null when memory runs out. sampleRate is the host's, rounded to whole frames.
EffectInstance* createEffectInstance(const EffectInfo& effect, double sampleRate);
void destroyEffectInstance(EffectInstance* instance);

// Ports the effect does not have are ignored.
void connectEffectPort(EffectInstance& instance, unsigned long port, void* data);

// Resets the effect: the next output is the start of a new stream.
void activateEffect(EffectInstance& instance);
void deactivateEffect(EffectInstance& instance);

// Consumes frames input frames and writes exactly frames output frames, and
// the latency port; the Mix effect's unconnected controls read as their
// defaults. Before activation (or if activation ran out of memory)
// the output is silence.
void runEffect(EffectInstance& instance, unsigned long frames);
