// One stereo sample pair in the engine scale, and that scale.
#pragma once

// Full scale in the engine: integer PCM of any width reaches +-65536
// (audio/convert.h), and float audio x enters as x * 65536.
constexpr double kEngineFullScale = 65536.0;

struct StereoFrame {
    double left;
    double right;
};

static_assert(sizeof(StereoFrame) == 2 * sizeof(double), "StereoFrame must be two packed doubles");
