// Several player threads at once: audio threads call ModifySamples of all
// five modules with random sizes, formats (unsupported ones included) and
// rates, while a control thread starts and stops the extraction engine and,
// natively, opens the About box. Bounded in calls and in time, with a
// watchdog for deadlocks. Under ThreadSanitizer any race fails the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "effects/effect_table.h"
#include "player_plugin/plugin_fixture.h"
#include "stress/host_calls.h"

namespace {

using Clock = std::chrono::steady_clock;

int environmentOr(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::atoi(value) : fallback;
}

// A call a careless or hostile player might make.
HostCall randomCall(std::mt19937& random) {
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    HostCall call{};
    call.module = pick(5);
    const int sizeKind = pick(100);
    if (sizeKind < 65) call.numsamples = 1 + pick(4096);
    else if (sizeKind < 80) call.numsamples = 1 + pick(16);
    else if (sizeKind < 90) call.numsamples = 4097 + pick(16000);
    else if (sizeKind < 94) call.numsamples = 0;
    else if (sizeKind < 98) call.numsamples = -1 - pick(100000);
    else if (sizeKind < 99) call.numsamples = INT_MIN;
    else call.numsamples = kLongestOrdinaryCall + 1 + pick(3000);  // the queue fills within the call
    static const int widths[] = {8, 16, 24, 32, 8, 16, 24, 32, 16, 16, 0, 4, 12, 20, 40, 48, -8};
    call.bps = widths[pick(int(sizeof widths / sizeof widths[0]))];
    static const int channels[] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 0, 6, -2};
    call.nch = channels[pick(int(sizeof channels / sizeof channels[0]))];
    static const int rates[] = {44100, 48000, 22050, 8000, 96000, 192000, 0, -44100, 1, 399, INT_MAX, INT_MIN};
    call.srate = rates[pick(int(sizeof rates / sizeof rates[0]))];
    return call;
}

// Random bytes, or full-scale extremes that test the conversion's bounds.
void fillRandom(GuardedBuffer& buffer, std::mt19937& random) {
    const int kind = int(random() % 4);
    for (size_t i = 0; i < buffer.size; ++i) {
        uint8_t byte = uint8_t(random());
        if (kind == 1) byte = (i / 4) % 2 ? 0x7F : 0x80;
        if (kind == 2) byte = (i / 1024) % 2 ? 0xFF : 0x00;
        buffer.payload()[i] = byte;
    }
}

// Fails the process if the run has not finished in time: a deadlock would
// otherwise hang until the test driver's own timeout, with less to go on.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit)
        : thread_([this, limit] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!condition_.wait_for(lock, limit, [this] { return done_; })) {
                  std::fprintf(stderr, "stress run still busy after %lld s: deadlock\n", (long long)limit.count());
                  std::abort();
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        condition_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    bool done_ = false;
    std::thread thread_;
};

struct AudioThreadReport {
    long calls = 0;
    long processedCalls = 0;
    long framesReturned = 0;
    std::vector<std::string> failures;  // the first few only
};

void runAudioThread(unsigned seed, int maxCalls, Clock::time_point deadline, AudioThreadReport& report) {
    std::mt19937 random(seed);
    for (int i = 0; i < maxCalls && Clock::now() < deadline; ++i) {
        const HostCall call = randomCall(random);
        winampDSPModule* module = pluginModule(call.module);
        GuardedBuffer buffer(claimedBytes(call));
        fillRandom(buffer, random);
        const std::vector<uint8_t> input = buffer.copyPayload();
        const int result = module->ModifySamples(module, buffer.samples(), call.numsamples, call.bps, call.nch,
                                                 call.srate);
        const std::string failure = checkHostCall(call, buffer, input, result, EngineKnowledge::Unknown);
        if (!failure.empty() && report.failures.size() < 5) report.failures.push_back(failure);
        ++report.calls;
        if (isProcessed(call)) {
            ++report.processedCalls;
            report.framesReturned += result;
        }
    }
}

}  // namespace

TEST(ConcurrencyStress, AllModulesFromManyThreadsWithInitQuitAndConfig) {
    const int audioThreads = environmentOr("MIDSPLIT_STRESS_THREADS", 4);
    const int callsPerThread = environmentOr("MIDSPLIT_STRESS_CALLS", 1500);
    const int seconds = environmentOr("MIDSPLIT_STRESS_SECONDS", 20);
    for (int i = 0; i < 5; ++i) ASSERT_NE(pluginModule(i), nullptr) << "cannot load " << pluginPath();

    const auto start = Clock::now();
    const auto deadline = start + std::chrono::seconds(seconds);
    Watchdog watchdog(std::chrono::seconds(seconds + 240));

    std::vector<AudioThreadReport> reports(audioThreads);
    std::atomic<int> running{audioThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < audioThreads; ++t) {
        threads.emplace_back([&, t] {
            runAudioThread(1000u + unsigned(t), callsPerThread, deadline, reports[t]);
            --running;
        });
    }

    // The control thread: Init and Quit of random extraction modules, a few
    // About boxes natively (the POSIX one writes to standard output; under
    // wine it would wait for a user).
    long inits = 0, quits = 0, configs = 0, failedInits = 0;
    std::thread control([&] {
        std::mt19937 random(7);
        while (running > 0) {
            winampDSPModule* module = pluginModule(int(random() % kExtractionModules));
            const unsigned action = random() % 16;
            if (action < 8) {
                if (module->Init(module) != 0) ++failedInits;
                ++inits;
            } else if (action < 15) {
                module->Quit(module);
                ++quits;
            }
#if !defined(_WIN32)
            else if (configs < 4) {
                module->Config(module);
                ++configs;
            }
#endif
            std::this_thread::sleep_for(std::chrono::microseconds(200 + random() % 3000));
        }
    });
    for (std::thread& thread : threads) thread.join();
    control.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

    long calls = 0, processed = 0, frames = 0;
    for (const AudioThreadReport& report : reports) {
        calls += report.calls;
        processed += report.processedCalls;
        frames += report.framesReturned;
        for (const std::string& failure : report.failures) ADD_FAILURE() << failure;
    }
    std::printf("stress: %d audio threads + 1 control thread, %ld calls (%ld processed, %ld frames returned), "
                "%ld Init, %ld Quit, %ld Config, %.1f s\n",
                audioThreads, calls, processed, frames, inits, quits, configs, elapsed);
    RecordProperty("calls", std::to_string(calls));
    RecordProperty("threads", std::to_string(audioThreads + 1));
    EXPECT_GT(calls, audioThreads * 10L);  // every thread got to work
    EXPECT_EQ(failedInits, 0);
    EXPECT_GT(inits, 0);
    EXPECT_GT(quits, 0);
}

// After the storm the engine starts exactly as from a fresh load: seven
// silent calls of 1024 frames, then every call returns all its frames.
TEST(ConcurrencyStress, EngineRestartsCleanlyAfterwards) {
    winampDSPModule* module = pluginModule(extractionEffectIndex(true, false));
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(module->Init(module), 0);
    for (int call = 1; call <= 12; ++call) {
        PcmBuffer buffer(16, 1024);
        for (int s = 0; s < 2048; ++s) buffer.setSample(s, (s * 37) % 20000 - 10000);
        EXPECT_EQ(callModule(module, buffer), call < 8 ? 0 : 1024) << "call " << call;
    }
    module->Quit(module);
}
