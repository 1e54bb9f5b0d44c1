// One ModifySamples call as a hostile player makes it, and the checks every
// such call must pass, whatever the threads, formats and lifecycle around it.
// Shared by the stress tests (GoogleTest) and the fuzz target (libFuzzer), so
// it depends on nothing but the player's records and the standard library.
//
// The PCM lives between two guard zones of a fixed pattern: a call that
// writes one byte before or past the buffer the player described is caught.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "interfaces/winamp_dsp.h"

constexpr int kExtractionModules = 4;        // modules 0 .. 3 share the engine
constexpr int kVocalRemoverModule = 4;
constexpr int kLongestOrdinaryCall = 63488;  // 31 blocks: the queue never fills below this
constexpr int kGuardBytes = 64;
constexpr uint8_t kGuardPattern = 0xA5;

struct HostCall {
    int module;      // 0 .. 4
    int numsamples;  // frames the player claims, any int
    int bps;         // any int
    int nch;         // any int
    int srate;       // any int
};

// The formats the effects process; everything else passes through untouched.
inline bool isProcessed(const HostCall& call) {
    return call.nch == 2 && call.numsamples > 0 && call.bps >= 8 && call.bps <= 32 && call.bps % 8 == 0;
}

// Bytes the player's buffer holds for the call's claimed format (0 for
// non-positive counts, channels or widths).
inline size_t claimedBytes(const HostCall& call) {
    if (call.numsamples <= 0 || call.nch <= 0 || call.bps <= 0) return 0;
    return size_t(call.numsamples) * size_t(call.nch) * size_t((call.bps + 7) / 8);
}

struct GuardedBuffer {
    std::vector<uint8_t> storage;  // guard, payload, guard
    size_t size = 0;               // payload bytes

    explicit GuardedBuffer(size_t payloadBytes)
        : storage(payloadBytes + 2 * kGuardBytes, kGuardPattern), size(payloadBytes) {}
    uint8_t* payload() { return storage.data() + kGuardBytes; }
    const uint8_t* payload() const { return storage.data() + kGuardBytes; }
    short* samples() { return reinterpret_cast<short*>(payload()); }
    bool guardsIntact() const {
        for (int i = 0; i < kGuardBytes; ++i)
            if (storage[i] != kGuardPattern || storage[kGuardBytes + size + i] != kGuardPattern) return false;
        return true;
    }
    std::vector<uint8_t> copyPayload() const { return {payload(), payload() + size}; }
};

// What the caller knows about the engine when it makes an extraction call.
enum class EngineKnowledge {
    Unknown,   // another thread may Init or Quit at any moment
    NotReady,  // before Init or after Quit: audio must pass through
    Ready,
};

inline std::string describe(const HostCall& call) {
    return "module " + std::to_string(call.module) + " numsamples " + std::to_string(call.numsamples) + " bps " +
           std::to_string(call.bps) + " nch " + std::to_string(call.nch) + " srate " + std::to_string(call.srate);
}

// Checks a finished call against the input it was given. Returns an empty
// string when every invariant holds, else what went wrong.
inline std::string checkHostCall(const HostCall& call, const GuardedBuffer& buffer,
                                 const std::vector<uint8_t>& input, int result, EngineKnowledge engine) {
    const std::string where = " (" + describe(call) + ", result " + std::to_string(result) + ")";
    if (!buffer.guardsIntact()) return "bytes written outside the buffer" + where;
    const bool passThrough =
        !isProcessed(call) || (call.module < kExtractionModules && engine == EngineKnowledge::NotReady);
    if (passThrough) {
        if (result != call.numsamples) return "pass-through did not return numsamples" + where;
        if (buffer.size && std::memcmp(buffer.payload(), input.data(), buffer.size) != 0)
            return "pass-through changed the buffer" + where;
        return {};
    }
    if (result < 0 || result > call.numsamples) return "result outside 0 .. numsamples" + where;
    if (call.module == kVocalRemoverModule) {
        if (result != call.numsamples) return "vocal remover did not return numsamples" + where;
        // Both channels carry the same half difference.
        const size_t sampleBytes = size_t(call.bps / 8);
        for (size_t frame = 0; frame < size_t(result); ++frame) {
            const uint8_t* left = buffer.payload() + 2 * sampleBytes * frame;
            if (std::memcmp(left, left + sampleBytes, sampleBytes) != 0)
                return "vocal remover frame " + std::to_string(frame) + " differs between channels" + where;
        }
    }
    return {};
}
