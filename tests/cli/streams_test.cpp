// Pipes and batches: "-" reads standard input and writes standard output
// (a container that streams on a pipe, any on a file), and several inputs in
// one command take their output names from a pattern; an input that fails
// is reported and the others are still done.
#include <sndfile.h>

#include "cli_fixture.h"

namespace {

// Runs the midsplit tool on pipes and in a batch, and compares the samples it delivers with
// references from a plain file-to-file run. Before each test the fixture writes a 16-bit stereo
// input and splits it into those references, its center and its sides. The pipe and batch outputs
// must then equal them sample for sample. Where an exit status can't tell the whole story, the
// tests also check the messages and the files left behind.
constexpr int kPcm16Wav = SF_FORMAT_WAV | SF_FORMAT_PCM_16;

// A file written to a pipe may not know its length: read to the end.
AudioData readStream(const std::string& name) {
    AudioData data;
    SF_INFO info{};
    SNDFILE* file = sf_open(name.c_str(), SFM_READ, &info);
    if (!file) return data;
    data.format = info.format;
    int32_t chunk[2048];
    for (sf_count_t got; (got = sf_readf_int(file, chunk, 1024)) > 0;) data.words.insert(data.words.end(), chunk, chunk + 2 * got);
    sf_close(file);
    data.frames = int64_t(data.words.size() / 2);
    return data;
}

class Streams : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        input = toWidth(mixedStereo(30001, 44100, 21), 16);
        writeAudio(path("in.wav"), kPcm16Wav, 44100, 2, input);
        // One run makes both references. A fatal failure in SetUp keeps googletest from running
        // the test body, so no test goes on without them.
        ASSERT_TRUE(succeeded(run({"in.wav", "-c", "ref-c.wav", "-s", "ref-s.wav", "-q"})));
        center = readAudio(path("ref-c.wav")).words;
        sides = readAudio(path("ref-s.wav")).words;
    }
    // M is a variable of the shell itself, so a command calls the tool as "$M" and spaces in its
    // path do no harm. The path must hold no single quote, which would end the quoting early.
    RunResult shell(const std::string& command) const {
        return runProgram("/bin/sh", {"-c", "M='" + midsplitPath() + "'; " + command}, dir);
    }
    std::vector<int32_t> input, center, sides;
};

struct PipeCase {
    const char* command;
    const char* output;     // file the command leaves
    int container;          // its container
    bool sidesNotCenter;
};

TEST_F(Streams, StandardInputAndOutput) {
    const PipeCase cases[] = {
        {"cat in.wav | \"$M\" - --center - -q > y.wav", "y.wav", SF_FORMAT_WAV, false},
        {"cat in.wav | \"$M\" - -c - -q | cat > y.au", "y.au", SF_FORMAT_AU, false},
        {"\"$M\" in.wav -s - -q -t flac | cat > y.flac", "y.flac", SF_FORMAT_FLAC, true},
        {"cat in.wav | \"$M\" - -s - -j 3 -q | cat > y2.au", "y2.au", SF_FORMAT_AU, true},
        {"\"$M\" - -s s.flac -q < in.wav", "s.flac", SF_FORMAT_FLAC, true},
    };
    for (const PipeCase& c : cases) {
        const RunResult r = shell(c.command);
        // A pipeline returns the status of its last command. For the cases that end in cat, a
        // failure of the tool shows only in the container and sample checks below.
        ASSERT_EQ(r.exitCode, 0) << c.command << ": " << r.err;
        const AudioData out = readStream(path(c.output));
        EXPECT_EQ(out.format & SF_FORMAT_TYPEMASK, c.container) << c.command;
        EXPECT_TRUE(out.words == (c.sidesNotCenter ? sides : center)) << c.command;
    }
    // The summary never mixes with audio on standard output.
    const RunResult loud = shell("\"$M\" in.wav -c - -s s2.wav > y3.wav");
    // Without -q the summary is printed; it goes to standard error, where "(standard output)"
    // stands for the output's name.
    EXPECT_EQ(loud.exitCode, 0);
    EXPECT_NE(loud.err.find("(standard output)"), std::string::npos) << loud.err;
    EXPECT_TRUE(readAudio(path("y3.wav")).words == center);
}

TEST_F(Streams, ContainersThatCannotStreamToAPipeAreRefused) {
    const RunResult r = shell("\"$M\" in.wav -c - -t wav | cat > y.wav");
    EXPECT_EQ(r.exitCode, 0) << "the shell's status is cat's";
    EXPECT_NE(r.err.find("midsplit: standard output is a pipe, and libsndfile cannot write WAV, 16-bit to a pipe"),
              std::string::npos)
        << r.err;
    // The shell creates y.wav before cat starts, so the file exists even after a refusal; empty
    // means that not one byte went down the pipe.
    EXPECT_EQ(fileBytes(path("y.wav")), "");
    const RunResult text = shell("echo not audio | \"$M\" - -c c.wav");
    EXPECT_NE(text.err.find("standard input is not audio libsndfile can read"), std::string::npos) << text.err;
    EXPECT_FALSE(fileExists(path("c.wav")));
}

TEST_F(Streams, BatchWithOneBadInputDoesTheOthers) {
    ASSERT_EQ(system(("mkdir -p '" + path("music") + "' '" + path("out") + "'").c_str()), 0);
    writeAudio(path("music/a.wav"), kPcm16Wav, 44100, 2, input);
    writeAudio(path("music/b.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, input);
    writeText(path("music/c.wav"), "not audio");
    // The first 30001 of the 60002 interleaved words become 30001 mono frames: readable audio that
    // fails on its channel count, unlike c.wav.
    writeAudio(path("music/d.wav"), kPcm16Wav, 44100, 1, std::vector<int32_t>(input.begin(), input.begin() + 30001));
    // For music/a.wav, {name} is a, {dir} is music and {ext} is wav, which gives out/a.center.flac
    // and music/a-sides.wav. For music/b.flac the sides go to music/b-sides.flac.
    const RunResult r = run({"music/a.wav", "music/c.wav", "music/b.flac", "music/d.wav", "-c",
                             "out/{name}.center.flac", "-s", "{dir}/{name}-sides.{ext}", "-q"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("midsplit: 'music/c.wav' is not an audio file"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("'music/d.wav' has 1 channel (mono); the effects need exactly two channels (stereo): make a "
                         "stereo copy first, e.g. sox music/d.wav -c 2 music/d.stereo.wav"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("midsplit: 2 of 4 inputs failed; the others are done"), std::string::npos) << r.err;
    // The exact listing also shows that the two failed inputs left neither an output nor a
    // temporary file in this folder.
    EXPECT_EQ(folderEntries(path("out")), (std::vector<std::string>{"a.center.flac", "b.center.flac"}));
    for (const char* name : {"out/a.center.flac", "out/b.center.flac"})
        EXPECT_TRUE(readAudio(path(name)).words == center) << name;
    for (const char* name : {"music/a-sides.wav", "music/b-sides.flac"})
        EXPECT_TRUE(readAudio(path(name)).words == sides) << name;
    EXPECT_FALSE(fileExists(path("music/c-sides.wav")));
    // All good: exit 0; the same names again need --force.
    EXPECT_TRUE(succeeded(run({"music/a.wav", "music/b.flac", "-c", "out/{name}.center.flac", "-q", "-f"})));
    EXPECT_EQ(run({"music/a.wav", "music/b.flac", "-c", "out/{name}.center.flac", "-q"}).exitCode, 1);
}

}  // namespace
