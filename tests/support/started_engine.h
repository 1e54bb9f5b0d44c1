// An engine on the heap, started and configured through the front door, and
// stopped (its blocks released) when the handle goes. For tests and benchmarks.
#pragma once

#include <memory>

#include "engine/engine.h"

using StartedEngine = EngineOwner;

inline EngineSettings engineSettings(int sampleRate, bool outputCenter, bool bassToSides) {
    EngineSettings settings;
    settings.sampleRate = sampleRate;
    settings.outputCenter = outputCenter;
    settings.bassToSides = bassToSides;
    return settings;
}

// Hundreds of KB (engine.h): never on the stack.
inline StartedEngine startEngine(int sampleRate, bool outputCenter, bool bassToSides) {
    StartedEngine state(new EngineState());
    engineStart(*state);
    engineConfigure(*state, engineSettings(sampleRate, outputCenter, bassToSides));
    return state;
}
