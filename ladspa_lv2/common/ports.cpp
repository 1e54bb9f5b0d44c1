#include "ladspa_lv2/common/ports.h"

// Symbols are part of the interface: hosts store control values under them.
const PortInfo kPorts[MixPortCount] = {
    {"in_left", "Left In", false, true, {}},
    {"in_right", "Right In", false, true, {}},
    {"out_left", "Left Out", true, true, {}},
    {"out_right", "Right Out", true, true, {}},
    {"latency", "latency", true, false, {}},
    {"center_level", "Center level", false, false, {kLevelSilenceDb, kLevelMaxDb, 0.0f, false, false, "db"}},
    {"sides_level", "Sides level", false, false, {kLevelSilenceDb, kLevelMaxDb, 0.0f, false, false, "db"}},
    {"bass_to_sides", "Bass to sides", false, false, {0.0f, 1.0f, 0.0f, true, false, nullptr}},
    {"bass_cutoff", "Bass cutoff", false, false,
     {kCutoffMinHz, kCutoffMaxHz, float(kDefaultBassCutoffHz), false, true, "hz"}},
};

int effectPortCount(const EffectInfo& effect) { return effect.levels ? MixPortCount : PortCount; }

int effectLatency(const EffectInfo& effect) { return effect.extraction ? kExtractionLatency : 0; }
