// The effects' parameters: one row each with its range, default and unit,
// as every face presents them (the Linux plug-ins' control ports and
// metadata, the file tool's options and --help, Python, the browser), and
// the one rule for a value from outside.
//
// A new parameter is a row in kParams (and a ParamId before kParamCount)
// and its id in the control lists of the effects that take it
// (effects/effect_table.h), which gives it a control port, the metadata and
// a DAW parameter. What it does goes into engineSettingsFor, formOutput or
// upmixControlsOf.
#pragma once

#include "engine/engine.h"

// The mask's band (engine.h, MASK) reaches the whole audible range: a low
// cutoff of 0 and a high one at the top are none (the whole band, at any
// rate).
constexpr double kBandMinHz = 20.0;
constexpr double kBandMaxHz = 20000.0;
constexpr double kBandLowMaxHz = 2000.0;  // the range of the low cutoff (0: none) ..
constexpr double kBandHighMinHz = 500.0;  // .. and of the high one (kBandMaxHz: none)

enum ParamId {
    ParamCenterLevel,
    ParamSidesLevel,
    ParamBassToSides,
    ParamBassCutoff,
    ParamPosition,  // the mask's controls
    ParamWidth,
    ParamBandLow,
    ParamBandHigh,
    ParamSurroundLevel,  // the upmix's own
    ParamLfe,
    ParamCrossover,
    ParamMask,      // 0 classic, 1 clean (engine.h, MASK)
    kParamCount
};

// Levels at or below the floor are silence (a gain of 0); the top keeps a
// full-scale mix from clipping by more than four times.
constexpr double kLevelFloorDb = -60.0;
constexpr double kLevelMaxDb = 12.0;

// The upmix's LFE low pass.
constexpr double kDefaultCrossoverHz = 120.0;
constexpr double kMinCrossoverHz = 40.0;
constexpr double kMaxCrossoverHz = 250.0;

struct ParamInfo {
    ParamId id;
    const char* symbol;   // LV2 symbol and Python keyword: hosts store values under it
    const char* name;     // human-readable
    const char* option;   // the file tool's long option
    double minimum;
    double maximum;
    double defaultValue;
    bool toggled;         // 0 = off, 1 = on
    bool silentBelow;     // a level: the minimum and anything below it is silence
    bool logarithmic;     // a host's slider should move in ratios (frequency)
    const char* unit;     // LV2 unit ("db", "hz"), or null
    const char* help;     // one line for --help
    // A choice between named values 0 .. maximum (a toggle in the plug-ins),
    // which the faces that take words (the file tool, Python) accept by
    // name; null for a number.
    const char* const* choices = nullptr;
};

// The mask's two arithmetics. Classic is the player's, bit for bit, and the
// plug-ins' default (hosts' saved projects keep their sound); the file tool,
// Python, the page and every preset choose clean.
inline constexpr const char* kMaskChoices[] = {"classic", "clean"};
constexpr double kMaskClassic = 0.0;
constexpr double kMaskClean = 1.0;

inline constexpr ParamInfo kParams[kParamCount] = {
    {ParamCenterLevel, "center_level", "Center level", "center-level", kLevelFloorDb, kLevelMaxDb, 0.0, false, true,
     false, "db", "level of the center in the mix"},
    {ParamSidesLevel, "sides_level", "Sides level", "sides-level", kLevelFloorDb, kLevelMaxDb, 0.0, false, true, false,
     "db", "level of the sides in the mix"},
    {ParamBassToSides, "bass_to_sides", "Bass to sides", "bass-to-sides", 0.0, 1.0, 0.0, true, false, false,
     nullptr, "no center below the cutoff: the bass stays in the sides"},
    {ParamBassCutoff, "bass_cutoff", "Bass cutoff", "bass-cutoff", 20.0, 1000.0, kDefaultBassCutoffHz, false,
     false, true, "hz", "the cutoff of --bass-to-sides"},
    {ParamPosition, "position", "Position", "position", -1.0, 1.0, 0.0, false, false, false, nullptr,
     "where the extracted part is panned: -1 hard left, 0 center, 1 hard right"},
    {ParamWidth, "width", "Width", "width", kMinWidth, kMaxWidth, 1.0, false, false, false, nullptr,
     "the pan distance from the position at which nothing more is taken"},
    {ParamBandLow, "band_low", "Band low", "band", 0.0, kBandLowMaxHz, 0.0, false, false, false, "hz",
     "no extraction below this frequency (0: none)"},
    {ParamBandHigh, "band_high", "Band high", "band", kBandHighMinHz, kBandMaxHz, kBandMaxHz, false, false, true,
     "hz", "no extraction from this frequency up (the top: none)"},
    {ParamSurroundLevel, "surround_level", "Surround level", "surround-level", kLevelFloorDb, kLevelMaxDb, 0.0,
     false, true, false, "db", "level of the surrounds"},
    {ParamLfe, "lfe", "LFE", "lfe", 0.0, 1.0, 1.0, true, false, false, nullptr, "the low band in the LFE"},
    {ParamCrossover, "crossover", "LFE crossover", "crossover", kMinCrossoverHz, kMaxCrossoverHz,
     kDefaultCrossoverHz, false, false, true, "hz", "the LFE's low pass"},
    {ParamMask, "mask", "Clean mask", "mask", kMaskClassic, kMaskClean, kMaskClassic, true, false, false, nullptr,
     "the mask: clean (never below 0, steadied over neighbouring bins and windows) or classic", kMaskChoices},
};

constexpr bool paramRowsInOrder() {
    for (int i = 0; i < kParamCount; ++i)
        if (kParams[i].id != i) return false;
    return true;
}
static_assert(paramRowsInOrder(), "kParams holds one row per ParamId, in order");

// Every parameter's value: plain numbers in the rows' units.
struct EffectParams {
    double value[kParamCount];

    double operator[](ParamId id) const { return value[id]; }
    double& operator[](ParamId id) { return value[id]; }
};

// Every parameter at its default.
EffectParams defaultParams();

// The rule for a value from a host: not a number is the default; a toggle is
// on above 0; past the range, the nearest end (a level below its minimum is
// silence, the minimum).
double heldInRange(ParamId id, double value);
double heldInRange(const ParamInfo& p, double value);  // the same for a row of a face's own

// The rule for a face that refuses instead of holding (the file tool):
// inside the range (a level: anything up to the maximum, -inf included),
// never NaN.
bool inRange(ParamId id, double value);
bool inRange(const ParamInfo& p, double value);  // the same for a row of a face's own

// A level in dB as a linear gain: 0 at kLevelFloorDb and below (and -inf),
// kLevelMaxDb's gain above it; NaN gives NaN.
double levelGain(double db);
