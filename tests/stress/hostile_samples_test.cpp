// The loudest signals a player can send: full-scale square waves, extremes
// alternating every frame, full-scale DC, in every width. The effects may
// push values beyond full scale (a sides output can reach twice it); the
// conversion must then saturate, never wrap around, and no NaN or infinity
// may reach it.
//
// Each module's output from the plug-in is compared, sample by sample, with
// the engine's doubles for the same input (run here from the core library)
// written to PCM by an independent saturating rounding.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "effects/effect_table.h"
#include "player_plugin/plugin_fixture.h"
#include "unit/engine_fixture.h"

namespace {

constexpr double kEngineFullScale = 65536.0;

int64_t pcmMax(int bps) { return bps == 8 ? 255 : (int64_t(1) << (bps - 1)) - 1; }
int64_t pcmMin(int bps) { return bps == 8 ? 0 : -(int64_t(1) << (bps - 1)); }

// PCM sample value -> engine scale: full scale is +-65536 in every width.
double toEngine(int64_t sample, int bps) {
    const int64_t centred = bps == 8 ? sample - 128 : sample;
    return double(centred) * (kEngineFullScale / double(int64_t(1) << (bps - 1)));
}

// Engine scale -> PCM: round half away from zero at 32-bit resolution,
// saturate, then floor to the width.
int64_t toPcm(double v, int bps) {
    double y = v * 32768.0;
    y = y > 0 ? std::fmin(y, 2147483647.0) + 0.5 : std::fmax(y, -2147483648.0) - 0.5;
    const int64_t word = int64_t(y);  // toward zero
    const int64_t step = int64_t(1) << (32 - bps);
    int64_t value = word >= 0 ? word / step : -((-word + step - 1) / step);  // floor
    return bps == 8 ? value + 128 : value;
}

struct Pattern {
    const char* name;
    std::function<std::pair<int64_t, int64_t>(long frame, int bps)> at;  // (left, right) PCM values
};

std::vector<Pattern> hostilePatterns() {
    auto hi = pcmMax, lo = pcmMin;
    return {
        {"square in phase", [=](long f, int b) { const int64_t v = f % 64 < 32 ? hi(b) : lo(b); return std::make_pair(v, v); }},
        {"square anti-phase", [=](long f, int b) { return f % 64 < 32 ? std::make_pair(hi(b), lo(b)) : std::make_pair(lo(b), hi(b)); }},
        {"squares of two periods", [=](long f, int b) {
             return std::make_pair(f % 64 < 32 ? hi(b) : lo(b), f % 37 < 18 ? lo(b) : hi(b)); }},
        {"alternating extremes", [=](long f, int b) { return f % 2 ? std::make_pair(hi(b), lo(b)) : std::make_pair(lo(b), hi(b)); }},
        {"DC at the top", [=](long, int b) { return std::make_pair(hi(b), hi(b)); }},
        {"DC at the bottom", [=](long, int b) { return std::make_pair(lo(b), lo(b)); }},
        {"DC split", [=](long, int b) { return std::make_pair(hi(b), lo(b)); }},
    };
}

constexpr int kCallFrames = 2048;
constexpr int kCalls = 14;  // 11 output blocks after the warm-up

struct Comparison {
    long samples = 0;
    long saturated = 0;  // model values beyond full scale
    std::string firstMismatch;
};

void compare(const std::vector<StereoFrame>& model, const std::vector<int64_t>& played, int bps, Comparison& out,
             const std::string& where) {
    for (size_t s = 0; s < played.size(); ++s) {
        const StereoFrame& frame = model[s / 2];
        const double v = s % 2 ? frame.right : frame.left;
        if (!std::isfinite(v)) {
            if (out.firstMismatch.empty()) out.firstMismatch = where + ": non-finite value at sample " + std::to_string(s);
            continue;
        }
        const int64_t expected = toPcm(v, bps);
        if (v >= kEngineFullScale || v < -kEngineFullScale) {
            ++out.saturated;
            // Beyond full scale the sample is pinned to the bound of its sign.
            const int64_t bound = v > 0 ? pcmMax(bps) : pcmMin(bps);
            if (expected != bound && out.firstMismatch.empty()) out.firstMismatch = where + ": model does not saturate";
        }
        if (played[s] != expected && out.firstMismatch.empty())
            out.firstMismatch = where + ": sample " + std::to_string(s) + " is " + std::to_string(played[s]) +
                                ", expected " + std::to_string(expected) + " (engine value " + std::to_string(v) + ")";
        ++out.samples;
    }
}

}  // namespace

