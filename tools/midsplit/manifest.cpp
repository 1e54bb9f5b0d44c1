/*
 * Keeps a JSON Lines log that can share one file with other runs. checkManifestTarget refuses a
 * path that would collide with the batch's own files, openManifest then opens it for appending,
 * and appendManifest adds one line per finished input. The check has to come before the open,
 * because opening creates the file. appendManifest rereads each output from disk through
 * fileSha256, so an output must be complete under its final name before its record is appended.
 * The descriptor is the only state kept between calls, and the caller closes it.
 */
#include "tools/midsplit/manifest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/midsplit/commit/batch_targets.h"
#include "tools/midsplit/commit/file_names.h"
#include "tools/midsplit/messages.h"

#ifdef MIDSPLIT_HAVE_NETTLE
#include <nettle/sha2.h>
#endif

namespace {

// Bytes from 0x20 up pass through unchanged apart from the quote and the backslash, so UTF-8 names
// stay as they are. The loop variable is unsigned because a signed char would make bytes from 0x80
// up negative, and they would then pass the test for control characters.
std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            // Six characters and the terminator fit in eight: a newline (10) becomes a backslash
            // followed by u000a.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// What a path is when it cannot hold a manifest, or "".
const char* unusableKind(const struct stat& st) {
    // Regular files and devices give "". So does a zeroed stat, which lets openManifest call this
    // even after a failed fstat.
    if (S_ISFIFO(st.st_mode)) return "a FIFO";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    if (S_ISDIR(st.st_mode)) return "a folder";
    return "";
}

std::string notAFile(const std::string& path, const char* kind) {
    return "--manifest " + quoted(path) + " is " + kind + "; the manifest is a file of its own (give a file name)";
}

}  // namespace

bool checkManifestTarget(const std::string& path, const std::vector<BatchInput>& batch, std::string& error) {
    struct stat st {};
    // stat follows links, so a link to a folder or FIFO is refused too. A path that does not exist
    // yet passes, since openManifest creates it.
    if (stat(path.c_str(), &st) == 0 && *unusableKind(st)) {
        error = notAFile(path, unusableKind(st));
        return false;
    }
    const FileIdentity manifest = identify(path);
    for (const BatchInput& input : batch) {
        FileIdentity file = identify(input.path == "-" ? "/dev/stdin" : input.path);
        // /dev/stdin is only a way to reach the file behind standard input, not that file's own
        // name, so the name is left out of the comparison.
        if (input.path == "-") file.name.clear();
        if (sameFile(manifest, file)) {
            error = "refusing to write the manifest " + quoted(path) + ": it is " +
                    (input.path == "-" ? std::string("the file on standard input") : "the input " + quoted(input.path)) +
                    " (an input is never written over)";
            return false;
        }
    }
    // Runs after all inputs have been checked, so a path that is both an input and an output is
    // reported as the input. An output of "-" names no file and is passed over.
    for (const BatchInput& input : batch)
        for (const std::string& output : input.outputs)
            if (output != "-" && sameFile(manifest, identify(output))) {
                error = "--manifest " + quoted(path) + " is also the output " + quoted(output) + " of " +
                        (input.path == "-" ? std::string("standard input") : quoted(input.path)) +
                        "; give the manifest a name of its own";
                return false;
            }
    return true;
}

std::string fileSha256(const std::string& path) {
#ifdef MIDSPLIT_HAVE_NETTLE
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "";
    sha256_ctx context;
    sha256_init(&context);
    char buffer[1 << 16];
    ssize_t got;
    // An interrupted read goes round again without hashing anything. The loop ends with `got` at 0
    // for the end of the file or negative for a real error, which is told apart after the close. A
    // partial hash is therefore never returned.
    while ((got = read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
        if (got > 0) sha256_update(&context, std::size_t(got), reinterpret_cast<const uint8_t*>(buffer));
    close(fd);
    if (got < 0) return "";
    // An empty file still reaches this point and gets the hash of no bytes, 64 hex digits, so ""
    // remains a sign of failure.
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&context, sizeof digest, digest);
    std::string hex;
    for (uint8_t byte : digest) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", byte);
        hex += two;
    }
    return hex;
#else
    (void)path;
    return "";
#endif
}

