/*
 * Reads and writes audio through libsndfile and turns its failures into one-line messages. A
 * reader is opened from a path, standard input or virtual calls, judged by checkInput, drained by
 * readWords or readDoubles, and then judged by finishReading and inputUnchanged, which rely on the
 * frame count and file identity gathered on the way. A writer sends its bytes straight to a
 * descriptor or through a WriteChannel, which gathers them into large writes and keeps the first
 * error. Because of that gathering, a write may fail after its call has succeeded, so closeWriter
 * has to be called and its result heeded.
 */
#include "tools/midsplit/sound_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/midsplit/fault_seam.h"
#include "tools/midsplit/file_errors.h"
#include "tools/midsplit/pcm_pack.h"

const char* const kAcceptShortOption = "--accept-short";

namespace {

std::string quoted(const std::string& path) { return "'" + path + "'"; }

// libsndfile's code for a header whose rate or channel count it cannot take
// ("SF_INFO struct incomplete"); not among its public codes.
constexpr int kIncompleteInfo = 24;

// The cause of a failed open in plain words: a system error, or a file that
// is there but is not audio libsndfile knows.
std::string openFailure(const std::string& path) {
    // Asks the system first and libsndfile last, so a missing or unreadable file is not called bad
    // audio. It has to run right after the failed open, because sf_error(nullptr) tells of the
    // latest one.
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
    // The copy of the real standard error; -1 means nothing was redirected and the destructor has
    // nothing to undo.
    int saved = -1;
    explicit QuietStandardError(bool quiet) {
        if (!quiet) return;
        // Text already buffered has to leave before the switch, or it would end up in /dev/null.
        std::fflush(stderr);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        // If either descriptor cannot be had, standard error stays as it was: the notes are then
        // shown, but no message is lost.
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

WriteChannel& channelOf(void* data) { return *static_cast<WriteChannel*>(data); }

// A few hundred kilobytes per write(2) instead of libsndfile's few kilobytes.
constexpr std::size_t kChannelBuffer = 256 * 1024;

// Writes the gathered bytes at the descriptor's offset; false (and the
// failure kept) if that failed.
bool flushChannel(WriteChannel& c) {
    // write(2) may take fewer bytes than offered, so the loop goes on from where it stopped. An
    // interrupted call is repeated, and a call that takes nothing counts as a full disk, which
    // keeps the loop from running forever. The gathered bytes are dropped even after a failure,
    // since the kept failure stops later writes.
    const char* bytes = c.pending.data();
    std::size_t done = 0;
    while (done < c.pending.size() && !c.failure) {
        const ssize_t put = write(c.fd, bytes + done, c.pending.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) c.failure = put < 0 ? errno : ENOSPC;
        else done += std::size_t(put);
    }
    c.pending.clear();
    return !c.failure;
}

// Gathered bytes are written first so that fstat counts them. Without a descriptor the channel is
// a trial (canEncode) and its length is just a number.
sf_count_t channelLength(void* data) {
    WriteChannel& c = channelOf(data);
    if (c.fd < 0) return c.length;
    flushChannel(c);
    struct stat st {};
    return fstat(c.fd, &st) == 0 ? sf_count_t(st.st_size) : -1;
}

// The gathered bytes belong at the old offset, so they have to be written before the descriptor
// moves.
sf_count_t channelSeek(sf_count_t offset, int whence, void* data) {
    WriteChannel& c = channelOf(data);
    if (c.fd >= 0) {
        flushChannel(c);
        return lseek(c.fd, offset, whence);
    }
    // A trial moves a pretend position: from 100, an offset of -40 with SEEK_CUR gives 60, while
    // -140 would land before the start and is refused.
    const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? c.position : c.length;
    if (base + offset < 0) return -1;
    c.position = base + offset;
    return c.position;
}

// A trial has stored nothing to give back, so it clears the buffer and reports 0 bytes. With a
// descriptor, the gathered bytes go out first, so that the read starts at the offset libsndfile
// believes it is at.
sf_count_t channelRead(void* buffer, sf_count_t count, void* data) {
    WriteChannel& c = channelOf(data);
    if (c.fd < 0) {
        std::memset(buffer, 0, std::size_t(count));
        return 0;
    }
    flushChannel(c);
    const ssize_t got = read(c.fd, buffer, std::size_t(count));
    return got < 0 ? 0 : got;
}

sf_count_t channelWrite(const void* buffer, sf_count_t count, void* data) {
    WriteChannel& c = channelOf(data);
    if (c.failure) return 0;  // nothing more once a write has failed
    if (c.fd < 0) {
        // A trial keeps the furthest position as its length, so going back to rewrite a header
        // does not shrink it.
        c.position += count;
        if (c.position > c.length) c.length = c.position;
        return count;
    }
    // An injected code is kept like the errno of a real write, so it takes the same path through
    // wrote and closeWriter.
    if (const int code = injectedFault(FaultOp::Write)) {
        c.failure = code;
        return 0;
    }
    c.pending.append(static_cast<const char*>(buffer), std::size_t(count));
    // The count is reported as written once the bytes are gathered; a disk error shows up at a
    // later flush, which is why failure is checked apart from the counts.
    if (c.pending.size() >= kChannelBuffer && !flushChannel(c)) return 0;
    return count;
}

sf_count_t channelTell(void* data) {
    WriteChannel& c = channelOf(data);
    // The descriptor lags behind by what is gathered: at offset 262144 with 1000 bytes pending the
    // position is 263144.
    return c.fd < 0 ? c.position : lseek(c.fd, 0, SEEK_CUR) + sf_count_t(c.pending.size());
}

SF_VIRTUAL_IO channelCalls() {
    SF_VIRTUAL_IO io{};
    io.get_filelen = channelLength;
    io.seek = channelSeek;
    io.read = channelRead;
    io.write = channelWrite;
    io.tell = channelTell;
    return io;
}

// Why a writer stopped: the system's reason if a write failed, else libsndfile's.
std::string writerFailure(const SoundWriter& writer) {
    // A failed write also makes libsndfile report an error, but the system's reason says more, so
    // it comes first.
    if (writer.channel && writer.channel->failure > 0) return cannotWrite(writer.path, writer.channel->failure);
    return "cannot write " + quoted(writer.path) + ": libsndfile could not encode " + describeFormat(writer.format) +
           " at " + std::to_string(writer.sampleRate) + " Hz (" + sf_strerror(writer.file) +
           "); choose another format";
}

// libsndfile counts the frames of a WAV or AIFF file whose audio chunk is
// cut short by what the file holds, and says so only in its log
// ("data : 1289484 (should be 99956)"): the frames the header promised.
int64_t promisedFrames(SoundReader& reader) {
    // Returns -1 when the log shows no shortened chunk, when the container is of another kind, or
    // when a number needed for the sum is not positive.
    char log[8192] = {};
    sf_command(reader.file, SFC_GET_LOG_INFO, log, sizeof log);
    const int major = reader.info.format & SF_FORMAT_TYPEMASK;
    const char* chunk = major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64 ? "data : "
                        : major == SF_FORMAT_AIFF                                                     ? "SSND : "
                                                                                                      : nullptr;
    const char* line = chunk ? std::strstr(log, chunk) : nullptr;
    long long declared = 0, present = 0;
    if (!line || std::sscanf(line + std::strlen(chunk), "%lld (should be %lld)", &declared, &present) != 2 ||
        declared <= present || present <= 0 || reader.info.frames <= 0)
        return -1;
    // Bytes per sample for uncompressed audio; 0 marks encodings where bytes and frames have no
    // fixed ratio.
    const int sub = reader.info.format & SF_FORMAT_SUBMASK;
    const int bytes = sub == SF_FORMAT_PCM_U8 || sub == SF_FORMAT_PCM_S8 ? 1
                      : sub == SF_FORMAT_PCM_16                          ? 2
                      : sub == SF_FORMAT_PCM_24                          ? 3
                      : sub == SF_FORMAT_PCM_32 || sub == SF_FORMAT_FLOAT ? 4
                      : sub == SF_FORMAT_DOUBLE                          ? 8
                                                                         : 0;
    const long long audioBytes = major == SF_FORMAT_AIFF ? declared - 8 : declared;  // SSND: offset and block size first
    // With 16-bit stereo, the 1289484 bytes of the example above make 1289484 / (2 * 2) = 322371
    // frames, while the 99956 present hold 24989.
    if (bytes > 0) return audioBytes / (bytes * reader.info.channels);
    // If 1000 frames were counted in 2000 bytes present and 8000 were declared, the estimate is
    // 4000.
    return int64_t(double(reader.info.frames) * double(declared) / double(present));  // compressed: in proportion
}

// Shared end of both open functions. libsndfile gives SF_COUNT_MAX frames when it cannot tell the
// length, as on a pipe. The channel test guards the division in promisedFrames, since checkInput
// has not run yet.
bool finishOpen(SoundReader& reader) {
    reader.kind = sampleKindOf(reader.info.format);
    reader.lengthKnown = reader.info.frames >= 0 && reader.info.frames < SF_COUNT_MAX;
    if (reader.lengthKnown && reader.info.channels > 0) reader.headerFrames = promisedFrames(reader);
    return true;
}

}  // namespace

// On failure the descriptor is closed again here. On success the reader owns it until closeReader.
bool openReader(const std::string& path, SoundReader& reader, std::string& error) {
    reader = SoundReader{};
    reader.path = path;
    // "-" is standard input: a stream, with no name to check again at the end.
    const bool standardInput = path == "-";
    if (standardInput && isatty(STDIN_FILENO)) {
        error = "standard input ('-') is a terminal; pipe audio into midsplit or give a file name";
        return false;
    }
    // Standard input is duplicated, so closeReader can close its descriptor in either case and
    // leave descriptor 0 open.
    const int fd = standardInput ? fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0) : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    // Opening a directory for reading succeeds, so it has to be recognised by its mode.
    if (fd < 0 || fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        error = openFailure(path);
        if (fd >= 0) close(fd);
        return false;
    }
    reader.fd = fd;
    {
        QuietStandardError quiet(true);
        // SF_FALSE leaves the descriptor open when libsndfile closes; rewindReader needs it to
        // open the same file again.
        reader.file = sf_open_fd(fd, SFM_READ, &reader.info, SF_FALSE);
    }
    if (!reader.file) {
        error = standardInput ? std::string("standard input is not audio libsndfile can read from a pipe (") +
                                    sf_strerror(nullptr) + "; WAV, AU, FLAC, Ogg and MP3 stream)"
                              : openFailure(path);
        closeReader(reader);
        return false;
    }
    // Kept for inputUnchanged, which compares the named file with this state after reading.
    if (!standardInput) reader.identity = st;
    return finishOpen(reader);
}

// The reader keeps pointers to `io` and `userData`, and rewindReader uses them again, so both must
// outlive it.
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
    return finishOpen(reader);
}

