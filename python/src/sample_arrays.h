// Interleaved stereo sample arrays of the module's four types and the
// engine's frames, through the file tool's own conversions: int16 and int32
// enter as 16- and 32-bit PCM (audio/convert.h) as the tool's integer input
// does and leave through its encoding (audio/frame_encoding.h),
// the engine's PCM rounding; float32 and float64
// enter as x * 65536 and leave as value / 65536, float32 rounded from that
// double as libsndfile rounds it into a float file. Non-finite float samples
// enter as 0 and are counted.
#pragma once

#include <cstdint>

#include "audio/stereo_frame.h"

enum class SampleType { Float32, Float64, Int16, Int32 };

// n frames from frame `at` of `samples` into frames; returns the non-finite samples.
int64_t samplesToFrames(SampleType type, const void* samples, int64_t at, int n, StereoFrame* frames);
// n frames into `samples` from frame `at`, int32 samples `bits` wide (32,
// or 24 as the tool's 24-bit files read back as words); returns how many
// integer samples saturated at full scale.
int64_t framesToSamples(SampleType type, const StereoFrame* frames, int n, void* samples, int64_t at, int bits = 32);

// The clean mask's integer results (int16, int32 `bits` wide), as the file
// tool writes them (audio/rounded_words.h): rounded at the
// width; the sides as the input's samples minus the center's, from the
// input frames and the center frames they belong to. Both return how many
// samples saturated.
bool isInteger(SampleType type);
int64_t roundedToSamples(SampleType type, const StereoFrame* frames, int n, void* samples, int64_t at, int bits = 32);
int64_t sidesToSamples(SampleType type, const StereoFrame* input, const StereoFrame* center, int n, void* samples,
                       int64_t at, int bits = 32);
