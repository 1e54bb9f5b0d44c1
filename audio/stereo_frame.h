// One stereo sample pair in the engine scale (full scale = +-65536).
#pragma once

struct StereoFrame {
    double left;
    double right;
};

static_assert(sizeof(StereoFrame) == 2 * sizeof(double), "StereoFrame must be two packed doubles");
