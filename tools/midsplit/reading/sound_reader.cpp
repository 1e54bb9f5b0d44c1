#include "tools/midsplit/reading/sound_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "tools/midsplit/messages.h"
#include "tools/midsplit/reading/promised_frames.h"
#include "tools/midsplit/reading/stdin_spill.h"

const char* const kAcceptShortOption = "--accept-short";

namespace {

// libsndfile's code for a header whose rate or channel count it cannot take
// ("SF_INFO struct incomplete"); not among its public codes.
constexpr int kIncompleteInfo = 24;

// The cause of a failed open in plain words: a system error, or a file that
// is there but is not audio libsndfile knows.
std::string openFailure(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return "cannot read " + quoted(path) + ": " + std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return "cannot read " + quoted(path) + ": it is a directory";
    if (access(path.c_str(), R_OK) != 0) return "cannot read " + quoted(path) + ": " + std::strerror(errno);
    if (sf_error(nullptr) == kIncompleteInfo)
        return quoted(path) + " has a damaged header: its sample rate or channel count is 0 or out of range (the "
               "effects need two channels at 1 to 2147483647 Hz)";
    return quoted(path) + " is not an audio file libsndfile can read (" + sf_strerror(nullptr) + ")";
}

// libmpg123, which decodes MP3 for libsndfile, prints notes on damaged
// frames to standard error. Errors here are one line of the tool's own, so
// standard error is pointed at /dev/null while an MP3 is opened or decoded.
struct QuietStandardError {
    int saved = -1;
    explicit QuietStandardError(bool quiet) {
        if (!quiet) return;
        std::fflush(stderr);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        saved = null >= 0 ? fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0) : -1;
        if (saved >= 0) dup2(null, STDERR_FILENO);
        if (null >= 0) close(null);
    }
    ~QuietStandardError() {
        if (saved < 0) return;
        dup2(saved, STDERR_FILENO);
        close(saved);
    }
};

