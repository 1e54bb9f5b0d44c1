// libFuzzer target: the input is a sequence of player calls on the loaded
// plug-in (ModifySamples of any module with any numsamples, bps, nch and
// srate, Init and Quit in between). Each call must pass the same checks as
// in the stress tests, and the extraction modules keep their delay: after
// the first output, frames received minus frames returned stay within
// 6144 .. 8191 while the calls are ordinary (stereo, 8 to 32 bits, 1 ..
// 63488 frames). A failed check aborts, which libFuzzer reports as a crash.
//
// Input records, one after another (a record cut short ends the input):
//   op byte: op % 8 in 0 .. 4 calls ModifySamples of that module;
//            5 = Init, 6 = Quit of extraction module (op >> 3) % 4;
//            7 = Init (op bit 3 clear) or Quit of the vocal remover.
//   ModifySamples then reads: size kind, 2 size bytes, width byte, channels
//   byte, rate kind, 4 rate bytes, signal kind, and for the "bytes" signal a
//   length byte and that many PCM bytes repeated over the buffer.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "stress/host_calls.h"
#include "support/plugin_loader.h"

namespace {

constexpr int kMaxRecords = 48;
constexpr long kMaxFramesPerInput = 160000;  // about 80 extraction window: a fraction of a second
constexpr long kMinDelay = 6144;
constexpr long kMaxDelay = 8191;

winampDSPModule* modules[5];

[[noreturn]] void fail(const std::string& what) { failInvariant(what); }

// What the fuzzer knows of the engine since the last extraction Init.
struct EngineModel {
    bool ready = false;
    bool delayRuleHolds = false;  // no call beyond the ordinary since Init
    bool centerOnly = false;      // every processed call since Init asked for the center
    bool outputStarted = false;
    long long received = 0;
    long long returned = 0;

