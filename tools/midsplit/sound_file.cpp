#include "tools/midsplit/sound_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/midsplit/pcm_pack.h"

namespace {

std::string quoted(const std::string& path) { return "'" + path + "'"; }

// The cause of a failed open in plain words: a system error, or a file that
// is there but is not audio libsndfile knows.
std::string openFailure(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return "cannot read " + quoted(path) + ": " + std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return "cannot read " + quoted(path) + ": it is a directory";
    if (access(path.c_str(), R_OK) != 0) return "cannot read " + quoted(path) + ": " + std::strerror(errno);
    return quoted(path) + " is not an audio file libsndfile can read (" + sf_strerror(nullptr) + ")";
}

}  // namespace

bool openReader(const std::string& path, SoundReader& reader, std::string& error) {
    reader = SoundReader{};
    reader.path = path;
    reader.file = sf_open(path.c_str(), SFM_READ, &reader.info);
    if (!reader.file) {
        error = openFailure(path);
        return false;
    }
    reader.kind = sampleKindOf(reader.info.format);
    return true;
}

long readWords(SoundReader& reader, int32_t* words, int frames, std::string& error) {
    const int channels = reader.info.channels;
    sf_count_t got;
    if (reader.kind.isFloat) {
        reader.floats.resize(std::size_t(frames) * channels);
        got = sf_readf_double(reader.file, reader.floats.data(), frames);
        for (sf_count_t i = 0; i < got * channels; ++i) words[i] = floatToWord(reader.floats[i]);
    } else {
        got = sf_readf_int(reader.file, words, frames);
    }
    if (got <= 0 && sf_error(reader.file) != SF_ERR_NO_ERROR) {
        error = "cannot read " + quoted(reader.path) + ": " + sf_strerror(reader.file);
        return -1;
    }
    return long(got);
}

void closeReader(SoundReader& reader) {
    if (reader.file) sf_close(reader.file);
    reader.file = nullptr;
}

bool openWriter(int fd, const std::string& path, int format, int sampleRate, SoundWriter& writer,
                std::string& error) {
    writer = SoundWriter{};
    writer.path = path;
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 2;
    info.format = format;
    // libsndfile leaves the descriptor open, so it is closed in one place.
    writer.file = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    if (!writer.file) {
        close(fd);
        error = "cannot write " + quoted(path) + ": " + sf_strerror(nullptr);
        return false;
    }
    writer.fd = fd;
    writer.format = format;
    writer.kind = sampleKindOf(format);
    return true;
}

bool writeWords(SoundWriter& writer, const int32_t* words, int frames, std::string& error) {
    sf_count_t put;
    if (writer.kind.isFloat) {
        writer.floats.resize(std::size_t(frames) * 2);
        for (int i = 0; i < frames * 2; ++i) writer.floats[i] = wordToFloat(words[i]);
        put = sf_writef_double(writer.file, writer.floats.data(), frames);
    } else {
        put = sf_writef_int(writer.file, words, frames);
    }
    if (put != frames) {
        error = "cannot write " + quoted(writer.path) + ": " + sf_strerror(writer.file);
        return false;
    }
    return true;
}

bool closeWriter(SoundWriter& writer, std::string& error) {
    if (!writer.file) return true;
    bool ok = sf_close(writer.file) == 0;
    if (!ok) error = "cannot write " + quoted(writer.path) + ": " + sf_strerror(nullptr);
    // On disk before it is renamed into place, so a crash leaves the old file or the new one.
    if (ok && fsync(writer.fd) != 0) {
        ok = false;
        error = "cannot write " + quoted(writer.path) + ": " + std::strerror(errno);
    }
    if (close(writer.fd) != 0 && ok) {
        ok = false;
        error = "cannot write " + quoted(writer.path) + ": " + std::strerror(errno);
    }
    writer.file = nullptr;
    writer.fd = -1;
    return ok;
}
