// libFuzzer target: the stream driver and the block queue in this process,
// the window's arithmetic replaced by a copy at link time
// (window_stand_in.cpp), so that output frame k must be input frame k bit
// for bit. Thousands of inputs a second, where the whole plug-in
// (host_calls_fuzzer) manages tens.
//
// The input is a sequence of operations on one engine (a record cut short
// ends the input):
//   op byte: op % 8 = 0 .. 2 engineProcessPcm, 3 engineProcessFrames,
//            4 engineStart, 5 engineStop, 6 engineConfigure,
//            7 engineReserveBlocks (count: op >> 3); op bit 7 (on 0 .. 3):
//            new blocks cannot be allocated during that call.
//   process: size kind, 2 size bytes, for PCM a width byte, then a layout
//            byte: bit 0 output over the input, bits 1-2 the signal, bits
//            3-7 its seed.
//   configure: one byte of settings and a rate byte.
// Checked after every operation: the queue's slots as block_queue.h has them
// (filled, then spare, then null; readPos within the front block), every
// allocated block in exactly one slot. After every processed call: a result
// within 0 .. numFrames; the frames returned are the next input frames, as
// each call's sample width reads and writes them; nothing written past them
// into a separate output, the input left alone; no output before the call
// that brings the 8192nd frame and some in that call; no window dropped
// unless memory ran out; and while the calls stay ordinary (at most 63488
// frames) the delay within 6144 .. 8191 with at most one block queued. A
// failed check aborts, which libFuzzer reports.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/convert.h"
#include "engine/engine.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/window_stand_in.h"
#include "support/alloc_counter.h"

