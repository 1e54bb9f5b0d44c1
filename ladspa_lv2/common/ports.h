// The port layout every effect shares in both Linux plug-in interfaces
// (LADSPA, LV2), and the delay they report. Plain constant data: safe to
// read from any thread.
#pragma once

#include "effects/effect_table.h"
#include "engine/geometry.h"

// The extraction effects deliver their output a constant kEngineLatency
// frames late (engine/engine.h), which the plug-ins report so that hosts can
// compensate. The classic vocal remover has no delay.
constexpr int kExtractionLatency = kEngineLatency;

// Port indices, the same for every effect and both interfaces.
enum EffectPort {
    PortInputLeft = 0,
    PortInputRight = 1,
    PortOutputLeft = 2,
    PortOutputRight = 3,
    PortLatency = 4,  // control output: the delay in frames
    PortCount = 5
};

struct PortInfo {
    const char* symbol;  // LV2 symbol
    const char* name;    // human-readable; "latency" is the name LADSPA hosts look for
    bool output;
    bool audio;          // false: control port
};

extern const PortInfo kPorts[PortCount];

// kExtractionLatency for the extraction effects, 0 for the vocal remover.
int effectLatency(const EffectInfo& effect);
