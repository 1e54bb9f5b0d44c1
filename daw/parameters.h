// The DAW plug-in's parameters, in the order hosts see them: the effect
// selector, the bypass, then every row of kParams in row order. A
// parameter's index is its CLAP ID and, plus kVst3FirstParameterId, its
// VST3 ID; projects store automation under those, so entries are only
// ever appended. Symbols are the state's keys (daw/state.h). Plain constant
// data and pure functions, safe from any thread.
#pragma once

#include <cstddef>

#include "effects/effect_table.h"
#include "effects/parameters.h"

enum DawParameter {
    ParamEffect = 0,        // index into kEffects, a stereo effect (< kStereoEffectCount)
    ParamBypass = 1,        // off or on
    ParamFirstControl = 2,  // parameter ParamFirstControl + i is the Mix's control kMixControls.ids[i]
};

constexpr int kDawParameterCount = ParamFirstControl + kMixControls.count;
constexpr int kDefaultEffect = 0;  // the table's first effect
// The VST3 IDs: the program list's parameter, then the parameters (the
// releases before kept a hidden latency parameter at 0).
constexpr unsigned kVst3ProgramParameterId = 1;
constexpr unsigned kVst3FirstParameterId = 2;

constexpr ParamId controlOf(int parameter) { return kMixControls.ids[parameter - ParamFirstControl]; }
// The parameter of a Mix control (a row's id is not its place among the
// controls), or -1 for a row the Mix does not take.
constexpr int parameterOf(ParamId id) {
    for (int i = 0; i < kMixControls.count; ++i)
        if (kMixControls.ids[i] == id) return ParamFirstControl + i;
    return -1;
}

// The one effect whose every parameter is a control (the presets select it).
constexpr int mixEffectIndex() {
    for (int i = 0; i < kStereoEffectCount; ++i)
        if (kEffects[i].controls) return i;
    return -1;
}

struct DawParameterInfo {
    const char* symbol;
    const char* name;
    const char* unit;  // shown after the value ("dB", "Hz"), or ""
    double minimum;
    double maximum;
    double defaultValue;
    int steps;         // 0: continuous; else the count of steps from minimum to maximum
    bool logarithmic;  // normalized values move in ratios (VST3)
    bool bypass;
};

DawParameterInfo dawParameterInfo(int parameter);

// The effect a value selects: rounded; NaN the default, anything past an
// end (infinities, values no int holds) that end's effect.
inline int selectedEffect(float value) {
    if (value != value) return kDefaultEffect;
    if (!(value > 0.0f)) return 0;
    if (value >= float(kStereoEffectCount - 1)) return kStereoEffectCount - 1;
    return int(value + 0.5f);
}

// A value from a host held by its parameter's rules before it is stored: the
// effect an existing one's index, the bypass off or on (NaN off), a control
// its row's rule (heldInRange).
float heldValue(int parameter, double value);

// The default of every parameter.
float dawDefault(int parameter);

// VST3's normalized values (0 .. 1) and the plain ones: stepped parameters
// in whole steps, logarithmic rows in ratios, the rest linear. Both hold
// their input first (NaN normalized is the default).
double toNormalized(int parameter, double plain);
double fromNormalized(int parameter, double normalized);
// The mapping both use, for any range: a held value to 0 .. 1, and a
// normalized value (held to 0 .. 1 first, NaN not) to the plain one, not
// held to the row's rule.
double normalizedInRange(double minimum, double maximum, bool logarithmic, double held);
double plainInRange(double minimum, double maximum, bool logarithmic, double normalized);

// A value as hosts show it ("200 Hz", "-6.0 dB", "On", an effect's name),
// written into text (always terminated); and back: a number with or
// without its unit, "On"/"Off", an effect's name. False for text that is
// none of these.
void valueText(int parameter, double value, char* text, std::size_t size);
bool valueFromText(int parameter, const char* text, double& value);

// The same text for a row's value, held by the caller (the controls of
// every DAW plug-in, the upmix's too): "On"/"Off" for a toggle, "-inf dB" at
// a level's silence, else the number in the row's unit, in any locale.
void rowValueText(const ParamInfo& row, double held, char* text, std::size_t size);
// The unit hosts show after a row's values ("dB", "Hz"), or "".
const char* unitText(const char* lv2Unit);
