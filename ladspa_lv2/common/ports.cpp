#include "ladspa_lv2/common/ports.h"

const PortInfo kPorts[PortCount] = {
    {"in_left", "Left In", false, true},
    {"in_right", "Right In", false, true},
    {"out_left", "Left Out", true, true},
    {"out_right", "Right Out", true, true},
    {"latency", "latency", true, false},
};

int effectLatency(const EffectInfo& effect) { return effect.extraction ? kExtractionLatency : 0; }
