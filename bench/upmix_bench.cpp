// The 5.1 upmix against the center effect, per hop: both on the same float
// noise in calls of one hop (2048 frames), so each call completes one
// window of every engine pass. The upmix runs three passes (docs/upmix.md).
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "effects/settings.h"
#include "effects/upmix.h"

namespace {

constexpr int kCallFrames = kHop;

void BM_UpmixHop(benchmark::State& state) {
    const bool upmixing = state.range(0) == 1;
    std::mt19937 generator(5);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    std::vector<float> left(kCallFrames), right(kCallFrames);
    for (int i = 0; i < kCallFrames; ++i) left[i] = noise(generator), right[i] = 0.5f * left[i] + noise(generator);
    std::vector<std::vector<float>> out(6, std::vector<float>(kCallFrames));
    float* outs[6];
    for (int ch = 0; ch < 6; ++ch) outs[ch] = out[ch].data();
    std::unique_ptr<Upmix, void (*)(Upmix*)> upmix(upmixCreate(), upmixDestroy);
    EngineOwner engine(new EngineState());
    engineStart(*engine);
    engineConfigure(*engine, engineSettingsFor(EffectKind::Center, defaultParams(), 44100));
    engineReserveBlocks(*engine, kFloatStreamBlocks);
    upmixStart(*upmix, kLayouts[kDefaultLayout], defaultParams(), UpmixControls{}, 44100);
    for (auto _ : state) {
        if (upmixing) {
            upmixProcess(*upmix, left.data(), right.data(), outs, kCallFrames);
        } else {
            const FloatAudio audio{left.data(), right.data(), outs[0], outs[1]};
            engineProcessFloat(*engine, audio, kCallFrames);
        }
        benchmark::DoNotOptimize(outs[0][0]);
    }
}

}  // namespace

BENCHMARK(BM_UpmixHop)->ArgName("center_upmix51")->Arg(0)->Arg(1);
