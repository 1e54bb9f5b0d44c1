/*
 * Gives each output a temporary file and lets the final name appear once the contents are whole.
 * createPending makes the file and registers its name in a fixed table; commitPending or
 * discardPending later ends the file and frees its slot. The signal handler shares that table and
 * unlinks what is still registered, so a name has to enter it as soon as the file exists and leave
 * it after the file has been moved or removed. checkOutputPaths creates nothing and can refuse a
 * set of paths before any file is made.
 */
#include "tools/midsplit/safe_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

// Registered temporary names, in fixed storage the signal handler can read.
char pendingNames[kMaxPendingOutputs][PATH_MAX];
// One flag per slot, of the type a handler may read while the main code is interrupted.
volatile sig_atomic_t pendingUsed[kMaxPendingOutputs];

// The default action is put back and the signal raised again, so the process still ends by that
// signal and its parent sees so.
void removePendingOnSignal(int signalNumber) {
    for (int i = 0; i < kMaxPendingOutputs; ++i)
        if (pendingUsed[i]) unlink(pendingNames[i]);
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

// Fails when the name with its terminator does not fit a slot or when no slot is free.
bool registerName(const std::string& name) {
    if (name.size() >= PATH_MAX) return false;
    for (int i = 0; i < kMaxPendingOutputs; ++i) {
        if (pendingUsed[i]) continue;
        std::memcpy(pendingNames[i], name.c_str(), name.size() + 1);
        // Set after the copy, so the handler never meets a flagged slot with half a name.
        pendingUsed[i] = 1;
        return true;
    }
    return false;
}

void unregisterName(const std::string& name) {
    for (int i = 0; i < kMaxPendingOutputs; ++i)
        if (pendingUsed[i] && name == pendingNames[i]) pendingUsed[i] = 0;
}

std::string quoted(const std::string& path) { return "'" + path + "'"; }

// "out.wav" gives "." and "out.wav", "/out.wav" gives "/" and "out.wav", "a/b.wav" gives "a" and
// "b.wav".
void splitPath(const std::string& path, std::string& dir, std::string& base) {
    const std::size_t slash = path.find_last_of('/');
    dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    base = slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folder resolved through links, plus the name: two spellings of one
// output give the same string. Empty if the folder does not exist.
std::string canonicalName(const std::string& path) {
    std::string dir, base;
    splitPath(path, dir, base);
    char resolved[PATH_MAX];
    if (!realpath(dir.c_str(), resolved)) return "";
    return std::string(resolved) + "/" + base;
}

// umask() can be read only by setting it, so the old value goes back at once.
mode_t newFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

// Stops at the first path that fails. Paths must not be empty, since their last character is
// looked at.
bool checkOutputPaths(const std::string& input, const std::vector<std::string>& outputs, bool force,
                      std::string& error) {
    struct stat in {};
    const bool inputExists = stat(input.c_str(), &in) == 0;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const std::string& path = outputs[i];
        if (path.back() == '/') {
            error = "cannot write " + quoted(path) + ": not a file name";
            return false;
        }
        struct stat st {};
        if (stat(path.c_str(), &st) == 0) {
            // Device and inode are compared, not spelling, so a link to the input is recognised
            // too.
            if (inputExists && st.st_dev == in.st_dev && st.st_ino == in.st_ino) {
                error = "refusing to write over the input file " + quoted(path);
                return false;
            }
            if (S_ISDIR(st.st_mode)) {
                error = "cannot write " + quoted(path) + ": it is a directory";
                return false;
            }
            if (!force) {
                error = quoted(path) + " already exists; use --force to replace it";
                return false;
            }
        }
        // An empty name means the folder could not be resolved; the comparison is skipped and
        // createPending reports the folder when mkstemp fails.
        const std::string name = canonicalName(path);
        for (std::size_t j = 0; j < i && !name.empty(); ++j) {
            if (name == canonicalName(outputs[j])) {
                error = "two outputs name the same file " + quoted(path);
                return false;
            }
        }
    }
    return true;
}

void installSignalCleanup() {
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) std::signal(signalNumber, removePendingOnSignal);
}

bool createPending(const std::string& path, PendingOutput& out, std::string& error) {
    out = PendingOutput{};
    out.path = path;
    std::string dir, base;
    splitPath(path, dir, base);
    std::string pattern = dir + "/." + base + ".midsplit-XXXXXX";
    // mkstemp writes the chosen letters over the X's, so it needs a writable, terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');

    // Block the cleanup signals between creating the file and registering it.
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&blocked, signalNumber);
    sigprocmask(SIG_BLOCK, &blocked, &previous);
    const int fd = mkstemp(name.data());
    const int savedErrno = errno;
    const bool registered = fd >= 0 && registerName(name.data());
    sigprocmask(SIG_SETMASK, &previous, nullptr);

    if (fd < 0) {
        error = "cannot write " + quoted(path) + ": " + std::strerror(savedErrno);
        return false;
    }
    // Filled in before the registration is judged, so that discardPending can close and unlink the
    // file.
    out.fd = fd;
    out.tempPath = name.data();
    if (!registered) {
        discardPending(out);
        error = "cannot write " + quoted(path) + ": too many outputs";
        return false;
    }
    struct stat existing {};
    // mkstemp makes the file readable by its owner alone, hence the explicit mode; 07777 drops the
    // file type bits.
    const mode_t mode = stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : newFileMode();
    fchmod(fd, mode);
    return true;
}

bool commitPending(PendingOutput& out, bool force, std::string& error) {
    if (out.fd >= 0) close(out.fd);
    out.fd = -1;
    int result;
    if (force) {
        result = rename(out.tempPath.c_str(), out.path.c_str());
    } else {
        // link() leaves the file under both names, so on success the temporary one is unlinked
        // below.
        result = link(out.tempPath.c_str(), out.path.c_str());
        if (result != 0 && errno != EEXIST) {
            // File systems without hard links: check, then rename.
            struct stat st {};
            if (stat(out.path.c_str(), &st) == 0) {
                errno = EEXIST;
            } else {
                result = rename(out.tempPath.c_str(), out.path.c_str());
            }
        } else if (result == 0) {
            unlink(out.tempPath.c_str());
        }
    }
    if (result != 0) {
        // The message is built before discardPending, whose system calls may change errno.
        error = errno == EEXIST ? quoted(out.path) + " already exists; use --force to replace it"
                                : "cannot write " + quoted(out.path) + ": " + std::strerror(errno);
        discardPending(out);
        return false;
    }
    unregisterName(out.tempPath);
    out.tempPath.clear();
    return true;
}

// Does nothing more once tempPath is empty. The file is unlinked before its slot is freed, so a
// signal in between still finds the name.
void discardPending(PendingOutput& out) {
    if (out.fd >= 0) close(out.fd);
    out.fd = -1;
    if (out.tempPath.empty()) return;
    unlink(out.tempPath.c_str());
    unregisterName(out.tempPath);
    out.tempPath.clear();
}
