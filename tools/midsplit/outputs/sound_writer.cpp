/*
 * Opens a libsndfile writer, feeds it samples of several types and closes it, turning failures
 * into one-line messages. For a stream libsndfile writes to the descriptor itself; other outputs
 * go through a WriteChannel, whose recorded failure outranks libsndfile's own error. The order is
 * openWriter, then writes that share one check of count and failure, then closeWriter. canEncode
 * runs the same path on a channel with no descriptor.
 */
#include "tools/midsplit/outputs/sound_writer.h"

#include <cerrno>

#include "tools/midsplit/messages.h"

namespace {

constexpr double kWordToFloat = 1.0 / 2147483648.0;  // exact: a power of two

// Why a writer stopped: the system's reason if a write failed, else libsndfile's.
// `cause`: errno right after the failed call, which is a stream's (written
// by libsndfile itself) only record of why.
std::string writerFailure(const SoundWriter& writer, int cause = 0) {
    if (writer.channel && writer.channel->failure > 0) return cannotWrite(writer.path, writer.channel->failure);
    // After a failed open the file is null, and libsndfile then answers for its last failed open.
    // errno is believed only when libsndfile itself reports a system error.
    if (!writer.channel && cause > 0 && sf_error(writer.file) == SF_ERR_SYSTEM) return cannotWrite(writer.path, cause);
    return "cannot write " + quoted(writer.path) + ": libsndfile could not encode " + describeFormat(writer.format) +
           " at " + std::to_string(writer.sampleRate) + " Hz (" + sf_strerror(writer.file) +
           "); choose another format";
}

}  // namespace

bool openWriter(int fd, bool stream, const std::string& path, int format, int sampleRate, SoundWriter& writer,
                std::string& error, bool shrinkToWav, int channels) {
    // The writer must not hold an open file here: the reset drops the handle without closing it.
    writer = SoundWriter{};
    writer.path = path;
    writer.format = format;
    writer.sampleRate = sampleRate;
    writer.kind = sampleKindOf(format);
    writer.channels = channels;
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = format;
    if (stream) {
        errno = 0;
        writer.file = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    } else {
        // On the heap because libsndfile keeps this address for its callbacks; it stays the same
        // when the SoundWriter is moved.
        writer.channel = std::make_unique<WriteChannel>();
        writer.channel->fd = fd;
        writer.channel->oggPages = (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG;
        SF_VIRTUAL_IO io = channelCalls();
        writer.file = sf_open_virtual(&io, SFM_WRITE, &info, writer.channel.get());
    }
    if (!writer.file) {
        error = writerFailure(writer, errno);
        return false;
    }
    if (shrinkToWav) sf_command(writer.file, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    // A float file's PEAK chunk carries the time of writing: without it the
    // same input and options give the same bytes.
    sf_command(writer.file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    return true;
}

namespace {

// What every write call shares: counts, and the cause of a short write.
bool wrote(SoundWriter& writer, sf_count_t put, int frames, std::string& error) {
    // Saved first, before any later call can change it.
    const int cause = errno;
    if (put > 0) writer.framesWritten += put;
    // The channel is asked even when libsndfile reports the full count, as a failed write is
    // recorded there.
    if (put != frames || (writer.channel && writer.channel->failure)) {
        error = writerFailure(writer, cause);
        return false;
    }
    return true;
}

}  // namespace

bool writeWords(SoundWriter& writer, const int32_t* words, int frames, std::string& error) {
    sf_count_t put;
    if (writer.kind.isFloat) {
        writer.floats.resize(std::size_t(frames) * writer.channels);
        // Full negative scale, -2147483648, becomes exactly -1.0, and 1073741824 becomes 0.5.
        for (int i = 0; i < frames * writer.channels; ++i) writer.floats[i] = double(words[i]) * kWordToFloat;
        // Cleared after the resize, so that the value read in wrote() comes from the write alone.
        errno = 0;
        put = sf_writef_double(writer.file, writer.floats.data(), frames);
    } else {
        errno = 0;
        put = sf_writef_int(writer.file, words, frames);
    }
    return wrote(writer, put, frames, error);
}

bool writeShorts(SoundWriter& writer, const int16_t* samples, int frames, std::string& error) {
    errno = 0;
    return wrote(writer, sf_writef_short(writer.file, samples, frames), frames, error);
}

bool writeFloats(SoundWriter& writer, const float* samples, int frames, std::string& error) {
    // libsndfile's conversion to integers: saturated at full scale, not wrapped.
    if (writer.framesWritten == 0) sf_command(writer.file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    errno = 0;
    return wrote(writer, sf_writef_float(writer.file, samples, frames), frames, error);
}

bool writeDoubles(SoundWriter& writer, const double* samples, int frames, std::string& error) {
    errno = 0;
    return wrote(writer, sf_writef_double(writer.file, samples, frames), frames, error);
}

bool closeWriter(SoundWriter& writer, std::string& error) {
    if (!writer.file) return true;
    // sf_close can still write headers and the codec's last data, so it can fail like any write.
    // The handle is gone afterwards even then, hence the unconditional null.
    errno = 0;
    const int closed = sf_close(writer.file);
    const int cause = errno;
    writer.file = nullptr;
    // Comes after sf_close, whose last bytes also pass through the channel. A trial's descriptor
    // is -1 and has nothing to finish.
    if (writer.channel && writer.channel->fd >= 0) finishChannel(*writer.channel);
    if (writer.channel && writer.channel->failure > 0) {
        error = cannotWrite(writer.path, writer.channel->failure);
        return false;
    }
    if (closed != 0) {
        // With the handle closed, only the returned code can be turned into text.
        error = closed == SF_ERR_SYSTEM && cause > 0 ? cannotWrite(writer.path, cause)
                                                    : "cannot write " + quoted(writer.path) + ": " + sf_error_number(closed);
        return false;
    }
    return true;
}

bool canEncode(int format, int sampleRate, const std::string& path, std::string& error, int channels) {
    constexpr int kTrialFrames = 4096;
    SoundWriter trial;
    if (!openWriter(-1, false, path, format, sampleRate, trial, error, false, channels)) return false;
    const std::vector<int32_t> silence(std::size_t(kTrialFrames) * channels, 0);
    const bool wrote = writeWords(trial, silence.data(), kTrialFrames, error);
    // The trial is closed even after a failed write, and its error is kept apart so that the
    // earlier cause is the one reported.
    std::string closeError;
    const bool closed = closeWriter(trial, closeError);
    if (wrote && !closed) error = closeError;
    return wrote && closed;
}
