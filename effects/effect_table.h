// The effects, one entry each: what the player's module table, the LADSPA and
// LV2 plug-ins and the file tool show and select. Plain constant data, safe
// to read from any thread.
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

struct EffectInfo {
    const char* name;          // display name, the player module's description
    const char* label;         // LADSPA label (no white space)
    const char* uri;           // LV2 plug-in URI
    unsigned long ladspaId;    // LADSPA unique ID, from the block 0x4D5300 .. 0x4D53FF
    const char* description;   // one sentence for the LV2 metadata
    bool extraction;           // runs the center extraction engine; false: the classic vocal remover
    bool outputCenter;         // extraction: deliver the center rather than the sides
    bool bassToSides;          // extraction: no center below the bass cutoff (200 Hz)
    bool levels;               // extraction: center and sides at the levels of its controls (Mix)
};

inline constexpr EffectInfo kEffects[] = {
    {"Midsplit - Sides", "midsplit_sides", "urn:midsplit:sides", 0x4D5301,
     "The stereo mix minus what both channels share: everything but the center.", true, false, false, false},
    {"Midsplit - Center", "midsplit_center", "urn:midsplit:center", 0x4D5302,
     "What both channels share (typically the lead vocal, bass and kick), on both channels.", true, true,
     false, false},
    {"Midsplit - Sides (Bass to Sides)", "midsplit_sides_bass", "urn:midsplit:sides-bass", 0x4D5303,
     "The sides, keeping everything below 200 Hz with them.", true, false, true, false},
    {"Midsplit - Center (Bass to Sides)", "midsplit_center_bass", "urn:midsplit:center-bass", 0x4D5304,
     "The center above 200 Hz; the bass stays with the sides.", true, true, true, false},
    {"Classic Vocal Remover", "classic_vocal_remover", "urn:midsplit:vocal-remover", 0x4D5305,
     "Half the difference of the two channels, on both channels.", false, false, false, false},
    // Linux plug-ins only: the bass mode and its cutoff are controls, the
    // engine runs in center mode and the sides come from the delayed input.
    {"Midsplit - Mix", "midsplit_mix", "urn:midsplit:mix", 0x4D5306,
     "The center and the sides at their own levels: karaoke, a guide vocal, louder dialogue, a wider mix.", true,
     true, false, true},
};

inline constexpr int kEffectCount = int(sizeof kEffects / sizeof kEffects[0]);
inline constexpr int kPlayerModuleCount = 5;  // kEffects[0 .. 4]; the rest are not player modules
static_assert(kPlayerModuleCount <= kEffectCount, "the player's modules are entries of the table");

// Looking effects up by what they do, among the player's modules: the index
// of the extraction effect with these outputs, and of the classic vocal
// remover (-1 if the table had none). Usable in constant expressions.
constexpr int extractionEffectIndex(bool outputCenter, bool bassToSides) {
    for (int i = 0; i < kPlayerModuleCount; ++i) {
        const EffectInfo& e = kEffects[i];
        if (e.extraction && !e.levels && e.outputCenter == outputCenter && e.bassToSides == bassToSides) return i;
    }
    return -1;
}
constexpr int vocalRemoverEffectIndex() {
    for (int i = 0; i < kPlayerModuleCount; ++i)
        if (!kEffects[i].extraction) return i;
    return -1;
}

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
