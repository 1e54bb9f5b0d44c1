// The Mix effect's presets, one table for every plug-in format: the LV2
// bundle's presets.ttl and the DAW plug-ins' programs are written from it.
// A preset sets the two levels and the mask's four controls (position,
// width and the band): the first five take the whole band at the center, so
// each gives the same sound whichever preset came before it. The bass mode
// and its cutoff stay as the user left them. URIs and labels are part of
// the interfaces (hosts store them). Plain constant data.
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

inline constexpr MixPreset kMixPresets[] = {
    {"urn:midsplit:mix:karaoke", "Karaoke", float(kLevelFloorDb), 0.0f, kWholeBand},
    {"urn:midsplit:mix:guide-vocal", "Guide vocal", -12.0f, 0.0f, kWholeBand},
    {"urn:midsplit:mix:a-cappella", "A cappella", 0.0f, float(kLevelFloorDb), kWholeBand},
    {"urn:midsplit:mix:dialogue-boost", "Dialogue boost", 6.0f, 0.0f, kWholeBand},
    {"urn:midsplit:mix:wider", "Wider", 0.0f, 3.0f, kWholeBand},
    // The kick and the bass lie below the voice, the cymbals above it.
    {"urn:midsplit:mix:karaoke-keep-bass-drums", "Karaoke (keep bass and drums)", float(kLevelFloorDb), 0.0f,
     {0.0f, 1.0f, 150.0f, 7000.0f}},
    // Speech's band only: the centered bass and effects are not lifted.
    {"urn:midsplit:mix:dialogue", "Dialogue", 6.0f, 0.0f, {0.0f, 1.0f, 150.0f, 6000.0f}},
};

inline constexpr int kMixPresetCount = int(sizeof kMixPresets / sizeof kMixPresets[0]);

// The controls a preset sets, as (parameter, value) pairs in port order.
struct PresetControl {
    ParamId id;
    float value;
};
constexpr int kMaxPresetControls = 6;

inline int presetControls(const MixPreset& preset, PresetControl (&controls)[kMaxPresetControls]) {
    int count = 0;
    controls[count++] = {ParamCenterLevel, preset.centerDb};
    controls[count++] = {ParamSidesLevel, preset.sidesDb};
    controls[count++] = {ParamPosition, preset.mask.position};
    controls[count++] = {ParamWidth, preset.mask.width};
    controls[count++] = {ParamBandLow, preset.mask.bandLowHz};
    controls[count++] = {ParamBandHigh, preset.mask.bandHighHz};
    return count;
}
