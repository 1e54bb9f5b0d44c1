#include "tools/midsplit/outputs/sound_writer.h"

#include "tools/midsplit/messages.h"

namespace {

constexpr double kWordToFloat = 1.0 / 2147483648.0;  // exact: a power of two

// Why a writer stopped: the system's reason if a write failed, else libsndfile's.
std::string writerFailure(const SoundWriter& writer) {
    if (writer.channel && writer.channel->failure > 0) return cannotWrite(writer.path, writer.channel->failure);
    return "cannot write " + quoted(writer.path) + ": libsndfile could not encode " + describeFormat(writer.format) +
           " at " + std::to_string(writer.sampleRate) + " Hz (" + sf_strerror(writer.file) +
           "); choose another format";
}

}  // namespace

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
        writer.channel = std::make_unique<WriteChannel>();
        writer.channel->fd = fd;
        SF_VIRTUAL_IO io = channelCalls();
        writer.file = sf_open_virtual(&io, SFM_WRITE, &info, writer.channel.get());
    }
    if (!writer.file) {
        error = writerFailure(writer);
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
    if (put > 0) writer.framesWritten += put;
    if (put != frames || (writer.channel && writer.channel->failure)) {
        error = writerFailure(writer);
        return false;
    }
    return true;
}

}  // namespace

bool writeWords(SoundWriter& writer, const int32_t* words, int frames, std::string& error) {
    sf_count_t put;
    if (writer.kind.isFloat) {
        writer.floats.resize(std::size_t(frames) * 2);
        for (int i = 0; i < frames * 2; ++i) writer.floats[i] = double(words[i]) * kWordToFloat;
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

bool closeWriter(SoundWriter& writer, std::string& error) {
    if (!writer.file) return true;
    const int closed = sf_close(writer.file);
    writer.file = nullptr;
    if (writer.channel && writer.channel->fd >= 0) flushChannel(*writer.channel);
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

bool canEncode(int format, int sampleRate, const std::string& path, std::string& error) {
    constexpr int kTrialFrames = 4096;
    SoundWriter trial;
    if (!openWriter(-1, false, path, format, sampleRate, trial, error)) return false;
    const std::vector<int32_t> silence(std::size_t(kTrialFrames) * 2, 0);
    const bool wrote = writeWords(trial, silence.data(), kTrialFrames, error);
    std::string closeError;
    const bool closed = closeWriter(trial, closeError);
    if (wrote && !closed) error = closeError;
    return wrote && closed;
}
