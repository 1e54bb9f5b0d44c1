// Drives one plug-in instance the way LADSPA and LV2 hosts do: connect the
// ports, activate, then run over a signal in host blocks of given sizes.
// Signals are planar float stereo, full scale +-1.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <random>
#include <vector>

#include "ladspa_lv2/common/effect_instance.h"
#include "ladspa_lv2/common/ports.h"

// Stereo, and for the upmix rows their further speakers in `more`
// (channel 2 on): left and right are the first two outputs.
struct FloatStereo {
    std::vector<float> left;
    std::vector<float> right;
    std::vector<std::vector<float>> more = {};
    long frames() const { return static_cast<long>(left.size()); }
};

// Room for every output of `effect` beyond the first two.
inline void addOutputs(FloatStereo& s, const EffectInfo& effect) {
    s.more.assign(std::size_t(effectOutputs(effect) - 2), std::vector<float>(s.left.size()));
}

struct InstanceDeleter {
    void operator()(EffectInstance* instance) const { destroyEffectInstance(instance); }
};
using InstancePtr = std::unique_ptr<EffectInstance, InstanceDeleter>;

inline InstancePtr makeInstance(const EffectInfo& effect, double sampleRate) {
    return InstancePtr(createEffectInstance(effect, sampleRate));
}

// Connects the audio ports to frames at .. of input and output (the same
// buffers for in-place processing).
inline void connectAudioAt(EffectInstance& instance, FloatStereo& input, FloatStereo& output, long at) {
    connectEffectPort(instance, PortInputLeft, &input.left[at]);
    connectEffectPort(instance, PortInputRight, &input.right[at]);
    connectEffectPort(instance, outputPort(0), &output.left[at]);
    connectEffectPort(instance, outputPort(1), &output.right[at]);
    for (std::size_t c = 0; c < output.more.size(); ++c)
        connectEffectPort(instance, outputPort(int(c) + 2), &output.more[c][at]);
}

// Runs `in` through the instance in calls whose sizes cycle through `sizes`
// (the last call is cut to what is left). In place: the output overwrites
// the input buffers, as hosts may arrange. The latency port is connected to
// *latency when given.
inline FloatStereo runInBlocks(EffectInstance& instance, const FloatStereo& in, const std::vector<int>& sizes,
                               bool inPlace = false, float* latency = nullptr) {
    FloatStereo out = in;
    addOutputs(out, *instance.effect);
    FloatStereo source = in;
    float unusedLatency = -1.0f;
    connectEffectPort(instance, latencyPort(*instance.effect), latency ? latency : &unusedLatency);
    std::size_t next = 0;
    for (long at = 0; at < in.frames();) {
        const long n = std::min<long>(sizes[next++ % sizes.size()], in.frames() - at);
        connectAudioAt(instance, inPlace ? out : source, out, at);
        runEffect(instance, static_cast<unsigned long>(n));
        at += n;
    }
    // Not left pointing at this frame's local: activation writes the port.
    if (!latency) connectEffectPort(instance, latencyPort(*instance.effect), nullptr);
    return out;
}

// Independent noise on both channels plus a shared part, so that center and
// sides both carry signal. Arbitrary float values, not on any integer grid.
inline FloatStereo randomMix(long frames, unsigned seed, float amplitude = 0.5f) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> distribution(-amplitude, amplitude);
    FloatStereo s{std::vector<float>(frames), std::vector<float>(frames)};
    for (long t = 0; t < frames; ++t) {
        const float shared = distribution(generator);
        s.left[t] = 0.6f * shared + 0.4f * distribution(generator);
        s.right[t] = 0.6f * shared + 0.4f * distribution(generator);
    }
    return s;
}
