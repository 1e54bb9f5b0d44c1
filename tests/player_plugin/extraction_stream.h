// Drives one extraction module through a sequence of host calls and keeps
// what the player would play: the frames each call returned, concatenated.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "plugin_fixture.h"

// Deterministic stereo test signals, as (left, right) sample values.
struct SignalFrame {
    int64_t left, right;
};
using Signal = std::function<SignalFrame(int64_t frame)>;

// Small xorshift noise in -amplitude .. amplitude, the same on every platform.
inline int64_t noiseAt(int64_t frame, uint32_t seed, int64_t amplitude) {
    uint32_t x = uint32_t(frame) * 2654435761u ^ seed;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return int64_t(x % uint32_t(2 * amplitude + 1)) - amplitude;
}

// Opposite channels: the center is exactly zero, so the sides are the input.
inline Signal oppositeChannels(int bps) {
    return [bps](int64_t f) -> SignalFrame {
        if (bps == 8) {
            const int64_t v = 128 + noiseAt(f, 7, 120);
            return {v, 256 - v};
        }
        const int64_t v = noiseAt(f, 7, (int64_t(1) << (bps - 1)) - 1);
        return {v, -v};
    };
}

// A shared part plus independent parts: exercises every path of the bin loop.
inline SignalFrame mixedStereo(int64_t f) {
    const int64_t shared = noiseAt(f / 3, 11, 12000);
    return {shared + noiseAt(f, 3, 6000), shared + noiseAt(f, 5, 6000)};
}

struct StreamResult {
    std::vector<int> returned;       // per call
    std::vector<int64_t> played;     // interleaved samples of all returned frames
    int64_t received = 0;
};

// callSize(i) gives the length of call i (0-based). Module must be initialised.
inline StreamResult runStream(winampDSPModule* module, int bps, const Signal& signal, int calls,
                              const std::function<int(int)>& callSize, int srate = 44100,
                              const std::function<winampDSPModule*(int)>& moduleForCall = nullptr) {
    StreamResult result;
    for (int call = 0; call < calls; ++call) {
        const int frames = callSize(call);
        PcmBuffer buffer(bps, frames);
        for (int f = 0; f < frames; ++f) {
            const SignalFrame s = signal(result.received + f);
            buffer.setSample(2 * f, s.left);
            buffer.setSample(2 * f + 1, s.right);
        }
        winampDSPModule* target = moduleForCall ? moduleForCall(call) : module;
        const int returned = callModule(target, buffer, srate);
        result.returned.push_back(returned);
        for (int s = 0; s < 2 * returned && returned <= frames; ++s) result.played.push_back(buffer.sample(s));
        result.received += frames;
    }
    return result;
}

// The signal's own samples for frames first .. first + count - 1, interleaved.
inline std::vector<int64_t> signalSamples(const Signal& signal, int64_t first, int64_t count) {
    std::vector<int64_t> samples;
    for (int64_t f = first; f < first + count; ++f) {
        samples.push_back(signal(f).left);
        samples.push_back(signal(f).right);
    }
    return samples;
}