bool checkInput(const SoundReader& reader, std::string& error) {
    const SF_INFO& info = reader.info;
    if (info.channels != 2) {
        const std::string count = info.channels == 1 ? "1 channel (mono)" : std::to_string(info.channels) + " channels";
        error = quoted(reader.path) + " has " + count + "; the effects need exactly two channels (stereo)" +
                (info.channels == 1 ? ": make a stereo copy first, e.g. sox in.wav -c 2 stereo.wav" : "");
        return false;
    }
    if (info.samplerate <= 0) {
        // libsndfile gives rates of 2^31 Hz and above as negative numbers.
        error = quoted(reader.path) + " gives a sample rate of " +
                (info.samplerate == 0 ? std::string("0 Hz") : std::string("2^31 Hz or more")) +
                "; its header is damaged (the effects need 1 Hz to 2147483647 Hz)";
        return false;
    }
    // A stream of unknown length passes here; if it turns out to hold no frames, finishReading
    // refuses it.
    if (reader.lengthKnown && info.frames == 0) {
        error = quoted(reader.path) + " holds no audio (0 frames); there is nothing to split";
        return false;
    }
    return true;
}

// Returns the number of frames read, 0 at the end or on an error. `words` needs room for frames *
// channels values. Float files are decoded to doubles first and go through floatToWord, so the
// tool's own conversion applies and not libsndfile's.
long readWords(SoundReader& reader, int32_t* words, int frames, std::string& /*error*/) {
    const int channels = reader.info.channels;
    sf_count_t got;
    QuietStandardError quiet(decodesMpeg(reader.info));
    if (reader.kind.isFloat) {
        reader.floats.resize(std::size_t(frames) * channels);
        got = sf_readf_double(reader.file, reader.floats.data(), frames);
        for (sf_count_t i = 0; i < got * channels; ++i) words[i] = floatToWord(reader.floats[i]);
    } else {
        got = sf_readf_int(reader.file, words, frames);
    }
    // A decoding error ends the audio here; finishReading tells whether that was its end.
    if (got < 0) got = 0;
    reader.framesRead += got;
    return long(got);
}

