// The plug-in's memory as a player sees it: the heap in use grows by the
// output blocks while an extraction module streams, stays fixed however long
// it streams, and is back where it started after Quit. The resident size of
// the library while it streams is reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "effects/effect_table.h"
#include "memory/heap_in_use.h"
#include "support/plugin_loader.h"

#if defined(_WIN32)
#include <windows.h>
#include <psapi.h>
#endif

namespace {

constexpr long kBlockBytes = 2048 * 16;  // one OutputBlock

// Resident bytes of the library's own mappings (code, tables, the engine
// state), not counting its heap blocks.
long libraryResidentBytes() {
#if defined(_WIN32)
    HMODULE module = GetModuleHandleA("dsp_midsplit.dll");
    MODULEINFO info{};
    if (!module || !GetModuleInformation(GetCurrentProcess(), module, &info, sizeof info)) return -1;
    // Pages of the image that are committed and have been touched.
    long total = 0;
    const char* base = static_cast<const char*>(info.lpBaseOfDll);
    for (DWORD offset = 0; offset < info.SizeOfImage; offset += 4096) {
        PSAPI_WORKING_SET_EX_INFORMATION page{};
        page.VirtualAddress = const_cast<char*>(base + offset);
        if (QueryWorkingSetEx(GetCurrentProcess(), &page, sizeof page) && page.VirtualAttributes.Valid) total += 4096;
    }
    return total;
#else
    // The library's file mappings, and the anonymous one right after them
    // that holds the rest of its zero-initialised data (the engine state).
    FILE* maps = std::fopen("/proc/self/smaps", "r");
    if (!maps) return -1;
    char line[512];
    bool inLibrary = false;
    unsigned long libraryEnd = 0;
    long total = 0;
    while (std::fgets(line, sizeof line, maps)) {
        unsigned long start, end;
        char path[256] = "";
        if (std::sscanf(line, "%lx-%lx %*s %*s %*s %*s %255s", &start, &end, path) >= 2 && !std::strstr(line, " kB")) {
            inLibrary = std::strstr(path, "dsp_midsplit.so") != nullptr || (!path[0] && start == libraryEnd);
            if (inLibrary) libraryEnd = end;
            continue;
        }
        long kilobytes = 0;
        if (inLibrary && std::sscanf(line, "Rss: %ld kB", &kilobytes) == 1) total += kilobytes * 1024;
    }
    std::fclose(maps);
    return total;
#endif
}

struct Player {
    PluginLibrary library = loadPlugin(pluginPath());
    std::vector<short> pcm = std::vector<short>(2 * 20000);
    std::mt19937 random{3};

    Player() {
        if (library.header)
            for (int i = 0; i < 5; ++i) library.header->getModule(i)->hDllInstance = library.handle;
    }
    winampDSPModule* module(int index) { return library.header ? library.header->getModule(index) : nullptr; }
    // Random 16-bit noise in calls of 1 .. largest frames; the buffer is
    // allocated once, before any measurement.
    void play(winampDSPModule* target, int calls, int largest) {
        for (int call = 0; call < calls; ++call) {
            const int frames = 1 + int(random() % unsigned(largest));
            for (int s = 0; s < 2 * frames; ++s) pcm[s] = short(random());
            target->ModifySamples(target, pcm.data(), frames, 16, 2, 44100);
        }
    }
};

}  // namespace

TEST(PluginMemory, HeapIsFixedWhileStreamingAndReleasedAtQuit) {
    Player player;
    ASSERT_NE(player.library.header, nullptr) << "cannot load " << pluginPath();
    winampDSPModule* center = player.module(extractionEffectIndex(true, false));

    // Calls up to 20000 frames fill at most one block per hop of 20000
    // frames plus the one being read; allow the allocator's headers.
    constexpr int kLargest = 20000;
    constexpr long kBudget = (1 + (kLargest + 2047) / 2048) * (kBlockBytes + 64);
    for (int run = 0; run < 3; ++run) {
        const long beforeInit = heapInUse();
        ASSERT_EQ(center->Init(center), 0);
        long peak = 0;
        for (int round = 0; round < 40; ++round) {
            player.play(center, 10, kLargest);
            peak = std::max(peak, heapInUse() - beforeInit);
        }
        center->Quit(center);
        const long afterQuit = heapInUse() - beforeInit;

        EXPECT_GE(peak, 2 * kBlockBytes) << "run " << run << ": no blocks seen on the heap";
        EXPECT_LE(peak, kBudget) << "run " << run << ": the heap grew past the blocks a stream needs";
        // Every block is gone; under wine the thread that holds the library
        // after Quit owns a few hundred bytes of its own for two seconds.
        EXPECT_LT(afterQuit, 4096) << "run " << run << ": Quit kept " << afterQuit << " bytes";
        if (run == 0)
            std::printf("heap: at most %ld bytes while streaming calls up to %d frames, %ld after Quit\n", peak,
                        kLargest, afterQuit);
    }
}

TEST(PluginMemory, ResidentFootprintWhileStreaming) {
    Player player;
    ASSERT_NE(player.library.header, nullptr);
    winampDSPModule* sides = player.module(extractionEffectIndex(false, false));
    ASSERT_EQ(sides->Init(sides), 0);
    const long heapBefore = heapInUse();
    player.play(sides, 200, 1024);
    const long resident = libraryResidentBytes();
    const long blocks = heapInUse() - heapBefore;
    sides->Quit(sides);
    std::printf("library resident while streaming calls up to 1024 frames: %ld KiB image + %ld KiB heap blocks\n",
                resident / 1024, blocks / 1024);
    RecordProperty("resident_kib", std::to_string(resident / 1024));
    EXPECT_GT(resident, 0);
}
