// The LADSPA library: every effect of the table, one descriptor each, all with the
// same stereo ports and a "latency" control output that hosts such as sox
// (ladspa -l) read to compensate the delay; the Mix effect has its four
// controls after them. Descriptors are constant data.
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
    LADSPA_PortDescriptor descriptors[MixPortCount];
    const char* names[MixPortCount];
    LADSPA_PortRangeHint hints[MixPortCount];
};

// LADSPA states a default only as a point of the range (its ends, 0, 1, 100,
// 440, or a quarter, half or three quarters of the way, in ratios on a
// logarithmic port). A logarithmic default between the ends becomes the
// middle of a range whose lower end moves so that the geometric middle is
// the default (bass cutoff: 40 .. 1000 Hz around 200 Hz); the plug-in still
// accepts the full range.
LADSPA_PortRangeHint controlHint(const ControlRange& r) {
    if (r.toggled) {
        return {LADSPA_HINT_TOGGLED | (r.defaultValue > 0.0f ? LADSPA_HINT_DEFAULT_1 : LADSPA_HINT_DEFAULT_0), 0.0f,
                0.0f};
    }
    LADSPA_PortRangeHint hint{LADSPA_HINT_BOUNDED_BELOW | LADSPA_HINT_BOUNDED_ABOVE, r.minimum, r.maximum};
    if (r.logarithmic) hint.HintDescriptor |= LADSPA_HINT_LOGARITHMIC;
    if (r.defaultValue == 0.0f) {
        hint.HintDescriptor |= LADSPA_HINT_DEFAULT_0;
    } else if (r.defaultValue == r.maximum) {
        hint.HintDescriptor |= LADSPA_HINT_DEFAULT_MAXIMUM;
    } else if (r.defaultValue == 1.0f) {
        hint.HintDescriptor |= LADSPA_HINT_DEFAULT_1;
    } else if (r.logarithmic) {
        hint.HintDescriptor |= LADSPA_HINT_LOGARITHMIC | LADSPA_HINT_DEFAULT_MIDDLE;
        hint.LowerBound = r.defaultValue * r.defaultValue / r.maximum;
    }
    return hint;
}

PortTables makePortTables() {
    PortTables tables{};
    for (int i = 0; i < MixPortCount; ++i) {
        const PortInfo& port = kPorts[i];
        tables.descriptors[i] = (port.output ? LADSPA_PORT_OUTPUT : LADSPA_PORT_INPUT) |
                                (port.audio ? LADSPA_PORT_AUDIO : LADSPA_PORT_CONTROL);
        tables.names[i] = port.name;
        tables.hints[i] = port.audio || port.output ? LADSPA_PortRangeHint{0, 0.0f, 0.0f} : controlHint(port.range);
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
    d.PortCount = effectPortCount(effect);  // the effects share the table's first ports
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
