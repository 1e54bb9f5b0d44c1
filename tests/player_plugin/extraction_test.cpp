// The four extraction modules as the player drives them: latency and call
// patterns, alignment of output with input, independence from how the host
// cuts the stream, mode changes, restarts, and pass-through outside Init..Quit.
#include <algorithm>
#include <random>

#include "extraction_stream.h"

namespace {

constexpr int kSides = 0, kCenter = 1, kSidesBass = 2, kCenterBass = 3;

winampDSPModule* initialised(int index) {
    winampDSPModule* module = pluginModule(index);
    if (module) {
        EXPECT_EQ(module->Init(module), 0);
    }
    return module;
}

auto fixedCalls(int size) {
    return [size](int) { return size; };
}

}  // namespace

TEST(ExtractionStream, CallsOf1024ReturnNothingForSevenCallsThenLagSevenCallsBehind) {
    winampDSPModule* sides = initialised(kSides);
    ASSERT_NE(sides, nullptr);
    const Signal signal = oppositeChannels(16);
    const StreamResult run = runStream(sides, 16, signal, 30, fixedCalls(1024));
    for (int call = 0; call < 7; ++call) EXPECT_EQ(run.returned[call], 0) << "call " << call + 1;
    for (int call = 7; call < 30; ++call) EXPECT_EQ(run.returned[call], 1024) << "call " << call + 1;
    // Opposite channels have no center: the sides are the input, frame for frame.
    EXPECT_EQ(run.played, signalSamples(signal, 0, 23 * 1024));
    sides->Quit(sides);
}

TEST(ExtractionStream, CallsOf576RunDryOnceAndLoseSixtyFourFramesOfDelay) {
    winampDSPModule* sides = initialised(kSides);
    const Signal signal = oppositeChannels(16);
    const StreamResult run = runStream(sides, 16, signal, 60, fixedCalls(576));
    for (int call = 1; call <= 60; ++call) {
        const int expected = call <= 14 ? 0 : call == 39 ? 512 : 576;
        EXPECT_EQ(run.returned[call - 1], expected) << "call " << call;
    }
    EXPECT_EQ(run.played, signalSamples(signal, 0, int64_t(run.played.size() / 2)));
    sides->Quit(sides);
}

TEST(ExtractionStream, SingleCallsCompleteTheirFramesBeforeDraining) {
    struct Case { int callSize; std::vector<int> returned; };
    const Case cases[] = {
        {8192, {2048, 8192, 8192}},            // four frames, three of them discarded, then four blocks a call
        {2048, {0, 0, 0, 2048, 2048, 2048}},   // the fourth call's own frame is drained at once
        {8191, {0, 8191, 8191, 8191}},         // three discarded frames, then always at least four blocks
    };
    for (const Case& c : cases) {
        winampDSPModule* center = initialised(kCenter);
        const StreamResult run = runStream(center, 16, mixedStereo, int(c.returned.size()), fixedCalls(c.callSize));
        EXPECT_EQ(run.returned, c.returned) << "calls of " << c.callSize;
        center->Quit(center);
    }
}

// After the first output, what the host has received back lags what it sent
// by 6144 .. 8191 frames, whatever the call sizes.
TEST(ExtractionStream, DelayStaysWithinOneFrameAndAHopForRandomCallSizes) {
    winampDSPModule* center = initialised(kCenter);
    std::mt19937 random(1234);
    std::vector<int> sizes(400);
    for (int& size : sizes) size = 1 + int(random() % (random() % 4 == 0 ? 20000 : 3000));
    const StreamResult run = runStream(center, 16, mixedStereo, int(sizes.size()), [&](int i) { return sizes[i]; });
    int64_t received = 0, returned = 0;
    bool started = false;
    for (size_t call = 0; call < sizes.size(); ++call) {
        received += sizes[call];
        returned += run.returned[call];
        ASSERT_LE(run.returned[call], sizes[call]);
        started = started || returned > 0;
        if (started) {
            EXPECT_GE(received - returned, 6144) << "call " << call;
            EXPECT_LE(received - returned, 8191) << "call " << call;
        }
    }
    center->Quit(center);
}

// The played stream is the same sample for sample however the host cuts it.
TEST(ExtractionStream, OutputDoesNotDependOnCallSizes) {
    for (int index : {kSides, kCenter, kSidesBass, kCenterBass}) {
        winampDSPModule* module = initialised(index);
        const StreamResult reference = runStream(module, 16, mixedStereo, 80, fixedCalls(1024));
        module->Quit(module);

        module = initialised(index);
        std::mt19937 random(index + 99);
        const StreamResult cut = runStream(module, 16, mixedStereo, 120, [&](int) { return 1 + int(random() % 2500); });
        module->Quit(module);
        const size_t common = std::min(reference.played.size(), cut.played.size());
        ASSERT_GT(common, size_t(2 * 40000));
        EXPECT_TRUE(std::equal(reference.played.begin(), reference.played.begin() + common, cut.played.begin()))
            << module->description;
    }
}

