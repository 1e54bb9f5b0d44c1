// The input is read honestly: a file that ends before its header says, that
// holds no audio, whose header is damaged, or that changes during the run is
// an error (naming the counts and --accept-short where it applies), never a
// short output passed off as complete; the summary gives what was written.
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "cli_fixture.h"

namespace {

// Several expected messages below spell this number out as "20000 frames", so change them together
// with it.
constexpr int64_t kFrames = 20000;

// Keeps one good recording both as samples and as encoded FLAC bytes. The tests damage copies of
// those bytes, or write them back when a run has altered the file.
class Input : public CliTest {
protected:
    // The FLAC bytes are read back from the file just written, so the order of these steps
    // matters.
    void SetUp() override {
        CliTest::SetUp();
        audio = toWidth(mixedStereo(kFrames, 44100, 9), 16);
        writeAudio(path("in.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, audio);
        writeAudio(path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, audio);
        flac = fileBytes(path("in.flac"));
    }

    // The FLAC file up to the end of its metadata (the last block has the top bit set).
    std::string flacHeader() const {
        // Skips the four-byte "fLaC" marker that opens the stream.
        std::size_t at = 4;
        // There is no bounds check: the loop relies on the bytes being a complete FLAC file, where
        // some block carries the last-block bit.
        for (;;) {
            const unsigned char type = static_cast<unsigned char>(flac[at]);
            // The length is 24 bits, big-endian. The casts matter where char is signed: a byte of
            // 0x80 or more would otherwise widen to a huge value and spoil the sum.
            const std::size_t length = (std::size_t(static_cast<unsigned char>(flac[at + 1])) << 16) |
                                       (std::size_t(static_cast<unsigned char>(flac[at + 2])) << 8) |
                                       std::size_t(static_cast<unsigned char>(flac[at + 3]));
            // Steps over the block's four-byte header and its body. The first block, STREAMINFO,
            // has 34 bytes, so the next one starts at 4 + 4 + 34 = 42.
            at += 4 + length;
            if (type & 0x80) return flac.substr(0, at);
        }
    }

    // A WAV header whose sample rate field says `rate`.
    void writeWavWithRate(const std::string& name, uint32_t rate) const {
        std::string bytes = fileBytes(path("in.wav"));
        // In a WAV file whose fmt chunk comes first, the rate is at byte 24: 12 bytes of RIFF
        // header, 8 of chunk header, 4 of format tag and channel count. It is little-endian, so
        // 0x80000000 is stored as 00 00 00 80.
        for (int i = 0; i < 4; ++i) bytes[24 + i] = char((rate >> (8 * i)) & 0xFF);
        writeText(path(name), bytes);
    }

    // Interleaved stereo, two values per frame, with the 16-bit sample in the upper half of each
    // word.
    std::vector<int32_t> audio;
    // The undamaged file. Tests copy it before changing anything.
    std::string flac;
};

TEST_F(Input, DamagedOrEmptyInputIsRefusedWithItsCounts) {
    std::string corrupted = flac;
    // XOR with a non-zero value is sure to change the byte, whatever the encoder put there. The
    // header still promises 20000 frames.
    corrupted[corrupted.size() / 2] ^= 0x5A;
    corrupted[corrupted.size() / 2 + 1] ^= 0xA5;
    writeText(path("corrupted.flac"), corrupted);
    writeText(path("header-only.flac"), flacHeader());
    writeText(path("half.flac"), flac.substr(0, flac.size() / 2));
    // A proper header with no frames, unlike a file of zero bytes: it opens, and must then be
    // refused for holding nothing.
    writeAudio(path("empty.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, {});
    writeAudio(path("empty.aiff"), SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 44100, 2, {});
    writeAudio(path("in.mp3"), SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2, audio);
    std::string mp3 = fileBytes(path("in.mp3"));
    // Blanks 400 bytes a third of the way in, so good audio comes both before and after the
    // damage.
    for (std::size_t i = mp3.size() / 3; i < mp3.size() / 3 + 400; ++i) mp3[i] = 0;
    writeText(path("damaged.mp3"), mp3);
    unlink(path("in.mp3").c_str());
    writeWavWithRate("rate0.wav", 0);
    // 2147483648 is one more than a signed 32-bit integer can hold.
    writeWavWithRate("rate2g.wav", 0x80000000u);

    struct Case {
        const char* input;
        const char* message;
    };
    const Case cases[] = {
        {"header-only.flac", "'header-only.flac' ended before the first of the 20000 frames its header gives"},
        {"corrupted.flac", " of the 20000 frames its header gives (cut short or damaged"},
        {"half.flac", " of the 20000 frames its header gives"},
        // The MP3 decoder's own notes on the damage must not reach standard error.
        {"damaged.mp3", "'damaged.mp3' ended after "},
        {"empty.wav", "'empty.wav' holds no audio (0 frames)"},
        {"empty.aiff", "'empty.aiff' holds no audio (0 frames)"},
        {"rate0.wav", "'rate0.wav' has a damaged header: its sample rate or channel count is 0 or out of range"},
        {"rate2g.wav", "'rate2g.wav' has a damaged header"},
    };
    // Taken after the damaged files are written, so they count as part of the folder.
    const std::vector<std::string> before = folderEntries(dir);
    for (const Case& c : cases) {
        // 20000 frames are not a multiple of any of these sizes, and the break falls at different
        // places within a buffer. The verdict must not depend on that.
        for (const char* buffer : {"1024", "333", "4096"}) {
            const RunResult r = run({c.input, "-c", "c.flac", "-s", "s.mp3", "--buffer", buffer});
            EXPECT_TRUE(failedWith(r, 1, c.message)) << c.input << " --buffer " << buffer;
            EXPECT_EQ(folderEntries(dir), before) << c.input;
        }
    }
    // A short read names the frames that came and the way to accept them.
    const RunResult r = run({"corrupted.flac", "-c", "c.wav"});
    // The number that follows depends on how far the decoder got, so the search stops just before
    // it.
    EXPECT_NE(r.err.find("--accept-short writes the "), std::string::npos) << r.err;
}

// The frame count is not known beforehand: it is read from the first output, then the other
// outputs, the samples and the summary are held to it.
TEST_F(Input, AcceptShortWritesWhatCouldBeReadAndSaysSo) {
    std::string corrupted = flac;
    corrupted[corrupted.size() / 2] ^= 0x5A;
    corrupted[corrupted.size() / 2 + 1] ^= 0xA5;
    writeText(path("corrupted.flac"), corrupted);
    // The vocal output of the undamaged file is the reference for the prefix check below.
    ASSERT_TRUE(succeeded(run({"in.flac", "-v", "whole.wav", "-q"})));
    const AudioData whole = readAudio(path("whole.wav"));
    for (const char* buffer : {"1024", "333"}) {
        // --force is needed from the second buffer size on, when the outputs of the first are
        // still there.
        const RunResult r = run({"corrupted.flac", "-c", "c.wav", "-s", "s.wav", "-v", "v.wav", "--accept-short",
                                 "--force", "--buffer", buffer});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const int64_t frames = readAudio(path("c.wav")).frames;
        EXPECT_GT(frames, 0);
        // The damage is in the middle, so some frames must come through, but fewer than the header
        // promises.
        EXPECT_LT(frames, kFrames);
        EXPECT_EQ(readAudio(path("s.wav")).frames, frames) << "every pass reads the same frames";
        EXPECT_EQ(readAudio(path("v.wav")).frames, frames);
        // What was read is the start of the file: the vocal remover (exact)
        // gives the start of its output for the whole file.
        const std::vector<int32_t> vocal = readAudio(path("v.wav")).words;
        // The vocal remover works on one frame at a time, so its output cannot depend on where the
        // input stops. This form of std::equal takes its length from the first range, which
        // therefore has to be the shorter one.
        EXPECT_TRUE(std::equal(vocal.begin(), vocal.end(), whole.words.begin()));
        const std::string summary = std::to_string(frames) + " frames";
        EXPECT_NE(r.out.find("center        c.wav  (WAV, 16-bit, 44100 Hz"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(summary), std::string::npos) << "the summary gives what was written:\n" << r.out;
        // The header's count must not show up in the summary as if it had been written.
        EXPECT_EQ(r.out.find("20000 frames"), std::string::npos) << r.out;
    }
    // Nothing read is nothing to write, accepted or not.
    writeText(path("header-only.flac"), flacHeader());
    // --accept-short accepts fewer frames, but not zero.
    EXPECT_TRUE(failedWith(run({"header-only.flac", "-c", "c2.wav", "--accept-short"}), 1, "nothing to split"));
    EXPECT_FALSE(fileExists(path("c2.wav")));
}

// Holds the tool with SIGSTOP in the middle of writing, changes the input, then expects the
// finished run to fail without leaving either output.
TEST_F(Input, AnInputChangedDuringTheRunIsAnError) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture; they get the
        // folder as an argument.
        void (*change)(const std::string& dir);
        const char* message;
    };
    const Case cases[] = {
        {"replaced", [](const std::string& d) { rename((d + "/other.flac").c_str(), (d + "/in.flac").c_str()); },
         "'in.flac' was replaced while it was being read; no output was written"},
        {"rewritten in place",
         [](const std::string& d) { writeText(d + "/in.flac", fileBytes(d + "/other.flac")); },
         "'in.flac' changed while it was being read"},
        {"rewritten with its size and modification time put back",
         [](const std::string& d) {
             const std::string f = d + "/in.flac";
             struct stat before {};
             // The times are noted before the file is read or written, since both can move them.
             stat(f.c_str(), &before);
             std::string bytes = fileBytes(f);
             // Flipping one bit changes the content but keeps the size.
             bytes[bytes.size() / 2] ^= 1;
             writeText(f, bytes);
             // utimensat expects the access time first, then the modification time. It cannot put
             // back the inode's change time, so size and modification time match again while the
             // change time has moved on.
             const timespec times[2] = {before.st_atim, before.st_mtim};
             utimensat(AT_FDCWD, f.c_str(), times, 0);
         },
         "'in.flac' changed while it was being read"},
        {"removed", [](const std::string& d) { unlink((d + "/in.flac").c_str()); }, "'in.flac' was replaced"},
    };
    for (const Case& c : cases) {
        // The previous case replaced, rewrote or removed the file, so it is restored from memory
        // first.
        writeText(path("in.flac"), flac);
        // The first 5000 frames only, two values each, which makes a valid FLAC file with a
        // different length and content.
        writeAudio(path("other.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2,
                   std::vector<int32_t>(audio.begin(), audio.begin() + 2 * 5000));
        RunSetup setup;
        // The signal is raised just before the 20th write. SIGSTOP carries no error code, so once
        // the process is continued that write goes ahead as usual, and the failure has to come
        // from the changed input.
        setup.environment = {"MIDSPLIT_FAULTS=write:20=SIGSTOP"};  // held in the first of the two outputs
        const std::string d = dir;
        // Copies the folder's name and refers to the case; both outlive the run, which ends within
        // this round of the loop.
        setup.whileStopped = [&c, d] { c.change(d); };
        const RunResult r = runMidsplitWith({"in.flac", "-s", "s.wav", "-v", "v.wav"}, dir, setup);
        EXPECT_TRUE(failedWith(r, 1, c.message)) << c.name;
        EXPECT_FALSE(fileExists(path("s.wav"))) << c.name;
        EXPECT_FALSE(fileExists(path("v.wav"))) << c.name;
        // In the "replaced" case the rename has already moved this file away; the unlink then
        // fails, and that is ignored.
        unlink(path("other.flac").c_str());
    }
}

}  // namespace

namespace {

// The kept size has to end inside the audio, past the header but well before the last frame.
struct CutCase {
    const char* name;
    int format;
    int64_t keptBytes;  // of the file, header included
};

// libsndfile counts only the frames a cut WAV or AIFF file still holds; the
// header's own count must still decide.
TEST_F(Input, CutWavAndAiffFilesNameTheFramesTheirHeaderPromised) {
    // At 4, 8 and 6 bytes a frame, these sizes leave room for fewer than 7500, 6250 and 6667
    // frames, all far below 20000.
    const CutCase cases[] = {
        {"cut16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 30000},
        {"cutf.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 50000},
        {"cut24.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 40000},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.name);
        writeAudio(path(c.name), c.format, 44100, 2, audio);
        std::string bytes = fileBytes(path(c.name));
        const std::size_t whole = bytes.size();
        bytes.resize(std::size_t(c.keptBytes));
        writeText(path(c.name), bytes);
        // Measured from the cut file itself, so the test need not know how long each header is.
        const int64_t left = readAudio(path(c.name)).frames;
        // Stops here if the cut removed no frames, since the messages checked below would then
        // make no sense.
        ASSERT_LT(left, kFrames) << whole;
        // Shared by the refusal and the warning, which must give the same two numbers.
        const std::string counts = "ended after " + std::to_string(left) + " of the " + std::to_string(kFrames) +
                                   " frames its header gives";
        EXPECT_TRUE(failedWith(run({c.name, "-c", "c.wav"}), 1, counts + " (cut short or damaged); --accept-short"));
        EXPECT_FALSE(fileExists(path("c.wav")));
        const RunResult accepted = run({c.name, "-c", "c.wav", "--accept-short", "-q", "-f"});
        EXPECT_EQ(accepted.exitCode, 0);
        // An exact match: -q does not silence this warning, and nothing else may be printed beside
        // it.
        EXPECT_EQ(accepted.err, "midsplit: warning: '" + std::string(c.name) + "' " + counts + "; the outputs have " +
                                    std::to_string(left) + " frames\n");
        EXPECT_EQ(readAudio(path("c.wav")).frames, left);
        // Removed so that the next case's check for a missing c.wav is a real one.
        unlink(path("c.wav").c_str());
    }
}

struct ContainerCase {
    const char* name;
    int format;
};

// Every container's own size fields decide, read from a file or through a
// pipe alike: each cut is refused with the frames the header promised, the
// same words both ways (whatever the cut leaves, libsndfile's refusal or the
// counts).
TEST_F(Input, CutContainersGetTheSameVerdictFromAFileAndFromAPipe) {
    const ContainerCase containers[] = {
        {"c.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},   {"c.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_24},
        {"c.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16},   {"c.au", SF_FORMAT_AU | SF_FORMAT_PCM_16},
        {"c.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16},   {"c.aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
        {"c.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
    };
    // Cuts early, past the middle and close to the end. For the 16-bit WAV, 0.35 of about 80000
    // bytes leaves some 7000 frames.
    const double keptParts[] = {0.35, 0.6, 0.97};
    for (const ContainerCase& c : containers) {
        writeAudio(path(c.name), c.format, 44100, 2, audio);
        const std::string whole = fileBytes(path(c.name));
        // Whole, a pipe reads as much as the file.
        const RunResult full = runProgram("/bin/sh", {"-c", "cat " + std::string(c.name) + " | '" + midsplitPath() +
                                                                "' - -c out.wav -q -f"}, dir);
        // The shell returns the status of the last command in a pipeline, here the tool and not
        // cat.
        EXPECT_TRUE(succeeded(full)) << c.name;
        EXPECT_EQ(readAudio(path("out.wav")).frames, kFrames) << c.name;
        for (double part : keptParts) {
            SCOPED_TRACE(std::string(c.name) + " cut to " + std::to_string(part));
            // The cut copy has no extension, so its container has to be recognised from its bytes.
            writeText(path("cut"), whole.substr(0, std::size_t(double(whole.size()) * part)));
            // out.wav from the whole run is still in the folder, hence -f here and in the piped
            // run.
            const RunResult fromFile = run({"cut", "-c", "out.wav", "-f"});
            const RunResult fromPipe =
                runProgram("/bin/sh", {"-c", "cat cut | '" + midsplitPath() + "' - -c out.wav -f"}, dir);
            EXPECT_EQ(fromFile.exitCode, 1) << fromFile.err;
            EXPECT_EQ(fromPipe.exitCode, 1) << fromPipe.err;
            // The two runs name their input differently, so those names are removed from both
            // texts before they are compared.
            std::string pipeWords = fromPipe.err, fileWords = fromFile.err;
            // The order matters: "an audio file" has to go before "audio", or the shorter word
            // would break up the longer phrase and leave parts of it behind.
            for (std::string* words : {&pipeWords, &fileWords})
                for (const char* name : {"'-'", "'cut'", "standard input", "an audio file", "audio"})
                    for (std::size_t at; (at = words->find(name)) != std::string::npos;) words->erase(at, std::strlen(name));
            EXPECT_EQ(pipeWords, fileWords) << fromFile.err << fromPipe.err;
            // Either outcome is accepted, because some cuts leave a file that libsndfile will not
            // open, and then there is no frame count to give.
            const bool counted = fromFile.err.find("frames its header gives") != std::string::npos;
            const bool refusedByLibsndfile = fromFile.err.find("libsndfile can read") != std::string::npos;
            EXPECT_TRUE(counted || refusedByLibsndfile) << fromFile.err;
            // When a count is given it must be the header's 20000, not the smaller number that the
            // cut file still holds.
            if (counted) {
                EXPECT_NE(fromFile.err.find(" of the " + std::to_string(kFrames) + " frames its header gives"),
                          std::string::npos)
                    << fromFile.err;
            }
        }
    }
}

}  // namespace

namespace {

// ffmpeg's own count of the frames an MP3 decodes to.
int64_t ffmpegFrames(const std::string& dir, const std::string& name) {
    const RunResult r =
        runProgram("/bin/sh", {"-c", "ffmpeg -v error -i '" + name + "' -f s16le -ac 2 - | wc -c"}, dir);
    return r.exitCode == 0 ? std::atoll(r.out.c_str()) / 4 : -1;
}

// libsndfile ends an MP3 without a Xing tag at its estimate from the first
// frame's bit rate: a loud start and a quiet rest gave a third of the file.
// The decoder's own end decides, from a file and through a pipe alike.
TEST_F(Input, AnMp3WithoutAXingTagIsReadToItsEndFromAFileAndAPipe) {
    if (std::system("command -v ffmpeg > /dev/null") != 0) GTEST_SKIP() << "ffmpeg is not installed";
    std::vector<int32_t> loudStart = audio;
    loudStart.resize(audio.size() + 2 * 22050, 0);
    writeAudio(path("loud-start.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, loudStart);
    struct Case {
        const char* name;
        const char* encoder;
    };
    const Case cases[] = {
        {"vbr.mp3", "-c:a libmp3lame -q:a 2 -write_xing 0"},
        {"cbr.mp3", "-c:a libmp3lame -b:a 320k -write_xing 0"},
        {"vbr-xing.mp3", "-c:a libmp3lame -q:a 2"},  // counted by its tag, cut to its gapless length
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(runProgram("/bin/sh", {"-c", std::string("ffmpeg -v error -i loud-start.wav ") + c.encoder + " " + c.name},
                             dir).exitCode, 0);
        const int64_t frames = ffmpegFrames(dir, c.name);
        ASSERT_GT(frames, 40000);
        ASSERT_TRUE(succeeded(run({c.name, "-c", "file.wav", "-q", "-f"})));
        const RunResult piped = runProgram(
            "/bin/sh", {"-c", std::string("cat ") + c.name + " | '" + midsplitPath() + "' - -c pipe.wav -q -f"}, dir);
        ASSERT_TRUE(succeeded(piped));
        EXPECT_EQ(readAudio(path("file.wav")).frames, frames);
        EXPECT_EQ(readAudio(path("pipe.wav")).frames, frames);
        EXPECT_TRUE(readAudio(path("file.wav")).words == readAudio(path("pipe.wav")).words);
        ASSERT_TRUE(succeeded(run({c.name, "--upmix", "u.wav", "-q", "-f"})));
        EXPECT_EQ(readAudio(path("u.wav")).frames, frames);
    }
    // A cut tagged file is still short of what its tag counts.
    const std::string tagged = fileBytes(path("vbr-xing.mp3"));
    writeText(path("cut.mp3"), tagged.substr(0, tagged.size() / 2));
    EXPECT_TRUE(failedWith(run({"cut.mp3", "-c", "c.wav"}), 1, "frames its header gives (cut short or damaged)"));
}

}  // namespace
