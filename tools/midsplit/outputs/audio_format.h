// Choosing sample widths and output formats from libsndfile format codes.
//
// A format code is libsndfile's SF_FORMAT_* major type | subtype | endianness.
// The effects run on integer input at a PCM width, as the player's modules
// do: integer formats at their own width, floating-point and lossy formats
// in the engine's float scale.
// Pure functions over libsndfile's format tables; no files are opened.
#pragma once

#include <cstdint>
#include <string>

#include "tools/midsplit/cli/options.h"

struct SampleKind {
    int bps;        // width the samples carry, as the player's PCM: 8, 16, 24 or 32
    bool isFloat;   // floating-point or lossy: read and written as floats
};

// The kind of samples a file with this format code holds.
SampleKind sampleKindOf(int format);

// The width the effect runs at: the input's, or the output's when that is wider
// (feeding the wider width loses nothing: dropping low bits afterwards gives
// the same samples as running at the narrower width).
int processingBps(SampleKind input, SampleKind output);

// The format to write `path` in: the container named by its extension (none:
// the input's), in the input's own encoding where the container has it, else
// the input's width; `width` overrides the width. Returns 0 and sets `error`
// when no such format can be written.
int chooseOutputFormat(int inputFormat, const std::string& path, SampleWidth width, int sampleRate,
                       std::string& error);

// The format to write `frames` frames of `channels` channels of `format` in
// (-1: not known in advance): a WAV file that would pass the 4 GiB its size
// fields can count becomes RF64; other containers with 32-bit sizes are
// refused (0, `error`).
int formatForLength(int format, int64_t frames, const std::string& path, std::string& error, int channels = 2);

// Whether libsndfile should write a WAV file after all if the RF64 file of
// formatForLength turns out small (its length was not known in advance).
bool rf64MayShrink(int chosenFormat, int requestedFormat);

// Whether `format` runs its samples through a codec (FLAC, ALAC, Vorbis,
// Opus, MPEG) that costs more than copying them.
bool isCompressed(int format);

// "FLAC, 16-bit" and the like, for messages.
std::string describeFormat(int format);
