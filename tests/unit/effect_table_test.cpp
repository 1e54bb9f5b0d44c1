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
