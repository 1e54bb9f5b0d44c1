// The instance lifecycle as hosts drive it: activation resets, the latency
// port, no allocation while running, silence when not ready, and several
// instances at once in different threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "ladspa_lv2/instance_fixture.h"
#include "support/allocation_failure.h"

namespace {

// The parameter is an index into kEffects, so the effect's label stands in the test name where
// gtest would put a bare number. gtest accepts only letters, digits and underscores there, and
// each name must be unique.
std::string labelOf(const ::testing::TestParamInfo<int>& info) { return kEffects[info.param].label; }

class InstanceTest : public ::testing::TestWithParam<int> {
protected:
    const EffectInfo& effect() const { return kEffects[GetParam()]; }
};

TEST_P(InstanceTest, ActivationStartsANewStream) {
    // 23457 frames are 23 blocks of 1000 and 457 over, so the first stream does not stop on a
    // block boundary. Whatever it left behind in the instance would show in the second stream.
    const FloatStereo first = randomMix(23457, 1);
    const FloatStereo second = randomMix(30000, 2);
    InstancePtr fresh = makeInstance(effect(), 44100.0);
    InstancePtr reused = makeInstance(effect(), 44100.0);
    ASSERT_TRUE(fresh && reused);
    activateEffect(*fresh);
    activateEffect(*reused);
    runInBlocks(*reused, first, {1000});
    deactivateEffect(*reused);
    activateEffect(*reused);
    // Both instances take the second stream in the same block sizes, so their history is the only
    // difference between them and the floats must match exactly.
    const FloatStereo again = runInBlocks(*reused, second, {777});
    const FloatStereo expected = runInBlocks(*fresh, second, {777});
    EXPECT_EQ(again.left, expected.left);
    EXPECT_EQ(again.right, expected.right);
}

TEST_P(InstanceTest, ReportsItsConstantLatencyAndDeliversAfterIt) {
    const FloatStereo in = randomMix(20000, 3);
    InstancePtr instance = makeInstance(effect(), 48000.0);
    ASSERT_TRUE(instance);
    float latency = -1.0f;
    // Connected before activation, because the first check reads the value that activation alone
    // has written. -1 can't be a latency, so an untouched port fails.
    connectEffectPort(*instance, latencyPort(effect()), &latency);
    activateEffect(*instance);
    const int expected = effectLatency(effect());
    EXPECT_EQ(latency, float(expected));  // known before the first run
    // Back to -1, so that the value left by activation can't satisfy the check after the run.
    latency = -1.0f;
    const FloatStereo out = runInBlocks(*instance, in, {333}, false, &latency);
    EXPECT_EQ(latency, float(expected));
    // A frame counts as silent only when both channels are exactly zero. If no sound comes at all,
    // the count stops at out.frames().
    long firstSound = 0;
    while (firstSound < out.frames() && out.left[firstSound] == 0.0f && out.right[firstSound] == 0.0f) ++firstSound;
    EXPECT_EQ(firstSound, expected);  // the fade-in starts right after the delay
}

TEST_P(InstanceTest, RunAllocatesNothingAfterActivation) {
    const FloatStereo in = randomMix(300000, 4);
    InstancePtr instance = makeInstance(effect(), 44100.0);
    ASSERT_TRUE(instance);
    activateEffect(*instance);
    // `out` keeps the untouched input for the last check, while `io` is processed in place.
    const FloatStereo out = in;  // buffers made before counting
    FloatStereo io = in;
    addOutputs(io, effect());
    float latency = 0.0f;
    connectEffectPort(*instance, latencyPort(effect()), &latency);
    const long before = g_allocationCount;
    long at = 0;
    // From a single frame to 150000, the blocks add up to 266456 frames, which stays inside the
    // 300000 of the buffers. Connecting the audio falls inside the counted stretch too, so it must
    // not allocate either.
    for (int n : {1, 4095, 2048, 2049, 100000, 7, 8192, 64, 150000}) {
        connectAudioAt(*instance, io, io, at);
        runEffect(*instance, static_cast<unsigned long>(n));
        at += n;
    }
    EXPECT_EQ(g_allocationCount, before);
    EXPECT_NE(io.left, out.left);  // it did process
}

TEST_P(InstanceTest, IsSilentUntilActivatedAndWhenActivationRunsOutOfMemory) {
    // At least 2000 frames longer than the delay: a latency of 9000 would give 11000. Otherwise
    // the last check could find only the silence of the delay.
    const FloatStereo in = randomMix(std::max(10000L, long(effectLatency(effect())) + 2000), 5);
    const std::vector<float> silence(in.frames(), 0.0f);
    InstancePtr instance = makeInstance(effect(), 44100.0);
    ASSERT_TRUE(instance);
    float latency = -1.0f;
    FloatStereo out = runInBlocks(*instance, in, {1024}, false, &latency);
    EXPECT_EQ(out.left, silence);
    EXPECT_EQ(out.right, silence);
    EXPECT_EQ(latency, float(effectLatency(effect())));
    if (usesEngine(effect().kind)) {
        {
            // The failure lasts only for this scope, so the run after it has memory again and its
            // silence comes from the failed activation.
            NothrowAllocationFailure failure;
            activateEffect(*instance);
        }
        out = runInBlocks(*instance, in, {1024});
        EXPECT_EQ(out.left, silence);
        activateEffect(*instance);  // memory back: the effect works again
        out = runInBlocks(*instance, in, {1024});
        EXPECT_NE(out.left, silence);
    }
}

TEST_P(InstanceTest, CreationReportsOutOfMemory) {
    {
        // The scope ends before the second check, which makes its own allocations fail.
        NothrowAllocationFailure failure;
        EXPECT_EQ(createEffectInstance(effect(), 44100.0), nullptr);
    }
    // A host's instantiate: null whichever allocation fails, never an exception.
    EXPECT_TRUE(nullOnEveryAllocationFailure([&] { return createEffectInstance(effect(), 44100.0); },
                                             destroyEffectInstance));
}

// Range leaves out its end, so the parameters are exactly the valid indices, 0 to kEffectCount -
// 1.
INSTANTIATE_TEST_SUITE_P(AllEffects, InstanceTest, ::testing::Range(0, kEffectCount), labelOf);

// Every effect at once, each in its own thread with its own input and block
// size, gives what each gives alone.
TEST(ConcurrentInstances, DoNotDisturbEachOther) {
    // Result slots exist before any thread starts. Each thread writes only its own element and no
    // vector changes size meanwhile, so no lock is needed.
    std::vector<FloatStereo> inputs, alone(kEffectCount), together(kEffectCount);
    for (int i = 0; i < kEffectCount; ++i) inputs.push_back(randomMix(60000, 40 + i));
    const std::vector<int> sizes[] = {{256}, {1000}, {4096}, {17, 3000}, {512}, {333, 4000}, {640}, {5, 2047}, {8192}};
    static_assert(sizeof sizes / sizeof sizes[0] == kEffectCount, "one block pattern per effect");
    // The reference runs come one at a time: each instance goes out of scope before the next is
    // made.
    for (int i = 0; i < kEffectCount; ++i) {
        InstancePtr instance = makeInstance(kEffects[i], 44100.0);
        ASSERT_TRUE(instance);
        activateEffect(*instance);
        alone[i] = runInBlocks(*instance, inputs[i], sizes[i]);
    }
    // All instances are made and activated on this thread first, so they exist side by side before
    // any of them runs.
    std::vector<InstancePtr> instances;
    for (int i = 0; i < kEffectCount; ++i) {
        instances.push_back(makeInstance(kEffects[i], 44100.0));
        ASSERT_TRUE(instances.back());
        activateEffect(*instances.back());
    }
    std::vector<std::thread> threads;
    for (int i = 0; i < kEffectCount; ++i) {
        // `i` is captured by value because the loop goes on changing it. The vectors are captured
        // by reference and outlive the threads, which are joined below before any result is read.
        threads.emplace_back([&, i] { together[i] = runInBlocks(*instances[i], inputs[i], sizes[i]); });
    }
    for (std::thread& thread : threads) thread.join();
    for (int i = 0; i < kEffectCount; ++i) {
        SCOPED_TRACE(kEffects[i].label);
        EXPECT_EQ(together[i].left, alone[i].left);
        EXPECT_EQ(together[i].right, alone[i].right);
    }
}

}  // namespace
