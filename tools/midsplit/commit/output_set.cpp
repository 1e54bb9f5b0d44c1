#include "tools/midsplit/commit/output_set.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/midsplit/commit/file_calls.h"
#include "tools/midsplit/commit/file_names.h"
#include "tools/midsplit/commit/folder_locks.h"
#include "tools/midsplit/commit/signal_cleanup.h"
#include "tools/midsplit/messages.h"

namespace {

// ---- Names ----

// A short hidden name in `dir` that is not likely to be taken; callers
// retry on EEXIST. Short, so that a target name of the longest length the
// file system allows still has room for its temporaries.
std::string scratchName(const std::string& dir) {
    static unsigned long state = 0;
    if (state == 0) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        state = (unsigned long)now.tv_nsec ^ ((unsigned long)getpid() << 20) ^ (unsigned long)now.tv_sec;
    }
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string name = dir + "/.ms-";
    for (int i = 0; i < 6; ++i) {
        state = state * 6364136223846793005ul + 1442695040888963407ul;
        name += kDigits[(state >> 33) % 36];
    }
    return name;
}

constexpr int kNameAttempts = 100;

const char* kindOf(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISDIR(mode)) return "a directory";
    return "not a regular file";
}

std::string notRegular(const std::string& path, mode_t mode) {
    if (S_ISDIR(mode)) return "cannot write " + quoted(path) + ": it is a directory";
    return "refusing to replace " + quoted(path) + ": it is " + kindOf(mode) +
           ", and only regular files are replaced" + (S_ISFIFO(mode) || S_ISCHR(mode) ? " ('-' writes to standard output)" : "");
}

bool linksUnsupported(int code) {
    return code == EPERM || code == EXDEV || code == EOPNOTSUPP || code == ENOSYS || code == EMLINK;
}

mode_t newFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// ---- Opening ----

bool checkRequest(const OutputRequest& request, const struct stat* input, bool force, Output& out,
                  std::string& error) {
    out = Output{};
    out.path = request.path;
    out.stream = request.stream;
    if (request.stream) return true;
    const std::string& path = request.path;
    if (path.empty() || path.back() == '/') {
        error = "cannot write " + quoted(path) + ": not a file name";
        return false;
    }
    out.target = path;
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // A link is followed: the file it names is the one replaced.
        char resolved[PATH_MAX];
        if (!realpath(path.c_str(), resolved)) {
            // A link to something without a name (/dev/stdout on a pipe is
            // /proc/self/fd/1, a link to "pipe:[...]") leads somewhere all the same.
            error = stat(path.c_str(), &st) == 0 ? notRegular(path, st.st_mode)
                                                 : "cannot write " + quoted(path) + ": it is a link to a missing file";
            return false;
        }
        out.target = resolved;
    }
    if (stat(out.target.c_str(), &st) == 0) {
        if (input && st.st_dev == input->st_dev && st.st_ino == input->st_ino) {
            error = "refusing to write over the input file " + quoted(path);
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            error = notRegular(path, st.st_mode);
            return false;
        }
        if (!force) {
            error = quoted(path) + " already exists; use --force to replace it";
            return false;
        }
    }
    std::string dir, base;
    splitPath(out.target, dir, base);
    const long nameMax = pathconf(dir.c_str(), _PC_NAME_MAX);
    const std::size_t limit = nameMax > 0 ? std::size_t(nameMax) : std::size_t(NAME_MAX);
    if (base.size() > limit) {
        error = "cannot write " + quoted(path) + ": the name has " + std::to_string(base.size()) +
                " bytes, more than the " + std::to_string(limit) + " a file name can have there";
        return false;
    }
    if (out.target.size() >= PATH_MAX) {
        error = "cannot write " + quoted(path) + ": the path is longer than the " + std::to_string(PATH_MAX - 1) +
                " bytes a path can have";
        return false;
    }
    return true;
}

// Creates a named temporary in `dir` with `mode`, registered for removal.
int createNamedTemporary(const std::string& dir, mode_t mode, std::string& name) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        name = scratchName(dir);
        HeldSignals held;  // created and registered as one step
        const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            registerName(name);
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

bool createTemporary(Output& out, const struct stat* replaced, std::string& error) {
    const std::string dir = folderOf(out.target);
    const mode_t mode = replaced ? (replaced->st_mode & 07777) : newFileMode();
    int fd = -1;
#ifdef O_TMPFILE
    fd = openUnnamed(dir.c_str(), mode);
    const bool unsupported = fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL);
    if (fd < 0 && !unsupported) {
        error = cannotWrite(out.path, errno);
        return false;
    }
