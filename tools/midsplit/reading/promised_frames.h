// What a file's container promised, read from its own size fields.
//
// libsndfile counts the frames of a cut file by what the file still holds
// and says nothing; the header's size field tells what should be there. A
// streamed header (written to a pipe, with nothing to seek back to) gives
// "unknown" instead (0xFFFFFFFF in WAV, AU and the RF64 data chunk, -1 in
// CAF, 0x7F000000 bytes in sox's AIFF, 0 samples in FLAC, no Xing/Info tag
// in MP3): the audio then lasts
// until the end of the file.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

struct PromisedLength {
    bool unknown = false;  // a streamed header: until the end
    int64_t frames = -1;   // what the header promised beyond what the file holds, else -1
};

// `header`: the file's first bytes (up to a few hundred kilobytes);
// `fileBytes`: its whole length; `info`: libsndfile's view of it.
PromisedLength promisedLength(const std::string& header, int64_t fileBytes, const SF_INFO& info);

// Bytes to read in place of the file's own at `offset`.
struct HeaderPatch {
    int64_t offset = 0;
    std::string bytes;
};

// libsndfile refuses a streamed RF64 (ds64 sizes of 0) or CAF header (a
// data size of -1), or finds no audio in it: the sizes that make it read
// the audio to the end of the file, or none where the header needs none.
std::vector<HeaderPatch> streamedSizePatches(const std::string& header, int64_t fileBytes);
