// The five effects as the Linux plug-in interfaces (LADSPA, LV2) present
// them, and the port layout they all share. Plain constant data: safe to
// read from any thread.
#pragma once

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

struct EffectInfo {
    const char* name;          // display name, as in the player
    const char* label;         // LADSPA label (no white space)
    const char* uri;           // LV2 plug-in URI
    unsigned long ladspaId;    // LADSPA unique ID, from the block 0x4D5300 .. 0x4D53FF
    const char* description;   // one sentence for the LV2 metadata
    bool extraction;           // false: the classic vocal remover
    bool outputCenter;         // extraction: deliver the center rather than the sides
    bool bassToSides;          // extraction: no center below 200 Hz
};

constexpr int kEffectCount = 5;

extern const EffectInfo kEffects[kEffectCount];
extern const PortInfo kPorts[PortCount];

// kExtractionLatency for the extraction effects, 0 for the vocal remover.
int effectLatency(const EffectInfo& effect);
