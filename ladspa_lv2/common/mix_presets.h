// The Mix effect's presets, one table for every plug-in format: the LV2
// bundle's presets.ttl and the DAW plug-ins' programs are written from it.
// A preset sets the two levels; the presets that need a band set the mask's
// four controls too (position, width and the band), the others leave them
// and the bass mode and its cutoff as the user left them. URIs and labels
// are part of the interfaces (hosts store them). Plain constant data.
#pragma once

#include "ladspa_lv2/common/ports.h"

struct MixPreset {
    const char* uri;
    const char* label;
    float centerDb;
    float sidesDb;
    bool setsMask;  // position, width, bandLowHz and bandHighHz below are the preset's
    float position;
    float width;
    float bandLowHz;
    float bandHighHz;
};

inline constexpr MixPreset kMixPresets[] = {
    {"urn:midsplit:mix:karaoke", "Karaoke", float(kLevelFloorDb), 0.0f, false, 0, 0, 0, 0},
    {"urn:midsplit:mix:guide-vocal", "Guide vocal", -12.0f, 0.0f, false, 0, 0, 0, 0},
    {"urn:midsplit:mix:a-cappella", "A cappella", 0.0f, float(kLevelFloorDb), false, 0, 0, 0, 0},
    {"urn:midsplit:mix:dialogue-boost", "Dialogue boost", 6.0f, 0.0f, false, 0, 0, 0, 0},
    {"urn:midsplit:mix:wider", "Wider", 0.0f, 3.0f, false, 0, 0, 0, 0},
    // The kick and the bass lie below the voice, the cymbals above it.
    {"urn:midsplit:mix:karaoke-keep-bass-drums", "Karaoke (keep bass and drums)", float(kLevelFloorDb), 0.0f, true,
     0.0f, 1.0f, 150.0f, 7000.0f},
    // Speech's band only: the centered bass and effects are not lifted.
    {"urn:midsplit:mix:dialogue", "Dialogue", 6.0f, 0.0f, true, 0.0f, 1.0f, 150.0f, 6000.0f},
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
    if (preset.setsMask) {
        controls[count++] = {ParamPosition, preset.position};
        controls[count++] = {ParamWidth, preset.width};
        controls[count++] = {ParamBandLow, preset.bandLowHz};
        controls[count++] = {ParamBandHigh, preset.bandHighHz};
    }
    return count;
}
