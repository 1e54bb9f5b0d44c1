// The player releases the library while another of its threads is still
// inside ModifySamples: the unload waits for that call to finish, then
// completes and unmaps the library, and the process carries on.
//
// Its own executable: it needs the library's last reference, and no Quit
// may run before it (natively a Quit keeps the library loaded for good).
// The engine's case, Quit and release during a call, is in quit_unload_test.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "stress/host_calls.h"
#include "stress/watch_buffer.h"
#include "support/plugin_loader.h"

namespace {

PluginLibrary loadWithHandles() {
    PluginLibrary library = loadPlugin(pluginPath());
    if (library.header)
        for (int i = 0; i < 5; ++i) library.header->getModule(i)->hDllInstance = library.handle;
    return library;
}

}  // namespace

// The vocal remover rewrites a long 32-bit buffer from its start: once the
// first frame has changed the call is inside the lock, and the whole buffer
// must be rewritten by the time the unload returns.
TEST(UnloadWhileBusy, UnloadWaitsForTheCallInProgress) {
    constexpr int kFrames = 1 << 22;  // 32 MiB of 32-bit stereo: tens of milliseconds of work
    for (int round = 0; round < 4; ++round) {
        PluginLibrary library = loadWithHandles();
        ASSERT_NE(library.header, nullptr) << "cannot load " << pluginPath();
        winampDSPModule* module = library.header->getModule(kVocalRemoverModule);

        // Left 2^20 + 2f, right -2^20: half the difference is 2^20 + f.
        std::vector<int32_t> samples(2 * size_t(kFrames));
        for (int f = 0; f < kFrames; ++f) {
            samples[2 * size_t(f)] = (1 << 20) + 2 * f;
            samples[2 * size_t(f) + 1] = -(1 << 20);
        }
        std::atomic<int> result{-1};
        std::thread player([&] {
            result = module->ModifySamples(module, reinterpret_cast<short*>(samples.data()), kFrames, 32, 2, 44100);
        });
        ASSERT_TRUE(waitForChange(samples.data(), 1, -(1 << 20))) << "the call never started writing";
        unloadPlugin(library);  // from this thread, while the player's call runs

        // Everything the call wrote was written before the unload returned.
        const int last = kFrames - 1;
        EXPECT_EQ(watchSample(&samples[2 * size_t(last)]), (1 << 20) + last) << "round " << round;
        EXPECT_EQ(watchSample(&samples[2 * size_t(last) + 1]), (1 << 20) + last) << "round " << round;
        EXPECT_FALSE(isPluginMapped(pluginPath())) << "round " << round;
        player.join();
        EXPECT_EQ(result, kFrames);
    }
}

#if !defined(_WIN32)
#include <pthread.h>

// The unload keeps the callback lock for good on the thread that released the
// library. That thread must go on using locks of its own: the held lock may
// not leave its list of robust locks pointing into the unmapped library.
TEST(UnloadWhileBusy, UnloadingThreadKeepsUsingRobustLocks) {
    PluginLibrary library = loadWithHandles();
    ASSERT_NE(library.header, nullptr) << "cannot load " << pluginPath();
    unloadPlugin(library);
    ASSERT_FALSE(isPluginMapped(pluginPath()));

    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_t mutex;
    ASSERT_EQ(pthread_mutex_init(&mutex, &attributes), 0);
    EXPECT_EQ(pthread_mutex_lock(&mutex), 0);
    EXPECT_EQ(pthread_mutex_unlock(&mutex), 0);
    pthread_mutex_destroy(&mutex);
    pthread_mutexattr_destroy(&attributes);
}
#endif