bool decodesMpeg(const SF_INFO& info) { return (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG; }

// Enough of a file's start to hold its header chunks.
constexpr std::size_t kHeaderBytes = 256 * 1024;

// The first bytes of an open file, and its length (-1 for a stream).
std::string fileHeader(int fd, int64_t& fileBytes) {
    std::string header(kHeaderBytes, '\0');
    struct stat st {};
    fileBytes = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : -1;
    const ssize_t got = pread(fd, header.data(), header.size(), 0);
    header.resize(got > 0 ? std::size_t(got) : 0);
    return header;
}

// The container's own promise, from the first bytes of the open file.
PromisedLength readPromise(const SoundReader& reader) {
    std::string header(kHeaderBytes, '\0');
    int64_t fileBytes = -1;
    ssize_t got = -1;
    if (reader.io) {
        const sf_count_t was = reader.io->tell(reader.ioData);
        fileBytes = reader.io->get_filelen(reader.ioData);
        if (reader.io->seek(0, SEEK_SET, reader.ioData) == 0)
            got = reader.io->read(header.data(), sf_count_t(header.size()), reader.ioData);
        reader.io->seek(was, SEEK_SET, reader.ioData);
        header.resize(got > 0 ? std::size_t(got) : 0);
    } else {
        header = fileHeader(reader.fd, fileBytes);
    }
    return promisedLength(header, fileBytes, reader.info);
}

// An MP3 is decoded by libmpg123 here (mpeg_stream.h); one without a Xing
// tag has its frames counted first, and that count is what it promises.
bool openMpeg(SoundReader& reader, bool countFrames, std::string& error) {
    reader.mpeg = std::make_shared<MpegStream>();
    MpegStream& s = *reader.mpeg;
    s.fd = reader.fd;
    s.io = reader.io;
    s.ioData = reader.ioData;
    int64_t frames = -1;
    if (!openMpegStream(s, countFrames, frames, error)) {
        error = quoted(reader.path) + ": " + error;
        return false;
    }
    if (s.channels != reader.info.channels) {
        error = quoted(reader.path) + " gives " + std::to_string(s.channels) + " channels to libmpg123 and " +
                std::to_string(reader.info.channels) + " to libsndfile; its frames are damaged";
        return false;
    }
    if (countFrames) {
        reader.info.frames = frames > 0 ? frames : 0;
        reader.countedFrames = true;
    }
    return true;
}

bool finishOpen(SoundReader& reader, std::string& error) {
    reader.kind = sampleKindOf(reader.info.format);
    const PromisedLength promised = readPromise(reader);
    if (decodesMpeg(reader.info) && !openMpeg(reader, promised.unknown, error)) {
        closeReader(reader);
        return false;
    }
    // A streamed FLAC header counts no samples: its length is the file's.
    const bool flac = (reader.info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC;
    reader.lengthKnown = reader.info.frames >= 0 && reader.info.frames < SF_COUNT_MAX &&
                         !(flac && promised.unknown);
    reader.countPromised = reader.lengthKnown && (!promised.unknown || reader.countedFrames);
    reader.headerFrames = promised.frames;
    return true;
}

}  // namespace

bool openReader(const std::string& path, SoundReader& reader, std::string& error) {
    reader = SoundReader{};
    reader.path = path;
    // "-" is standard input: a stream, with no name to check again at the end.
    const bool standardInput = path == "-";
    if (standardInput && isatty(STDIN_FILENO)) {
        error = "standard input ('-') is a terminal; pipe audio into midsplit or give a file name";
        return false;
    }
    int fd = standardInput ? fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0) : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        error = openFailure(path);
        if (fd >= 0) close(fd);
        return false;
    }
    // A named terminal or device (/dev/stdin at a terminal, /dev/zero) has
    // no end to read to.
    if (!standardInput && S_ISCHR(st.st_mode)) {
        error = quoted(path) + (isatty(fd) ? " is a terminal; pipe audio into midsplit or give a file name"
                                           : " is a device, not a file or a pipe; midsplit reads audio files, "
                                             "pipes and standard input");
        close(fd);
        return false;
    }
    // A stream (standard input's pipe, a named FIFO, /dev/stdin, a process
    // substitution) is read to its end once, and then as a file (stdin_spill.h).
    reader.spilled = S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || lseek(fd, 0, SEEK_CUR) < 0;
    if (reader.spilled) {
        const int file = spillToTemporary(fd, standardInput ? std::string("standard input") : quoted(path), error);
        close(fd);
        if (file < 0) return false;
        fd = file;
    }
    reader.fd = fd;
    int64_t fileBytes = -1;
    const std::string header = fileHeader(fd, fileBytes);
    std::vector<HeaderPatch> patches = streamedSizePatches(header, fileBytes);
    {
        reader.patched = std::make_shared<PatchedFile>();
        openPatchedFile(*reader.patched, fd, std::move(patches));
        reader.io = &reader.patched->io;
        reader.ioData = reader.patched.get();
    }
    {
        QuietStandardError quiet(true);
        reader.file = reader.io ? sf_open_virtual(reader.io, SFM_READ, &reader.info, reader.ioData)
                                : sf_open_fd(fd, SFM_READ, &reader.info, SF_FALSE);
    }
    if (!reader.file) {
        reader.unrecognised = sf_error(nullptr) == SF_ERR_UNRECOGNISED_FORMAT;
        error = standardInput    ? std::string("standard input is not audio libsndfile can read (") +
                                    sf_strerror(nullptr) + ")"
                : reader.spilled ? quoted(path) + " (a pipe) is not audio libsndfile can read (" +
                                       sf_strerror(nullptr) + ")"
                                 : openFailure(path);
        closeReader(reader);
        return false;
    }
    // A stream's bytes are the copy's: there is nothing to check again at the end.
    if (!standardInput && !reader.spilled) reader.identity = st;
    return finishOpen(reader, error);
}

bool openVirtualReader(SF_VIRTUAL_IO& io, void* userData, const std::string& name, SoundReader& reader,
                       std::string& error) {
    reader = SoundReader{};
    reader.path = name;
    reader.io = &io;
    reader.ioData = userData;
    {
        QuietStandardError quiet(true);
        reader.file = sf_open_virtual(&io, SFM_READ, &reader.info, userData);
    }
    if (!reader.file) {
        error = quoted(name) + " is not an audio file libsndfile can read (" + sf_strerror(nullptr) + ")";
        return false;
    }
    return finishOpen(reader, error);
}

