// The Mix effect's presets, one table for every face: the LV2 bundle's
// presets.ttl, the DAW plug-ins' programs, the page and the file tool's
// --preset are made from it. A preset sets the two levels, the mask's four
// controls (position, width and the band) and the clean mask, so each gives
// the same sound whichever preset came before it; the bass mode and its
// cutoff stay as the user left them. Each takes the width and band that
// serve its output (bench/quality/listener_quality.cpp measures them): a
// narrow curve for what a voice output keeps, a lenient one for what
// karaoke removes. URIs and labels are part of the interfaces (hosts store
// them). Plain constant data.
#pragma once

#include "effects/parameters.h"

struct PresetMask {
    float position;
    float width;
    float bandLowHz;
    float bandHighHz;
};
// The mask's defaults: the center, today's width, no cutoff at either end.
inline constexpr PresetMask kWholeBand = {0.0f, 1.0f, 0.0f, float(kBandMaxHz)};

struct MixPreset {
    const char* uri;
    const char* label;
    float centerDb;
    float sidesDb;
    PresetMask mask;
};

// Karaoke and the guide vocal reach a little past the center (what is
// nearly centered goes too); the a cappella keeps only what lies near it,
// in the voice's range.
inline constexpr PresetMask kLenient = {0.0f, 1.1f, 0.0f, float(kBandMaxHz)};

inline constexpr MixPreset kMixPresets[] = {
    {"urn:midsplit:mix:karaoke", "Karaoke", float(kLevelFloorDb), 0.0f, kLenient},
    {"urn:midsplit:mix:guide-vocal", "Guide vocal", -12.0f, 0.0f, kLenient},
    {"urn:midsplit:mix:a-cappella", "A cappella", 0.0f, float(kLevelFloorDb), {0.0f, 0.6f, 150.0f, 12000.0f}},
    // The whole band lifted, the sides lowered so the mix does not clip.
    {"urn:midsplit:mix:dialogue-boost", "Dialogue boost", 6.0f, -3.0f, kWholeBand},
    {"urn:midsplit:mix:wider", "Wider", 0.0f, 3.0f, kWholeBand},
    // The kick and the bass lie below the voice, the cymbals above it.
    {"urn:midsplit:mix:karaoke-keep-bass-drums", "Karaoke (keep bass and drums)", float(kLevelFloorDb), 0.0f,
     {0.0f, 1.1f, 200.0f, 7000.0f}},
    // Speech's band, near the center (speech a little off it too): lifted
    // over the bed about as much as the bed is lowered, so the whole keeps
    // its loudness.
    {"urn:midsplit:mix:dialogue", "Dialogue", 4.0f, -3.0f, {0.0f, 0.8f, 150.0f, 6000.0f}},
};

inline constexpr int kMixPresetCount = int(sizeof kMixPresets / sizeof kMixPresets[0]);

// The controls a preset sets, as (parameter, value) pairs in port order.
struct PresetControl {
    ParamId id;
    float value;
};
constexpr int kMaxPresetControls = 7;

inline int presetControls(const MixPreset& preset, PresetControl (&controls)[kMaxPresetControls]) {
    int count = 0;
    controls[count++] = {ParamCenterLevel, preset.centerDb};
    controls[count++] = {ParamSidesLevel, preset.sidesDb};
    controls[count++] = {ParamPosition, preset.mask.position};
    controls[count++] = {ParamWidth, preset.mask.width};
    controls[count++] = {ParamBandLow, preset.mask.bandLowHz};
    controls[count++] = {ParamBandHigh, preset.mask.bandHighHz};
    controls[count++] = {ParamMask, float(kMaskClean)};  // every preset runs the clean mask
    return count;
}
