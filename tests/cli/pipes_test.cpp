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

}  // namespace
