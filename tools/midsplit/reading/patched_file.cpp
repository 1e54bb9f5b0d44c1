/*
 * Gives libsndfile a read-only view of a descriptor through callbacks that share one PatchedFile
 * as user data. patchedRead fetches bytes through bufferedRead, lays the patches over the caller's
 * copy and then advances the position. patchedSeek moves only that position; the buffer stays and
 * is matched against it at the next read. openPatchedFile must fill in the callbacks before `io`
 * is used.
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

ssize_t readAt(int fd, char* to, std::size_t count, int64_t at) {
    ssize_t got;
    do got = pread(fd, to, count, at);
    while (got < 0 && errno == EINTR);
    return got;
}

// Up to `count` bytes at the position: from the buffer, which is filled
// again where it does not hold them; a large read goes straight to the
// caller.
ssize_t bufferedRead(PatchedFile& f, char* to, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const int64_t at = f.position + int64_t(done);
        if (at >= f.bufferStart && at < f.bufferStart + int64_t(f.buffered)) {
            const std::size_t from = std::size_t(at - f.bufferStart);
            const std::size_t n = std::min(count - done, f.buffered - from);
            std::memcpy(to + done, f.buffer.data() + from, n);
            done += n;
            continue;
        }
        // Tested on what is still missing: with 100 bytes buffered, a read of 64 KiB + 100 copies
        // those and fetches the other 64 KiB directly.
        if (count - done >= kDirectReadBytes) {
            const ssize_t got = readAt(f.fd, to + done, count - done, at);
            if (got <= 0) break;
            done += std::size_t(got);
            continue;
        }
        f.buffer.resize(kReadBytes);
        const ssize_t got = readAt(f.fd, f.buffer.data(), kReadBytes, at);
        f.bufferStart = at;
        f.buffered = got > 0 ? std::size_t(got) : 0;
        if (got <= 0) break;
    }
    // An error after some bytes still returns those bytes; with none, an error looks like the end
    // of the file.
    return done > 0 ? ssize_t(done) : 0;
}

sf_count_t patchedRead(void* buffer, sf_count_t count, void* data) {
    PatchedFile& f = fileOf(data);
    if (count <= 0) return 0;
    const ssize_t got = bufferedRead(f, static_cast<char*>(buffer), std::size_t(count));
    if (got <= 0) return 0;
    char* bytes = static_cast<char*>(buffer);
    for (const HeaderPatch& p : f.patches) {
        // The overlap in file offsets: an 8-byte patch at 20 and a 10-byte read at 24 share 24 to
        // 28, so patch bytes 4 to 7 go to the buffer's start.
        const int64_t from = std::max(p.offset, f.position);
        const int64_t to = std::min(p.offset + int64_t(p.bytes.size()), f.position + got);
        if (from < to) std::memcpy(bytes + (from - f.position), p.bytes.data() + (from - p.offset), std::size_t(to - from));
    }
    // Moved last, because the overlaps above are measured from where the read began.
    f.position += got;
    return got;
}

sf_count_t patchedWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t patchedTell(void* data) { return fileOf(data).position; }

}  // namespace

void openPatchedFile(PatchedFile& file, int fd, std::vector<HeaderPatch> patches) {
    file.fd = fd;
    file.position = 0;
    // Voids whatever a reused PatchedFile still buffers from an earlier descriptor.
    file.buffered = 0;
    file.patches = std::move(patches);
    file.io.get_filelen = patchedLength;
    file.io.seek = patchedSeek;
    file.io.read = patchedRead;
    file.io.write = patchedWrite;
    file.io.tell = patchedTell;
}