    void init() { *this = EngineModel{true, true, true, false, 0, 0}; }
};

EngineModel model;

bool decodeCall(FuzzReader& in, int module, HostCall& call, std::vector<uint8_t>& pattern, uint8_t& signal) {
    uint8_t sizeKind, lo, hi, width, channels, rateKind;
    uint32_t rateBits;
    if (!in.take(sizeKind) || !in.take(lo) || !in.take(hi) || !in.take(width) || !in.take(channels) ||
        !in.take(rateKind) || !in.take32(rateBits) || !in.take(signal))
        return false;
    const int v = lo | (hi << 8);
    call.module = module;
    switch (sizeKind % 8) {
        case 0: call.numsamples = 0; break;
        case 1: call.numsamples = -1 - v; break;
        case 2: call.numsamples = 1 + v % 64; break;
        case 3: call.numsamples = 1 + v % 4096; break;
        case 4: call.numsamples = 1 + v % kLongestOrdinaryCall; break;
        case 5: call.numsamples = kLongestOrdinaryCall - v % 16; break;
        case 6: call.numsamples = kLongestOrdinaryCall + 1 + v % 4096; break;  // the queue fills within the call
        default: call.numsamples = INT_MIN; break;
    }
    static const int widths[] = {8, 16, 24, 32, 8, 16, 24, 32, 12, 40, 0};
    call.bps = width % 12 < 11 ? widths[width % 12] : int(int8_t(width));
    call.nch = channels % 8 < 6 ? 2 : int(int8_t(channels));
    switch (rateKind % 8) {
        case 0: call.srate = 44100; break;
        case 1: call.srate = 48000; break;
        case 2: call.srate = 8000; break;
        case 3: call.srate = 0; break;
        case 4: call.srate = -int(rateBits & 0x7FFFFFFF); break;
        case 5: call.srate = INT_MAX; break;
        case 6: call.srate = int(rateBits); break;
        default: call.srate = 1 + int(rateBits % 1000); break;
    }
    pattern.clear();
    if (signal % 4 == 0) {
        uint8_t length;
        if (!in.take(length)) return false;
        for (int i = 0; i < length; ++i) {
            uint8_t b;
            if (!in.take(b)) break;
            pattern.push_back(b);
        }
    }
    return true;
}

void fillSignal(GuardedBuffer& buffer, const std::vector<uint8_t>& pattern, uint8_t signal) {
    uint32_t x = 0x9E3779B9u ^ signal;
    for (size_t i = 0; i < buffer.size; ++i) {
        uint8_t b;
        switch (signal % 4) {
            case 0: b = pattern.empty() ? 0 : pattern[i % pattern.size()]; break;
            case 1: b = (i / 256) % 2 ? 0xFF : 0x00; break;  // full-scale square, every width
            case 2: b = (i / 4) % 2 ? 0x7F : 0x80; break;    // alternating extremes
            default:
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                b = uint8_t(x);
                break;
        }
        buffer.payload()[i] = b;
    }
}

void checkExtraction(const HostCall& call, const GuardedBuffer& buffer, int result) {
    if (!model.ready || !isProcessed(call)) return;
    if (call.module == 0 || call.module == 2) model.centerOnly = false;
    if (model.centerOnly) {
        // Center on both channels, in every returned frame.
        const size_t bytes = size_t(call.bps / 8);
        for (size_t f = 0; f < size_t(result); ++f) {
            const uint8_t* left = buffer.payload() + 2 * bytes * f;
            if (std::memcmp(left, left + bytes, bytes) != 0) fail("center differs between channels, " + describe(call));
        }
    }
    // Past the queue's limit the driver drains before feeding on: the delay
    // may shrink for good, so its rule holds no longer until the next Init.
    if (call.numsamples > kLongestOrdinaryCall) model.delayRuleHolds = false;
    model.received += call.numsamples;
    model.returned += result;
    if (result > 0 && !model.outputStarted) {
        if (model.received < 8192) fail("output before 8192 input frames, " + describe(call));
        model.outputStarted = true;
    }
    const long long delay = model.received - model.returned;
    if (model.outputStarted && model.delayRuleHolds && (delay < kMinDelay || delay > kMaxDelay))
        fail("delay " + std::to_string(delay) + " outside 6144 .. 8191 after " + describe(call));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
#if defined(MIDSPLIT_FUZZ_PLUGIN)
    setenv("MIDSPLIT_PLUGIN", MIDSPLIT_FUZZ_PLUGIN, 0);
#endif
    PluginLibrary library = loadPlugin(pluginPath());
    if (!library.header) fail(std::string("cannot load ") + pluginPath());
    for (int i = 0; i < 5; ++i) {
        modules[i] = library.header->getModule(i);
        modules[i]->hDllInstance = library.handle;
    }
    return 0;  // the library stays loaded for the whole run
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Every input starts with the engine stopped.
    modules[0]->Quit(modules[0]);
    model = EngineModel{};
    FuzzReader in{data, size};
    long frames = 0;
    std::vector<uint8_t> pattern;
    for (int record = 0; record < kMaxRecords && frames < kMaxFramesPerInput; ++record) {
        uint8_t op;
        if (!in.take(op)) break;
        const int kind = op % 8;
        if (kind == 5 || kind == 6) {
            winampDSPModule* module = modules[(op >> 3) % kExtractionModules];
            if (kind == 5) {
                if (module->Init(module) != 0) fail("Init did not return 0");
                model.init();
            } else {
                module->Quit(module);
                model.ready = false;
            }
            continue;
        }
        if (kind == 7) {
            winampDSPModule* module = modules[kVocalRemoverModule];
            if (op & 8) module->Quit(module);
            else if (module->Init(module) != 0) fail("vocal remover Init did not return 0");
            continue;
        }
        HostCall call{};
        uint8_t signal;
        if (!decodeCall(in, kind, call, pattern, signal)) break;
        GuardedBuffer buffer(claimedBytes(call));
        fillSignal(buffer, pattern, signal);
        const std::vector<uint8_t> input = buffer.copyPayload();
        winampDSPModule* module = modules[call.module];
        const int result = module->ModifySamples(module, buffer.samples(), call.numsamples, call.bps, call.nch,
                                                 call.srate);
        const EngineKnowledge engine = model.ready ? EngineKnowledge::Ready : EngineKnowledge::NotReady;
        const std::string failure = checkHostCall(call, buffer, input, result, engine);
        if (!failure.empty()) fail(failure);
        if (call.module < kExtractionModules) checkExtraction(call, buffer, result);
        if (call.numsamples > 0) frames += call.numsamples;
    }
    return 0;
}
