/*
 * Builds each manifest record as one JSON line in memory and writes it to a descriptor that
 * openManifest opened for appending. File hashes come from nettle. In a build without it
 * openManifest fails with a message and fileSha256 returns an empty string. Outputs are measured
 * and hashed while the record is being built, so they must be in place under their final names by
 * then.
 */
#include "tools/midsplit/manifest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef MIDSPLIT_HAVE_NETTLE
#include <nettle/sha2.h>
#endif

namespace {

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    // The unsigned type matters: as signed chars, bytes from 0x80 up would be negative and fall
    // into the control-character branch. They pass through unchanged, so the line is UTF-8 only if
    // the text is.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

}  // namespace

std::string fileSha256(const std::string& path) {
#ifdef MIDSPLIT_HAVE_NETTLE
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "";
    sha256_ctx context;
    sha256_init(&context);
    char buffer[1 << 16];
    ssize_t got;
    // An interrupted read is retried. The loop ends with 0 at the end of the file or a negative
    // value on a real error, which is told apart after the close.
    while ((got = read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
        if (got > 0) sha256_update(&context, std::size_t(got), reinterpret_cast<const uint8_t*>(buffer));
    close(fd);
    if (got < 0) return "";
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
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) error = "cannot open the manifest '" + path + "': " + std::strerror(errno);
    return fd;
#else
    (void)path;
    error = "--manifest needs sha256 from nettle, and this midsplit was built without it";
    return -1;
#endif
}

void appendManifest(int fd, const ManifestRecord& r) {
    std::string line = "{\"input\": " + jsonString(r.input) + ", \"status\": " + jsonString(r.status);
    // Zero frames is a valid length and is written; the default of -1 leaves the field out.
    if (r.frames >= 0) line += ", \"frames\": " + std::to_string(r.frames);
    if (r.sampleRate > 0) line += ", \"rate\": " + std::to_string(r.sampleRate);
    if (!r.outputs.empty()) {
        line += ", \"outputs\": {";
        for (std::size_t i = 0; i < r.outputs.size(); ++i) {
            const auto& [effect, path] = r.outputs[i];
            line += (i ? ", " : "") + jsonString(effect) + ": {\"path\": " + jsonString(path);
            struct stat st {};
            // "-" has no file to measure, so it gets its path alone, as does an output that stat
            // cannot find.
            if (path != "-" && stat(path.c_str(), &st) == 0) {
                line += ", \"bytes\": " + std::to_string(st.st_size) + ", \"sha256\": " + jsonString(fileSha256(path));
            }
            line += "}";
        }
        line += "}";
    }
    if (!r.error.empty()) line += ", \"error\": " + jsonString(r.error);
    line += "}\n";
    // The whole line is ready before the first write, so that a single call can carry it.
    const char* bytes = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t put = write(fd, bytes, left);
        if (put < 0 && errno == EINTR) continue;
        // A failure is reported on standard error and goes no further: the caller gets no result.
        if (put <= 0) {
            std::fprintf(stderr, "midsplit: cannot write the manifest: %s\n", std::strerror(errno));
            return;
        }
        bytes += put;
        left -= std::size_t(put);
    }
}
