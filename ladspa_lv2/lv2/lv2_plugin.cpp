// The LV2 binary of the bundle: every row of the effect table, one descriptor each, with
// the ports described in the bundle's metadata (written by write_ttl.cpp
// from the same tables). Descriptors are constant data.
#include <lv2/core/lv2.h>

#include "ladspa_lv2/common/effect_instance.h"
#include "ladspa_lv2/common/ports.h"

namespace {

// Declared ahead because the two depend on each other: instantiate looks up its effect in the
// descriptor array, and that array's entries hold the address of instantiate.
const EffectInfo* effectOf(const LV2_Descriptor* descriptor);

// An LV2 descriptor has no field for the plug-in's own data, unlike LADSPA's ImplementationData,
// so the effect is found from the descriptor's address. The bundle path and the host's features
// are not used.
LV2_Handle instantiate(const LV2_Descriptor* descriptor, double sampleRate, const char*,
                       const LV2_Feature* const*) {
    const EffectInfo* effect = effectOf(descriptor);
    // Null tells the host that the instantiation failed.
    return effect ? createEffectInstance(*effect, sampleRate) : nullptr;
}

EffectInstance& instanceOf(LV2_Handle handle) { return *static_cast<EffectInstance*>(handle); }

void connectPort(LV2_Handle handle, uint32_t port, void* data) { connectEffectPort(instanceOf(handle), port, data); }
void activate(LV2_Handle handle) { activateEffect(instanceOf(handle)); }
void run(LV2_Handle handle, uint32_t frames) { runEffect(instanceOf(handle), frames); }
void deactivate(LV2_Handle handle) { deactivateEffect(instanceOf(handle)); }
void cleanup(LV2_Handle handle) { destroyEffectInstance(static_cast<EffectInstance*>(handle)); }
const void* extensionData(const char*) { return nullptr; }

LV2_Descriptor makeDescriptor(const EffectInfo& effect) {
    return {effect.uri, instantiate, connectPort, activate, run, deactivate, cleanup, extensionData};
}

// effectOf takes entry i here to be kEffects[i], so both must keep the same order.
const auto descriptors = effectRecords<LV2_Descriptor, kEffectCount>(makeDescriptor);

// Compares addresses, not URIs: only a pointer into the array, as lv2_descriptor hands it out, is
// found, while a copy of a descriptor gives null.
const EffectInfo* effectOf(const LV2_Descriptor* descriptor) {
    for (int i = 0; i < kEffectCount; ++i) {
        if (descriptor == &descriptors[i]) return &kEffects[i];
    }
    return nullptr;
}

}  // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    return index < uint32_t(kEffectCount) ? &descriptors[index] : nullptr;
}
