/*
 * Supplies the defaults, holds or refuses values by their row's limits, and converts decibels to
 * gain.
 */
#include "effects/parameters.h"

#include <cmath>

EffectParams defaultParams() {
    EffectParams params{};
    for (const ParamInfo& p : kParams) params[p.id] = p.defaultValue;
    return params;
}

double heldInRange(ParamId id, double value) { return heldInRange(kParams[id], value); }

double heldInRange(const ParamInfo& p, double value) {
    // NaN fails every comparison below, so an untoggled row would return it unchanged.
    if (std::isnan(value)) return p.defaultValue;
    if (p.toggled) return value > 0.0 ? 1.0 : 0.0;
    if (value < p.minimum) return p.minimum;
    if (value > p.maximum) return p.maximum;
    return value;
}

bool inRange(ParamId id, double value) { return inRange(kParams[id], value); }

bool inRange(const ParamInfo& p, double value) {
    if (std::isnan(value) || value > p.maximum) return false;
    // A level of -70 passes despite its minimum of -60, because levelGain makes it 0.
    return p.silentBelow || value >= p.minimum;
}

double levelGain(double db) {
    if (std::isnan(db)) return NAN;
    // Without this cut, -60 dB would give 0.001 rather than silence.
    if (db <= kLevelFloorDb) return 0.0;
    if (db > kLevelMaxDb) db = kLevelMaxDb;
    return std::pow(10.0, db / 20.0);
}