TEST(HostileSamples, ExtractionOutputSaturatesAndNeverWraps) {
    Comparison result;
    for (const Pattern& pattern : hostilePatterns()) {
        for (int bps : {8, 16, 24, 32}) {
            for (int index = 0; index < 4; ++index) {
                const std::string where = std::string(pattern.name) + ", " + std::to_string(bps) + " bits, module " +
                                          std::to_string(index);
                winampDSPModule* module = pluginModule(index);
                ASSERT_NE(module, nullptr);
                ASSERT_EQ(module->Init(module), 0);
                std::vector<int64_t> played;
                for (int call = 0; call < kCalls; ++call) {
                    PcmBuffer buffer(bps, kCallFrames);
                    for (int f = 0; f < kCallFrames; ++f) {
                        const auto lr = pattern.at(long(call) * kCallFrames + f, bps);
                        buffer.setSample(2 * f, lr.first);
                        buffer.setSample(2 * f + 1, lr.second);
                    }
                    const int returned = callModule(module, buffer);
                    for (int s = 0; s < 2 * returned; ++s) played.push_back(buffer.sample(s));
                }
                module->Quit(module);

                WindowDriver driver(44100, index == 1 || index == 3, index >= 2);
                const Signal signal = [&](long t) {
                    const auto lr = pattern.at(t, bps);
                    return StereoFrame{toEngine(lr.first, bps), toEngine(lr.second, bps)};
                };
                const std::vector<StereoFrame> model = driver.run(signal, kCalls);
                ASSERT_EQ(played.size(), 2 * model.size()) << where;
                compare(model, played, bps, result, where);
            }
        }
    }
    EXPECT_EQ(result.firstMismatch, "");
    EXPECT_GT(result.saturated, 0) << "no pattern drove the output beyond full scale";
    std::printf("hostile extraction: %ld samples compared, %ld beyond full scale\n", result.samples, result.saturated);
}

TEST(HostileSamples, VocalRemoverSaturatesAndNeverWraps) {
    winampDSPModule* module = pluginModule(vocalRemoverEffectIndex());
    ASSERT_NE(module, nullptr);
    Comparison result;
    for (const Pattern& pattern : hostilePatterns()) {
        for (int bps : {8, 16, 24, 32}) {
            PcmBuffer buffer(bps, 256);
            std::vector<StereoFrame> model(256);
            for (int f = 0; f < 256; ++f) {
                const auto lr = pattern.at(f, bps);
                buffer.setSample(2 * f, lr.first);
                buffer.setSample(2 * f + 1, lr.second);
                const double x = (toEngine(lr.first, bps) - toEngine(lr.second, bps)) * 0.5;
                model[f] = StereoFrame{x, x};
            }
            ASSERT_EQ(callModule(module, buffer), 256);
            std::vector<int64_t> played;
            for (int s = 0; s < 512; ++s) played.push_back(buffer.sample(s));
            compare(model, played, bps, result, std::string(pattern.name) + ", " + std::to_string(bps) + " bits");
        }
    }
    // Half the difference of opposite extremes stays just inside full scale;
    // at 32 bits its rounding lands past the top word and must be pinned.
    EXPECT_EQ(result.firstMismatch, "");
}
