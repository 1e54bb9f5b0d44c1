// The LADSPA library: every effect of the table, one descriptor each, all with the
// same stereo ports and a "latency" control output that hosts such as sox
// (ladspa -l) read to compensate the delay; the Mix effect has its four
// controls after them. Descriptors are constant data.
#include <ladspa.h>

#include "ladspa_lv2/common/effect_instance.h"
#include "ladspa_lv2/common/ports.h"
#include "ladspa_lv2/common/upmix_plugin.h"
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

LADSPA_Descriptor makeDescriptor(const EffectInfo& effect) {
    // The effects share the table's first ports.
    LADSPA_Descriptor d = identity(effect.ladspaId, effect.label, effect.name, effectPortCount(effect),
                                   ports.descriptors, ports.names, ports.hints, const_cast<EffectInfo*>(&effect));
    d.instantiate = instantiate;
    d.connect_port = connectPort;
    d.activate = activate;
    d.run = run;
    d.deactivate = deactivate;
    d.cleanup = cleanup;
    return d;
}

const auto descriptors = effectRecords<LADSPA_Descriptor, kEffectCount>(makeDescriptor);

// The upmix plug-ins after the effects: their own ports per layout.
struct UpmixPortTables {
    LADSPA_PortDescriptor descriptors[kMaxUpmixPorts];
    const char* names[kMaxUpmixPorts];
    LADSPA_PortRangeHint hints[kMaxUpmixPorts];
};

UpmixPortTables makeUpmixPortTables(const UpmixLayout& layout) {
    UpmixPortTables tables{};
    for (int i = 0; i < upmixPortCount(layout); ++i) {
        const PortInfo port = upmixPort(layout, i);
        tables.descriptors[i] = (port.output ? LADSPA_PORT_OUTPUT : LADSPA_PORT_INPUT) |
                                (port.audio ? LADSPA_PORT_AUDIO : LADSPA_PORT_CONTROL);
        tables.names[i] = port.name;
        tables.hints[i] = port.audio || port.output ? LADSPA_PortRangeHint{0, 0.0f, 0.0f} : controlHint(port.range);
    }
    tables.hints[upmixLatencyPort(layout)] = {
        LADSPA_HINT_BOUNDED_BELOW | LADSPA_HINT_BOUNDED_ABOVE | LADSPA_HINT_INTEGER, 0.0f, float(kUpmixLatency)};
    return tables;
}

const UpmixPortTables upmixPorts[kLayoutCount] = {makeUpmixPortTables(kLayouts[0]), makeUpmixPortTables(kLayouts[1]),
                                                  makeUpmixPortTables(kLayouts[2])};

UpmixInstance& upmixOf(LADSPA_Handle handle) { return *static_cast<UpmixInstance*>(handle); }

LADSPA_Descriptor makeUpmixDescriptor(int i) {
    const UpmixPlugin& plugin = kUpmixPlugins[i];
    LADSPA_Descriptor d = identity(plugin.ladspaId, plugin.label, plugin.name, upmixPortCount(*plugin.layout),
                                   upmixPorts[i].descriptors, upmixPorts[i].names, upmixPorts[i].hints,
                                   const_cast<UpmixPlugin*>(&plugin));
    d.instantiate = [](const LADSPA_Descriptor* descriptor, unsigned long rate) -> LADSPA_Handle {
        return createUpmixInstance(*static_cast<const UpmixPlugin*>(descriptor->ImplementationData), double(rate));
    };
    d.connect_port = [](LADSPA_Handle h, unsigned long port, LADSPA_Data* data) { connectUpmixPort(upmixOf(h), port, data); };
    d.activate = [](LADSPA_Handle h) { activateUpmix(upmixOf(h)); };
    d.run = [](LADSPA_Handle h, unsigned long frames) { runUpmix(upmixOf(h), frames); };
    d.deactivate = [](LADSPA_Handle h) { deactivateUpmix(upmixOf(h)); };
    d.cleanup = [](LADSPA_Handle h) { destroyUpmixInstance(static_cast<UpmixInstance*>(h)); };
    return d;
}

const LADSPA_Descriptor upmixDescriptors[kLayoutCount] = {makeUpmixDescriptor(0), makeUpmixDescriptor(1),
                                                          makeUpmixDescriptor(2)};

}  // namespace

extern "C" __attribute__((visibility("default"))) const LADSPA_Descriptor* ladspa_descriptor(unsigned long index) {
    if (index < (unsigned long)kEffectCount) return &descriptors[index];
    index -= (unsigned long)kEffectCount;
    return index < (unsigned long)kLayoutCount ? &upmixDescriptors[index] : nullptr;
}
