/*
 * Converts between the caller's interleaved sample arrays and the engine's frames, one piece at a
 * time. Each call gets the array's base pointer and a frame offset, so successive pieces land side
 * by side in one buffer. Float output is only scaled and reports zero clipped samples, while
 * integer output is either encoded straight from the frames or first rounded to whole steps in
 * per-thread scratch and then stored.
 */
#include "python/src/sample_arrays.h"

#include <vector>

#include "audio/convert.h"
#include "audio/frame_encoding.h"
#include "audio/rounded_words.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "PCM and host samples share their byte order");

namespace {

template <class T>
const T* typed(const void* samples, int64_t at) {
    // Two samples per frame: frame 100 starts at element 200.
    return static_cast<const T*>(samples) + 2 * at;
}
template <class T>
T* typed(void* samples, int64_t at) {
    return static_cast<T*>(samples) + 2 * at;
}

// Scratch per thread: conversions run with the interpreter's lock released.
thread_local std::vector<double> doubles;
// Contents are valid only within one call; the next conversion on the same thread overwrites them.
thread_local std::vector<int32_t> steps, centerSteps;

// Stores what the caller left in steps, which must already hold 2 * n values; int16 ignores width.
void stepsOut(SampleType type, int n, int width, void* samples, int64_t at) {
    if (type == SampleType::Int16) stepsToSamples(steps.data(), n, 16, true, typed<int16_t>(samples, at));
    else stepsToSamples(steps.data(), n, width, false, typed<int32_t>(samples, at));
}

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
        // The loop bound is the scratch size, so the resize to exactly 2 * n keeps it inside this
        // piece.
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

bool isInteger(SampleType type) { return type == SampleType::Int16 || type == SampleType::Int32; }

int64_t roundedToSamples(SampleType type, const StereoFrame* frames, int n, void* samples, int64_t at, int bits) {
    const int width = type == SampleType::Int16 ? 16 : bits;
    steps.resize(std::size_t(n) * 2);
    roundedSteps(frames, n, width, nullptr, steps.data());
    stepsOut(type, n, width, samples, at);
    // Saturation is counted from the frames, not from the rounded steps.
    FrameEncoding encoding;
    return clippedSamples(frames, n, encoding);
}

// Both signals are rounded before subtracting, so written center plus sides gives the rounded
// input unless the sides saturate. With input 10.6 and center 4.3 steps, 11 - 4 stores 7; rounding
// the difference 6.3 would store 6 and lose a step.
int64_t sidesToSamples(SampleType type, const StereoFrame* input, const StereoFrame* center, int n, void* samples,
                       int64_t at, int bits) {
    const int width = type == SampleType::Int16 ? 16 : bits;
    steps.resize(std::size_t(n) * 2);
    centerSteps.resize(std::size_t(n) * 2);
    roundedSteps(input, n, width, nullptr, steps.data());
    roundedSteps(center, n, width, nullptr, centerSteps.data());
    // The result replaces the input's steps in place, where stepsOut reads it.
    const int64_t clipped = sidesSteps(steps.data(), centerSteps.data(), n, width, steps.data());
    stepsOut(type, n, width, samples, at);
    return clipped;
}
