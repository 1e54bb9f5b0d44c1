// The Mix effect's presets, one table for every plug-in format: the LV2
// bundle's presets.ttl and the DAW plug-ins' programs are written from it.
// A preset sets the two levels only: the bass mode and its cutoff stay as
// the user left them. URIs and labels are part of the interfaces (hosts
// store them). Plain constant data.
#pragma once

#include "ladspa_lv2/common/ports.h"

struct MixPreset {
    const char* uri;
    const char* label;
    float centerDb;
    float sidesDb;
};

inline constexpr MixPreset kMixPresets[] = {
    {"urn:midsplit:mix:karaoke", "Karaoke", float(kLevelFloorDb), 0.0f},
    {"urn:midsplit:mix:guide-vocal", "Guide vocal", -12.0f, 0.0f},
    {"urn:midsplit:mix:a-cappella", "A cappella", 0.0f, float(kLevelFloorDb)},
    {"urn:midsplit:mix:dialogue-boost", "Dialogue boost", 6.0f, 0.0f},
    {"urn:midsplit:mix:wider", "Wider", 0.0f, 3.0f},
};

inline constexpr int kMixPresetCount = int(sizeof kMixPresets / sizeof kMixPresets[0]);
