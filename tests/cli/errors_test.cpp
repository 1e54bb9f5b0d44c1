// Bad inputs, options and outputs: a non-zero exit, one clear line on
// standard error, and nothing written.
#include <sndfile.h>
#include <sys/stat.h>

#include "cli_fixture.h"

namespace {

struct ErrorCase {
    std::vector<std::string> args;
    int exitCode;
    const char* message;
};

class Errors : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        const std::vector<int32_t> stereo = toWidth(mixedStereo(4000, 44100, 1), 16);
        writeAudio(path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, stereo);
        writeAudio(path("in32.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_32, 44100, 2, stereo);
        std::vector<int32_t> mono(stereo.begin(), stereo.begin() + 4000);
        writeAudio(path("mono.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, mono);
        std::vector<int32_t> three(stereo.begin(), stereo.begin() + 3 * 1000);
        writeAudio(path("three.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 3, three);
        writeText(path("notes.txt"), "This is not audio.\n");
        writeText(path("empty.wav"), "");
        mkdir(path("folder").c_str(), 0755);
    }
};

TEST_F(Errors, EachFailureIsOneLineAndLeavesTheFolderAsItWas) {
    const ErrorCase cases[] = {
        // Input.
        {{"missing.wav", "-c", "c.wav"}, 1, "cannot read 'missing.wav': No such file or directory"},
        {{"notes.txt", "-c", "c.wav"}, 1, "'notes.txt' is not an audio file"},
        {{"empty.wav", "-c", "c.wav"}, 1, "'empty.wav' is not an audio file"},
        {{"folder", "-c", "c.wav"}, 1, "it is a directory"},
        {{"mono.wav", "-c", "c.wav"}, 1, "'mono.wav' has 1 channel (mono); the effects need exactly two channels"},
        {{"mono.wav", "-v", "v.wav"}, 1, "exactly two channels"},
        {{"three.wav", "-s", "s.wav"}, 1, "'three.wav' has 3 channels; the effects need exactly two channels"},
        // Command line.
        {{"in.wav", "--frobnicate", "-c", "c.wav"}, 2, "unknown option '--frobnicate'"},
        {{"in.wav", "-c"}, 2, "--center needs a value"},
        {{"in.wav"}, 2, "nothing to do"},
        {{"in.wav", "-c", "c.wav", "--buffer", "0"}, 2, "--buffer takes a frame count"},
        {{"in.wav", "-c", "c.wav", "--bits", "12"}, 2, "--bits takes"},
        // Output.
        {{"in.wav", "-c", "nowhere/c.wav"}, 1, "cannot write 'nowhere/c.wav': No such file or directory"},
        {{"in.wav", "-c", "notes.txt/c.wav"}, 1, "cannot write 'notes.txt/c.wav': Not a directory"},
        {{"in.wav", "-c", "folder"}, 1, "cannot write 'folder': it is a directory"},
        {{"in.wav", "-c", "c.wav", "-s", "./c.wav"}, 1, "two outputs name the same file"},
        {{"in.wav", "-c", "c.xyz"}, 1, "extension '.xyz'"},
        {{"in32.wav", "-c", "c.flac"}, 1, "FLAC cannot hold 32-bit samples"},
        {{"in.wav", "-c", "c.flac", "--bits", "float"}, 1, "FLAC cannot hold floating-point samples"},
        // Plug-in.
        {{"in.wav", "-c", "c.wav", "--plugin", "notes.txt"}, 1, "cannot load the plug-in 'notes.txt'"},
        {{"--list", "--plugin", "missing.so"}, 1, "cannot load the plug-in 'missing.so'"},
    };
    const std::vector<std::string> before = folderEntries(dir);
    for (const ErrorCase& c : cases) {
        const RunResult r = run(c.args);
        EXPECT_TRUE(failedWith(r, c.exitCode, c.message)) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(folderEntries(dir), before) << "left something behind: " << c.message;
    }
}

TEST_F(Errors, AValidOutputIsNotWrittenWhenAnotherIsRefused) {
    // The bad second output is found before any work starts.
    EXPECT_TRUE(failedWith(run({"in.wav", "-c", "c.wav", "-s", "nowhere/s.wav"}), 1, "cannot write 'nowhere/s.wav'"));
    EXPECT_FALSE(fileExists(path("c.wav")));
    EXPECT_TRUE(failedWith(run({"in.wav", "-c", "c.wav", "-s", "s.xyz"}), 1, "'.xyz'"));
    EXPECT_FALSE(fileExists(path("c.wav")));
}

}  // namespace