// Takes the samples as libsndfile's doubles, whatever the file's encoding; counts and errors are
// handled as in readWords.
long readDoubles(SoundReader& reader, double* samples, int frames) {
    QuietStandardError quiet(decodesMpeg(reader.info));
    sf_count_t got = sf_readf_double(reader.file, samples, frames);
    if (got < 0) got = 0;
    reader.framesRead += got;
    return long(got);
}

bool rewindReader(SoundReader& reader, std::string& error) {
    // libsndfile is opened afresh on the same open file: a decoder that lost
    // its way cannot always seek back, and a fresh one decodes exactly as the
    // first pass did.
    sf_close(reader.file);
    SF_INFO info{};
    QuietStandardError quiet(true);
    // The start has to be sought by hand, because the old decoder left the offset wherever it
    // stopped reading. A pipe cannot seek, so a second pass over one fails below.
    if (reader.io) {
        reader.io->seek(0, SEEK_SET, reader.ioData);
        reader.file = sf_open_virtual(reader.io, SFM_READ, &info, reader.ioData);
    } else {
        lseek(reader.fd, 0, SEEK_SET);
        reader.file = sf_open_fd(reader.fd, SFM_READ, &info, SF_FALSE);
    }
    // The new open has to describe the same audio; kind, lengthKnown and headerFrames are kept
    // from the first open and would be wrong otherwise.
    if (!reader.file || info.format != reader.info.format || info.frames != reader.info.frames ||
        info.channels != reader.info.channels || info.samplerate != reader.info.samplerate) {
        error = "cannot read " + quoted(reader.path) + " a second time from its start (" + sf_strerror(reader.file) +
                "); ask for one output at a time";
        return false;
    }
    // finishReading compares this count with the header, so frames of the first pass must not be
    // added to the second's.
    reader.framesRead = 0;
    return true;
}

