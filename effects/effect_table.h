// The effects, one entry each: what the player's module table and the LADSPA
// and LV2 plug-ins show and select (the file tool, Python and the browser
// select by kind, effects/effect_kind.h). Plain constant data, safe to read
// from any thread.
//
// The first kPlayerModuleCount entries are the player's modules, in module
// order (module i is kEffects[i]); the entries after them exist only in the
// Linux plug-ins. Labels, IDs and URIs are part of the interfaces: hosts store
// them in saved sessions and configurations, so they never change once
// released.
#pragma once

#include <array>
#include <cstddef>
#include <utility>

#include "effects/effect_kind.h"
#include "effects/parameters.h"
#include "effects/upmix_layout.h"

// The parameters an effect takes as controls, in the order hosts see them
// (LADSPA and LV2 port order after the audio and latency ports).
struct ControlList {
    int count;
    ParamId ids[kParamCount];
};

// The clean mask's toggle came last: hosts store port indices.
inline constexpr ControlList kMixControls = {
    9,
    {ParamCenterLevel, ParamSidesLevel, ParamBassToSides, ParamBassCutoff, ParamPosition, ParamWidth, ParamBandLow,
     ParamBandHigh, ParamMask}};
inline constexpr ControlList kUpmixControls = {
    8,
    {ParamCenterLevel, ParamSurroundLevel, ParamLfe, ParamCrossover, ParamPosition, ParamWidth, ParamBandLow,
     ParamBandHigh}};

struct EffectInfo {
    const char* name;          // display name, the player module's description
    const char* label;         // LADSPA label (no white space)
    const char* uri;           // LV2 plug-in URI
    unsigned long ladspaId;    // LADSPA unique ID, from the block 0x4D5300 .. 0x4D53FF
    const char* description;   // one sentence for the LV2 metadata
    EffectKind kind;
    bool bassToSides;          // fixed: no center below the default cutoff (200 Hz)
    const ControlList* controls;  // the parameters it takes; null: none (each at its default, fixedParams)
    const UpmixLayout* layout;    // the upmix's speakers; null: stereo out
};

inline constexpr EffectInfo kEffects[] = {
    {"Midsplit - Sides", "midsplit_sides", "urn:midsplit:sides", 0x4D5301,
     "The stereo mix minus what both channels share: everything but the center.", EffectKind::Sides, false,
     nullptr, nullptr},
    {"Midsplit - Center", "midsplit_center", "urn:midsplit:center", 0x4D5302,
     "What both channels share (typically the lead vocal, bass and kick), on both channels.",
     EffectKind::Center, false, nullptr, nullptr},
    {"Midsplit - Sides (Bass to Sides)", "midsplit_sides_bass", "urn:midsplit:sides-bass", 0x4D5303,
     "The sides, keeping everything below 200 Hz with them.", EffectKind::Sides, true, nullptr, nullptr},
    {"Midsplit - Center (Bass to Sides)", "midsplit_center_bass", "urn:midsplit:center-bass", 0x4D5304,
     "The center above 200 Hz; the bass stays with the sides.", EffectKind::Center, true, nullptr, nullptr},
    {"Classic Vocal Remover", "classic_vocal_remover", "urn:midsplit:vocal-remover", 0x4D5305,
     "Half the difference of the two channels, on both channels.", EffectKind::VocalRemover, false, nullptr,
     nullptr},
    // Linux plug-ins only: effects with controls.
    {"Midsplit - Mix", "midsplit_mix", "urn:midsplit:mix", 0x4D5306,
     "The center and the sides at their own levels: karaoke, a guide vocal, louder dialogue, a wider mix.",
     EffectKind::Mix, false, &kMixControls, nullptr},
    // The upmix, stereo in, a layout's speakers out (IDs after the effects').
    {"Midsplit - Upmix 3.0", "midsplit_upmix_3_0", "urn:midsplit:upmix-3.0", 0x4D5310,
     "Stereo to 3.0: the center to the center speaker, the direct sound to the fronts, the ambience to the "
     "surrounds, the low band to the LFE; folded back it is the input.",
     EffectKind::Upmix, false, &kUpmixControls, &kLayouts[0]},
    {"Midsplit - Upmix 5.1", "midsplit_upmix_5_1", "urn:midsplit:upmix-5.1", 0x4D5311,
     "Stereo to 5.1: the center to the center speaker, the direct sound to the fronts, the ambience to the "
     "surrounds, the low band to the LFE; folded back it is the input.",
     EffectKind::Upmix, false, &kUpmixControls, &kLayouts[1]},
    {"Midsplit - Upmix 7.1", "midsplit_upmix_7_1", "urn:midsplit:upmix-7.1", 0x4D5312,
     "Stereo to 7.1: the center to the center speaker, the direct sound to the fronts, the ambience to the "
     "surrounds, the low band to the LFE; folded back it is the input.",
     EffectKind::Upmix, false, &kUpmixControls, &kLayouts[2]},
};

