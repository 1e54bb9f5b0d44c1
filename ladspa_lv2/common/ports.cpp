/*
 * Builds the Mix's port table at compile time by calling effectPort for each index, and chooses
 * the upper limit of an effect's latency port.
 */
#include "ladspa_lv2/common/ports.h"

namespace {

constexpr const EffectInfo& mixEffect() {
    for (const EffectInfo& e : kEffects)
        if (e.kind == EffectKind::Mix) return e;
    return kEffects[0];
}

// The struct wraps the array because a function cannot return a bare one.
struct MixPorts {
    PortInfo ports[MixPortCount];
};

constexpr MixPorts mixPorts() {
    MixPorts table{};
    for (int i = 0; i < MixPortCount; ++i) table.ports[i] = effectPort(mixEffect(), i);
    return table;
}

constexpr MixPorts kMixPorts = mixPorts();

}  // namespace

const PortInfo (&kPorts)[MixPortCount] = kMixPorts.ports;

int latencyBound(const EffectInfo& effect) { return effect.layout ? effectLatency(effect) : kExtractionLatency; }

