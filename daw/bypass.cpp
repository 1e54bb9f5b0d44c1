/*
 * Crossfades between an effect's output and its delayed input. The ring carries input across
 * chunks, while dry holds just the current chunk, copied before the effect can overwrite it in
 * place.
 */
#include "daw/bypass.h"

#include <cstring>

void resetBypass(Bypass& bypass, int delay, bool on, int rampFrames) {
    holdLevel(bypass.dryLevel, on ? 1.0 : 0.0, rampFrames);
    bypass.delay = delay;
    bypass.at = 0;
    std::memset(bypass.ring, 0, sizeof bypass.ring);
}

void setBypass(Bypass& bypass, bool on) { setLevelTarget(bypass.dryLevel, on ? 1.0 : 0.0); }

void takeDry(Bypass& bypass, const float* left, const float* right, int n) {
    // With no delay the wrap test below would never match, and the position would run off the
    // ring.
    if (bypass.delay == 0) {
        std::memcpy(bypass.dry[0], left, sizeof(float) * n);
        std::memcpy(bypass.dry[1], right, sizeof(float) * n);
        return;
    }
    // Reading before writing makes each slot yield the frame stored delay frames ago: with delay
    // 3, frame 0 comes out at frame 3.
    for (int i = 0; i < n; ++i) {
        bypass.dry[0][i] = bypass.ring[0][bypass.at];
        bypass.dry[1][i] = bypass.ring[1][bypass.at];
        bypass.ring[0][bypass.at] = left[i];
        bypass.ring[1][bypass.at] = right[i];
        if (++bypass.at == bypass.delay) bypass.at = 0;
    }
}

void blendDry(Bypass& bypass, float* left, float* right, int n) {
    LevelRamp& level = bypass.dryLevel;
    int i = 0;
    for (; i < n && levelRamping(level); ++i) {
        const double dry = nextLevel(level);
        left[i] = float(left[i] * (1.0 - dry) + bypass.dry[0][i] * dry);
        right[i] = float(right[i] * (1.0 - dry) + bypass.dry[1][i] * dry);
    }
    // If a fade to dry ends 100 frames into a 576-frame chunk, the remaining 476 are copied.
    if (i < n && level.gain == 1.0) {
        std::memcpy(left + i, bypass.dry[0] + i, sizeof(float) * (n - i));
        std::memcpy(right + i, bypass.dry[1] + i, sizeof(float) * (n - i));
    }
}
