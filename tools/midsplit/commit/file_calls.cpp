/*
 * Thin wrappers over the system calls that create, link, rename and flush files, leaving errno as
 * the failed call set it.
 */
#include "tools/midsplit/commit/file_calls.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

int openUnnamed(const char* dir, mode_t mode) {
#ifdef O_TMPFILE
    return open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
#else
    (void)dir, (void)mode;
    errno = EOPNOTSUPP;
    return -1;
#endif
}

int linkUnnamed(int fd, const char* to) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, to, AT_SYMLINK_FOLLOW) == 0) return 0;
#ifdef AT_EMPTY_PATH
    // ENOENT can mean that /proc is not mounted; linking the descriptor itself needs no path
    // through it.
    if (errno == ENOENT) return linkat(fd, "", AT_FDCWD, to, AT_EMPTY_PATH);
#endif
    return -1;
}

int linkName(const char* from, const char* to) { return link(from, to); }

int renameName(const char* from, const char* to) { return std::rename(from, to); }

int flushFile(int fd) { return fsync(fd); }
