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

struct EffectInfo {
    const char* name;          // display name, the player module's description
    const char* label;         // LADSPA label (no white space)
    const char* uri;           // LV2 plug-in URI
    unsigned long ladspaId;    // LADSPA unique ID, from the block 0x4D5300 .. 0x4D53FF
    const char* description;   // one sentence for the LV2 metadata
    EffectKind kind;
    bool bassToSides;          // fixed: no center below the default cutoff (200 Hz)
    bool controls;             // every parameter of kParams is a control (else each at its default)
};

inline constexpr EffectInfo kEffects[] = {
    {"Midsplit - Sides", "midsplit_sides", "urn:midsplit:sides", 0x4D5301,
     "The stereo mix minus what both channels share: everything but the center.", EffectKind::Sides, false,
     false},
    {"Midsplit - Center", "midsplit_center", "urn:midsplit:center", 0x4D5302,
     "What both channels share (typically the lead vocal, bass and kick), on both channels.",
     EffectKind::Center, false, false},
    {"Midsplit - Sides (Bass to Sides)", "midsplit_sides_bass", "urn:midsplit:sides-bass", 0x4D5303,
     "The sides, keeping everything below 200 Hz with them.", EffectKind::Sides, true, false},
    {"Midsplit - Center (Bass to Sides)", "midsplit_center_bass", "urn:midsplit:center-bass", 0x4D5304,
     "The center above 200 Hz; the bass stays with the sides.", EffectKind::Center, true, false},
    {"Classic Vocal Remover", "classic_vocal_remover", "urn:midsplit:vocal-remover", 0x4D5305,
     "Half the difference of the two channels, on both channels.", EffectKind::VocalRemover, false, false},
    // Linux plug-ins only: every parameter is a control.
    {"Midsplit - Mix", "midsplit_mix", "urn:midsplit:mix", 0x4D5306,
     "The center and the sides at their own levels: karaoke, a guide vocal, louder dialogue, a wider mix.",
     EffectKind::Mix, false, true},
};

inline constexpr int kEffectCount = int(sizeof kEffects / sizeof kEffects[0]);
inline constexpr int kPlayerModuleCount = 5;  // kEffects[0 .. 4]; the rest are not player modules
static_assert(kPlayerModuleCount <= kEffectCount, "the player's modules are entries of the table");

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

// The parameters of an effect without controls: the defaults, with its fixed
// bass mode.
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