#endif
    if (fd < 0) {
        fd = createNamedTemporary(dir, mode, out.tempPath);
        if (fd < 0) {
            error = cannotWrite(out.path, errno);
            out.tempPath.clear();
            return false;
        }
    }
    out.fd = fd;
    holdTemporary(fd);
    if (replaced) {
        // The owner first: changing it clears set-id bits, which the mode then restores.
        if (fchown(fd, replaced->st_uid, replaced->st_gid) != 0) fchown(fd, uid_t(-1), replaced->st_gid);
        fchmod(fd, mode);
    }
    return true;
}

// The file now at the target, for dropCachedPages: a regular file, or -1.
int openReplaced(const std::string& target) {
    const int fd = open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        close(fd);
        return -1;
    }
    return fd;
}

void dropTemporary(Output& out) {
    if (out.fd >= 0) close(out.fd);
    out.fd = -1;
    if (out.replacedFd >= 0) close(out.replacedFd);
    out.replacedFd = -1;
    if (!out.tempPath.empty()) {
        unlink(out.tempPath.c_str());
        unregisterName(out.tempPath);
        out.tempPath.clear();
    }
}

// ---- The commit ----

// Keeps the file now at `out.target` under a second name in its folder.
bool keepReplaced(Output& out) {
    const std::string dir = folderOf(out.target);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string name = scratchName(dir);
        if (linkName(out.target.c_str(), name.c_str()) == 0) {
            out.asidePath = name;
            out.asideIsLink = true;
            return true;
        }
        if (errno == EEXIST) continue;
        if (!linksUnsupported(errno)) return false;
        // No hard links here: move it aside, onto a name held by a placeholder.
        std::string placeholder;
        const int fd = createNamedTemporary(dir, 0600, placeholder);
        if (fd < 0) return false;
        close(fd);
        unregisterName(placeholder);
        if (renameName(out.target.c_str(), placeholder.c_str()) != 0) {
            const int saved = errno;
            unlink(placeholder.c_str());
            errno = saved;
            return false;
        }
        out.asidePath = placeholder;
        out.asideIsLink = false;
        return true;
    }
    errno = EEXIST;
    return false;
}

// Why the commit of `out` stopped, from errno.
std::string commitFailure(const Output& out, bool force) {
    if (errno != EEXIST) return cannotWrite(out.path, errno);
    if (force) return quoted(out.path) + " appeared during the commit";
    return quoted(out.path) + " already exists; use --force to replace it";
}

// The first step, no target changed yet (unless the file system has no
// hard links): the file to be replaced kept under a second name, and an
// unnamed new file given a name to rename from.
bool prepareOne(Output& out, bool force, std::string& error) {
    struct stat st {};
    out.replacing = lstat(out.target.c_str(), &st) == 0;
    if (out.replacing && !S_ISREG(st.st_mode)) {
        error = notRegular(out.path, st.st_mode);
        return false;
    }
    if (out.replacing && !force) {
        error = quoted(out.path) + " already exists; use --force to replace it";
        return false;
    }
    if (!out.replacing) return true;
    bool ok = keepReplaced(out);
    const std::string dir = folderOf(out.target);
    for (int attempt = 0; ok && out.tempPath.empty(); ++attempt) {
        const std::string name = scratchName(dir);
        if (linkUnnamed(out.fd, name.c_str()) == 0) out.tempPath = name;
        else ok = errno == EEXIST && attempt < kNameAttempts;
    }
    if (!ok) error = commitFailure(out, force);
    return ok;
}

// The second step, one call: the new file at its target.
bool placeOne(Output& out, bool force, std::string& error) {
    bool ok;
    if (out.replacing) {
        ok = renameName(out.tempPath.c_str(), out.target.c_str()) == 0;
    } else if (out.tempPath.empty()) {
        ok = linkUnnamed(out.fd, out.target.c_str()) == 0;
    } else if (linkName(out.tempPath.c_str(), out.target.c_str()) == 0) {
        ok = true;
        unlink(out.tempPath.c_str());
    } else {
        // Without hard links a rename claims the name; the check just made
        // is all that stands between it and a file created in the meantime.
        ok = linksUnsupported(errno) && renameName(out.tempPath.c_str(), out.target.c_str()) == 0;
    }
    if (!ok) {
        error = commitFailure(out, force);
        return false;
    }
    if (!out.tempPath.empty()) unregisterName(out.tempPath);
    out.tempPath.clear();
    out.placed = true;
    return true;
}

