// Streams as users make them: audio piped in from ffmpeg's encoders and from
// midsplit's own pipe output is read to its end (a streamed header's
// unknown size means until the end) and gives exactly what the same bytes
// give from a file.
#include <sndfile.h>

#include <cstdlib>

#include "cli_fixture.h"

namespace {

constexpr int64_t kFrames = 30001;

class Pipes : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        writeAudio(path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                   toWidth(mixedStereo(kFrames, 44100, 5), 16));
        ASSERT_TRUE(succeeded(run({"in.wav", "-s", "ref-s.wav", "-q"})));
    }
    RunResult shell(const std::string& command) const {
        return runProgram("/bin/sh", {"-c", "M='" + midsplitPath() + "'; " + command}, dir);
    }
};

struct StreamCase {
    const char* what;
    const char* producer;  // writes the stream to its standard output
    const char* saved;     // the name the same bytes are kept under
    bool lossless;         // the input's own samples: the sides are the reference's
};

TEST_F(Pipes, EncodersAndMidsplitItselfThroughARealPipeReadAsTheSameFile) {
    if (std::system("command -v ffmpeg > /dev/null") != 0) GTEST_SKIP() << "ffmpeg is not installed";
    const StreamCase cases[] = {
        {"ffmpeg WAV", "ffmpeg -v error -i in.wav -f wav -", "p.wav", true},
        {"ffmpeg RF64", "ffmpeg -v error -i in.wav -rf64 always -f wav -", "p.rf64", true},
        {"ffmpeg AU", "ffmpeg -v error -i in.wav -f au -", "p.au", true},
        {"ffmpeg CAF", "ffmpeg -v error -i in.wav -f caf -", "p.caf", true},
        {"ffmpeg FLAC", "ffmpeg -v error -i in.wav -f flac -", "p.flac", true},
        {"ffmpeg Ogg Vorbis", "ffmpeg -v error -i in.wav -c:a libvorbis -f ogg -", "p.ogg", false},
        {"ffmpeg Opus", "ffmpeg -v error -i in.wav -c:a libopus -f ogg -", "p.opus", false},
        {"ffmpeg MP3", "ffmpeg -v error -i in.wav -f mp3 -", "p.mp3", false},
        {"midsplit AU", "\"$M\" in.wav -m - -q", "m.au", true},
        {"midsplit FLAC", "\"$M\" in.wav -m - -t flac -q", "m.flac", true},
        {"midsplit Ogg", "\"$M\" in.wav -m - -t ogg -q", "m.ogg", false},
    };
    const AudioData reference = readAudio(path("ref-s.wav"));
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.what);
        // tee keeps the bytes and hands midsplit a pipe, never a file.
        const RunResult piped = shell(std::string(c.producer) + " | tee " + c.saved + " | \"$M\" - -s pipe.wav -q -f");
        ASSERT_TRUE(succeeded(piped));
        ASSERT_TRUE(succeeded(run({c.saved, "-s", "file.wav", "-q", "-f"})));
        const AudioData fromPipe = readAudioFloats(path("pipe.wav")), fromFile = readAudioFloats(path("file.wav"));
        EXPECT_GE(fromPipe.frames, kFrames);
        EXPECT_EQ(fromPipe.frames, fromFile.frames);
        EXPECT_TRUE(fromPipe.floats == fromFile.floats);
        if (c.lossless) {
            EXPECT_TRUE(readAudio(path("pipe.wav")).words == reference.words);
        }
    }
}

// A stream at a name (a named FIFO, /dev/stdin, a process substitution's
// /dev/fd/N) is read once to its end like standard input: the MP3 through a
// FIFO hung (the name was opened, read, closed and opened again), the others
// failed as "not an audio file". A device has no end and is refused.
TEST_F(Pipes, StreamsAtANameAreReadOnceLikeStandardInput) {
    writeAudio(path("in.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, toWidth(mixedStereo(kFrames, 44100, 5), 16));
    writeAudio(path("in.mp3"), SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2, mixedStereo(kFrames, 44100, 5));
    ASSERT_TRUE(succeeded(run({"in.mp3", "-s", "ref-mp3.wav", "-q"})));
    const struct {
        const char* what;
        const char* script;  // writes out.wav
        const char* reference;
    } cases[] = {
        {"a named FIFO, WAV", "mkfifo f; cat in.wav > f & \"$M\" f -s out.wav $Q", "ref-s.wav"},
        {"a named FIFO, MP3", "mkfifo f; cat in.mp3 > f & \"$M\" f -s out.wav $Q", "ref-mp3.wav"},
        {"a named FIFO in a batch with a file", "mkfifo f; cat in.flac > f & \"$M\" in.wav f -s '{name}.x.wav' $Q && mv f.x.wav out.wav",
         "ref-s.wav"},
        {"/dev/stdin on a pipe", "cat in.flac | \"$M\" /dev/stdin -s out.wav $Q", "ref-s.wav"},
        {"/dev/stdin on a file", "\"$M\" /dev/stdin -s out.wav $Q < in.flac", "ref-s.wav"},
        {"a process substitution, FLAC", "\"$M\" <(cat in.flac) -s out.wav $Q", "ref-s.wav"},
        {"a process substitution, MP3", "\"$M\" <(cat in.mp3) -s out.wav $Q", "ref-mp3.wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // timeout: a stream opened twice waits for a second writer for ever.
        const RunResult r = runProgram("/usr/bin/timeout", {"60", "/bin/bash", "-c", "M='" + midsplitPath() +
                                       "'; Q='-q -f'; rm -f f out.wav; " + c.script + "; s=$?; rm -f f; exit $s"},
                                       dir);
        ASSERT_TRUE(succeeded(r));
        EXPECT_TRUE(readAudio(path("out.wav")).words == readAudio(path(c.reference)).words);
    }
    const struct {
        const char* script;
        int exitCode;
        const char* message;
    } refused[] = {
        {"\"$M\" /dev/zero -c c.wav", 1, "'/dev/zero' is a device, not a file or a pipe"},
        {"echo words | \"$M\" /dev/stdin -c c.wav", 1, "'/dev/stdin' (a pipe) is not audio libsndfile can read"},
    };
    for (const auto& c : refused) {
        const RunResult r = runProgram("/bin/bash", {"-c", "M='" + midsplitPath() + "'; " + c.script}, dir);
        EXPECT_TRUE(failedWith(r, c.exitCode, c.message)) << c.script;
        EXPECT_FALSE(fileExists(path("c.wav")));
    }
}

}  // namespace
