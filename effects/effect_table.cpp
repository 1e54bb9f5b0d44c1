#include "effects/effect_table.h"

int extractionEffectIndex(bool outputCenter, bool bassToSides) {
    for (int i = 0; i < kPlayerModuleCount; ++i) {
        const EffectInfo& e = kEffects[i];
        if (e.extraction && e.outputCenter == outputCenter && e.bassToSides == bassToSides) return i;
    }
    return -1;
}

int vocalRemoverEffectIndex() {
    for (int i = 0; i < kPlayerModuleCount; ++i)
        if (!kEffects[i].extraction) return i;
    return -1;
}
