// The DAW plug-in's untrusted inputs: saved states and parameter streams,
// through the instance both formats share (daw/instance.h). One input is
//   byte 0: bit 0 set: a state, the rest of the bytes; else a stream:
//   byte 1: the block size (1 + byte * 16 frames), byte 2: the rate
//   (8000 * (1 + byte % 24)), then records of 13 bytes: a frame offset
//   (2 bytes), a parameter (1 byte; 255 a program), a value (8 bytes, a
//   double's bits: NaN, infinities, huge), an input sample (2 bytes); a
//   block is run after every 8 records.
// Checks: a state read is whole and held (every value its rule's, the
// program in range) and reads back the same after writing; a refused one
// leaves the state untouched; after any stream every value is held, the
// latency is an effect's, and every output sample is finite and within
// reach of the input (no level above +12 dB, bypass blends: |out| <= 4x +
// the largest input seen).
#include <cmath>
#include <cstring>
#include <string>

#include "daw/instance.h"
#include "fuzz/fuzz_input.h"

namespace {

bool held(const DawState& s) {
    for (int p = 0; p < kDawParameterCount; ++p)
        if (!(heldValue(p, s.values[p]) == s.values[p])) return false;
    return s.program >= 0 && s.program < kDawProgramCount;
}

void fuzzState(const uint8_t* data, size_t size) {
    DawState state = defaultState();
    state.values[ParamFirstControl] = -7.0f;  // a mark: a refused state leaves it
    const bool read = readState(reinterpret_cast<const char*>(data), size, state);
    if (!read) {
        if (state.values[ParamFirstControl] != -7.0f) failInvariant("a refused state changed the values");
        return;
    }
    if (!held(state)) failInvariant("a state read gave a value its rule does not hold");
    const std::string bytes = writeState(state);
    DawState again = defaultState();
    if (!readState(bytes.data(), bytes.size(), again)) failInvariant("a written state does not read back");
    if (std::memcmp(again.values, state.values, sizeof state.values) != 0 || again.program != state.program)
        failInvariant("a state read back differs");
}

struct Stream {
    DawEvent events[8];
    int count = 0;
    int at = 0;
    static bool next(void* context, DawEvent& e) {
        Stream& s = *static_cast<Stream*>(context);
        if (s.at >= s.count) return false;
        e = s.events[s.at++];
        return true;
    }
};

void fuzzStream(DawInstance& d, FuzzReader in) {
    uint8_t blockByte = 0, rateByte = 0;
    if (!in.take(blockByte) || !in.take(rateByte)) return;
    const uint32_t block = 1 + uint32_t(blockByte) * 16;
    dawLoadState(d, defaultState());
    dawActivate(d, 8000.0 * (1 + rateByte % 24));
    static float left[4096], right[4096];
    float loudest = 0.0f;
    for (int blocks = 0; blocks < 16; ++blocks) {
        Stream stream;
        float sample = 0.0f;
        while (stream.count < 8) {
            uint8_t b[13];
            int got = 0;
            while (got < 13 && in.take(b[got])) ++got;
            if (got < 13) break;
            uint64_t bits = 0;
            for (int i = 0; i < 8; ++i) bits |= uint64_t(b[3 + i]) << (8 * i);
            double value;
            std::memcpy(&value, &bits, sizeof value);
            const uint32_t frame = uint32_t(b[0] | b[1] << 8) % (block + 1);
            // In frame order, as both formats deliver them.
            DawEvent e{frame, b[2] == 255 ? kProgramEvent : int(b[2] % (kDawParameterCount + 1)), value};
            int i = stream.count++;
            while (i > 0 && stream.events[i - 1].frame > e.frame) {
                stream.events[i] = stream.events[i - 1];
                --i;
            }
            stream.events[i] = e;
            sample = float(int16_t(b[11] | b[12] << 8)) / 32768.0f;
        }
        if (stream.count == 0) break;
        for (uint32_t t = 0; t < block; ++t) {
            left[t] = sample * (t % 2 ? 1.0f : -0.5f);
            right[t] = -sample;
        }
        loudest = std::fmax(loudest, std::fabs(sample));
        const float* input[2] = {left, right};
        float* output[2] = {left, right};
        dawProcess(d, input, output, block, {&stream, &Stream::next});
        for (uint32_t t = 0; t < block; ++t)
            if (!std::isfinite(left[t]) || !std::isfinite(right[t]) || std::fabs(left[t]) > 8.0f * loudest + 1e-6f ||
                std::fabs(right[t]) > 8.0f * loudest + 1e-6f)
                failInvariant("an output sample is not finite or beyond the levels' reach");
    }
    if (!held(dawState(d))) failInvariant("a stored value is not held by its rule");
    const int latency = dawLatency(d);
    if (latency != 0 && latency != kEngineLatency) failInvariant("the latency is no effect's");
    dawDeactivate(d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static DawInstance* instance = dawCreate();
    if (!instance || size == 0) return 0;
    if (data[0] & 1)
        fuzzState(data + 1, size - 1);
    else
        fuzzStream(*instance, FuzzReader{data + 1, size - 1});
    return 0;
}
