// Reading audio files through libsndfile: integer files as interleaved
// int32 words (the sample at the top of the word, libsndfile's int layout),
// so samples pass bit-exactly; floating-point and lossy files as doubles at
// full scale +-1.0. Functions return false (or -1) and set a one-line `error`
// on failure. A reader belongs to one thread; close it exactly once.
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

#include "tools/midsplit/outputs/audio_format.h"
#include "tools/midsplit/reading/mpeg_stream.h"
#include "tools/midsplit/reading/patched_file.h"

struct SoundReader {
    SNDFILE* file = nullptr;
    SF_INFO info{};
    SampleKind kind{};
    std::string path;
    int fd = -1;                 // the file opened by name, owned by the reader
    SF_VIRTUAL_IO* io = nullptr; // or the caller's virtual I/O
    void* ioData = nullptr;
    std::shared_ptr<PatchedFile> patched;  // the file's own virtual I/O: large reads, a streamed header's sizes
    std::shared_ptr<MpegStream> mpeg;      // MPEG audio, decoded past libsndfile's estimate (mpeg_stream.h)
    bool lengthKnown = false;    // info.frames is the header's count (not a stream's SF_COUNT_MAX)
    bool countPromised = false;  // and the header promised it (not a streamed header's estimate)
    bool countedFrames = false;  // info.frames was counted frame by frame (an MP3 without a Xing tag)
    int64_t headerFrames = -1;   // what the container promised beyond the end of the file, else -1
    int64_t framesRead = 0;      // since the open or the last rewind
    bool spilled = false;        // a stream, read into a temporary file first (stdin_spill.h)
    bool unrecognised = false;   // after a failed open: libsndfile knows no such format
    struct stat identity {};     // of the file opened by name (st_ino 0 otherwise)
};

// Opens `path` once; its identity is kept for inputUnchanged. "-" is
// standard input; a pipe there or at the name (a FIFO, /dev/stdin, /dev/fd/N)
// is read to its end into a temporary file first. A named terminal or other
// device is refused.
bool openReader(const std::string& path, SoundReader& reader, std::string& error);
// Opens audio through libsndfile's virtual I/O (`name` is for messages).
bool openVirtualReader(SF_VIRTUAL_IO& io, void* userData, const std::string& name, SoundReader& reader,
                       std::string& error);
// What the effects need of an input: two channels, a sample rate, and audio.
bool checkInput(const SoundReader& reader, std::string& error);
// Reads up to `frames` frames of an integer file into `words` (frames *
// channels of them). Returns the frames read, 0 at the end or at a decoding
// error (see finishReading).
long readWords(SoundReader& reader, int32_t* words, int frames);
// Whether readShorts gives this file's samples: 16-bit integer audio.
bool readsShorts(const SoundReader& reader);
// The same as int16 samples (half the bytes, no shifting: what a 16-bit
// file holds), for a file readsShorts accepts.
long readShorts(SoundReader& reader, int16_t* samples, int frames);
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
