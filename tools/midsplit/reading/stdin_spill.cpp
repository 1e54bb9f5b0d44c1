/*
 * Copies a descriptor to its end into a nameless file through a 1 MiB buffer and hands back that
 * file rewound to offset 0. The helpers report failure through errno, which must stay untouched
 * until the message quoting it is built. The caller owns the returned descriptor; on failure the
 * copy is closed here, while `fd` is left open either way.
 */
#include "tools/midsplit/reading/stdin_spill.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::string temporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
}

int unnamedFile(const std::string& folder) {
    const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Only errors that can mean O_TMPFILE is unsupported lead to the named file; others return at
    // once with errno set.
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
    std::string name = folder + "/.midsplit-stdin-XXXXXX";  // no O_TMPFILE here: a name for a moment
    const int named = mkostemp(name.data(), O_CLOEXEC);
    // The open descriptor keeps the unlinked file's data alive until it is closed.
    if (named >= 0) unlink(name.c_str());
    return named;
}

bool writeAll(int fd, const char* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t put = write(fd, bytes, count);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            // A write of zero bytes sets no errno, so one is supplied for the caller's message.
            if (put == 0) errno = ENOSPC;
            return false;
        }
        bytes += put;
        count -= std::size_t(put);
    }
    return true;
}

}  // namespace

int spillToTemporary(int fd, const std::string& shown, std::string& error) {
    const std::string folder = temporaryFolder();
    const int file = unnamedFile(folder);
    if (file < 0) {
        error = "cannot make a temporary file in '" + folder + "' for " + shown + ": " + std::strerror(errno) +
                " (set TMPDIR to a folder with room)";
        return -1;
    }
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t got = read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = "cannot read " + shown + ": " + std::strerror(errno);
            break;
        }
        if (got == 0) {
            // The writes left the offset at the end, where a reader would find nothing.
            if (lseek(file, 0, SEEK_SET) == 0) return file;
            error = "cannot read back the temporary file of " + shown + ": " + std::strerror(errno);
            break;
        }
        if (!writeAll(file, buffer.data(), std::size_t(got))) {
            error = "cannot keep " + shown + " in a temporary file in '" + folder + "': " + std::strerror(errno) +
                    " (set TMPDIR to a folder with room)";
            break;
        }
    }
    close(file);
    return -1;
}
