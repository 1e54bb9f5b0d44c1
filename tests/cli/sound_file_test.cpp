// The writer's RF64 fallback and the reader's frame accounting, on files
// and bytes in memory.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/midsplit/outputs/sound_writer.h"
#include "tools/midsplit/reading/sound_reader.h"

namespace {

// Replaces the six X's in name in place, so the caller gets the path of the file that was really
// made, along with an open descriptor (negative on failure). Closing the descriptor and unlinking
// the path are left to the caller.
int scratchFile(std::string& name) {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset; without that check the path would start at the root folder.
    name = std::string(base && *base ? base : "/tmp") + "/midsplit-sound-XXXXXX";
    return mkstemp(name.data());
}

TEST(SoundFile, Rf64ForAWavNameIsWrittenAsWavWhenItFits) {
    // 2000 interleaved words are the 1000 stereo frames written and expected back below.
    const std::vector<int32_t> words(2000, 1 << 20);
    for (const bool shrink : {true, false}) {
        std::string name;
        const int fd = scratchFile(name);
        ASSERT_GE(fd, 0);
        SoundWriter writer;
        std::string error;
        // The last argument decides the outcome: with shrink the small file must end as a plain
        // WAV kind, without it the RF64 asked for must stay.
        ASSERT_TRUE(openWriter(fd, false, name, SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 44100, writer, error, shrink)) << error;
        ASSERT_TRUE(writeWords(writer, words.data(), 1000, error)) << error;
        ASSERT_TRUE(closeWriter(writer, error)) << error;
        close(fd);
        // The file is opened again by name, after the writer and the descriptor are closed, so the
        // header checked is the finished one on disk.
        SF_INFO info{};
        SNDFILE* file = sf_open(name.c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr);
        // libsndfile's small RF64 is a WAV file of the extensible kind.
        EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, shrink ? SF_FORMAT_WAVEX : SF_FORMAT_RF64);
        EXPECT_EQ(info.frames, 1000);
        sf_close(file);
        unlink(name.c_str());
    }
}

// A file in memory, read through virtual I/O.
struct MemoryFile {
    std::string bytes;
    // Read position in bytes. Seek and read keep it between 0 and bytes.size().
    sf_count_t at = 0;
};

// The lambdas capture nothing, so they convert to the C function pointers libsndfile wants; the
// state arrives through the user pointer, which must be a MemoryFile that outlives the reader.
SF_VIRTUAL_IO memoryCalls() {
    SF_VIRTUAL_IO io{};
    io.get_filelen = [](void* d) { return sf_count_t(static_cast<MemoryFile*>(d)->bytes.size()); };
    io.seek = [](sf_count_t offset, int whence, void* d) {
        MemoryFile& m = *static_cast<MemoryFile*>(d);
        const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m.at : sf_count_t(m.bytes.size());
        // Clamped to the file: with 100 bytes, a seek to 150 lands on 100 and one to -10 on 0.
        // Past the end, the count in read would turn negative and std::string::copy would throw.
        m.at = std::max<sf_count_t>(0, std::min<sf_count_t>(base + offset, sf_count_t(m.bytes.size())));
        return m.at;
    };
    io.read = [](void* out, sf_count_t count, void* d) {
        MemoryFile& m = *static_cast<MemoryFile*>(d);
        // A read near the end is short: at byte 90 of 100, a request for 16 gives 10, and the next
        // gives 0.
        const sf_count_t n = std::min<sf_count_t>(count, sf_count_t(m.bytes.size()) - m.at);
        m.bytes.copy(static_cast<char*>(out), std::size_t(n), std::size_t(m.at));
        m.at += n;
        return n;
    };
    io.write = [](const void*, sf_count_t, void*) { return sf_count_t(0); };
    io.tell = [](void* d) { return static_cast<MemoryFile*>(d)->at; };
    return io;
}

TEST(SoundFile, ReaderHoldsTheFramesReadAgainstTheHeader) {
    std::string name;
    const int fd = scratchFile(name);
    ASSERT_GE(fd, 0);
    // Just the name is needed from here on: libsndfile opens the path itself and overwrites the
    // empty file.
    close(fd);
    // FLAC keeps its frame count in the header (libsndfile trims a WAV file's to its length).
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* out = sf_open(name.c_str(), SFM_WRITE, &info);
    std::vector<int32_t> words(2 * 30000);
    // Scatters the index over 32 bits and clears the low 16, so 16-bit samples hold the values
    // exactly: i = 1 gives 0x9E370000. Such noise hardly compresses, so the audio is spread over
    // the whole file and a cut costs many frames.
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = int32_t((i * 2654435761u) & 0xFFFF0000u);
    sf_writef_int(out, words.data(), 30000);
    sf_close(out);
    FILE* in = std::fopen(name.c_str(), "rb");
    MemoryFile whole;
    // The int keeps a byte of 0xFF apart from EOF; a char could end the copy early.
    for (int c; (c = std::fgetc(in)) != EOF;) whole.bytes += char(c);
    std::fclose(in);
    unlink(name.c_str());

    struct Case {
        bool cut;  // the last third of the bytes missing
        bool acceptShort;
        bool ok;
    };
    // A whole file passes; a cut one fails unless short input is accepted.
    const Case cases[] = {{false, false, true}, {true, false, false}, {true, true, true}};
    for (const Case& c : cases) {
        // A fresh copy for each case, so that a cut does not carry over and reading starts at byte
        // 0.
        MemoryFile file = whole;
        // The cut takes the end, so the header survives and still promises 30000 frames.
        if (c.cut) file.bytes.resize(file.bytes.size() * 2 / 3);
        SF_VIRTUAL_IO io = memoryCalls();
        SoundReader reader;
        std::string error;
        ASSERT_TRUE(openVirtualReader(io, &file, "mem", reader, error)) << error;
        ASSERT_TRUE(checkInput(reader, error)) << error;
        EXPECT_EQ(reader.info.frames, 30000);
        int64_t firstPass = 0;
        // The second pass shows that rewinding starts the count again: a count carried over would
        // reach 60000 on the whole file.
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1) {
                ASSERT_TRUE(rewindReader(reader, error)) << error;
            }
            // Room for 700 stereo frames. If each read fills it, 30000 frames take 42 full blocks
            // and one of 600.
            std::vector<int32_t> buffer(2 * 700);
            while (readWords(reader, buffer.data(), 700) > 0) {
            }
            if (pass == 0) firstPass = reader.framesRead;
            EXPECT_EQ(reader.framesRead, firstPass) << "every pass reads the same frames";
            EXPECT_EQ(reader.framesRead < 30000, c.cut);
            // Called once readWords has nothing more to give, since the verdict compares the
            // frames read so far with the header.
            EXPECT_EQ(finishReading(reader, c.acceptShort, error), c.ok) << error;
            if (!c.ok) {
                const std::string expected = "'mem' ended after " + std::to_string(reader.framesRead) +
                                             " of the 30000 frames its header gives";
                EXPECT_NE(error.find(expected), std::string::npos) << error;
            }
        }
        // Closed before file goes out of scope, because the reader's callbacks point into it.
        closeReader(reader);
    }
}

}  // namespace
