// libFuzzer target: the file tool's input path on any bytes. The input is
// two control bytes and then the bytes of a "file", which libsndfile opens
// through virtual I/O; the tool's own reader (reading/sound_reader.h) then checks
// it, reads it twice in buffers of the chosen size as the tool does (words
// or doubles by its kind), and holds the frames read against the header's count.
//
// Checked (a failed check aborts, which libFuzzer reports as a crash):
// - every read returns 0 .. the frames asked for, and never more frames in
//   all than the header gives;
// - both passes read the same frames with the same samples (the outputs of
//   one run must be aligned);
// - finishReading accepts a pass only if it read at least one frame and,
//   without --accept-short, as many as the header gives;
// - a refused input's message is one line.
// ASan and UBSan watch the rest (libsndfile itself is the system's build,
// without coverage instrumentation: only the tool's code guides the fuzzer).
//
// Control bytes: buffer frames = 1 + (b0 | b1 << 8) % 4096; b1 bit 7: accept short.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/midsplit/outputs/audio_format.h"
#include "tools/midsplit/reading/sound_reader.h"

namespace {

// Longer inputs are read this far only: a compressed file can decode to far
// more frames than it has bytes, and an execution must stay fast.
constexpr int64_t kMaxFramesPerPass = 1 << 18;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "invariant broken: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

void check(bool ok, const std::string& what) {
    if (!ok) fail(what);
}

struct MemoryFile {
    const uint8_t* bytes;
    sf_count_t size;
    sf_count_t at;
};

MemoryFile& fileOf(void* data) { return *static_cast<MemoryFile*>(data); }

sf_count_t memoryLength(void* data) { return fileOf(data).size; }

sf_count_t memorySeek(sf_count_t offset, int whence, void* data) {
    MemoryFile& f = fileOf(data);
    const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f.at : f.size;
    if (offset > f.size || offset < -f.size || base + offset < 0) return -1;
    f.at = base + offset;
    return f.at;
}

sf_count_t memoryRead(void* buffer, sf_count_t count, void* data) {
    MemoryFile& f = fileOf(data);
    if (count <= 0 || f.at >= f.size) return 0;
    const sf_count_t n = count < f.size - f.at ? count : f.size - f.at;
    std::memcpy(buffer, f.bytes + f.at, std::size_t(n));
    f.at += n;
    return n;
}

sf_count_t memoryWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t memoryTell(void* data) { return fileOf(data).at; }

void checkOneLine(const std::string& message) {
    check(!message.empty() && message.find('\n') == std::string::npos, "message not one line: " + message);
}

struct Pass {
    int64_t frames = 0;
    uint64_t hash = 1469598103934665603ull;
    bool complete = false;  // read to the end (not stopped at kMaxFramesPerPass)
};

Pass readPass(SoundReader& reader, int bufferFrames) {
    Pass pass;
    std::vector<int32_t> words(std::size_t(bufferFrames) * 2);
    std::vector<double> doubles(std::size_t(bufferFrames) * 2);
    while (pass.frames < kMaxFramesPerPass) {
        const long got = reader.kind.isFloat ? readDoubles(reader, doubles.data(), bufferFrames)
                                             : readWords(reader, words.data(), bufferFrames);
        check(got >= 0 && got <= bufferFrames, "a read returned " + std::to_string(got) + " frames of " +
                                                   std::to_string(bufferFrames));
        if (got == 0) {
            pass.complete = true;
            break;
        }
        for (long i = 0; i < got * 2; ++i) {
            uint64_t sample = uint32_t(words[std::size_t(i)]);
            if (reader.kind.isFloat) std::memcpy(&sample, &doubles[std::size_t(i)], sizeof sample);
            pass.hash = (pass.hash ^ sample) * 1099511628211ull;
        }
        pass.frames += got;
        check(reader.framesRead == pass.frames, "the reader's count differs from the frames returned");
        if (reader.countPromised)
            check(pass.frames <= reader.info.frames, "more frames than the header's " +
                                                        std::to_string(reader.info.frames));
    }
    return pass;
}

void checkFinish(const SoundReader& reader, const Pass& pass, bool acceptShort) {
    std::string error;
    const bool accepted = finishReading(reader, acceptShort, error);
    if (!accepted) {
        checkOneLine(error);
        return;
    }
    check(pass.frames > 0, "an input with no frames was accepted");
    if (!acceptShort && reader.countPromised)
        check(pass.frames == reader.info.frames, "a short read was accepted: " + std::to_string(pass.frames) +
                                                     " of " + std::to_string(reader.info.frames));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int bufferFrames = 1 + (data[0] | (data[1] & 0x7F) << 8) % 4096;
    const bool acceptShort = (data[1] & 0x80) != 0;
    MemoryFile file{data + 2, sf_count_t(size - 2), 0};
    SF_VIRTUAL_IO io{memoryLength, memorySeek, memoryRead, memoryWrite, memoryTell};

    SoundReader reader;
    std::string error;
    if (!openVirtualReader(io, &file, "fuzz", reader, error)) {
        checkOneLine(error);
        return 0;
    }
    if (!checkInput(reader, error)) {
        checkOneLine(error);
        closeReader(reader);
        return 0;
    }
    // The output formats the tool would choose for this input.
    for (const char* name : {"o.wav", "o.flac", "o"}) {
        const int format = chooseOutputFormat(reader.info.format, name, SampleWidth::Input, reader.info.samplerate, error);
        if (format != 0) formatForLength(format, reader.lengthKnown ? reader.info.frames : -1, name, error);
    }

    const Pass first = readPass(reader, bufferFrames);
    if (first.complete) checkFinish(reader, first, acceptShort);
    if (!rewindReader(reader, error)) {
        checkOneLine(error);
        closeReader(reader);
        return 0;
    }
    const Pass second = readPass(reader, bufferFrames);
    check(second.frames == first.frames, "the second pass read " + std::to_string(second.frames) +
                                             " frames, the first " + std::to_string(first.frames));
    check(second.hash == first.hash, "the second pass read other samples");
    if (second.complete) checkFinish(reader, second, acceptShort);
    closeReader(reader);
    return 0;
}
