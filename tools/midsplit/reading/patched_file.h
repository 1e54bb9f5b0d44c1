// An open file read through libsndfile's virtual I/O in large reads into
// one reused buffer (libsndfile itself reads a few kilobytes at a time),
// with a few of its header bytes replaced (streamedSizePatches, or none): a
// streamed header's unknown sizes read as the file's own length. The file
// itself is never written.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <vector>

#include "tools/midsplit/reading/promised_frames.h"

struct PatchedFile {
    int fd = -1;  // the caller's
    int64_t position = 0;
    std::vector<HeaderPatch> patches;
    std::vector<char> buffer;            // the file's bytes [bufferStart, bufferStart + buffered)
    int64_t bufferStart = 0;
    std::size_t buffered = 0;
    SF_VIRTUAL_IO io{};
};

constexpr std::size_t kReadBytes = 1 << 20;
// A read this large goes straight to the caller's buffer (libsndfile reads
// 16-bit samples into the caller's own).
constexpr std::size_t kDirectReadBytes = 64 << 10;

void openPatchedFile(PatchedFile& file, int fd, std::vector<HeaderPatch> patches);