inline constexpr int kEffectCount = int(sizeof kEffects / sizeof kEffects[0]);
inline constexpr int kPlayerModuleCount = 5;  // kEffects[0 .. 4]; the rest are not player modules
static_assert(kPlayerModuleCount <= kEffectCount, "the player's modules are entries of the table");
inline constexpr int kStereoEffectCount = 6;  // kEffects[0 .. 5] have stereo outputs, the upmix rows follow

// By kind, not by layout: GCC's null sanitizer keeps a global's address
// compared with null out of constant expressions (the unit tests check that
// exactly the upmix rows have a layout).
constexpr bool stereoRowsFirst() {
    for (int i = 0; i < kEffectCount; ++i)
        if ((kEffects[i].kind != EffectKind::Upmix) != (i < kStereoEffectCount)) return false;
    return true;
}
static_assert(stereoRowsFirst(), "the stereo effects come before the upmix rows");

// Whether effect takes parameter id as a control.
constexpr bool takesParam(const EffectInfo& effect, ParamId id) {
    if (!effect.controls) return false;
    for (int i = 0; i < effect.controls->count; ++i)
        if (effect.controls->ids[i] == id) return true;
    return false;
}

// The output's constant delay in frames: the engine's for its effects and
// the upmix (one window), none for the vocal remover.
constexpr int effectLatency(const EffectInfo& effect) {
    return effect.kind == EffectKind::Upmix || usesEngine(effect.kind) ? kEngineLatency : 0;
}

// Stereo in; stereo, or the layout's speakers, out.
constexpr int effectInputs(const EffectInfo&) { return 2; }
constexpr int effectOutputs(const EffectInfo& effect) { return effect.layout ? effect.layout->channels : 2; }

// Looking effects up by what they do, among the player's modules: the index
// of the extraction effect with these outputs, and of the classic vocal
// remover (-1 if the table had none). Usable in constant expressions.
constexpr int extractionEffectIndex(bool outputCenter, bool bassToSides) {
    const EffectKind kind = outputCenter ? EffectKind::Center : EffectKind::Sides;
    for (int i = 0; i < kPlayerModuleCount; ++i) {
        const EffectInfo& e = kEffects[i];
        if (e.kind == kind && e.bassToSides == bassToSides) return i;
    }
    return -1;
}
constexpr int vocalRemoverEffectIndex() {
    for (int i = 0; i < kPlayerModuleCount; ++i)
        if (kEffects[i].kind == EffectKind::VocalRemover) return i;
    return -1;
}

// The parameters an effect starts with: the defaults, with its fixed bass
// mode.
EffectParams fixedParams(const EffectInfo& effect);

// One record per effect, make(kEffects[i]) for i < Count, in table order:
// the interfaces' descriptor tables, built at compile time where make is
// constexpr. Count is kEffectCount, or kPlayerModuleCount for the player.
template <typename Record, std::size_t... I, typename Make>
constexpr std::array<Record, sizeof...(I)> effectRecordsOf(Make make, std::index_sequence<I...>) {
    return {{make(kEffects[I])...}};
}
template <typename Record, int Count, typename Make>
constexpr std::array<Record, Count> effectRecords(Make make) {
    static_assert(Count <= kEffectCount, "one record per table entry");
    return effectRecordsOf<Record>(make, std::make_index_sequence<Count>{});
}