// Judges a pass once reading has stopped. The larger of the two counts is what the file promised:
// when libsndfile counts 24989 frames but the header declared 322371, reading all 24989 is still
// short.
bool finishReading(const SoundReader& reader, bool acceptShort, std::string& error) {
    const std::string read = std::to_string(reader.framesRead);
    const int64_t promised = reader.headerFrames > reader.info.frames ? reader.headerFrames : reader.info.frames;
    const std::string header = std::to_string(promised);
    const bool decodeError = sf_error(reader.file) != SF_ERR_NO_ERROR;
    const bool shortRead = reader.lengthKnown && reader.framesRead < promised;
    const std::string cause = decodeError ? std::string(": ") + sf_strerror(reader.file) : "";
    // Refused even with `acceptShort`, as there is not a single frame to write.
    if (reader.framesRead == 0) {
        error = quoted(reader.path) +
                (shortRead ? " ended before the first of the " + header + " frames its header gives (cut short or damaged" +
                                 cause + ")"
                           : " holds no audio libsndfile can decode (0 frames" + cause + ")") +
                "; there is nothing to split";
        return false;
    }
    // A decoding error counts even when the length is unknown, which is the one sign of damage a
    // stream can give.
    if ((decodeError || shortRead) && !acceptShort) {
        error = quoted(reader.path) +
                (shortRead ? " ended after " + read + " of the " + header + " frames its header gives"
                           : " cannot be read past frame " + read) +
                " (cut short or damaged" + cause + "); " + kAcceptShortOption + " writes the " + read +
                " frames that could be read";
        return false;
    }
    return true;
}

bool inputUnchanged(const SoundReader& reader, std::string& error) {
    // An inode of 0 means no identity was kept, as with standard input, so there is nothing to
    // compare.
    if (reader.identity.st_ino == 0) return true;
    struct stat now {};
    const struct stat& then = reader.identity;
    // The path is looked up again, so a new file renamed over the old one shows as another inode,
    // although the open descriptor still reads the old one.
    if (stat(reader.path.c_str(), &now) != 0 || now.st_dev != then.st_dev || now.st_ino != then.st_ino) {
        error = quoted(reader.path) + " was replaced while it was being read; no output was written";
        return false;
    }
    // A pipe's times move as it is written; only a regular file has contents to compare.
    if (S_ISREG(then.st_mode) && (now.st_size != then.st_size || now.st_mtim.tv_sec != then.st_mtim.tv_sec ||
                                  now.st_mtim.tv_nsec != then.st_mtim.tv_nsec)) {
        error = quoted(reader.path) + " changed while it was being read; no output was written";
        return false;
    }
    return true;
}

// libsndfile goes first, since it still works on the descriptor. The fields are reset, so a second
// call does nothing.
void closeReader(SoundReader& reader) {
    if (reader.file) sf_close(reader.file);
    reader.file = nullptr;
    if (reader.fd >= 0) close(reader.fd);
    reader.fd = -1;
}