// Undoes the commit of `out`; false if its previous file could not be put back.
bool undoOne(Output& out) {
    bool ok = true;
    if (out.placed) {
        if (!out.asidePath.empty()) {
            ok = rename(out.asidePath.c_str(), out.target.c_str()) == 0;
        } else {
            unlink(out.target.c_str());
        }
    } else if (!out.asidePath.empty()) {
        // A second link only goes; a file moved aside goes back.
        if (out.asideIsLink) unlink(out.asidePath.c_str());
        else ok = rename(out.asidePath.c_str(), out.target.c_str()) == 0;
    }
    if (ok) out.asidePath.clear();
    out.placed = false;
    return ok;
}

}  // namespace

bool openOutputs(const std::vector<OutputRequest>& requests, const std::string& input, bool force,
                 OutputSet& set, std::string& error) {
    set = OutputSet{};
    set.force = force;
    if (requests.size() > std::size_t(kMaxOutputs)) {
        error = "at most " + std::to_string(kMaxOutputs) + " outputs at once";
        return false;
    }
    struct stat in {};
    const bool inputKnown = !input.empty() && stat(input.c_str(), &in) == 0;
    for (const OutputRequest& request : requests) {
        Output out;
        if (!checkRequest(request, inputKnown ? &in : nullptr, force, out, error)) return false;
        const std::string name = out.stream ? "" : canonicalName(out.target);
        for (const Output& earlier : set.outputs) {
            if (!name.empty() && !earlier.stream && name == canonicalName(earlier.target)) {
                error = "two outputs name the same file " + quoted(out.path);
                return false;
            }
        }
        set.outputs.push_back(out);
    }
    for (Output& out : set.outputs) {
        if (out.stream) {
            out.fd = dup(STDOUT_FILENO);
            continue;
        }
        struct stat existing {};
        const bool replaces = stat(out.target.c_str(), &existing) == 0;
        if (!createTemporary(out, replaces ? &existing : nullptr, error)) {
            abandonOutputs(set);
            return false;
        }
        if (replaces && S_ISREG(existing.st_mode)) out.replacedFd = openReplaced(out.target);
    }
    return true;
}

bool commitOutputs(OutputSet& set, std::string& error) {
    // On disk before any name changes, so a crash leaves the old file or the new one.
    for (Output& out : set.outputs) {
        if (out.stream || out.fd < 0) continue;
        if (flushFile(out.fd) != 0) {
            error = cannotWrite(out.path, errno) + "; no output was changed";
            abandonOutputs(set);
            return false;
        }
    }
    std::vector<std::string> targets;
    for (const Output& out : set.outputs)
        if (!out.stream) targets.push_back(out.target);
    std::vector<FolderLock> locks;
    if (!lockFolders(targets, locks, error)) {
        error += "; no output was changed";
        abandonOutputs(set);
        return false;
    }
    if (const int removed = removeLeftovers(locks))
        std::fprintf(stderr, "midsplit: removed %d hidden file%s (.ms-...) an interrupted run left behind\n", removed,
                     removed == 1 ? "" : "s");
    bool ok = true;
    {
        HeldSignals held;
        // Every output prepared first, then all placed in a row: a SIGKILL
        // can leave a mixed set only between those few renames.
        for (std::size_t i = 0; ok && i < set.outputs.size(); ++i)
            if (!set.outputs[i].stream) ok = prepareOne(set.outputs[i], set.force, error);
        for (std::size_t i = 0; ok && i < set.outputs.size(); ++i)
            if (!set.outputs[i].stream) ok = placeOne(set.outputs[i], set.force, error);
        if (ok && !syncFolders(locks)) {
            error = cannotWrite(set.outputs.front().path, errno) + " (flushing its folder)";
            ok = false;
        }
        if (ok) {
            for (Output& out : set.outputs) {
                if (!out.asidePath.empty()) unlink(out.asidePath.c_str());
                out.asidePath.clear();
            }
        } else {
            std::string stranded;
            for (std::size_t i = set.outputs.size(); i-- > 0;) {
                Output& out = set.outputs[i];
                if (!out.stream && !undoOne(out)) stranded += (stranded.empty() ? "" : ", ") + quoted(out.asidePath);
            }
            error += stranded.empty() ? "; no output was changed"
                                      : "; the previous contents could not all be put back and are in " + stranded;
        }
        for (Output& out : set.outputs) dropTemporary(out);
    }
    unlockFolders(locks);
    return ok;
}

void abandonOutputs(OutputSet& set) {
    for (Output& out : set.outputs) {
        out.placed = false;
        dropTemporary(out);
    }
}

void dropCachedPages(int replacedFd) {
#ifdef POSIX_FADV_DONTNEED
    if (replacedFd >= 0) posix_fadvise(replacedFd, 0, 0, POSIX_FADV_DONTNEED);
#else
    (void)replacedFd;
#endif
}
