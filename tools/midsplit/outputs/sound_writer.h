// Writing audio files through libsndfile: interleaved int32 words (the
// sample at the top of the word, libsndfile's int layout) for integer files,
// so samples pass bit-exactly; doubles at full scale +-1.0 for floating-point
// and lossy files; floats at full scale for the upmix's speakers (any file:
// libsndfile converts them, clipped at full scale). Functions return false and set a one-line `error` on
// failure. A writer belongs to one thread; close it exactly once.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/midsplit/outputs/audio_format.h"
#include "tools/midsplit/outputs/write_channel.h"

struct SoundWriter {
    SNDFILE* file = nullptr;
    int format = 0;
    int sampleRate = 0;
    SampleKind kind{};
    int channels = 2;
    std::string path;            // the name messages give (the final output's)
    int64_t framesWritten = 0;
    std::unique_ptr<WriteChannel> channel;
    std::vector<double> floats;  // scratch for floating-point writes
};

// Opens a writer of `channels` channels of `format` on the open descriptor
// `fd`, which stays the caller's. `stream`: a pipe or terminal, written
// strictly in order. `path` is only for messages. `shrinkToWav`: an RF64
// format that turns out to fit in a WAV file is written as WAV.
bool openWriter(int fd, bool stream, const std::string& path, int format, int sampleRate, SoundWriter& writer,
                std::string& error, bool shrinkToWav = false, int channels = 2);
// Words; a floating-point writer takes them as word / 2^31.
bool writeWords(SoundWriter& writer, const int32_t* words, int frames, std::string& error);
// 16-bit samples, for 16-bit writers.
bool writeShorts(SoundWriter& writer, const int16_t* samples, int frames, std::string& error);
// Doubles at full scale +-1.0, for floating-point writers: no clipping.
bool writeDoubles(SoundWriter& writer, const double* samples, int frames, std::string& error);
// Floats at full scale +-1.0 for any writer; an integer file gets them
// rounded and clipped at full scale.
bool writeFloats(SoundWriter& writer, const float* samples, int frames, std::string& error);
// Finishes the file (headers, codec flush); false if that failed.
bool closeWriter(SoundWriter& writer, std::string& error);
// Whether libsndfile can open and encode `format` at `sampleRate` with
// `channels` channels, tried on a writer that discards its bytes; `error`
// says what to choose instead.
bool canEncode(int format, int sampleRate, const std::string& path, std::string& error, int channels = 2);