// With `stream`, libsndfile writes to the descriptor directly; otherwise its output goes through a
// WriteChannel, and an `fd` of -1 makes that a trial which stores nothing. Output is stereo
// throughout, and the descriptor is not closed by libsndfile in either case.
bool openWriter(int fd, bool stream, const std::string& path, int format, int sampleRate, SoundWriter& writer,
                std::string& error, bool shrinkToWav) {
    writer = SoundWriter{};
    writer.path = path;
    writer.format = format;
    writer.sampleRate = sampleRate;
    writer.kind = sampleKindOf(format);
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 2;
    info.format = format;
    if (stream) {
        writer.file = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    } else {
        // libsndfile holds on to the channel's address, which stays the same on the heap even if
        // the writer is moved. The table of calls is copied by libsndfile, so a local one is
        // enough.
        writer.channel = std::make_unique<WriteChannel>();
        writer.channel->fd = fd;
        SF_VIRTUAL_IO io = channelCalls();
        writer.file = sf_open_virtual(&io, SFM_WRITE, &info, writer.channel.get());
    }
    if (!writer.file) {
        error = writerFailure(writer);
        return false;
    }
    // Lets an RF64 file become a plain WAV at closing if it is small enough; this has to be asked
    // for before any audio is written.
    if (shrinkToWav) sf_command(writer.file, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    return true;
}

namespace {

// What every write call shares: counts, and the cause of a short write.
bool wrote(SoundWriter& writer, sf_count_t put, int frames, std::string& error) {
    // Frames of a short write are counted too. The channel's failure is asked for separately,
    // since libsndfile can report the full count although a flush has failed.
    if (put > 0) writer.framesWritten += put;
    if (put != frames || (writer.channel && writer.channel->failure)) {
        error = writerFailure(writer);
        return false;
    }
    return true;
}

}  // namespace

// The counterpart of readWords: a float file gets its samples through wordToFloat, any other takes
// the words as they are. `words` holds two values per frame.
bool writeWords(SoundWriter& writer, const int32_t* words, int frames, std::string& error) {
    sf_count_t put;
    if (writer.kind.isFloat) {
        writer.floats.resize(std::size_t(frames) * 2);
        for (int i = 0; i < frames * 2; ++i) writer.floats[i] = wordToFloat(words[i]);
        put = sf_writef_double(writer.file, writer.floats.data(), frames);
    } else {
        put = sf_writef_int(writer.file, words, frames);
    }
    return wrote(writer, put, frames, error);
}

bool writeShorts(SoundWriter& writer, const int16_t* samples, int frames, std::string& error) {
    return wrote(writer, sf_writef_short(writer.file, samples, frames), frames, error);
}

bool writeDoubles(SoundWriter& writer, const double* samples, int frames, std::string& error) {
    return wrote(writer, sf_writef_double(writer.file, samples, frames), frames, error);
}

// Returns true at once if the writer was never opened or is already closed. The descriptor itself
// is left open.
bool closeWriter(SoundWriter& writer, std::string& error) {
    if (!writer.file) return true;
    // Closing may still write encoded audio and the final header through the channel, so the last
    // flush has to come after it.
    const int closed = sf_close(writer.file);
    writer.file = nullptr;
    if (writer.channel && writer.channel->fd >= 0) flushChannel(*writer.channel);
    // Looked at before libsndfile's own code, so that a full disk is named as such.
    if (writer.channel && writer.channel->failure > 0) {
        error = cannotWrite(writer.path, writer.channel->failure);
        return false;
    }
    if (closed != 0) {
        error = "cannot write " + quoted(writer.path) + ": " + sf_error_number(closed);
        return false;
    }
    return true;
}

// Finds out whether libsndfile takes a format at this rate by encoding 4096 frames of silence into
// a channel without a descriptor. Some encoders refuse only when they get audio or are closed, so
// opening alone would not tell.
bool canEncode(int format, int sampleRate, const std::string& path, std::string& error) {
    constexpr int kTrialFrames = 4096;
    SoundWriter trial;
    if (!openWriter(-1, false, path, format, sampleRate, trial, error)) return false;
    const std::vector<int32_t> silence(std::size_t(kTrialFrames) * 2, 0);
    const bool wrote = writeWords(trial, silence.data(), kTrialFrames, error);
    // Kept apart so that closing, which happens even after a failed write, does not replace the
    // first reason.
    std::string closeError;
    const bool closed = closeWriter(trial, closeError);
    if (wrote && !closed) error = closeError;
    return wrote && closed;
}