int openManifest(const std::string& path, std::string& error) {
#ifdef MIDSPLIT_HAVE_NETTLE
    // Not blocking: a FIFO put there since the check is refused, not waited on.
    // Read too, for the last byte (a line cut short), where that is allowed.
    const int flags = O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK;
    int fd = open(path.c_str(), O_RDWR | flags, 0666);
    // Write permission alone is enough to append. With such a descriptor the look at the last byte
    // in appendManifest fails and no line break is added.
    if (fd < 0 && errno == EACCES) fd = open(path.c_str(), O_WRONLY | flags, 0666);
    struct stat st {};
    if (fd < 0) {
        error = "cannot open the manifest " + quoted(path) + ": " + std::strerror(errno);
        return -1;
    }
    // F_SETFL replaces the status flags, so passing O_APPEND alone turns O_NONBLOCK off again and
    // keeps appending on. Later writes then wait as usual instead of failing with EAGAIN.
    if (fstat(fd, &st) != 0 || *unusableKind(st) || fcntl(fd, F_SETFL, O_APPEND) != 0) {
        error = *unusableKind(st) ? notAFile(path, unusableKind(st))
                                  : "cannot open the manifest " + quoted(path) + ": " + std::strerror(errno);
        close(fd);
        return -1;
    }
    return fd;
#else
    (void)path;
    error = "--manifest needs sha256 from nettle, and this midsplit was built without it";
    return -1;
#endif
}

bool appendManifest(int fd, const std::string& path, const ManifestRecord& r, std::string& error) {
    std::string line = "{\"input\": " + jsonString(r.input) + ", \"status\": " + jsonString(r.status);
    // Optional fields are left out when they hold their defaults: -1 frames means unknown, while 0
    // frames is a real count and is written.
    if (r.frames >= 0) line += ", \"frames\": " + std::to_string(r.frames);
    if (r.sampleRate > 0) line += ", \"rate\": " + std::to_string(r.sampleRate);
    if (!r.outputs.empty()) {
        line += ", \"outputs\": {";
        for (std::size_t i = 0; i < r.outputs.size(); ++i) {
            // Within this loop `path` is the output's path and hides the manifest's, which the
            // error message further down uses.
            const auto& [effect, path] = r.outputs[i];
            // An effect written to several files: "center", "center 2", ...
            int same = 1;
            // Counts earlier entries with the same effect: for center, sides, center the third
            // entry gets 1 + 1 = 2 and the key "center 2". Without the number the JSON object
            // would repeat a key.
            for (std::size_t j = 0; j < i; ++j) same += r.outputs[j].first == effect;
            const std::string key = same == 1 ? effect : effect + " " + std::to_string(same);
            line += (i ? ", " : "") + jsonString(key) + ": {\"path\": " + jsonString(path);
            struct stat st {};
            // Standard output and a file that cannot be found get their path only, with no size or
            // hash.
            if (path != "-" && stat(path.c_str(), &st) == 0) {
                line += ", \"bytes\": " + std::to_string(st.st_size) + ", \"sha256\": " + jsonString(fileSha256(path));
            }
            line += "}";
        }
        line += "}";
    }
    if (!r.version.empty()) line += ", \"version\": " + jsonString(r.version) + ", \"settings\": " + jsonString(r.settings);
    if (r.inputBytes >= 0) {
        // Times as seconds.nanoseconds text: a JSON number (a double) would round them.
        const auto time = [](const timespec& t) {
            char text[48];
            // Nine digits with leading zeros keep the fraction right: 5 s and 7 ns is
            // "5.000000007".
            std::snprintf(text, sizeof text, "\"%lld.%09ld\"", (long long)t.tv_sec, (long)t.tv_nsec);
            return std::string(text);
        };
        line += ", \"input_bytes\": " + std::to_string(r.inputBytes) + ", \"input_mtime\": " +
                time(r.inputModified) + ", \"input_ctime\": " + time(r.inputChanged);
    }
    if (!r.error.empty()) line += ", \"error\": " + jsonString(r.error);
    line += "}\n";
    // A line an earlier write left cut short is ended first, in the same write.
    struct stat st {};
    char last = '\n';
    // If any step fails, `last` keeps its line break and nothing is inserted. That covers an empty
    // file, a device and a descriptor opened for writing only.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && pread(fd, &last, 1, st.st_size - 1) == 1 &&
        last != '\n')
        line.insert(0, 1, '\n');
    const char* bytes = line.data();
    std::size_t left = line.size();
    // A short write goes on from where it stopped. A result of 0 sets no errno, so it gets its own
    // wording instead of strerror.
    while (left > 0) {
        const ssize_t put = write(fd, bytes, left);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            error = "cannot write the manifest " + quoted(path) + ": " +
                    (put == 0 ? std::string("no room for the line") : std::strerror(errno));
            return false;
        }
        bytes += put;
        left -= std::size_t(put);
    }
    return true;
}
