// Quit followed at once by the player releasing the library, over and over:
// every cycle starts from a fresh warm-up, nothing crashes, and the library
// stays mapped after each release while the hold taken at Quit lasts. Under
// wine the hold ends about two seconds after the last Quit and the DLL is
// then unmapped; natively the first Quit keeps it loaded for good.
//
// Its own executable, since it decides when the library's references go.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

#include "stress/host_calls.h"
#include "stress/watch_buffer.h"
#include "support/plugin_loader.h"

namespace {

using Clock = std::chrono::steady_clock;

// One player session: load, start an extraction module, play, stop, release.
// Returns the results of the two 4096-frame calls (0, then 2048 from a
// fresh warm-up).
void playSession(int moduleIndex, int results[2]) {
    PluginLibrary library = loadPlugin(pluginPath());
    ASSERT_NE(library.header, nullptr) << "cannot load " << pluginPath();
    for (int i = 0; i < 5; ++i) library.header->getModule(i)->hDllInstance = library.handle;
    winampDSPModule* module = library.header->getModule(moduleIndex);
    ASSERT_EQ(module->Init(module), 0);
    for (int call = 0; call < 2; ++call) {
        const HostCall host{moduleIndex, 4096, 16, 2, 44100};
        GuardedBuffer buffer(claimedBytes(host));
        for (size_t i = 0; i < buffer.size; ++i) buffer.payload()[i] = uint8_t(i * 29 + call);
        const std::vector<uint8_t> input = buffer.copyPayload();
        results[call] = module->ModifySamples(module, buffer.samples(), 4096, 16, 2, 44100);
        EXPECT_EQ(checkHostCall(host, buffer, input, results[call], EngineKnowledge::Ready), "");
    }
    module->Quit(module);
    unloadPlugin(library);  // at once, as a player closing down does
}

#if defined(_WIN32)
// Milliseconds until the library is no longer mapped, polling; -1 if it
// still is after limitMs.
long waitUntilUnmapped(long limitMs) {
    const auto start = Clock::now();
    while (isPluginMapped(pluginPath())) {
        const long elapsed = long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
        if (elapsed > limitMs) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}
#endif

}  // namespace

// Cycles closer together than the hold: releases overlap later Quits, loads
// and the release threads of earlier Quits dropping their references.
TEST(QuitThenUnload, RapidCyclesKeepTheLibraryMappedAndStartFresh) {
    std::mt19937 random(11);
    constexpr int kCycles = 60;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        int results[2] = {-1, -1};
        playSession(cycle % kExtractionModules, results);
        EXPECT_EQ(results[0], 0) << "cycle " << cycle;
        EXPECT_EQ(results[1], 2048) << "cycle " << cycle;
        EXPECT_TRUE(isPluginMapped(pluginPath())) << "released at once after Quit, cycle " << cycle;
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 120));
    }
#if defined(_WIN32)
    const long unmappedAfter = waitUntilUnmapped(30000);
    std::printf("unmapped %ld ms after the last release\n", unmappedAfter);
    EXPECT_GE(unmappedAfter, 1500);  // the hold of the last Quit
    EXPECT_NE(unmappedAfter, -1) << "the hold never ended";
#endif
}

// A player with two DSP slots: two extraction modules started together,
// both playing, both stopped, the library released at once. Every Quit's
// hold ends (under wine the DLL goes about two seconds after the last
// Quit; the second Quit's reference used to stay until the process ended);
// natively the library stays loaded, and a new session starts afresh.
TEST(QuitThenUnload, TwoModulesStartedTogetherBothQuit) {
    const int pairs[][2] = {{0, 1}, {2, 3}, {1, 0}};
    for (const auto& pair : pairs) {
        PluginLibrary library = loadPlugin(pluginPath());
        ASSERT_NE(library.header, nullptr) << "cannot load " << pluginPath();
        winampDSPModule* modules[2];
        for (int k = 0; k < 2; ++k) {
            modules[k] = library.header->getModule(pair[k]);
            modules[k]->hDllInstance = library.handle;
            ASSERT_EQ(modules[k]->Init(modules[k]), 0);
        }
        std::vector<short> pcm(2 * 4096);
        for (int call = 0; call < 6; ++call) {
            for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = short(i * 31 + call);
            const int got = modules[call % 2]->ModifySamples(modules[call % 2], pcm.data(), 4096, 16, 2, 44100);
            EXPECT_TRUE(got >= 0 && got <= 4096) << got;
        }
        modules[0]->Quit(modules[0]);
        modules[1]->Quit(modules[1]);
        unloadPlugin(library);
        EXPECT_TRUE(isPluginMapped(pluginPath())) << "released at once after Quit";
#if defined(_WIN32)
        const long unmappedAfter = waitUntilUnmapped(10000);
        EXPECT_NE(unmappedAfter, -1) << "a Quit's reference was never released";
        if (unmappedAfter == -1) return;
#else
        int results[2] = {-1, -1};
        playSession(pair[1], results);
        EXPECT_EQ(results[0], 0);
        EXPECT_EQ(results[1], 2048);
#endif
    }
}

