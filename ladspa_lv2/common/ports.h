// The port layout of every effect of the table in both Linux plug-in
// interfaces (LADSPA, LV2), one rule for every row: the stereo input, one
// output per channel (left and right, or the layout's speakers in its
// order), the latency (a control output), then one control input per
// parameter of the effect's control list. Plain constant data: safe to read
// from any thread.
//
// Indices and symbols are part of the interfaces: hosts store connections
// and control values under them.
#pragma once

#include "effects/effect_table.h"
#include "effects/parameters.h"
#include "engine/engine.h"

// The stereo effects deliver their output a constant kEngineLatency frames
// late (engine/engine.h), which the plug-ins report so that hosts can
// compensate; the latency port's range reaches it for every stereo effect
// (the classic vocal remover has no delay).
constexpr int kExtractionLatency = kEngineLatency;

// Port indices of the stereo effects; the Mix's controls follow in the order
// of kMixControls.
enum EffectPort {
    PortInputLeft = 0,
    PortInputRight = 1,
    PortOutputLeft = 2,
    PortOutputRight = 3,
    PortLatency = 4,  // control output: the delay in frames
    PortCount = 5,
    PortCenterLevel = PortCount + ParamCenterLevel,
    PortSidesLevel = PortCount + ParamSidesLevel,
    PortBassToSides = PortCount + ParamBassToSides,
    PortBassCutoff = PortCount + ParamBassCutoff,
    MixPortCount = PortCount + kMixControls.count
};

// The Mix's control port of a parameter (one of kMixControls), by its place
// in the list (the first eight's ids are their places, the clean mask's is
// not: it came last).
constexpr int portOf(ParamId id) {
    for (int c = 0; c < kMixControls.count; ++c)
        if (kMixControls.ids[c] == id) return PortCount + c;
    return -1;
}

// Any row: where its ports are.
constexpr int outputPort(int channel) { return 2 + channel; }
constexpr int latencyPort(const EffectInfo& effect) { return 2 + effectOutputs(effect); }
constexpr int controlPortOf(const EffectInfo& effect, int control) { return latencyPort(effect) + 1 + control; }
constexpr int effectPortCount(const EffectInfo& effect) {
    return latencyPort(effect) + 1 + (effect.controls ? effect.controls->count : 0);
}
constexpr int kMaxPorts = 2 + kMaxUpmixChannels + 1 + kParamCount;

// A control input's range, as the metadata presents it to hosts.
struct ControlRange {
    float minimum;
    float maximum;
    float defaultValue;
    bool toggled;      // 0 = off, 1 = on
    bool logarithmic;  // a host's slider should move in ratios (frequency)
    const char* unit;  // LV2 units: name ("db", "hz"), or null
};

struct PortInfo {
    const char* symbol;  // LV2 symbol
    const char* name;    // human-readable; "latency" is the name LADSPA hosts look for
    bool output;
    bool audio;          // false: control port
    ControlRange range;  // control inputs only
    ParamId param;       // control inputs only: the parameter it sets
};

// The control input of a parameter row.
constexpr PortInfo controlPort(const ParamInfo& p) {
    return {p.symbol,
            p.name,
            false,
            false,
            {float(p.minimum), float(p.maximum), float(p.defaultValue), p.toggled, p.logarithmic, p.unit},
            p.id};
}

// Symbols are part of the interface: hosts store connections under them.
inline constexpr PortInfo kStereoPorts[PortCount] = {
    {"in_left", "Left In", false, true, {}, kParamCount},
    {"in_right", "Right In", false, true, {}, kParamCount},
    {"out_left", "Left Out", true, true, {}, kParamCount},
    {"out_right", "Right Out", true, true, {}, kParamCount},
    {"latency", "latency", true, false, {}, kParamCount},
};
inline constexpr const char* kSpeakerSymbols[] = {"out_fl", "out_fr", "out_fc", "out_lfe",
                                                  "out_bl", "out_br", "out_sl", "out_sr"};

// Port `index` (< effectPortCount) of an effect.
constexpr PortInfo effectPort(const EffectInfo& effect, int index) {
    const int latency = latencyPort(effect);
    if (index < 2 || (index < latency && !effect.layout)) return kStereoPorts[index];
    if (index < latency) {
        const Speaker s = effect.layout->order[index - 2];
        return {kSpeakerSymbols[int(s)], speakerInfo(s).name, true, true, {}, kParamCount};
    }
    if (index == latency) return kStereoPorts[PortLatency];
    return controlPort(kParams[effect.controls->ids[index - latency - 1]]);
}

// The Mix's ports, effectPort(mix, i).
extern const PortInfo (&kPorts)[MixPortCount];

// The top of the latency port's range: the stereo effects' kExtractionLatency,
// the upmix's own.
int latencyBound(const EffectInfo& effect);
