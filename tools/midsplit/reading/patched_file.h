// An open file read through libsndfile's virtual I/O with a few of its
// header bytes replaced (streamedSizePatches): a streamed header's unknown
// sizes read as the file's own length. The file itself is never written.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <vector>

#include "tools/midsplit/reading/promised_frames.h"

struct PatchedFile {
    int fd = -1;  // the caller's
    int64_t position = 0;
    std::vector<HeaderPatch> patches;
    SF_VIRTUAL_IO io{};
};

void openPatchedFile(PatchedFile& file, int fd, std::vector<HeaderPatch> patches);
