/*
 * Presents a file to libsndfile with some bytes replaced in memory as they are read. The callbacks
 * keep their own position and read with pread, so the descriptor's offset is neither used nor
 * moved.
 */
#include "tools/midsplit/reading/patched_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

PatchedFile& fileOf(void* data) { return *static_cast<PatchedFile*>(data); }

sf_count_t patchedLength(void* data) {
    struct stat st {};
    return fstat(fileOf(data).fd, &st) == 0 ? sf_count_t(st.st_size) : -1;
}

sf_count_t patchedSeek(sf_count_t offset, int whence, void* data) {
    PatchedFile& f = fileOf(data);
    const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f.position : patchedLength(data);
    if (base < 0 || base + offset < 0) return -1;
    f.position = base + offset;
    return f.position;
}

sf_count_t patchedRead(void* buffer, sf_count_t count, void* data) {
    PatchedFile& f = fileOf(data);
    ssize_t got;
    // A read interrupted by a signal is tried again rather than taken for the end of the file.
    do got = pread(f.fd, buffer, std::size_t(count), f.position);
    while (got < 0 && errno == EINTR);
    if (got <= 0) return 0;
    char* bytes = static_cast<char*>(buffer);
    for (const HeaderPatch& p : f.patches) {
        // Only the overlap of patch and read is copied. An 8-byte patch at 20 and a 16-byte read
        // at 24 overlap from 24 to 28, so patch bytes 4 to 7 land at the buffer's start.
        const int64_t from = std::max(p.offset, f.position);
        const int64_t to = std::min(p.offset + int64_t(p.bytes.size()), f.position + got);
        if (from < to) std::memcpy(bytes + (from - f.position), p.bytes.data() + (from - p.offset), std::size_t(to - from));
    }
    f.position += got;
    return got;
}

sf_count_t patchedWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t patchedTell(void* data) { return fileOf(data).position; }

}  // namespace

// The callbacks cast their user data to PatchedFile, so this same object must be passed with its
// io and outlive the reading.
void openPatchedFile(PatchedFile& file, int fd, std::vector<HeaderPatch> patches) {
    file.fd = fd;
    file.position = 0;
    file.patches = std::move(patches);
    file.io.get_filelen = patchedLength;
    file.io.seek = patchedSeek;
    file.io.read = patchedRead;
    file.io.write = patchedWrite;
    file.io.tell = patchedTell;
}
