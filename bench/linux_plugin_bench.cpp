// The Linux plug-ins' instance code on float audio in 1024-frame calls: the
// Center effect against the Mix effect at steady levels and with both
// levels automated on every call (so that every frame is on a ramp). The
// ratios are printed by bench_main.cpp.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "ladspa_lv2/common/effect_instance.h"

namespace {

constexpr int kCallFrames = 1024;

enum Case { CenterEffect = 0, MixSteady = 1, MixAutomated = 2 };

int mixEffectIndex() {
    for (int i = 0; i < kEffectCount; ++i) {
        if (kEffects[i].controls) return i;
    }
    return -1;
}

void BM_LinuxPlugin(benchmark::State& state) {
    const Case which = Case(state.range(0));
    const int index = which == CenterEffect ? extractionEffectIndex(true, false) : mixEffectIndex();
    const EffectInfo& effect = kEffects[index < 0 ? 0 : index];
    EffectInstance* instance = index < 0 ? nullptr : createEffectInstance(effect, 44100.0);
    if (!instance) {
        state.SkipWithError("no such effect");
        destroyEffectInstance(instance);
        return;
    }
    std::mt19937 generator(5);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    std::vector<float> inLeft(kCallFrames), inRight(kCallFrames), outLeft(kCallFrames), outRight(kCallFrames);
    for (int i = 0; i < kCallFrames; ++i) {
        inLeft[i] = noise(generator);
        inRight[i] = 0.5f * inLeft[i] + noise(generator);
    }
    float latency = 0.0f, center = -12.0f, sides = 3.0f, bass = 1.0f, cutoff = 200.0f;
    float* ports[MixPortCount] = {inLeft.data(), inRight.data(), outLeft.data(), outRight.data(), &latency,
                                  &center, &sides, &bass, &cutoff};
    for (int p = 0; p < effectPortCount(effect); ++p) connectEffectPort(*instance, p, ports[p]);
    activateEffect(*instance);
    long calls = 0;
    for (auto _ : state) {
        if (which == MixAutomated) {
            // A new target every call: 882 of every 1024 frames on a ramp.
            center = (calls & 1) ? -12.0f : -11.0f;
            sides = (calls & 1) ? 3.0f : 2.0f;
        }
        runEffect(*instance, kCallFrames);
        benchmark::DoNotOptimize(outLeft.data());
        ++calls;
    }
    state.counters["x_realtime"] =
        benchmark::Counter(double(state.iterations()) * kCallFrames / 44100.0, benchmark::Counter::kIsRate);
    destroyEffectInstance(instance);
}

}  // namespace

BENCHMARK(BM_LinuxPlugin)->ArgName("center_mix_automated")->Arg(CenterEffect)->Arg(MixSteady)->Arg(MixAutomated);
