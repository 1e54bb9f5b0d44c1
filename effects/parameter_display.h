// How a face that draws its own controls (the browser page) shows each
// parameter: the group its control sits in and the rule for its value's
// text. One entry per row of kParams, in the same order; a new parameter
// gets its entry here too (the build refuses a table that misses one).
#pragma once

#include "effects/parameters.h"

enum class ParamGroup {
    Mix,   // the levels and the bass
    Mask,  // where the extracted part lies
    Upmix, // the upmix's own speakers
};

enum class ParamDisplay {
    Number,         // the value and its unit
    Level,          // dB, "off" at the minimum (silentBelow)
    NoneAtMinimum,  // the minimum is no limit (the band's low end)
    NoneAtMaximum,  // the maximum is no limit (the band's high end)
    Pan,            // -1 .. 1 as left, center, right
    Toggle,         // on or off
};

struct ParamFace {
    ParamId id;
    ParamGroup group;
    ParamDisplay display;
};

inline constexpr ParamFace kParamFaces[kParamCount] = {
    {ParamCenterLevel, ParamGroup::Mix, ParamDisplay::Level},
    {ParamSidesLevel, ParamGroup::Mix, ParamDisplay::Level},
    {ParamBassToSides, ParamGroup::Mix, ParamDisplay::Toggle},
    {ParamBassCutoff, ParamGroup::Mix, ParamDisplay::Number},
    {ParamPosition, ParamGroup::Mask, ParamDisplay::Pan},
    {ParamWidth, ParamGroup::Mask, ParamDisplay::Number},
    {ParamBandLow, ParamGroup::Mask, ParamDisplay::NoneAtMinimum},
    {ParamBandHigh, ParamGroup::Mask, ParamDisplay::NoneAtMaximum},
    {ParamSurroundLevel, ParamGroup::Upmix, ParamDisplay::Level},
    {ParamLfe, ParamGroup::Upmix, ParamDisplay::Toggle},
    {ParamCrossover, ParamGroup::Upmix, ParamDisplay::Number},
    {ParamMask, ParamGroup::Mask, ParamDisplay::Toggle},
};

constexpr bool paramFacesComplete() {
    for (int i = 0; i < kParamCount; ++i) {
        if (kParamFaces[i].id != i) return false;
        // A toggle row shows as a toggle, a level row as a level.
        if ((kParamFaces[i].display == ParamDisplay::Toggle) != kParams[i].toggled) return false;
        if ((kParamFaces[i].display == ParamDisplay::Level) != kParams[i].silentBelow) return false;
    }
    return true;
}
static_assert(paramFacesComplete(), "kParamFaces holds one entry per row of kParams, in order, agreeing with its row");

// The group's key and its title.
inline const char* paramGroupKey(ParamGroup g) {
    return g == ParamGroup::Mask ? "mask" : g == ParamGroup::Upmix ? "upmix" : "mix";
}
inline const char* paramGroupTitle(ParamGroup g) {
    return g == ParamGroup::Mask ? "Mask: where the extracted part lies" : g == ParamGroup::Upmix ? "Upmix" : "Mix";
}

inline const char* paramDisplayKey(ParamDisplay d) {
    switch (d) {
        case ParamDisplay::Level: return "level";
        case ParamDisplay::NoneAtMinimum: return "none-at-minimum";
        case ParamDisplay::NoneAtMaximum: return "none-at-maximum";
        case ParamDisplay::Pan: return "pan";
        case ParamDisplay::Toggle: return "toggle";
        case ParamDisplay::Number: break;
    }
    return "number";
}
