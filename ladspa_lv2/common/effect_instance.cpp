/*
 * Adapts a host's port buffers to one processor. Port pointers are only stored when connected;
 * activation and each run read the controls through them afresh, so the host may change values or
 * reconnect between runs. The active flag, set from the processor's start result, decides whether
 * a run processes audio or writes zeros.
 */
#include "ladspa_lv2/common/effect_instance.h"

#include <new>

namespace {

// The controls into the processor, held in range by it; a control the host
// left unconnected reads as its default.
void setControls(EffectInstance& instance) {
    const EffectInfo& effect = *instance.effect;
    for (int c = 0; effect.controls && c < effect.controls->count; ++c) {
        const ParamId id = effect.controls->ids[c];
        const float* port = instance.ports[controlPortOf(effect, c)];
        processorSet(*instance.processor, id, port ? double(*port) : kParams[id].defaultValue);
    }
}

void reportLatency(const EffectInstance& instance) {
    if (float* port = instance.ports[latencyPort(*instance.effect)]) *port = float(effectLatency(*instance.effect));
}

}  // namespace

EffectInstance* createEffectInstance(const EffectInfo& effect, double sampleRate) {
    // The parentheses zero every field, so ports start out null and active false, which the null
    // checks and the silent path in runEffect rely on.
    EffectInstance* instance = new (std::nothrow) EffectInstance();
    if (!instance) return nullptr;
    instance->effect = &effect;
    instance->sampleRate = wholeFrameRate(sampleRate);
    instance->processor = processorCreate(effect);
    if (!instance->processor) {
        delete instance;
        return nullptr;
    }
    return instance;
}

void destroyEffectInstance(EffectInstance* instance) {
    if (!instance) return;
    processorDestroy(instance->processor);
    delete instance;
}

void connectEffectPort(EffectInstance& instance, unsigned long port, void* data) {
    if (port < (unsigned long)effectPortCount(*instance.effect)) instance.ports[port] = static_cast<float*>(data);
}

void activateEffect(EffectInstance& instance) {
    // Controls go in before the start, so the new stream begins at their current values.
    setControls(instance);
    instance.active = processorStart(*instance.processor, instance.sampleRate);
    reportLatency(instance);
}

void deactivateEffect(EffectInstance& instance) { instance.active = false; }

void runEffect(EffectInstance& instance, unsigned long frames) {
    // Comes before the early returns, so the latency is reported even when an audio port is
    // unconnected or the instance is inactive.
    reportLatency(instance);
    const int inputs = effectInputs(*instance.effect), outputs = effectOutputs(*instance.effect);
    const float* in[kMaxProcessorChannels] = {};
    float* out[kMaxProcessorChannels] = {};
    // Inputs occupy the first ports, 0 to inputs - 1; one left null ends the run with the outputs
    // untouched.
    for (int c = 0; c < inputs; ++c)
        if (!(in[c] = instance.ports[c])) return;
    for (int c = 0; c < outputs; ++c)
        if (!(out[c] = instance.ports[outputPort(c)])) return;
    if (!instance.active) {
        for (int c = 0; c < outputs; ++c)
            for (unsigned long i = 0; i < frames; ++i) out[c][i] = 0.0f;
        return;
    }
    // Read once per run, so a control holds one value for the whole block.
    setControls(instance);
    processorRun(*instance.processor, in, out, int64_t(frames));
}
