// The LADSPA library: every row of the effect table, one descriptor each,
// built by one rule from its ports (ports.h): the audio ports, a "latency"
// control output that hosts such as sox (ladspa -l) read to compensate the
// delay, and the effect's controls after them. Descriptors are constant data.
#include <ladspa.h>

#include "ladspa_lv2/common/effect_instance.h"
#include "ladspa_lv2/common/ports.h"
#include "midsplit_version.h"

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

// One descriptor's port tables, from the effect's ports.
struct PortTables {
    LADSPA_PortDescriptor descriptors[kMaxPorts];
    const char* names[kMaxPorts];
    LADSPA_PortRangeHint hints[kMaxPorts];
};

PortTables makePortTables(const EffectInfo& effect) {
    PortTables tables{};
    for (int i = 0; i < effectPortCount(effect); ++i) {
        const PortInfo port = effectPort(effect, i);
        tables.descriptors[i] = (port.output ? LADSPA_PORT_OUTPUT : LADSPA_PORT_INPUT) |
                                (port.audio ? LADSPA_PORT_AUDIO : LADSPA_PORT_CONTROL);
        tables.names[i] = port.name;
        tables.hints[i] = port.audio || port.output ? LADSPA_PortRangeHint{0, 0.0f, 0.0f} : controlHint(port.range);
    }
    tables.hints[latencyPort(effect)] = {LADSPA_HINT_BOUNDED_BELOW | LADSPA_HINT_BOUNDED_ABOVE | LADSPA_HINT_INTEGER,
                                         0.0f, float(latencyBound(effect))};
    return tables;
}

const auto ports = effectRecords<PortTables, kEffectCount>(makePortTables);

// A descriptor's identity and ports; the callbacks are the caller's.
LADSPA_Descriptor identity(unsigned long id, const char* label, const char* name, int portCount,
                           const LADSPA_PortDescriptor* descriptors, const char* const* names,
                           const LADSPA_PortRangeHint* hints, void* data) {
    LADSPA_Descriptor d{};
    d.UniqueID = id;
    d.Label = label;
    d.Properties = LADSPA_PROPERTY_HARD_RT_CAPABLE;
    d.Name = name;
    d.Maker = MIDSPLIT_VENDOR;
    d.Copyright = MIDSPLIT_LICENSE;  // by custom the licence's name
    d.PortCount = (unsigned long)portCount;
    d.PortDescriptors = descriptors;
    d.PortNames = names;
    d.PortRangeHints = hints;
    d.ImplementationData = data;
    return d;
}

LADSPA_Descriptor makeDescriptor(int i) {
    const EffectInfo& effect = kEffects[i];
    LADSPA_Descriptor d = identity(effect.ladspaId, effect.label, effect.name, effectPortCount(effect),
                                   ports[i].descriptors, ports[i].names, ports[i].hints,
                                   const_cast<EffectInfo*>(&effect));
    d.instantiate = instantiate;
    d.connect_port = connectPort;
    d.activate = activate;
    d.run = run;
    d.deactivate = deactivate;
    d.cleanup = cleanup;
    return d;
}

const auto descriptors = effectRecords<LADSPA_Descriptor, kEffectCount>(
    [](const EffectInfo& effect) { return makeDescriptor(int(&effect - kEffects)); });

}  // namespace

extern "C" __attribute__((visibility("default"))) const LADSPA_Descriptor* ladspa_descriptor(unsigned long index) {
    return index < (unsigned long)kEffectCount ? &descriptors[index] : nullptr;
}
