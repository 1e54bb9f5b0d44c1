// The upmix's speakers in an output file: which containers carry their
// positions (WAV as WAVE_FORMAT_EXTENSIBLE and RF64 with the channel mask;
// FLAC, Ogg Vorbis and Opus by their channel order), the order each gives
// them (the layout's own, which is WAV's and FLAC's; Vorbis's for Ogg), and
// their samples interleaved in that order.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>

#include "effects/upmix_layout.h"

struct SpeakerOrder {
    int channels = 0;
    int of[kMaxUpmixChannels] = {};  // the file's channel i carries the layout's channel of[i]
};

// The container to write a layout in: WAV becomes WAVE_FORMAT_EXTENSIBLE,
// the only WAV header with a channel mask; any other stays.
int speakerFormat(int format);

// The order of the layout's speakers in `format`, or false with `error`
// (`path` for it) where the container cannot say which speaker a channel is.
bool speakerOrder(const UpmixLayout& layout, int format, const std::string& path, SpeakerOrder& order,
                  std::string& error);

// Tells a writer that has not written yet where each channel goes (WAV's
// and RF64's mask); the others carry it in their order. False if refused.
bool setSpeakerMap(SNDFILE* file, int format, const UpmixLayout& layout, const SpeakerOrder& order);

// count frames of the planar speakers into count * order.channels floats
// in the file's order.
void interleaveSpeakers(const float* const* speakers, const SpeakerOrder& order, int count, float* out);

// How many of the samples lie beyond full scale (an integer file clips them).
int64_t clippedSpeakers(const float* const* speakers, int channels, int count);
