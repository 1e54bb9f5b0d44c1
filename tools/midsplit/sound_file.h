// Audio files through libsndfile, as interleaved int32 host words (the audio
// at the top of the word; see pcm_pack.h).
//
// Integer formats are read and written with libsndfile's int calls, so
// samples pass bit-exactly; floating-point and lossy formats go through
// doubles, converted to and from words by floatToWord / wordToFloat.
// Functions return false (or -1) and set a one-line `error` on failure.
// A reader or writer belongs to one thread; close it exactly once.
//
// A reader counts the frames it returns, so finishReading can hold them
// against the header's count: libsndfile ends a damaged file early without
// an error, and that must not pass for the end of the audio.
#pragma once

#include <sndfile.h>
#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/midsplit/audio_format.h"

struct SoundReader {
    SNDFILE* file = nullptr;
    SF_INFO info{};
    SampleKind kind{};
    std::string path;
    int fd = -1;                 // the file opened by name, owned by the reader
    SF_VIRTUAL_IO* io = nullptr; // or the caller's virtual I/O
    void* ioData = nullptr;
    bool lengthKnown = false;    // info.frames is the header's count (not a stream's SF_COUNT_MAX)
    int64_t headerFrames = -1;   // what a WAV or AIFF header promised beyond the end of the file, else -1
    int64_t framesRead = 0;      // since the open or the last rewind
    struct stat identity {};     // of the file opened by name (st_ino 0 otherwise)
    std::vector<double> floats;  // scratch for floating-point reads
};

// What a writer writes through (libsndfile's virtual I/O), so that the first
// failing write's errno is kept: libsndfile reports a short write without a
// cause. A channel without a descriptor discards the bytes (a trial writer).
// Writes to a descriptor are gathered into pieces of kChannelBuffer bytes
// (the write seam counts libsndfile's calls, not these pieces).
struct WriteChannel {
    int fd = -1;
    int failure = 0;                      // errno of the first failed write
    int64_t position = 0, length = 0;     // of a discarding channel
    std::string pending;                  // bytes for the descriptor's current offset
};

struct SoundWriter {
    SNDFILE* file = nullptr;
    int format = 0;
    int sampleRate = 0;
    SampleKind kind{};
    std::string path;            // the name messages give (the final output's)
    int64_t framesWritten = 0;
    std::unique_ptr<WriteChannel> channel;
    std::vector<double> floats;  // scratch for floating-point writes
};

// Opens `path` once; its identity is kept for inputUnchanged.
bool openReader(const std::string& path, SoundReader& reader, std::string& error);
// Opens audio through libsndfile's virtual I/O (`name` is for messages).
bool openVirtualReader(SF_VIRTUAL_IO& io, void* userData, const std::string& name, SoundReader& reader,
                       std::string& error);
// What the effects need of an input: two channels, a sample rate, and audio.
bool checkInput(const SoundReader& reader, std::string& error);
// Reads up to `frames` frames into `words` (frames * channels of them).
// Returns the frames read, 0 at the end or at a decoding error (see finishReading).
long readWords(SoundReader& reader, int32_t* words, int frames, std::string& error);
// The same as doubles at full scale +-1.0 (for floating-point and lossy files).
long readDoubles(SoundReader& reader, double* samples, int frames);
// Back to the first frame of the same open file, for another pass.
bool rewindReader(SoundReader& reader, std::string& error);
// After the last read: libsndfile reports no error, and as many frames came
// as the header promised (fewer only with `acceptShort`, and never none).
bool finishReading(const SoundReader& reader, bool acceptShort, std::string& error);
// The file at the input's name is still the one opened, unmodified.
bool inputUnchanged(const SoundReader& reader, std::string& error);
void closeReader(SoundReader& reader);

// The option that lets a short input through, as finishReading names it.
extern const char* const kAcceptShortOption;

// Opens a stereo writer of `format` on the open descriptor `fd`, which stays
// the caller's. `stream`: a pipe or terminal, written strictly in order.
// `path` is only for messages. `shrinkToWav`: an RF64 format that turns out
// to fit in a WAV file is written as WAV.
bool openWriter(int fd, bool stream, const std::string& path, int format, int sampleRate, SoundWriter& writer,
                std::string& error, bool shrinkToWav = false);
bool writeWords(SoundWriter& writer, const int32_t* words, int frames, std::string& error);
// 16-bit samples, for 16-bit writers.
bool writeShorts(SoundWriter& writer, const int16_t* samples, int frames, std::string& error);
// Doubles at full scale +-1.0, for floating-point writers: no clipping.
bool writeDoubles(SoundWriter& writer, const double* samples, int frames, std::string& error);
// Finishes the file (headers, codec flush); false if that failed.
bool closeWriter(SoundWriter& writer, std::string& error);
// Whether libsndfile can open and encode `format` at `sampleRate`, tried on a
// writer that discards its bytes; `error` says what to choose instead.
bool canEncode(int format, int sampleRate, const std::string& path, std::string& error);
