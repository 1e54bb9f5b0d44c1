#include "engine/stream.h"

#include <cstddef>
#include <cstdint>

#include "audio/convert.h"
#include "engine/stream_loop.h"

namespace {

// The host's interleaved stereo PCM, as the shared loops see it.
struct PcmIo {
    uint8_t* in;
    uint8_t* out;
    int bps;
    int frameBytes;

    void read(int at, StereoFrame* to, int n) const {
        convertSamples(PcmToFrames, in + static_cast<std::ptrdiff_t>(at) * frameBytes, &to->left, n, bps, 2);
    }
    void write(int at, const StereoFrame* from, int n) const {
        convertSamples(FramesToPcm, out + static_cast<std::ptrdiff_t>(at) * frameBytes,
                       const_cast<double*>(&from->left), n, bps, 2);
    }
};

}  // namespace

int processStream(EngineState& state, const void* input, int numFrames, void* output, int bps,
                  int sampleRate, bool outputCenter, bool bassToSides) {
    state.sampleRate = sampleRate;
    state.outputCenter = outputCenter;
    state.bassToSides = bassToSides;

    // The ring is filled before any output is written, and the queue never
    // holds output for input that has not arrived, so writing the output over
    // the input (the same buffer) never overtakes the frames still to be read.
    const PcmIo io{static_cast<uint8_t*>(const_cast<void*>(input)), static_cast<uint8_t*>(output), bps,
                   2 * (bps / 8)};
    const int written = feedRing(state, io, numFrames);
    if (written < 0) return kInconsistentQueue;
    return drainQueue(state, io, written, numFrames);
}
