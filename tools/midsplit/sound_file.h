// Audio files through libsndfile, as interleaved int32 host words (the audio
// at the top of the word; see pcm_pack.h).
//
// Integer formats are read and written with libsndfile's int calls, so
// samples pass bit-exactly; floating-point and lossy formats go through
// doubles, converted to and from words by floatToWord / wordToFloat.
// Functions return false (or -1) and set a one-line `error` on failure.
// A reader or writer belongs to one thread; close it exactly once.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/midsplit/audio_format.h"

struct SoundReader {
    SNDFILE* file = nullptr;
    SF_INFO info{};
    SampleKind kind{};
    std::string path;
    std::vector<double> floats;  // scratch for floating-point reads
};

struct SoundWriter {
    SNDFILE* file = nullptr;
    int fd = -1;
    int format = 0;
    SampleKind kind{};
    std::string path;            // the name messages give (the final output's)
    std::vector<double> floats;  // scratch for floating-point writes
};

bool openReader(const std::string& path, SoundReader& reader, std::string& error);
// Reads up to `frames` frames into `words` (frames * channels of them).
// Returns the frames read, 0 at the end, -1 on a read error.
long readWords(SoundReader& reader, int32_t* words, int frames, std::string& error);
void closeReader(SoundReader& reader);

// Opens a stereo writer of `format` on the open descriptor `fd`, which it
// owns from then on (closed by closeWriter, or here on failure). `path` is
// only for messages.
bool openWriter(int fd, const std::string& path, int format, int sampleRate, SoundWriter& writer,
                std::string& error);
bool writeWords(SoundWriter& writer, const int32_t* words, int frames, std::string& error);
// Finishes the file (headers, codec flush); false if that failed.
bool closeWriter(SoundWriter& writer, std::string& error);
