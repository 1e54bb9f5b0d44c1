// The processor, the one effect instance every face runs: any block size
// gives the same output, the frames entry gives the float entry's bits on
// samples a float holds exactly, the time-aligned run is the stream shifted
// by the latency, the rows' rule holds for every value, a run never
// allocates, and creation fails cleanly wherever memory runs out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "effects/processor.h"
#include "effects/upmix.h"
#include "support/allocation_failure.h"

namespace {

// Drives Processor instances through create, start, run and destroy, with a unique_ptr deleter
// making the last call. A seeded noise input goes through an instance in slices, and the gathered
// output channels are compared as whole float vectors, with no tolerance. A processor carries its
// stream from one run call to the next, so streams that are compared each get an instance of their
// own. Tests that loop over kEffects name the effect in each failure, so one bad row can be told
// from the rest.
struct ProcessorDeleter {
    void operator()(Processor* p) const { processorDestroy(p); }
};
using ProcessorPtr = std::unique_ptr<Processor, ProcessorDeleter>;

using Channels = std::vector<std::vector<float>>;

// Stereo noise on the int16 grid (exact in float and in the engine's scale).
Channels noise(int frames, unsigned seed) {
    std::mt19937 gen(seed);
    // The shared word spans 12000 either way and the quarter adds at most 3000, so a sample never
    // passes 15000 of 32768, about 0.46 of full scale.
    std::uniform_int_distribution<int> word(-12000, 12000);
    Channels c(2, std::vector<float>(frames));
    for (int t = 0; t < frames; ++t) {
        const int shared = word(gen);
        // Integer division keeps the sum a whole number, and a whole number this small over 32768
        // is exact in a float. Each side draws its own quarter, so the channels are alike but not
        // equal.
        c[0][t] = float(shared + word(gen) / 4) / 32768.0f;
        c[1][t] = float(shared - word(gen) / 4) / 32768.0f;
    }
    return c;
}

// in through a started processor in blocks of the sizes given in turn.
Channels runInBlocks(Processor& p, const Channels& in, const std::vector<int>& blocks) {
    const int frames = int(in[0].size());
    Channels out(processorOutputs(p), std::vector<float>(frames));
    // The sizes repeat in a cycle and the last block is cut to what is left: 2500 frames in blocks
    // of {1000} run as 1000, 1000 and 500. The list must not be empty, and its sizes must be
    // positive for the loop to advance.
    for (int done = 0, b = 0; done < frames; ++b) {
        const int n = std::min(blocks[b % blocks.size()], frames - done);
        // Sized for the largest channel count; entries past this processor's own channels stay
        // null.
        const float* ins[kMaxProcessorChannels] = {};
        float* outs[kMaxProcessorChannels] = {};
        for (int c = 0; c < processorInputs(p); ++c) ins[c] = in[c].data() + done;
        for (int c = 0; c < processorOutputs(p); ++c) outs[c] = out[c].data() + done;
        processorRun(p, ins, outs, n);
        done += n;
    }
    return out;
}

// Uses EXPECT because ASSERT only works in functions returning void. The && keeps a failed
// creation from being dereferenced by the start.
ProcessorPtr started(const EffectInfo& effect, int rate = 44100) {
    ProcessorPtr p(processorCreate(effect));
    EXPECT_TRUE(p && processorStart(*p, rate));
    return p;
}

TEST(Processor, AnyBlockSizesAndTheFramesEntryGiveTheSameBits) {
    const Channels in = noise(3 * kEngineLatency, 7);
    for (const EffectInfo& effect : kEffects) {
        SCOPED_TRACE(effect.label);
        ProcessorPtr whole = started(effect), odd = started(effect), frames = started(effect);
        // All three instances get the same settings before their first frame, or their outputs
        // could not be compared.
        if (effect.controls) {
            for (Processor* p : {whole.get(), odd.get(), frames.get()}) {
                processorSet(*p, ParamCenterLevel, -6.0);
                processorSet(*p, ParamBandLow, 150.0);
            }
        }
        const Channels a = runInBlocks(*whole, in, {int(in[0].size())});
        // Block edges fall at frames 1, 512, 4608, 4611 and 12802, then the cycle repeats until
        // the input ends.
        const Channels b = runInBlocks(*odd, in, {1, 511, 4096, 3, 8191});
        EXPECT_EQ(a, b);
        if (effect.layout) continue;  // the frames entry is for stereo effects
        std::vector<StereoFrame> f(in[0].size());
        for (std::size_t t = 0; t < f.size(); ++t)
            f[t] = StereoFrame{in[0][t] * kEngineFullScale, in[1][t] * kEngineFullScale};
        // Input and output are the same buffer, so this also covers running in place.
        processorRunFrames(*frames, f.data(), f.data(), int64_t(f.size()));
        Channels c(2, std::vector<float>(f.size()));
        for (std::size_t t = 0; t < f.size(); ++t) {
            c[0][t] = float(f[t].left / kEngineFullScale);
            c[1][t] = float(f[t].right / kEngineFullScale);
        }
        EXPECT_EQ(a, c);
    }
}

// The context both callbacks receive as a void pointer: the input is borrowed, the output is
// owned.
struct Aligned {
    const Channels* in;
    Channels out;
};

TEST(Processor, TheAlignedRunIsTheStreamShiftedByItsLatency) {
    const Channels in = noise(kEngineLatency + 1234, 11);
    for (const EffectInfo& effect : kEffects) {
        SCOPED_TRACE(effect.label);
        ProcessorPtr p(processorCreate(effect));
        ASSERT_TRUE(p);
        // NaN equals nothing, itself included, so a frame the run never writes fails the final
        // comparison.
        Aligned run{&in, Channels(processorOutputs(*p), std::vector<float>(in[0].size(), NAN))};
        // The lambdas capture nothing and reach the run through their first argument. The position
        // at counts frames from the start of the whole input, not of a block.
        const AlignedIo io{&run,
                           [](void* c, int64_t at, int n, float* const* to) {
                               const Channels& from = *static_cast<Aligned*>(c)->in;
                               for (int ch = 0; ch < 2; ++ch) std::copy_n(from[ch].begin() + at, n, to[ch]);
                           },
                           [](void* c, int64_t at, int n, const float* const* from) {
                               Channels& to = static_cast<Aligned*>(c)->out;
                               for (std::size_t ch = 0; ch < to.size(); ++ch)
                                   std::copy_n(from[ch], n, to[ch].begin() + at);
                           }};
        ASSERT_TRUE(processorRunAligned(*p, 44100, int64_t(in[0].size()), io));
        const int latency = processorLatency(*p);
        Channels padded = in;
        // With N input frames and latency L, the stream runs N + L frames; dropping the first L
        // outputs leaves N, matching the aligned run in length and position.
        for (auto& c : padded) c.resize(c.size() + latency, 0.0f);
        ProcessorPtr stream = started(effect);
        Channels expected = runInBlocks(*stream, padded, {1000});
        for (auto& c : expected) c.erase(c.begin(), c.begin() + latency);
        EXPECT_EQ(run.out, expected);
    }
}

TEST(Processor, ParametersFollowTheRowsRule) {
    // The row is picked by position, so the next check stops the test if a reordered table puts an
    // effect without controls here.
    const EffectInfo& mix = kEffects[5];
    ASSERT_TRUE(mix.controls);
    ProcessorPtr p(processorCreate(mix));
    ASSERT_TRUE(p);
    struct Case {
        ParamId id;
        double value, held;
    } cases[] = {
        {ParamCenterLevel, NAN, kParams[ParamCenterLevel].defaultValue},
        {ParamCenterLevel, -1000.0, kLevelFloorDb},
        {ParamSidesLevel, 99.0, kLevelMaxDb},
        {ParamBassToSides, 0.5, 1.0},
        {ParamBassCutoff, 5.0, kParams[ParamBassCutoff].minimum},
        {ParamWidth, -INFINITY, kParams[ParamWidth].minimum},
        {ParamBandHigh, 300.0, kParams[ParamBandHigh].minimum},
    };
    for (const Case& c : cases) {
        processorSet(*p, c.id, c.value);
        EXPECT_EQ(processorParam(*p, c.id), c.held) << kParams[c.id].symbol << " = " << c.value;
    }
    processorSet(*p, ParamId(kParamCount), 1.0);  // not a parameter: ignored
    processorSet(*p, ParamId(-1), 1.0);
    // An effect without controls keeps its fixed parameters.
    ProcessorPtr center(processorCreate(kEffects[3]));
    processorSet(*center, ParamBassToSides, 0.0);
    EXPECT_EQ(processorParam(*center, ParamBassToSides), 1.0);
}

TEST(Processor, RunsWithoutAllocatingAndIsSilentBeforeAStart) {
    const Channels in = noise(2 * kEngineLatency, 3);
    for (const EffectInfo& effect : kEffects) {
        SCOPED_TRACE(effect.label);
        ProcessorPtr idle(processorCreate(effect));
        const Channels quiet = runInBlocks(*idle, in, {777});
        for (const auto& c : quiet) EXPECT_TRUE(std::all_of(c.begin(), c.end(), [](float x) { return x == 0.0f; }));
        ProcessorPtr p = started(effect);
        runInBlocks(*p, in, {kEngineLatency});  // the blocks' first use
        // Buffers are built before the counter is read, since the vectors allocate too; the copy
        // of in[0] only sets the length.
        Channels out(processorOutputs(*p), in[0]);
        const float* ins[2] = {in[0].data(), in[1].data()};
        float* outs[kMaxProcessorChannels] = {};
        for (std::size_t c = 0; c < out.size(); ++c) outs[c] = out[c].data();
        const long before = g_allocationCount.load();
        if (effect.controls) processorSet(*p, effect.controls->ids[1], -20.0);  // a level
        // Calls processorRun directly because runInBlocks allocates its output. Every run starts
        // at frame 0 of the buffers, so the largest size must fit in their 2 * kEngineLatency
        // frames.
        for (int n : {1, 300, 5000}) processorRun(*p, ins, outs, n);
        EXPECT_EQ(g_allocationCount.load(), before);
    }
}

}  // namespace

// Every create function of the effects returns null when any one of its
// allocations fails, never throws and leaves nothing allocated.
TEST(Processor, CreationIsNullWhenAnyAllocationFails) {
    EXPECT_TRUE(nullOnEveryAllocationFailure(upmixCreate, upmixDestroy));
    for (const EffectInfo& effect : kEffects) {
        // The lambda binds the effect, giving the helper a create call without arguments like
        // upmixCreate.
        EXPECT_TRUE(nullOnEveryAllocationFailure([&] { return processorCreate(effect); }, processorDestroy))
            << effect.label;
    }
}
