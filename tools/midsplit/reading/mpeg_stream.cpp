/*
 * Decodes an MPEG stream to interleaved doubles by having libmpg123 fetch its bytes through a read
 * and a seek callback. Both get the MpegStream as user data and use its virtual I/O if set, else
 * pread at the stream's own position, which leaves the descriptor's offset alone. openMpegStream
 * must succeed before readMpegDoubles gives samples, and once a decoder error sets `failed`, later
 * reads return 0. Closing frees the decoder but leaves the descriptor and the I/O to the caller.
 */
#include "tools/midsplit/reading/mpeg_stream.h"

#include <mpg123.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Reads that return nothing without an end or an error, before the
// decoder is taken to be stuck.
constexpr int kIdleReads = 64;

MpegStream& streamOf(void* data) { return *static_cast<MpegStream*>(data); }

ssize_t readBytes(void* data, void* buffer, size_t count) {
    MpegStream& s = streamOf(data);
    if (s.io) return ssize_t(s.io->read(buffer, sf_count_t(count), s.ioData));
    for (;;) {
        const ssize_t got = pread(s.fd, buffer, count, off_t(s.position));
        if (got < 0 && errno == EINTR) continue;
        if (got > 0) s.position += got;
        return got;
    }
}

off_t seekBytes(void* data, off_t offset, int whence) {
    MpegStream& s = streamOf(data);
    if (s.io) return off_t(s.io->seek(sf_count_t(offset), whence, s.ioData));
    int64_t base = 0;
    if (whence == SEEK_CUR) base = s.position;
    if (whence == SEEK_END) {
        struct stat st {};
        if (fstat(s.fd, &st) != 0) return -1;
        base = st.st_size;
    }
    if (base + offset < 0) return -1;
    s.position = base + offset;
    return off_t(s.position);
}

}  // namespace

bool openMpegStream(MpegStream& s, bool countFrames, int64_t& frames, std::string& error) {
    int code = MPG123_OK;
    if (mpg123_init() != MPG123_OK || !(s.handle = mpg123_new(nullptr, &code))) {
        error = std::string("libmpg123 cannot start a decoder (") + mpg123_plain_strerror(code) + ")";
        return false;
    }
    mpg123_handle* h = s.handle;
    // libsndfile's settings, so the samples are the ones it would give; its
    // notes on damaged frames are not printed (errors are the tool's own line).
    mpg123_param(h, MPG123_REMOVE_FLAGS, MPG123_AUTO_RESAMPLE, 1.0);
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_FORCE_FLOAT | MPG123_GAPLESS | MPG123_QUIET, 1.0);
#if MPG123_API_VERSION >= 45
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_NO_FRANKENSTEIN, 1.0);
#endif
    s.position = 0;
    if (s.io) s.io->seek(0, SEEK_SET, s.ioData);
    long rate = 0;
    int channels = 0, encoding = 0;
    // The handle keeps &s for the callbacks, so the MpegStream must stay at this address until it
    // is closed.
    if (mpg123_replace_reader_handle(h, readBytes, seekBytes, nullptr) != MPG123_OK ||
        mpg123_open_handle(h, &s) != MPG123_OK || mpg123_getformat(h, &rate, &channels, &encoding) != MPG123_OK ||
        channels <= 0) {
        error = std::string("libmpg123 cannot decode it (") + mpg123_strerror(h) + ")";
        closeMpegStream(s);
        return false;
    }
    s.channels = channels;
    // The scan has to come before mpg123_length, which without it may give only an estimate.
    if (countFrames && mpg123_scan(h) != MPG123_OK) {
        error = std::string("libmpg123 cannot count its frames (") + mpg123_strerror(h) + ")";
        closeMpegStream(s);
        return false;
    }
    frames = mpg123_length(h);
    if (encoding != MPG123_ENC_FLOAT_32) mpg123_format(h, rate, channels, MPG123_ENC_FLOAT_32);
    return true;
}

long readMpegDoubles(MpegStream& s, double* samples, int frames) {
    if (!s.handle || s.failed || frames <= 0) return 0;
    const std::size_t wanted = std::size_t(frames) * std::size_t(s.channels);
    if (s.buffer.size() < wanted) s.buffer.resize(wanted);
    std::size_t filled = 0;  // floats
    // Counts empty reads in a row; any samples set it back to 0, so slow progress is not taken for
    // a stuck decoder.
    for (int idle = 0; filled < wanted;) {
        size_t bytes = 0;
        const int code = mpg123_read(s.handle, reinterpret_cast<unsigned char*>(s.buffer.data() + filled),
                                     (wanted - filled) * sizeof(float), &bytes);
        // Counted before the code is looked at, so samples that arrive together with the end or an
        // error are kept.
        filled += bytes / sizeof(float);
        if (code == MPG123_OK) {
            idle = bytes == 0 ? idle + 1 : 0;
            if (idle < kIdleReads) continue;
            s.failed = true;
            s.failure = "the decoder stopped giving samples";
            break;
        }
        if (code != MPG123_DONE) {
            s.failed = true;
            s.failure = code == MPG123_NEW_FORMAT ? "its format changes part-way" : mpg123_strerror(s.handle);
        }
        break;
    }
    // Only whole frames are handed out: 7 floats of a stereo stream make 3 frames, and the odd
    // float is dropped.
    const std::size_t whole = filled / std::size_t(s.channels);
    for (std::size_t i = 0; i < whole * std::size_t(s.channels); ++i) samples[i] = double(s.buffer[i]);
    return long(whole);
}

// A null handle makes a second close, or one on a stream never opened, do nothing.
void closeMpegStream(MpegStream& s) {
    if (s.handle) {
        mpg123_close(s.handle);
        mpg123_delete(s.handle);
    }
    s.handle = nullptr;
}
