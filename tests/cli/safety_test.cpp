// The input is never written over, existing outputs only with --force, and
// a run that fails or is stopped part-way leaves no output and no temporary
// file behind (the faulty plug-in breaks at a chosen call).
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "cli_fixture.h"

namespace {

class Safety : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        writeAudio(path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                   toWidth(mixedStereo(20000, 44100, 2), 16));
        inputBytes = fileBytes(path("in.wav"));
    }
    std::string inputBytes;
};

TEST_F(Safety, InputIsNeverOverwrittenEvenWithForce) {
    ASSERT_EQ(symlink("in.wav", path("link.wav").c_str()), 0);
    const std::vector<std::vector<std::string>> attempts = {
        {"in.wav", "-c", "in.wav"},
        {"in.wav", "-s", "./in.wav", "--force"},
        {"in.wav", "-c", "c.wav", "-v", dir + "/in.wav", "-f"},
        {"in.wav", "-c", "link.wav", "-f"},
        {"link.wav", "-v", "in.wav", "-f"},
    };
    for (const auto& args : attempts) {
        EXPECT_TRUE(failedWith(run(args), 1, "refusing to write over the input file")) << args[2];
        EXPECT_EQ(fileBytes(path("in.wav")), inputBytes);
        EXPECT_FALSE(fileExists(path("c.wav")));
    }
    EXPECT_EQ(folderEntries(dir), (std::vector<std::string>{"in.wav", "link.wav"}));
}

TEST_F(Safety, ExistingOutputIsReplacedOnlyWithForce) {
    writeText(path("c.wav"), "old");
    chmod(path("c.wav").c_str(), 0640);
    EXPECT_TRUE(failedWith(run({"in.wav", "-c", "c.wav"}), 1, "'c.wav' already exists; use --force to replace it"));
    EXPECT_EQ(fileBytes(path("c.wav")), "old");

    ASSERT_TRUE(succeeded(run({"in.wav", "-c", "c.wav", "--force", "-q"})));
    EXPECT_EQ(readAudio(path("c.wav")).frames, 20000);
    struct stat st {};
    ASSERT_EQ(stat(path("c.wav").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the replaced file's permissions are kept";
    EXPECT_EQ(folderEntries(dir), (std::vector<std::string>{"c.wav", "in.wav"}));
}

TEST_F(Safety, SummaryNamesEachOutput) {
    const RunResult r = run({"in.wav", "-c", "c.flac", "-s", "s.wav", "-v", "v.aiff"});
    ASSERT_TRUE(succeeded(r));
    for (const char* text : {"center", "c.flac", "FLAC, 16-bit", "sides", "s.wav", "WAV, 16-bit", "vocal remover",
                             "v.aiff", "AIFF, 16-bit", "44100 Hz"})
        EXPECT_NE(r.out.find(text), std::string::npos) << text << " missing from:\n" << r.out;
    EXPECT_TRUE(run({"in.wav", "-c", "c2.wav", "-q"}).out.empty());
}

struct FaultCase {
    std::vector<std::string> outputs;  // options naming outputs
    int exitCode;
    int signal;
    const char* message;
};

TEST_F(Safety, FailurePartWayLeavesNoOutputAtAll) {
    // Sides (module 0) works; center (1) fails at its fifth call; the bass
    // sides (2) are stopped by SIGTERM; the bass center (3) never answers.
    writeText(path("kept.wav"), "previous");
    const FaultCase cases[] = {
        {{"-s", "s.wav", "-c", "c.wav"}, 1, 0, "returned 1025 frames for a buffer of 1024"},
        {{"-s", "kept.wav", "-f", "-c", "c.wav"}, 1, 0, "returned 1025 frames"},
        {{"-c", "c.wav", "-s", "s.wav", "-b"}, 1, 0, "held back 20000 frames after the end of the input"},
        {{"-v", "v.wav", "-s", "s.wav", "-b"}, -1, SIGTERM, ""},
        {{"-s", "kept.wav", "-f", "-b"}, -1, SIGTERM, ""},
    };
    for (const FaultCase& c : cases) {
        std::vector<std::string> args = {"in.wav", "--plugin", faultyPluginPath()};
        args.insert(args.end(), c.outputs.begin(), c.outputs.end());
        const RunResult r = run(args);
        if (c.signal == 0) {
            EXPECT_TRUE(failedWith(r, c.exitCode, c.message)) << c.message;
        } else {
            EXPECT_EQ(r.signal, c.signal);
        }
        EXPECT_EQ(folderEntries(dir), (std::vector<std::string>{"in.wav", "kept.wav"})) << c.message;
        EXPECT_EQ(fileBytes(path("kept.wav")), "previous");
    }
    // The working module alone succeeds through the same plug-in.
    ASSERT_TRUE(succeeded(run({"in.wav", "--plugin", faultyPluginPath(), "-s", "s.wav", "-q"})));
    EXPECT_EQ(readAudio(path("s.wav")).frames, 20000);
}

}  // namespace
