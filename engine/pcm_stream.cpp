// The integer and engine-scale stream drivers behind engine.h: the shared
// feed and drain loops over interleaved PCM or plain frames.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "audio/pcm_kernels.h"
#include "audio/pcm_width.h"
#include "engine/engine.h"
#include "engine/kernels.h"
#include "engine/stream_loop.h"

namespace {

// The host's interleaved stereo PCM, as the shared loops see it: the
// conversion goes straight between the host's buffer and the ring or a block.
struct PcmIo {
    const uint8_t* in;
    uint8_t* out;
    PcmReader reader;
    PcmWriter writer;
    int frameBytes;

    void read(int at, StereoFrame* to, int n) const {
        reader(in + static_cast<std::ptrdiff_t>(at) * frameBytes, &to->left, 2 * n);
    }
    void write(int at, const StereoFrame* from, int n) const {
        writer(&from->left, out + static_cast<std::ptrdiff_t>(at) * frameBytes, 2 * n);
    }
};

// Engine-scale frames in and out, copied as they are.
struct FrameIo {
    const StereoFrame* in;
    StereoFrame* out;

    void read(int at, StereoFrame* to, int n) const { std::memmove(to, in + at, sizeof(StereoFrame) * n); }
    void write(int at, const StereoFrame* from, int n) const {
        std::memmove(out + at, from, sizeof(StereoFrame) * n);
    }
};

// The ring is filled before any output is written, and the queue never
// holds output for input that has not arrived, so writing the output over
// the input (the same buffer) never overtakes the frames still to be read.
template <class Io>
int processStream(EngineState& state, const Io& io, int numFrames) {
    if (numFrames <= 0) return 0;
    return drainQueue(state, io, feedRing(state, io, numFrames), numFrames);
}

}  // namespace

int engineProcessPcm(EngineState& state, const void* input, int numFrames, void* output, int bps) {
    // The width's loops, picked once for the call.
    if (!isPcmWidth(bps)) return 0;
    const int width = pcmSampleBytes(bps) - 1;
    const PcmKernels& kernels = *state.kernels->pcm;
    const PcmIo io{static_cast<const uint8_t*>(input), static_cast<uint8_t*>(output), kernels.read[width],
                   kernels.write[width], 2 * (width + 1)};
    return processStream(state, io, numFrames);
}

int engineProcessFrames(EngineState& state, const StereoFrame* input, int numFrames, StereoFrame* output) {
    return processStream(state, FrameIo{input, output}, numFrames);
}
