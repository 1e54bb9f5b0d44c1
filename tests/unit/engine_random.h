// Reproducible random test material in the engine scale.
#pragma once

#include <random>
#include <vector>

#include "audio/stereo_frame.h"

constexpr double kFullScale = 65536.0;

inline std::vector<double> randomValues(int count, unsigned seed, double scale = kFullScale) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> distribution(-scale, scale);
    std::vector<double> values(count);
    for (double& v : values) {
        v = distribution(generator);
    }
    return values;
}

// Independent full-scale noise on both channels.
inline std::vector<StereoFrame> randomStereo(int count, unsigned seed) {
    // Both channels come from one random sequence, with neighbouring values paired: frame t takes
    // values 2t and 2t + 1, so frame 3 gets values 6 and 7. With the same seed, a longer run
    // starts with the frames of a shorter one.
    const std::vector<double> values = randomValues(2 * count, seed);
    std::vector<StereoFrame> frames(count);
    for (int t = 0; t < count; ++t) {
        frames[t] = StereoFrame{values[2 * t], values[2 * t + 1]};
    }
    return frames;
}
