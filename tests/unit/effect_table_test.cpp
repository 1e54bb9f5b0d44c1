// The effect table that every interface is built from: what hosts store
// (labels, IDs, URIs) must be unique, and the lookups by what an effect does
// must land on an entry that does it.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "effects/effect_table.h"

TEST(EffectTable, HostKeysAreUniqueAndInTheProjectBlock) {
    std::set<std::string> names, labels, uris;
    std::set<unsigned long> ids;
    for (const EffectInfo& e : kEffects) {
        SCOPED_TRACE(e.label);
        EXPECT_TRUE(names.insert(e.name).second);
        EXPECT_TRUE(labels.insert(e.label).second);
        EXPECT_TRUE(uris.insert(e.uri).second);
        EXPECT_TRUE(ids.insert(e.ladspaId).second);
        EXPECT_GE(e.ladspaId, 0x4D5300u);
        EXPECT_LE(e.ladspaId, 0x4D53FFu);
        EXPECT_EQ(std::string(e.label).find_first_of(" \t"), std::string::npos);
        EXPECT_FALSE(std::string(e.description).empty());
    }
}

TEST(EffectTable, LookupsFindThePlayerModuleThatDoesIt) {
    for (bool center : {false, true}) {
        for (bool bass : {false, true}) {
            const int i = extractionEffectIndex(center, bass);
            ASSERT_GE(i, 0);
            ASSERT_LT(i, kPlayerModuleCount);
            EXPECT_TRUE(usesEngine(kEffects[i].kind));
            EXPECT_EQ((kEffects[i].kind == EffectKind::Center), center);
            EXPECT_EQ(kEffects[i].bassToSides, bass);
        }
    }
    const int vocal = vocalRemoverEffectIndex();
    ASSERT_GE(vocal, 0);
    ASSERT_LT(vocal, kPlayerModuleCount);
    EXPECT_FALSE(usesEngine(kEffects[vocal].kind));
}

// What hosts store under a control (its symbol) is unique among the rows,
// and every row's controls name distinct parameters: one control per
// parameter, found by its symbol. Each layout is one upmix row.
TEST(EffectTable, ControlsAreDistinctParametersWithUniqueSymbols) {
    std::set<std::string> symbols;
    for (const ParamInfo& p : kParams) EXPECT_TRUE(symbols.insert(p.symbol).second) << p.symbol;
    std::set<const UpmixLayout*> layouts;
    for (const EffectInfo& e : kEffects) {
        SCOPED_TRACE(e.label);
        // Exactly the upmix rows have a layout, and only the Mix takes its
        // controls: the constant lookups go by kind.
        EXPECT_EQ(e.layout != nullptr, e.kind == EffectKind::Upmix);
        EXPECT_EQ(e.controls == &kMixControls, e.kind == EffectKind::Mix);
        if (e.layout) EXPECT_TRUE(layouts.insert(e.layout).second);
        if (!e.controls) continue;
        std::set<int> ids;
        for (int c = 0; c < e.controls->count; ++c) {
            const ParamId id = e.controls->ids[c];
            EXPECT_TRUE(id >= 0 && id < kParamCount && ids.insert(id).second) << c;
            EXPECT_TRUE(takesParam(e, id));
        }
    }
    EXPECT_EQ(int(layouts.size()), kLayoutCount);
}