// Cycles far apart: each one loads the library anew (under wine a new
// attach), plays, stops, releases, and the hold then lets go.
TEST(QuitThenUnload, SpacedCyclesUnloadAfterTheHold) {
    for (int cycle = 0; cycle < 3; ++cycle) {
        int results[2] = {-1, -1};
#if defined(_WIN32)
        const auto start = Clock::now();
#endif
        playSession(cycle, results);
        EXPECT_EQ(results[0], 0);
        EXPECT_EQ(results[1], 2048);
        EXPECT_TRUE(isPluginMapped(pluginPath())) << "released at once after Quit";
#if defined(_WIN32)
        const long unmappedAfter = waitUntilUnmapped(30000);
        EXPECT_NE(unmappedAfter, -1) << "the hold never ended";
        const long sinceStart =
            long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
        EXPECT_GE(sinceStart, 1500);
        std::printf("cycle %d: unmapped %ld ms after the session began\n", cycle, sinceStart);
#endif
    }
}

// The player stops while its audio thread is still inside its last, longest
// buffer: Quit waits for that call, the release follows at once, and the
// call's result is whole. Under wine the DLL then goes after the hold.
TEST(QuitThenUnload, QuitAndReleaseWhileAnExtractionCallRuns) {
    for (int round = 0; round < 4; ++round) {
        PluginLibrary library = loadPlugin(pluginPath());
        ASSERT_NE(library.header, nullptr) << "cannot load " << pluginPath();
        for (int i = 0; i < 5; ++i) library.header->getModule(i)->hDllInstance = library.handle;
        winampDSPModule* module = library.header->getModule(round % kExtractionModules);
        ASSERT_EQ(module->Init(module), 0);

        const HostCall call{round % kExtractionModules, kLongestOrdinaryCall, 16, 2, 44100};
        GuardedBuffer warmup(claimedBytes(call));
        for (size_t i = 0; i < warmup.size; ++i) warmup.payload()[i] = uint8_t(i * 131 + 7);
        // 31 frames complete, the first three are the warm-up: 28 blocks.
        ASSERT_EQ(module->ModifySamples(module, warmup.samples(), call.numsamples, 16, 2, 44100), 28 * 2048);

        GuardedBuffer buffer(claimedBytes(call));
        for (size_t i = 0; i < buffer.size; ++i) buffer.payload()[i] = uint8_t(i * 17 + 3);
        const std::vector<uint8_t> input = buffer.copyPayload();
        const auto* first = reinterpret_cast<const int32_t*>(buffer.payload());
        const int32_t before = watchSample(first);
        std::atomic<int> result{-1};
        std::thread player([&] {
            result = module->ModifySamples(module, buffer.samples(), call.numsamples, 16, 2, 44100);
        });
        // Once the first output frame has changed the call holds the lock.
        ASSERT_TRUE(waitForChange(first, 0, before)) << "the call never started writing";
        module->Quit(module);
        unloadPlugin(library);
        player.join();
        EXPECT_EQ(result, kLongestOrdinaryCall) << "round " << round;
        EXPECT_EQ(checkHostCall(call, buffer, input, result, EngineKnowledge::Ready), "") << "round " << round;
    }
#if defined(_WIN32)
    EXPECT_NE(waitUntilUnmapped(30000), -1) << "the hold never ended";
#endif
}
