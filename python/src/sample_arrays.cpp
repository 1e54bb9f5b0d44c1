#include "python/src/sample_arrays.h"

#include <vector>

#include "audio/convert.h"
#include "audio/frame_encoding.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "PCM and host samples share their byte order");

namespace {

template <class T>
const T* typed(const void* samples, int64_t at) {
    return static_cast<const T*>(samples) + 2 * at;
}
template <class T>
T* typed(void* samples, int64_t at) {
    return static_cast<T*>(samples) + 2 * at;
}

// Scratch per thread: conversions run with the interpreter's lock released.
thread_local std::vector<double> doubles;

}  // namespace

int64_t samplesToFrames(SampleType type, const void* samples, int64_t at, int n, StereoFrame* frames) {
    switch (type) {
    case SampleType::Float64: return framesFromFloats(typed<double>(samples, at), n, frames);
    case SampleType::Float32: {
        const float* in = typed<float>(samples, at);
        doubles.assign(in, in + std::size_t(n) * 2);
        return framesFromFloats(doubles.data(), n, frames);
    }
    case SampleType::Int16: pcmToFrames(typed<int16_t>(samples, at), &frames[0].left, n, 16, 2); return 0;
    case SampleType::Int32: pcmToFrames(typed<int32_t>(samples, at), &frames[0].left, n, 32, 2); return 0;
    }
    return 0;
}

int64_t framesToSamples(SampleType type, const StereoFrame* frames, int n, void* samples, int64_t at, int bits) {
    FrameEncoding encoding;
    switch (type) {
    case SampleType::Float64:
        encoding.floatScale = true;
        encodeFrames(frames, n, encoding, typed<double>(samples, at));
        return 0;
    case SampleType::Float32: {
        encoding.floatScale = true;
        doubles.resize(std::size_t(n) * 2);
        encodeFrames(frames, n, encoding, doubles.data());
        float* out = typed<float>(samples, at);
        for (std::size_t i = 0; i < doubles.size(); ++i) out[i] = float(doubles[i]);
        return 0;
    }
    case SampleType::Int16:
        encoding.bps = 16;
        encoding.shorts = true;
        return encodeFrames(frames, n, encoding, typed<int16_t>(samples, at));
    case SampleType::Int32:
        encoding.bps = bits;
        return encodeFrames(frames, n, encoding, typed<int32_t>(samples, at));
    }
    return 0;
}
