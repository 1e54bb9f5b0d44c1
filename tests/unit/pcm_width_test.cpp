// One rule for PCM widths: every entry point that takes a width converts 8,
// 16, 24 and 32 bits and, at any other width, touches nothing and reports
// nothing processed.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "audio/convert.h"
#include "audio/vocal_remover.h"
#include "player_plugin/callbacks.h"
#include "support/started_engine.h"

namespace {

constexpr int kFrames = 64;
constexpr uint8_t kFill = 0x5A;

struct EntryPoint {
    const char* name;
    // Runs on a buffer of kFrames stereo frames at width bps (bytes enough
    // for 32 bits); returns the frames it says it processed.
    std::function<int(std::vector<uint8_t>& pcm, std::vector<double>& values, int bps)> run;
};

TEST(PcmWidths, OtherWidthsTouchNothingAtEveryEntryPoint) {
    StartedEngine engine = startEngine(44100, true, false);
    const EntryPoint entries[] = {
        {"pcmToFrames", [](auto& pcm, auto& values, int bps) {
             pcmToFrames(pcm.data(), values.data(), kFrames, bps, 2);
             return values[0] == 1234.5 ? 0 : kFrames;
         }},
        {"framesToPcm", [](auto& pcm, auto& values, int bps) {
             framesToPcm(values.data(), pcm.data(), kFrames, bps, 2);
             return pcm[0] == kFill ? 0 : kFrames;
         }},
        {"convertSamples", [](auto& pcm, auto& values, int bps) {
             convertSamples(FramesToPcm, pcm.data(), values.data(), kFrames, bps, 2);
             convertSamples(PcmToFrames, pcm.data(), values.data(), kFrames, bps, 2);
             return pcm[0] == kFill && values[0] == 1234.5 ? 0 : kFrames;
         }},
        {"removeVocals", [](auto& pcm, auto&, int bps) {
             removeVocals(pcm.data(), kFrames, bps);
             return pcm[0] == kFill ? 0 : kFrames;
         }},
        {"engineProcessPcm", [&](auto& pcm, auto&, int bps) {
             // Enough calls for a window to finish at a valid width.
             int returned = 0;
             for (int i = 0; i < 200; ++i) returned += engineProcessPcm(*engine, pcm.data(), kFrames, pcm.data(), bps);
             return returned;
         }},
        {"isProcessableFormat", [](auto&, auto&, int bps) { return isProcessableFormat(kFrames, bps, 2) ? kFrames : 0; }},
    };
    struct WidthCase {
        int bps;
        bool valid;
    };
    const WidthCase widths[] = {{0, false}, {7, false},  {8, true},   {12, false}, {16, true},
                                {20, false}, {24, true}, {32, true}, {33, false}};
    for (const EntryPoint& entry : entries) {
        for (const WidthCase& w : widths) {
            engineStart(*engine);
            std::vector<uint8_t> pcm(std::size_t(kFrames) * 2 * 4, kFill);
            std::vector<double> values(std::size_t(kFrames) * 2, 1234.5);
            const std::vector<uint8_t> before = pcm;
            const int processed = entry.run(pcm, values, w.bps);
            if (w.valid) {
                EXPECT_GT(processed, 0) << entry.name << " at " << w.bps << " bits";
            } else {
                EXPECT_EQ(processed, 0) << entry.name << " at " << w.bps << " bits";
                EXPECT_EQ(pcm, before) << entry.name << " wrote at " << w.bps << " bits";
                EXPECT_EQ(values, std::vector<double>(values.size(), 1234.5))
                    << entry.name << " wrote values at " << w.bps << " bits";
            }
        }
    }
}

}  // namespace
