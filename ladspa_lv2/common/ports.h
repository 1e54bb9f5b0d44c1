// The port layout of the effects in both Linux plug-in interfaces (LADSPA,
// LV2), and the delay they report. Plain constant data: safe to read from
// any thread.
#pragma once

#include "effects/effect_table.h"
#include "effects/parameters.h"
#include "engine/engine.h"

// The extraction effects deliver their output a constant kEngineLatency
// frames late (engine/engine.h), which the plug-ins report so that hosts can
// compensate. The classic vocal remover has no delay.
constexpr int kExtractionLatency = kEngineLatency;

// Port indices, the same in both interfaces. Every effect has the first
// PortCount; an effect with controls (EffectInfo::controls) has one control
// input per parameter after them, in the order of kParams.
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
    MixPortCount = PortCount + kParamCount
};

// The control port of a parameter.
constexpr int portOf(ParamId id) { return PortCount + id; }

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
};

extern const PortInfo (&kPorts)[MixPortCount];

// The control input of a parameter row.
constexpr PortInfo controlPort(const ParamInfo& p) {
    return {p.symbol, p.name, false, false,
            {float(p.minimum), float(p.maximum), float(p.defaultValue), p.toggled, p.logarithmic, p.unit}};
}

// PortCount, or MixPortCount for an effect with controls.
int effectPortCount(const EffectInfo& effect);

// kExtractionLatency for the extraction effects, 0 for the vocal remover.
int effectLatency(const EffectInfo& effect);

// A host's sample rate in whole frames (0 for none or NaN).
int wholeFrameRate(double sampleRate);
