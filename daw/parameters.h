// The DAW plug-in's parameters, in the order hosts see them (their index is
// the VST3 parameter ID and the CLAP parameter ID, stored in projects'
// automation, so entries are only ever appended): the effect selector, the
// bypass, then the Mix effect's controls in the order of the LV2 ports they
// stand for, with the same symbols, ranges and defaults. Plain constant data.
#pragma once

#include "effects/effect_table.h"
#include "ladspa_lv2/common/ports.h"

enum DawParameter {
    ParamEffect = 0,        // index into kEffects
    ParamBypass = 1,        // toggle
    ParamFirstControl = 2,  // kPorts[PortCount + i] is parameter ParamFirstControl + i
};

constexpr int kDawParameterCount = ParamFirstControl + (MixPortCount - PortCount);
constexpr int kDefaultEffect = 0;  // the table's first effect

// The port a control parameter stands for.
constexpr int controlPort(int parameter) { return PortCount + (parameter - ParamFirstControl); }

// The one effect whose instance can run every effect: it holds both the
// engine and the Mix effect's state.
constexpr int mixEffectIndex() {
    for (int i = 0; i < kEffectCount; ++i)
        if (kEffects[i].controls) return i;
    return -1;
}

// The effect a parameter value selects: rounded; NaN the default, anything
// past an end (infinities, values no int holds) that end's effect.
inline int selectedEffect(float value) {
    if (value != value) return kDefaultEffect;
    if (!(value > 0.0f)) return 0;
    if (value >= float(kEffectCount - 1)) return kEffectCount - 1;
    return int(value + 0.5f);
}

// A value from a host held by its parameter's rules before it is stored: the
// effect an existing one's index, the bypass off or on, a control its row's
// rule (effects/parameters.h).
inline float heldValue(int parameter, float value) {
    if (parameter == ParamEffect) return float(selectedEffect(value));
    if (parameter == ParamBypass) return value > 0.5f ? 1.0f : 0.0f;
    return float(heldInRange(ParamId(parameter - ParamFirstControl), value));
}