namespace {

constexpr int kLongestOrdinaryCall = 63488;  // 31 blocks: the queue never fills below this
constexpr int kLongestCall = 2 * kLongestOrdinaryCall;  // the queue fills twice within the call
constexpr long kMaxFramesPerInput = 200000;  // two calls that fill the queue, and more
constexpr int kMaxOperations = 64;
constexpr int kGuardFrames = 16;
constexpr uint8_t kGuardByte = 0xA5;

EngineState* engine;  // about 800 KB, allocated once

// What the fuzzer knows since the last engineStart. history holds every
// input frame since then in the engine scale, index = frame number.
struct Model {
    bool started = false;
    bool exact = true;       // no window lost for want of a block since Start
    bool ordinary = true;    // no call past the queue's limit since Start
    bool outputStarted = false;
    long received = 0;
    long returned = 0;
};

Model model;
std::vector<StereoFrame> history;
// Buffers for one call, allocated once so that the engine's blocks are the
// only allocations while an input runs.
std::vector<uint8_t> pcmIn, pcmOut, pcmExpected;
std::vector<StereoFrame> framesIn, framesOut;
long liveAtStart = 0;  // allocations minus releases before the input

[[noreturn]] void fail(const std::string& what) {
    failInvariant(what + " (received " + std::to_string(model.received) + ", returned " +
                  std::to_string(model.returned) + ")");
}

// The two samples of input frame number `frame`: distinct from frame to
// frame, so a frame lost, repeated or moved shows.
void frameBits(int signal, uint8_t seed, long frame, uint64_t bits[2]) {
    const uint64_t h = (uint64_t(frame) + (uint64_t(seed) << 40)) * 0x9E3779B97F4A7C15ull;
    const uint64_t g = (h ^ (h >> 29)) * 0xBF58476D1CE4E5B9ull;
    for (int c = 0; c < 2; ++c) {
        const uint64_t x = c ? g : h;
        switch (signal) {
            case 0: bits[c] = x; break;
            case 1: bits[c] = (x & 1) ? ~0ull >> 1 : 1ull << 63; break;  // the extremes, either sign
            case 2: bits[c] = x & 0x8000000000000FFFull; break;          // tiny values about zero
            default: bits[c] = x | 0x7FF0000000000000ull; break;         // (as doubles) infinities and NaNs
        }
    }
}

bool onlyGuardBytes(const void* from, size_t count) {
    const auto* bytes = static_cast<const uint8_t*>(from);
    return count == 0 || (bytes[0] == kGuardByte && std::memcmp(bytes, bytes + 1, count - 1) == 0);
}

int decodeSize(uint8_t kind, int v) {
    switch (kind % 8) {
        case 0: return -(v % 3);  // 0, -1, -2: nothing to do
        case 1: return 1 + v % 64;
        case 2: return 1 + v % 4096;
        case 3: return kHop * (1 + v % 8);
        case 4: return 1 + v % kLongestOrdinaryCall;
        case 5: return kLongestOrdinaryCall - v % 16;
        case 6: return kLongestOrdinaryCall + 1 + v % 8192;  // the queue fills within the call
        default: return kLongestOrdinaryCall + 1 + (2 * v) % kLongestOrdinaryCall;  // fills it more than once
    }
}

void checkQueue(const EngineState& state, const char* after) {
    // Counted first: the messages below allocate.
    const long live = (g_allocationCount - g_releaseCount) - liveAtStart;
    const char* broken = nullptr;
    int allocated = 0;
    bool nullSeen = false;
    if (state.blockCount < 0 || state.blockCount > kMaxBlocks) broken = "blockCount out of range";
    if (state.readPos < 0 || state.readPos >= kHop) broken = "readPos out of range";
    if (state.blockCount == 0 && state.readPos != 0) broken = "readPos set on an empty queue";
    for (int i = 0; i < kMaxBlocks; ++i) {
        const OutputBlock* block = state.blocks[i];
        if (!block) {
            if (i < state.blockCount) broken = "a queued slot is empty";
            nullSeen = true;
            continue;
        }
        if (nullSeen) broken = "a block after an empty slot";
        for (int j = 0; j < i; ++j)
            if (state.blocks[j] == block) broken = "one block in two slots";
        ++allocated;
    }
    if (broken) fail(std::string(broken) + " after " + after);
    if (live != allocated)
        fail("blocks allocated " + std::to_string(live) + ", in slots " + std::to_string(allocated) + " after " + after);
}

// The part every processed call shares: windows dropped, result range,
// first output and delay. Only without memory may a window find no block at
// all; its output is then lost, and the rest no longer matches the input
// frame for frame.
void checkResult(int numFrames, int result, long droppedBefore, const std::string& call) {
    if (g_windowsDropped != droppedBefore) {
        if (!g_failNothrowAllocations) fail("a window dropped with memory to spare, " + call);
        model.exact = false;
    }
    if (result < 0 || result > numFrames) fail("result " + std::to_string(result) + " of " + call);
    if (model.returned + result > model.received) fail("more returned than received, " + call);
    const long before = model.received - numFrames;
    if (model.exact && !model.outputStarted) {
        if (result > 0 && model.received < kWindowSize) fail("output before 8192 frames, " + call);
        if (result == 0 && model.received >= kWindowSize && before < kWindowSize)
            fail("no output in the call that brought the 8192nd frame, " + call);
    }
    if (result > 0) model.outputStarted = true;
    model.returned += result;
    const long delay = model.received - model.returned;
    if (model.exact && model.ordinary && model.outputStarted) {
        if (delay < kWindowSize - kHop || delay > kWindowSize - 1)
            fail("delay " + std::to_string(delay) + " after " + call);
        if (engine->blockCount > 1) fail(std::to_string(engine->blockCount) + " blocks left queued after " + call);
    }
}

// The next numFrames input frames as PCM of B bytes a sample: the top
// bytes of frameBits, little-endian, so the extremes and the sign survive
// every width.
template <int B>
void fillPcm(int numFrames, int signal, uint8_t seed) {
    uint8_t* out = pcmIn.data();
    for (int f = 0; f < numFrames; ++f) {
        uint64_t bits[2];
        frameBits(signal, seed, model.received + f, bits);
        for (int c = 0; c < 2; ++c)
            for (int b = 0; b < B; ++b) *out++ = uint8_t(bits[c] >> (8 * (8 - B + b)));
    }
}

void processPcm(int numFrames, int bps, bool inPlace, int signal, uint8_t seed) {
    const int frameBytes = 2 * (bps / 8);
    const size_t bytes = size_t(numFrames) * frameBytes;
    const size_t guard = size_t(kGuardFrames) * frameBytes;
    switch (bps) {
        case 8: fillPcm<1>(numFrames, signal, seed); break;
        case 16: fillPcm<2>(numFrames, signal, seed); break;
        case 24: fillPcm<3>(numFrames, signal, seed); break;
        default: fillPcm<4>(numFrames, signal, seed); break;
    }
    // The input as the engine reads it, into the history.
    std::memcpy(pcmExpected.data(), pcmIn.data(), bytes);
    convertSamples(PcmToFrames, pcmExpected.data(), &history[size_t(model.received)].left, numFrames, bps, 2);
    uint8_t* out = pcmIn.data();
    if (!inPlace) {
        std::memset(pcmOut.data(), kGuardByte, bytes + guard);
        std::memcpy(pcmExpected.data(), pcmIn.data(), bytes);  // to see the input left alone
        out = pcmOut.data();
    }
    const long dropped = g_windowsDropped;
    const int result = engineProcessPcm(*engine, pcmIn.data(), numFrames, out, bps);
    model.received += numFrames;
    const std::string call = "pcm " + std::to_string(numFrames) + " frames of " + std::to_string(bps) + " bits" +
                             (inPlace ? " in place" : "");
    const long from = model.returned;
    checkResult(numFrames, result, dropped, call);
    if (!inPlace) {
        if (std::memcmp(pcmIn.data(), pcmExpected.data(), bytes) != 0) fail("input written, " + call);
        if (!onlyGuardBytes(&pcmOut[size_t(result) * frameBytes], bytes + guard - size_t(result) * frameBytes))
            fail("written past the frames returned, " + call);
    }
    if (!model.exact || result == 0) return;
    convertSamples(FramesToPcm, pcmExpected.data(), &history[size_t(from)].left, result, bps, 2);
    if (std::memcmp(out, pcmExpected.data(), size_t(result) * frameBytes) != 0)
        fail("the frames returned are not the input's next frames, " + call);
}

void processFrames(int numFrames, bool inPlace, int signal, uint8_t seed) {
    for (int f = 0; f < numFrames; ++f) {
        uint64_t bits[2];
        frameBits(signal, seed, model.received + f, bits);
        std::memcpy(&framesIn[size_t(f)], bits, sizeof bits);
    }
    std::memcpy(&history[size_t(model.received)], framesIn.data(), sizeof(StereoFrame) * size_t(numFrames));
    StereoFrame* out = framesIn.data();
    if (!inPlace) {
        std::memset(framesOut.data(), kGuardByte, sizeof(StereoFrame) * size_t(numFrames + kGuardFrames));
        out = framesOut.data();
    }
    const long dropped = g_windowsDropped;
    const int result = engineProcessFrames(*engine, framesIn.data(), numFrames, out);
    model.received += numFrames;
    const std::string call = "frames " + std::to_string(numFrames) + (inPlace ? " in place" : "");
    const long from = model.returned;
    checkResult(numFrames, result, dropped, call);
    if (!inPlace) {
        if (std::memcmp(framesIn.data(), &history[size_t(model.received - numFrames)],
                        sizeof(StereoFrame) * size_t(numFrames)) != 0)
            fail("input written, " + call);
        if (!onlyGuardBytes(framesOut.data() + result, sizeof(StereoFrame) * size_t(numFrames + kGuardFrames - result)))
            fail("written past the frames returned, " + call);
    }
    if (model.exact && std::memcmp(out, &history[size_t(from)], sizeof(StereoFrame) * size_t(result)) != 0)
        fail("the frames returned are not the input's next frames, " + call);
}

void start() {
    g_standInMath = true;
    engineStart(*engine);
    g_standInMath = false;
    model = Model{};
    model.started = true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine = static_cast<EngineState*>(std::calloc(1, sizeof(EngineState)));
    const size_t frames = size_t(kLongestCall + kGuardFrames);
    pcmIn.resize(frames * 8);
    pcmOut.resize(frames * 8);
    pcmExpected.resize(frames * 8);
    framesIn.resize(frames);
    framesOut.resize(frames);
    history.resize(size_t(kMaxFramesPerInput + kLongestCall));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    liveAtStart = g_allocationCount - g_releaseCount;
    model = Model{};
    FuzzReader in{data, size};
    for (int operation = 0; operation < kMaxOperations; ++operation) {
        uint8_t op;
        if (!in.take(op)) break;
        const int kind = op % 8;
        if (kind == 4) {
            start();
        } else if (kind == 5) {
            engineStop(*engine);
            model.started = false;
        } else if (kind == 6) {
            uint8_t flags, rate;
            if (!in.take(flags) || !in.take(rate)) break;
            EngineSettings settings;
            settings.outputCenter = flags & 1;
            settings.bassToSides = flags & 2;
            settings.sampleRate = (flags & 4) ? -int(rate) : int(rate) * 1000;
            settings.bassCutoffHz = (flags >> 3) * 25.0;
            engineConfigure(*engine, settings);
        } else if (kind == 7) {
            if (!model.started) continue;
            const int count = op >> 3;  // 0 .. 31
            const int queued = engine->blockCount;
            const bool reserved = engineReserveBlocks(*engine, count);
            if (engine->blockCount != queued) fail("reserving blocks changed the queue");
            int allocated = 0;
            while (allocated < kMaxBlocks && engine->blocks[allocated]) ++allocated;
            if (reserved && allocated < (count < kMaxBlocks ? count : kMaxBlocks))
                fail("reserve of " + std::to_string(count) + " succeeded with " + std::to_string(allocated) + " blocks");
            if (!reserved) fail("reserve of " + std::to_string(count) + " failed with memory to spare");
        } else {
            uint8_t sizeKind, lo, hi, width = 1, layout;
            if (!in.take(sizeKind) || !in.take(lo) || !in.take(hi)) break;
            if (kind != 3 && !in.take(width)) break;
            if (!in.take(layout)) break;
            if (!model.started) continue;  // a stopped engine is not called, as the player's callbacks do
            const int numFrames = decodeSize(sizeKind, lo | hi << 8);
            if (numFrames > 0 && model.received + numFrames > kMaxFramesPerInput) break;
            static const int widths[] = {8, 16, 24, 32};
            const int bps = widths[width % 4];
            if (numFrames <= 0) {
                const int result = kind == 3 ? engineProcessFrames(*engine, framesIn.data(), numFrames, framesOut.data())
                                             : engineProcessPcm(*engine, pcmIn.data(), numFrames, pcmOut.data(), bps);
                if (result != 0) fail("a call of " + std::to_string(numFrames) + " frames returned " + std::to_string(result));
                checkQueue(*engine, "an empty call");
                continue;
            }
            if (numFrames > kLongestOrdinaryCall) model.ordinary = false;
            g_failNothrowAllocations = op & 0x80;
            if (kind == 3) processFrames(numFrames, layout & 1, (layout >> 1) & 3, layout >> 3);
            else processPcm(numFrames, bps, layout & 1, (layout >> 1) & 3, layout >> 3);
            g_failNothrowAllocations = false;
            checkQueue(*engine, "a call");
            continue;
        }
        checkQueue(*engine, kind == 4 ? "engineStart" : kind == 5 ? "engineStop" : kind == 6 ? "engineConfigure" : "a reserve");
    }
    engineStop(*engine);
    checkQueue(*engine, "the last engineStop");
    return 0;
}