// A call longer than the queue holds: every returned frame still belongs to
// the input frame at the same position, and later calls keep the usual lag.
TEST(ExtractionStream, CallLargerThanTheQueueLosesNoInput) {
    winampDSPModule* sides = initialised(kSides);
    const Signal signal = oppositeChannels(16);
    const StreamResult run = runStream(sides, 16, signal, 21, [](int call) { return call == 0 ? 100000 : 1024; });
    EXPECT_GT(run.returned[0], 63488);
    EXPECT_LE(run.returned[0], 100000);
    EXPECT_EQ(run.played, signalSamples(signal, 0, int64_t(run.played.size() / 2)));
    int64_t returned = 0;
    for (int r : run.returned) returned += r;
    EXPECT_GE(run.received - returned, 6144);
    EXPECT_LE(run.received - returned, 8191);
    for (int call = 1; call < 21; ++call) EXPECT_EQ(run.returned[call], 1024);
    sides->Quit(sides);
}

// A mode change governs the frames completed after it; blocks already queued
// keep the mode they were made in. With 1024-frame calls, block b is made in
// call 2 * (b + 4) (1-based), so switching at call 20 changes blocks 6 on.
TEST(ExtractionStream, ModeChangeAffectsOnlyLaterFrames) {
    const auto runAll = [](const std::function<winampDSPModule*(int)>& moduleForCall) {
        winampDSPModule* first = initialised(kCenter);
        StreamResult run = runStream(first, 16, mixedStereo, 40, fixedCalls(1024), 44100, moduleForCall);
        first->Quit(first);
        return run;
    };
    const StreamResult center = runAll([](int) { return pluginModule(kCenter); });
    const StreamResult sides = runAll([](int) { return pluginModule(kSides); });
    const StreamResult switched = runAll([](int call) { return pluginModule(call + 1 < 20 ? kCenter : kSides); });
    const size_t boundary = 2 * 6 * 2048;
    ASSERT_EQ(switched.played.size(), center.played.size());
    EXPECT_TRUE(std::equal(center.played.begin(), center.played.begin() + boundary, switched.played.begin()));
    EXPECT_TRUE(std::equal(sides.played.begin() + boundary, sides.played.end(), switched.played.begin() + boundary));
    EXPECT_FALSE(std::equal(center.played.begin() + boundary, center.played.end(), switched.played.begin() + boundary));
}

TEST(ExtractionStream, EveryWidthIsProcessed) {
    for (int bps : {8, 16, 24, 32}) {
        winampDSPModule* sides = initialised(kSidesBass);
        const Signal signal = oppositeChannels(bps);
        const StreamResult run = runStream(sides, bps, signal, 20, fixedCalls(1024), 48000);
        EXPECT_EQ(run.returned[6], 0) << bps;
        EXPECT_EQ(run.returned[7], 1024) << bps;
        EXPECT_EQ(run.played, signalSamples(signal, 0, 13 * 1024)) << bps << "-bit";
        sides->Quit(sides);
    }
}

TEST(ExtractionLifecycle, RestartAfterQuitBeginsAFreshWarmUp) {
    winampDSPModule* center = initialised(kCenterBass);
    const StreamResult first = runStream(center, 16, mixedStereo, 30, fixedCalls(1024));
    center->Quit(center);
    center = initialised(kCenterBass);
    const StreamResult second = runStream(center, 16, mixedStereo, 30, fixedCalls(1024));
    center->Quit(center);
    EXPECT_EQ(first.returned, second.returned);
    EXPECT_EQ(first.played, second.played);
}

TEST(ExtractionLifecycle, AudioPassesThroughUntouchedAfterQuit) {
    winampDSPModule* center = initialised(kCenter);
    runStream(center, 16, mixedStereo, 10, fixedCalls(1024));
    center->Quit(center);
    for (int index : {kSides, kCenter, kSidesBass, kCenterBass}) {
        winampDSPModule* module = pluginModule(index);
        PcmBuffer buffer(16, 4096);
        for (int s = 0; s < 2 * 4096; ++s) buffer.setSample(s, noiseAt(s, 1, 30000));
        const PcmBuffer original = buffer;
        EXPECT_EQ(callModule(module, buffer), 4096);
        EXPECT_EQ(buffer.bytes, original.bytes) << module->description;
    }
}