bool checkInput(const SoundReader& reader, std::string& error) {
    const SF_INFO& info = reader.info;
    if (info.channels != 2) {
        const std::string count = info.channels == 1 ? "1 channel (mono)" : std::to_string(info.channels) + " channels";
        // A stereo copy made from this very input: sox doubles a mono channel,
        // ffmpeg downmixes more than two.
        const bool mono = info.channels == 1, stream = reader.path == "-" || reader.spilled;
        const std::size_t dot = reader.path.find_last_of('.'), slash = reader.path.find_last_of('/');
        const std::string stem =
            dot == std::string::npos || (slash != std::string::npos && dot < slash) ? reader.path : reader.path.substr(0, dot);
        const std::string copy = shellWord(stem + ".stereo.wav"), self = shellWord(reader.path);
        const std::string hint =
            stream ? std::string(": pipe it through ") + (mono ? "sox: ... | sox -t wav - -c 2 -t wav - | midsplit - ..."
                                                               : "ffmpeg: ... | ffmpeg -i - -ac 2 -f wav - | midsplit - ...")
            : mono ? ": make a stereo copy first, e.g. sox " + self + " -c 2 " + copy
                   : ": make a stereo downmix first, e.g. ffmpeg -i " + self + " -ac 2 " + copy;
        error = (reader.path == "-" ? std::string("standard input") : quoted(reader.path)) + " has " + count +
                "; the effects need exactly two channels (stereo)" + hint;
        return false;
    }
    if (info.samplerate <= 0) {
        // libsndfile gives rates of 2^31 Hz and above as negative numbers.
        error = quoted(reader.path) + " gives a sample rate of " +
                (info.samplerate == 0 ? std::string("0 Hz") : std::string("2^31 Hz or more")) +
                "; its header is damaged (the effects need 1 Hz to 2147483647 Hz)";
        return false;
    }
    if (reader.lengthKnown && info.frames == 0) {
        error = quoted(reader.path) + " holds no audio (0 frames); there is nothing to split";
        return false;
    }
    return true;
}

namespace {

// Frames of `samples` through libsndfile's read call of their type.
template <class Sample>
long readFrames(SoundReader& reader, Sample* samples, int frames,
                sf_count_t (*read)(SNDFILE*, Sample*, sf_count_t)) {
    QuietStandardError quiet(decodesMpeg(reader.info));
    sf_count_t got = read(reader.file, samples, frames);
    // A decoding error ends the audio here; finishReading tells whether that was its end.
    if (got < 0) got = 0;
    reader.framesRead += got;
    return long(got);
}

}  // namespace

long readWords(SoundReader& reader, int32_t* words, int frames) {
    if (!reader.mpeg) return readFrames(reader, words, frames, sf_readf_int);
    // Words at full scale, clipped there.
    std::vector<double> samples(std::size_t(frames > 0 ? frames : 0) * std::size_t(reader.info.channels));
    const long got = readDoubles(reader, samples.data(), frames);
    for (std::size_t i = 0; i < std::size_t(got) * std::size_t(reader.info.channels); ++i) {
        const double scaled = samples[i] * 2147483648.0;
        words[i] = scaled >= 2147483647.0 ? INT32_MAX : scaled <= -2147483648.0 ? INT32_MIN : int32_t(std::lrint(scaled));
    }
    return got;
}

