/*
 * Builds one port table at compile time, the fixed ports followed by a control input per
 * parameter, and answers questions about an effect's ports, delay and rate.
 */
#include "ladspa_lv2/common/ports.h"

#include <climits>
#include <cmath>

namespace {

// Symbols are part of the interface: hosts store control values under them.
constexpr PortInfo kFixedPorts[PortCount] = {
    {"in_left", "Left In", false, true, {}},
    {"in_right", "Right In", false, true, {}},
    {"out_left", "Left Out", true, true, {}},
    {"out_right", "Right Out", true, true, {}},
    {"latency", "latency", true, false, {}},
};

struct PortTable {
    PortInfo ports[MixPortCount];
};

constexpr PortTable portTable() {
    PortTable table{};
    for (int i = 0; i < PortCount; ++i) table.ports[i] = kFixedPorts[i];
    // Parameter i lands at PortCount + i, which matches portOf only while kParams is in the order
    // of the parameter ids.
    for (int i = 0; i < kParamCount; ++i) table.ports[PortCount + i] = controlPort(kParams[i]);
    return table;
}

constexpr PortTable kPortTable = portTable();

}  // namespace

const PortInfo (&kPorts)[MixPortCount] = kPortTable.ports;

// Effects without controls see just the front of the shared table.
int effectPortCount(const EffectInfo& effect) { return effect.controls ? MixPortCount : PortCount; }

int effectLatency(const EffectInfo& effect) { return usesEngine(effect.kind) ? kExtractionLatency : 0; }

int wholeFrameRate(double sampleRate) {
    if (!(sampleRate > 0.0)) return 0;  // also NaN; the bass modes then clear no bins
    // Caught before rounding, as a larger value would not fit in int. Below it, 44100.5 becomes
    // 44101.
    if (sampleRate >= double(INT_MAX)) return INT_MAX;
    return int(std::lround(sampleRate));
}
