// The LADSPA library: every effect of the table, one descriptor each, all with the
// same stereo ports and a "latency" control output that hosts such as sox
// (ladspa -l) read to compensate the delay. Descriptors are constant data.
#include <ladspa.h>

#include "ladspa_lv2/common/effect_instance.h"
#include "ladspa_lv2/common/ports.h"

namespace {

LADSPA_Handle instantiate(const LADSPA_Descriptor* descriptor, unsigned long sampleRate) {
    const auto* effect = static_cast<const EffectInfo*>(descriptor->ImplementationData);
    return createEffectInstance(*effect, double(sampleRate));
}

EffectInstance& instanceOf(LADSPA_Handle handle) { return *static_cast<EffectInstance*>(handle); }

void connectPort(LADSPA_Handle handle, unsigned long port, LADSPA_Data* data) {
    connectEffectPort(instanceOf(handle), port, data);
}
void activate(LADSPA_Handle handle) { activateEffect(instanceOf(handle)); }
void run(LADSPA_Handle handle, unsigned long frames) { runEffect(instanceOf(handle), frames); }
void deactivate(LADSPA_Handle handle) { deactivateEffect(instanceOf(handle)); }
void cleanup(LADSPA_Handle handle) { destroyEffectInstance(static_cast<EffectInstance*>(handle)); }

struct PortTables {
    LADSPA_PortDescriptor descriptors[PortCount];
    const char* names[PortCount];
    LADSPA_PortRangeHint hints[PortCount];
};

PortTables makePortTables() {
    PortTables tables{};
    for (int i = 0; i < PortCount; ++i) {
        const PortInfo& port = kPorts[i];
        tables.descriptors[i] = (port.output ? LADSPA_PORT_OUTPUT : LADSPA_PORT_INPUT) |
                                (port.audio ? LADSPA_PORT_AUDIO : LADSPA_PORT_CONTROL);
        tables.names[i] = port.name;
        tables.hints[i] = {0, 0.0f, 0.0f};
    }
    tables.hints[PortLatency] = {LADSPA_HINT_BOUNDED_BELOW | LADSPA_HINT_BOUNDED_ABOVE | LADSPA_HINT_INTEGER,
                                 0.0f, float(kExtractionLatency)};
    return tables;
}

const PortTables ports = makePortTables();

LADSPA_Descriptor makeDescriptor(const EffectInfo& effect) {
    LADSPA_Descriptor d{};
    d.UniqueID = effect.ladspaId;
    d.Label = effect.label;
    d.Properties = LADSPA_PROPERTY_HARD_RT_CAPABLE;
    d.Name = effect.name;
    d.Maker = "Midsplit";
    d.Copyright = "None";
    d.PortCount = PortCount;
    d.PortDescriptors = ports.descriptors;
    d.PortNames = ports.names;
    d.PortRangeHints = ports.hints;
    d.ImplementationData = const_cast<EffectInfo*>(&effect);
    d.instantiate = instantiate;
    d.connect_port = connectPort;
    d.activate = activate;
    d.run = run;
    d.deactivate = deactivate;
    d.cleanup = cleanup;
    return d;
}

const auto descriptors = effectRecords<LADSPA_Descriptor, kEffectCount>(makeDescriptor);

}  // namespace

extern "C" __attribute__((visibility("default"))) const LADSPA_Descriptor* ladspa_descriptor(unsigned long index) {
    return index < (unsigned long)kEffectCount ? &descriptors[index] : nullptr;
}