bool readsShorts(const SoundReader& reader) {
    return !reader.mpeg && (reader.info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16;
}

long readShorts(SoundReader& reader, int16_t* samples, int frames) {
    return readFrames(reader, samples, frames, sf_readf_short);
}

long readDoubles(SoundReader& reader, double* samples, int frames) {
    if (!reader.mpeg) return readFrames(reader, samples, frames, sf_readf_double);
    // A count (the tag's, or the frames counted) is where the audio ends, as
    // libsndfile ends it: a tag that counts fewer frames than the stream holds
    // cuts the rest (its gapless end), one that counts more is a cut file.
    if (reader.countPromised && int64_t(frames) > reader.info.frames - reader.framesRead)
        frames = int(std::max<int64_t>(0, reader.info.frames - reader.framesRead));
    if (frames == 0) return 0;
    const long got = readMpegDoubles(*reader.mpeg, samples, frames);
    reader.framesRead += got;
    return got;
}

bool rewindReader(SoundReader& reader, std::string& error) {
    // libsndfile is opened afresh on the same open file: a decoder that lost
    // its way cannot always seek back, and a fresh one decodes exactly as the
    // first pass did.
    sf_close(reader.file);
    SF_INFO info{};
    QuietStandardError quiet(true);
    if (reader.io) {
        reader.io->seek(0, SEEK_SET, reader.ioData);
        reader.file = sf_open_virtual(reader.io, SFM_READ, &info, reader.ioData);
    } else {
        lseek(reader.fd, 0, SEEK_SET);
        reader.file = sf_open_fd(reader.fd, SFM_READ, &info, SF_FALSE);
    }
    if (!reader.file || info.format != reader.info.format || info.frames != reader.info.frames ||
        info.channels != reader.info.channels || info.samplerate != reader.info.samplerate) {
        error = "cannot read " + quoted(reader.path) + " a second time from its start (" + sf_strerror(reader.file) +
                "); ask for one output at a time";
        return false;
    }
    if (reader.mpeg) {
        closeMpegStream(*reader.mpeg);
        MpegStream again;
        again.fd = reader.mpeg->fd;
        again.io = reader.mpeg->io;
        again.ioData = reader.mpeg->ioData;
        *reader.mpeg = std::move(again);
        int64_t unused = -1;
        if (!openMpegStream(*reader.mpeg, false, unused, error) || reader.mpeg->channels != reader.info.channels) {
            if (error.empty()) error = "its channels changed";
            error = "cannot read " + quoted(reader.path) + " a second time from its start (" + error + ")";
            return false;
        }
    }
    reader.framesRead = 0;
    return true;
}

bool finishReading(const SoundReader& reader, bool acceptShort, std::string& error) {
    const std::string read = std::to_string(reader.framesRead);
    const int64_t promised = reader.headerFrames > reader.info.frames ? reader.headerFrames : reader.info.frames;
    const std::string header = std::to_string(promised);
    const bool mpegError = reader.mpeg && reader.mpeg->failed;
    const bool decodeError = mpegError || sf_error(reader.file) != SF_ERR_NO_ERROR;
    const bool shortRead = reader.countPromised && reader.framesRead < promised;
    const std::string cause = mpegError      ? ": " + reader.mpeg->failure
                              : decodeError ? std::string(": ") + sf_strerror(reader.file)
                                            : "";
    // Where no header gave the count, the frames were counted in the file.
    const std::string gives = reader.countedFrames ? "frames counted in it" : "frames its header gives";
    if (reader.framesRead == 0) {
        error = quoted(reader.path) +
                (shortRead ? " ended before the first of the " + header + " " + gives + " (cut short or damaged" +
                                 cause + ")"
                           : " holds no audio libsndfile can decode (0 frames" + cause + ")") +
                "; there is nothing to split";
        return false;
    }
    if ((decodeError || shortRead) && !acceptShort) {
        error = quoted(reader.path) +
                (shortRead ? " ended after " + read + " of the " + header + " " + gives
                           : " cannot be read past frame " + read) +
                " (cut short or damaged" + cause + "); " + kAcceptShortOption + " writes the " + read +
                " frames that could be read";
        return false;
    }
    return true;
}

bool inputUnchanged(const SoundReader& reader, std::string& error) {
    if (reader.identity.st_ino == 0) return true;
    struct stat now {};
    const struct stat& then = reader.identity;
    if (stat(reader.path.c_str(), &now) != 0 || now.st_dev != then.st_dev || now.st_ino != then.st_ino) {
        error = quoted(reader.path) + " was replaced while it was being read; no output was written";
        return false;
    }
    // A pipe's times move as it is written; only a regular file has contents
    // to compare. The change time too: a writer can put the modification
    // time back, but not that one.
    const auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
    if (S_ISREG(then.st_mode) &&
        (now.st_size != then.st_size || !same(now.st_mtim, then.st_mtim) || !same(now.st_ctim, then.st_ctim))) {
        error = quoted(reader.path) + " changed while it was being read; no output was written";
        return false;
    }
    return true;
}

void closeReader(SoundReader& reader) {
    if (reader.mpeg) closeMpegStream(*reader.mpeg);
    reader.mpeg.reset();
    if (reader.file) sf_close(reader.file);
    reader.file = nullptr;
    if (reader.fd >= 0) close(reader.fd);
    reader.fd = -1;
}
