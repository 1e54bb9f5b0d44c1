// A player that releases the library after Init and audio without ever
// calling Quit: the release unmaps the library and frees the output blocks
// it left, so however many such sessions a player runs, the heap stays where
// it was.
//
// Its own executable: natively a Quit anywhere in the process would keep the
// library loaded for good, and no release would unload it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "memory/heap_in_use.h"
#include "support/plugin_loader.h"

namespace {

constexpr long kBlockBytes = 2048 * 16;  // one OutputBlock

// Load, Init, a stream that leaves about ten blocks allocated, release.
void sessionWithoutQuit(int moduleIndex, std::vector<short>& pcm) {
    PluginLibrary library = loadPlugin(pluginPath());
    ASSERT_NE(library.header, nullptr) << "cannot load " << pluginPath();
    winampDSPModule* module = library.header->getModule(moduleIndex);
    module->hDllInstance = library.handle;
    ASSERT_EQ(module->Init(module), 0);
    const int frames = int(pcm.size() / 2);
    for (int call = 0; call < 3; ++call) {
        for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = short(i * 7919 + call);
        module->ModifySamples(module, pcm.data(), frames, 16, 2, 44100);
    }
    unloadPlugin(library);
    EXPECT_FALSE(isPluginMapped(pluginPath())) << "the release did not unload the library";
}

}  // namespace

#if defined(__linux__)
// The resident size from /proc: what the library maps outside the heap (the
// engine lock's page) shows here, not in heapInUse.
long residentBytes() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return -1;
    char line[256];
    long kib = -1;
    while (kib < 0 && std::fgets(line, sizeof line, status)) std::sscanf(line, "VmRSS: %ld kB", &kib);
    std::fclose(status);
    return kib * 1024;
}

// Loads and releases, every tenth with a session in between (whose unload
// waits for returning callbacks): a page kept per load would add 4 MB over
// these 1,000 cycles.
TEST(UnloadWithoutQuit, ThousandLoadsLeaveTheResidentSizeWhereItWas) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers keep shadow memory of every library once mapped";
#endif
    std::vector<short> pcm(2 * 4096);
    for (int warmup = 0; warmup < 4; ++warmup) sessionWithoutQuit(warmup, pcm);
    const long before = residentBytes();
    ASSERT_GT(before, 0);
    constexpr int kCycles = 1000;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        if (cycle % 10 != 0) {
            PluginLibrary library = loadPlugin(pluginPath());
            ASSERT_NE(library.header, nullptr);
            unloadPlugin(library);
        } else {
            sessionWithoutQuit(cycle % 4, pcm);
        }
        if (HasFatalFailure()) return;
    }
    const long grown = residentBytes() - before;
    std::printf("resident size after %d loads and releases: %+ld KiB\n", kCycles, grown / 1024);
    EXPECT_LT(grown, 1024 * 1024) << "loads and releases leave memory behind";
}
#endif

TEST(UnloadWithoutQuit, SessionsLeaveTheHeapWhereItWas) {
    std::vector<short> pcm(2 * 20000);  // allocated once, before any measurement
    for (int warmup = 0; warmup < 2; ++warmup) sessionWithoutQuit(1, pcm);
    // Under wine the release thread an Init prepared ends just after the
    // release; give it time to leave before the heap is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const long before = heapInUse();
    constexpr int kSessions = 30;
    for (int session = 0; session < kSessions; ++session) {
        sessionWithoutQuit(session % 4, pcm);
        if (HasFatalFailure()) return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const long grown = heapInUse() - before;
    std::printf("heap after %d sessions released without Quit: %+ld bytes\n", kSessions, grown);
    // A leak would be about ten blocks a session.
    EXPECT_LT(grown, 2 * kBlockBytes) << "the blocks of sessions without Quit stayed on the heap";
}
