// Bad inputs, options and outputs: a non-zero exit, one clear line on
// standard error, and nothing written.
#include <sndfile.h>
#include <sys/stat.h>

#include "cli_fixture.h"

namespace {

// One failing command line: the arguments, the expected exit status and a piece of the expected
// message. The piece can be short: "exactly two channels" is just the end of the full line that
// the first mono case spells out.
struct ErrorCase {
    std::vector<std::string> args;
    int exitCode;
    const char* message;
};

class Errors : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        // 4000 frames of stereo are 8000 interleaved values, so the slices taken below stay inside
        // the vector.
        const std::vector<int32_t> stereo = toWidth(mixedStereo(4000, 44100, 1), 16);
        writeAudio(path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, stereo);
        // The same samples in a 32-bit container. With no --bits given, it is the input's width
        // that makes a FLAC output impossible.
        writeAudio(path("in32.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_32, 44100, 2, stereo);
        // The first 4000 interleaved values are written as 4000 mono frames. Their sound is of no
        // interest, just the channel count in the header.
        std::vector<int32_t> mono(stereo.begin(), stereo.begin() + 4000);
        writeAudio(path("mono.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, mono);
        // 3000 values at three channels a frame make 1000 whole frames.
        std::vector<int32_t> three(stereo.begin(), stereo.begin() + 3 * 1000);
        writeAudio(path("three.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 3, three);
        // Serves three kinds of case: an input that is not audio, a path component that is not a
        // directory (notes.txt/c.wav), and a value for --plugin.
        writeText(path("notes.txt"), "This is not audio.\n");
        // Zero bytes, so there is not even a header to recognise. A WAV file with a header and no
        // frames is a different error.
        writeText(path("empty.wav"), "");
        // Named both as an input and as an output, since a directory is refused in either place.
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
        // Format choices: usage errors, found before any work.
        {{"in.wav", "-c", "c.xyz"}, 2, "extension '.xyz'"},
        {{"in32.wav", "-c", "c.flac"}, 2, "FLAC cannot hold 32-bit samples"},
        {{"in.wav", "-c", "c.flac", "--bits", "float"}, 2, "FLAC cannot hold floating-point samples"},
        {{"in.wav", "-c", "c.mp3", "--bits", "24"}, 2, "--bits does not apply"},
        // Plug-in.
        {{"in.wav", "-c", "c.wav", "--plugin", "notes.txt"}, 2, "--plugin goes with --list or --about"},
        {{"--about", "--plugin", "missing.so"}, 1, "cannot load the plug-in 'missing.so'"},
    };
    // Taken once, after SetUp has written its files. The cases share one folder, so something left
    // by one case also fails the comparisons after it; look at the first failure.
    const std::vector<std::string> before = folderEntries(dir);
    for (const ErrorCase& c : cases) {
        const RunResult r = run(c.args);
        EXPECT_TRUE(failedWith(r, c.exitCode, c.message)) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(folderEntries(dir), before) << "left something behind: " << c.message;
    }
}

// Both refusals hit the second output while the first is fine: one for a missing folder (exit 1),
// one for an unknown extension (exit 2). Neither may leave the first output behind.
TEST_F(Errors, AValidOutputIsNotWrittenWhenAnotherIsRefused) {
    // The bad second output is found before any work starts.
    EXPECT_TRUE(failedWith(run({"in.wav", "-c", "c.wav", "-s", "nowhere/s.wav"}), 1, "cannot write 'nowhere/s.wav'"));
    EXPECT_FALSE(fileExists(path("c.wav")));
    EXPECT_TRUE(failedWith(run({"in.wav", "-c", "c.wav", "-s", "s.xyz"}), 2, "'.xyz'"));
    EXPECT_FALSE(fileExists(path("c.wav")));
}

// Makes writes fail part-way through a run, by injected errors or by a real size limit, and
// expects the cause in the message, exit status 1 and no partial file.
TEST_F(Errors, WriteFailuresSayWhatHappenedInOneLine) {
    // The faults text uses the syntax of the fault seam: "write:3=ENOSPC" lets two writes to the
    // output through and fails the third with ENOSPC. The rows that inject a fault set the limit
    // to -1.
    struct Case {
        const char* output;
        std::string faults;
        long long sizeLimit;
        const char* message;
    };
    const Case cases[] = {
        // libsndfile's own reports of these are a short count with no cause.
        {"c.ogg", "write:3=ENOSPC", -1, "cannot write 'c.ogg': no space left on the device; free some and run again"},
        {"c.mp3", "write:3=ENOSPC", -1, "cannot write 'c.mp3': no space left on the device"},
        {"c.flac", "write:2=EIO", -1, "cannot write 'c.flac': Input/output error"},
        {"c.wav", "write:5=EDQUOT", -1, "cannot write 'c.wav': disk quota exceeded"},
        {"c.ogg", "write:1=EFBIG", -1, "cannot write 'c.ogg': file too large"},
        // A real file size limit (ulimit -f): SIGXFSZ must not end the run silently.
        {"c.wav", "", 4096, "cannot write 'c.wav': file too large (over the file size limit, see ulimit -f"},
        {"c.flac", "", 1024, "cannot write 'c.flac': file too large"},
    };
    const std::vector<std::string> before = folderEntries(dir);
    for (const Case& c : cases) {
        RunSetup setup;
        // The seam reads this variable once per process and counts calls from 1, so a new run for
        // each row starts its count afresh.
        setup.environment = {"MIDSPLIT_FAULTS=" + c.faults};
        setup.fileSizeLimit = c.sizeLimit;
        // One output: a pass writes all of its outputs piece by piece.
        const RunResult r = runMidsplitWith({"in.wav", "-c", c.output}, dir, setup);
        EXPECT_TRUE(failedWith(r, 1, c.message)) << c.output << " " << c.faults;
        // The user should read the system's cause, not the library's name or its wording.
        EXPECT_EQ(r.err.find("libsndfile"), std::string::npos) << r.err;
        EXPECT_EQ(folderEntries(dir), before) << c.message;
    }
}

// Opus has no 44100 Hz mode and MPEG Layer III stops at 48000 Hz, so the rate alone rules these
// outputs out, whatever the samples hold.
TEST_F(Errors, FormatsThatCannotHoldTheRateAreRefusedBeforeAnyWork) {
    writeAudio(path("in96k.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 96000, 2, toWidth(mixedStereo(4000, 96000, 3), 16));
    // The samples are made for 96000 Hz; just the header says 1000000. A WAV header can hold that,
    // as its rate field has 32 bits.
    writeAudio(path("in1m.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1000000, 2, toWidth(mixedStereo(4000, 96000, 3), 16));
    const ErrorCase cases[] = {
        {{"in.wav", "-c", "c.opus"}, 1, "cannot write 'c.opus': libsndfile could not encode OGG, Opus at 44100 Hz"},
        {{"in96k.wav", "-c", "c.mp3"}, 1, "MPEG Layer III at 96000 Hz"},
        {{"in1m.wav", "-c", "c.flac"}, 1, "FLAC, 16-bit at 1000000 Hz (Error : flac does not support this sample rate.); choose another format"},
    };
    const std::vector<std::string> before = folderEntries(dir);
    for (const ErrorCase& c : cases) {
        EXPECT_TRUE(failedWith(run(c.args), 2, c.message)) << c.args[0] << " " << c.args[2];
        EXPECT_EQ(folderEntries(dir), before);
    }
}

// The first three commands do nothing but print. The last one splits a file, and must still report
// failure when its own printed text cannot be delivered.
TEST_F(Errors, StandardOutputThatCannotBeWrittenIsAnError) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--list"}, {"--help"}, {"--version"}, {"in.wav", "-c", "c.wav", "-f"}}) {
        RunSetup setup;
        // On Linux a write to /dev/full fails with ENOSPC, which gives the "No space left on
        // device" text below.
        setup.standardOutput = "/dev/full";
        const RunResult r = runMidsplitWith(args, dir, setup);
        EXPECT_EQ(r.exitCode, 1) << args[0];
        // Compared whole, not searched, so a second line on standard error would fail the test
        // too.
        EXPECT_EQ(r.err, "midsplit: cannot write to standard output: No space left on device\n") << args[0];
    }
}

}  // namespace
