/*
 * Hands back the engine's center uncopied or fills and returns `scratch`, so a result must be used
 * before the buffer behind it is refilled.
 */
#include "tools/midsplit/outputs/forming.h"

#include <algorithm>

#include "audio/vocal_remover.h"
#include "engine/engine.h"

bool needsCenter(OutputKind kind) { return kind != OutputKind::VocalRemover; }

const StereoFrame* formOutput(OutputKind kind, const StereoFrame* input, const StereoFrame* center, int n,
                              const MixGains& gains, StereoFrame* scratch) {
    switch (kind) {
    case OutputKind::Center: return center;
    case OutputKind::Sides: engineSidesFromCenter(input, center, scratch, n); break;
    case OutputKind::Mix: engineMix(input, center, scratch, n, gains.center, gains.sides); break;
    case OutputKind::VocalRemover:
        // The vocal remover works in place, so the input is copied first.
        std::copy(input, input + n, scratch);
        removeVocalsInFrames(scratch, n);
        break;
    }
    return scratch;
}
