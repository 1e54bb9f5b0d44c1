// Bad inputs, options and outputs: a non-zero exit, one clear line on
// standard error, and nothing written.
#include <sndfile.h>
#include <sys/stat.h>

#include <cstdlib>

#include "cli_fixture.h"

namespace {

// Runs the real midsplit binary on commands that must be refused or draw a warning, and compares
// what comes out with table rows. A fresh scratch folder is filled with small inputs before each
// test, and commands name them relative to it, since it is the working directory of every run.
// Most tests then loop over their rows, checking exit code and message first. Where leftovers
// matter, they compare the folder's names with a list taken before the loop. The last test goes
// through a shell instead, compares standard error in full, and tries one suggested command for
// real.
struct ErrorCase {
    std::vector<std::string> args;
    // In the first table 1 goes with inputs, output paths and plug-ins that cannot be used, and 2
    // with usage errors such as an unknown option or extension.
    int exitCode;
    // Looked for anywhere in the line, so a row may give just the part that matters; the
    // "midsplit: " prefix is checked separately by failedWith.
    const char* message;
};

// Inputs shared by the tests below. They are written anew for each test, so outputs of one cannot
// upset the folder listing of another.
class Errors : public CliTest {
protected:
    void SetUp() override {
        // Must come first: it creates the folder that path() puts in front of each name below.
        CliTest::SetUp();
        // 4000 frames, which is 8000 interleaved words; the files with other channel counts are
        // cut from the same words.
        const std::vector<int32_t> stereo = toWidth(mixedStereo(4000, 44100, 1), 16);
        writeAudio(path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, stereo);
        // The words still carry 16-bit audio, with their low halves zero. Only the declared width
        // is 32 bits, and that is enough for the FLAC rows to expect a refusal.
        writeAudio(path("in32.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_32, 44100, 2, stereo);
        // One channel takes one word per frame, so 4000 words make 4000 frames. Left and right
        // samples end up in turn on the single channel, which does not matter because the channel
        // count is what gets refused.
        std::vector<int32_t> mono(stereo.begin(), stereo.begin() + 4000);
        writeAudio(path("mono.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, mono);
        // 3 * 1000 words make 1000 frames of three channels; the count must be a multiple of three
        // to end on a whole frame.
        std::vector<int32_t> three(stereo.begin(), stereo.begin() + 3 * 1000);
        writeAudio(path("three.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 3, three);
        // Used in three roles: an input that is not audio, a path component that is not a
        // directory, and an argument to --plugin.
        writeText(path("notes.txt"), "This is not audio.\n");
        writeText(path("empty.wav"), "");
        // Serves both as an input and as an output, since each has its own check for directories.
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
    // Taken once, after the inputs exist, so something left by one row also fails the rows after
    // it. Only names are compared, not contents.
    const std::vector<std::string> before = folderEntries(dir);
    for (const ErrorCase& c : cases) {
        const RunResult r = run(c.args);
        // Beyond code and message, failedWith wants standard output empty and exactly one newline,
        // at the very end of standard error.
        EXPECT_TRUE(failedWith(r, c.exitCode, c.message)) << c.args[0] << " " << c.args[1];
        // The listing includes names that begin with a dot, so a temporary file left behind is
        // caught as well as a finished output.
        EXPECT_EQ(folderEntries(dir), before) << "left something behind: " << c.message;
    }
}

TEST_F(Errors, AValidOutputIsNotWrittenWhenAnotherIsRefused) {
    // The bad second output is found before any work starts.
    EXPECT_TRUE(failedWith(run({"in.wav", "-c", "c.wav", "-s", "nowhere/s.wav"}), 1, "cannot write 'nowhere/s.wav'"));
    // The good output comes first on the command line, so a tool that opened its outputs one by
    // one would already have created it.
    EXPECT_FALSE(fileExists(path("c.wav")));
    // The same rule for a refusal of another kind: here the second output's extension is at fault,
    // a usage error, not its folder.
    EXPECT_TRUE(failedWith(run({"in.wav", "-c", "c.wav", "-s", "s.xyz"}), 2, "'.xyz'"));
    EXPECT_FALSE(fileExists(path("c.wav")));
}

TEST_F(Errors, WriteFailuresSayWhatHappenedInOneLine) {
    struct Case {
        const char* output;
        // The value for MIDSPLIT_FAULTS: a call, which occurrence of it is hit, and the error it
        // gives. With write:3=ENOSPC the third write fails, after two have gone through.
        std::string faults;
        // -1 sets no limit, as in RunSetup. The WAV needs 4000 * 2 * 2 = 16000 bytes for its
        // samples alone, so a limit of 4096 stops it part way.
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
        // Made anew for each row, so no fault or limit carries over to the next.
        RunSetup setup;
        setup.environment = {"MIDSPLIT_FAULTS=" + c.faults};
        setup.fileSizeLimit = c.sizeLimit;
        // One output: a pass writes all of its outputs piece by piece.
        const RunResult r = runMidsplitWith({"in.wav", "-c", c.output}, dir, setup);
        EXPECT_TRUE(failedWith(r, 1, c.message)) << c.output << " " << c.faults;
        // Searches all of standard error, because the check above matches only part of the line
        // and would not notice the library's name in the rest.
        EXPECT_EQ(r.err.find("libsndfile"), std::string::npos) << r.err;
        // Several rows fail after earlier writes succeeded, so this also shows that a partly
        // written output is removed.
        EXPECT_EQ(folderEntries(dir), before) << c.message;
    }
}

TEST_F(Errors, FormatsThatCannotHoldTheRateAreRefusedBeforeAnyWork) {
    writeAudio(path("in96k.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 96000, 2, toWidth(mixedStereo(4000, 96000, 3), 16));
    // The signal is generated for 96000 Hz but the header says 1000000. The declared rate is what
    // the encoder refuses, so the pitch of the sound is irrelevant.
    writeAudio(path("in1m.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1000000, 2, toWidth(mixedStereo(4000, 96000, 3), 16));
    // Opus takes 48000 Hz and a few lower rates but not 44100, and MP3 ends at 48000 Hz, so
    // ordinary input rates are enough for the first two rows.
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

TEST_F(Errors, StandardOutputThatCannotBeWrittenIsAnError) {
    // The first element spells out its type because that fixes the type of the whole list for the
    // bare braces after it. The conversion row leaves out -q, so that it too has something to
    // print.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--list"}, {"--help"}, {"--version"}, {"in.wav", "-c", "c.wav", "-f"}}) {
        RunSetup setup;
        // On Linux this device accepts being opened but fails every write with ENOSPC, so the
        // error appears only when output is really written or flushed.
        setup.standardOutput = "/dev/full";
        const RunResult r = runMidsplitWith(args, dir, setup);
        EXPECT_EQ(r.exitCode, 1) << args[0];
        // Compared whole, with the system's own wording of the error, unlike the tool's "no space
        // left on the device" for output files.
        EXPECT_EQ(r.err, "midsplit: cannot write to standard output: No space left on device\n") << args[0];
    }
}

}  // namespace

namespace {

// Every hint fits the case it is given in: the container, the option,
// standard input, the input's own name; one line, with a command that works.
TEST_F(Errors, HintsFitTheCaseTheyAreGivenIn) {
    // 6 dB is a factor of about 1.995, so the peak of 0.9 becomes about 1.8 and clips. The 18606
    // in the rows below depends on this length, pitch, amplitude and level; changing one of them
    // means a new count.
    writeAudio(path("loud.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
               toWidth(centerTone(20000, 440.0, 44100, 0.9), 16));
    // Plain text is enough here, as the rows only need libsndfile not to recognise it. A real AAC
    // file replaces it at the end of the test.
    writeText(path("song.m4a"), "not a container libsndfile knows\n");
    const struct {
        const char* what;
        std::string script;  // $M is the tool
        // The batch row expects two lines, so its text carries the inner newline and the second
        // "midsplit: " itself.
        const char* line;    // the whole of standard error, without "midsplit: " and the newline
    } cases[] = {
        {"a FLAC that clips: floats go to another container",
         "$M loud.wav -m d.flac --center-level 6 -q",
         "warning: the mix 'd.flac' has 18606 samples clipped at full scale (lower its level, or write floats, which "
         "FLAC cannot hold, to another file: -m 'd.wav' --bits float)"},
        {"a WAV that clips: floats in it", "$M loud.wav -s x.wav -m d.wav --center-level 6 -q",
         "warning: the mix 'd.wav' has 18606 samples clipped at full scale (lower its level, or write floats: "
         "--bits float)"},
        {"FLAC that clips on standard output: AU holds floats and streams",
         "$M loud.wav -m - -t flac --center-level 6 -q | cat > /dev/null",
         "warning: the mix '(standard output)' has 18606 samples clipped at full scale (lower its level, or write "
         "floats, which FLAC cannot hold, to another file: -m - -t au --bits float)"},
        {"a format libsndfile does not know: ffmpeg with the run's options", "$M song.m4a -m 'x y.flac' --center-level 4",
         "'song.m4a' is not an audio file libsndfile can read (Format not recognised.); ffmpeg reads most audio: "
         "ffmpeg -i song.m4a -f wav - | midsplit - -m 'x y.flac' --center-level 4"},
        {"the same in a batch: convert it first", "$M in.wav song.m4a -c '{name}.c.wav' -q",
         "'song.m4a' is not an audio file libsndfile can read (Format not recognised.); convert it first, e.g. ffmpeg "
         "-i song.m4a song.wav, and give midsplit 'song.wav'\nmidsplit: 1 of 2 inputs failed; the other is done"},
        {"the same on standard input", "$M - -c c.wav < song.m4a",
         "standard input is not audio libsndfile can read (Format not recognised.); pipe it through ffmpeg: ... | "
         "ffmpeg -i - -f wav - | midsplit - -c c.wav"},
        {"mono: a copy of this file", "$M mono.wav -c c.wav",
         "'mono.wav' has 1 channel (mono); the effects need exactly two channels (stereo): make a stereo copy first, "
         "e.g. sox mono.wav -c 2 mono.stereo.wav"},
        {"three channels: a downmix", "$M three.wav -c c.wav",
         "'three.wav' has 3 channels; the effects need exactly two channels (stereo): make a stereo downmix first, "
         "e.g. ffmpeg -i three.wav -ac 2 three.stereo.wav"},
        {"mono on standard input", "$M - -c c.wav < mono.wav",
         "standard input has 1 channel (mono); the effects need exactly two channels (stereo): pipe it through sox: "
         "... | sox -t wav - -c 2 -t wav - | midsplit - ..."},
        {"a batch run again without --force", "$M in.wav loud.wav -s '{name}.s.wav' -q; $M in.wav loud.wav -s '{name}.s.wav' -q 2>&1 >/dev/null | tail -1 >&2",
         "all 2 inputs failed (their outputs are there already: --skip-existing skips the inputs whose outputs are "
         "complete, --force replaces them)"},
        {"a width the container cannot hold: its widest, or another container", "$M in32.wav -c c.flac",
         "FLAC cannot hold 32-bit samples ('c.flac'); write --bits 24 (its widest) or give another container, e.g. "
         "'c.wav'"},
        {"floats for FLAC", "$M in.wav -c c.flac --bits float",
         "FLAC cannot hold floating-point samples ('c.flac'); write --bits 24 (its widest) or give another "
         "container, e.g. 'c.wav'"},
        {"the upmix on standard input with -b", "$M - --upmix u.flac -b < in.wav",
         "--bass-to-sides and --bass-cutoff do not apply to --upmix (its bass goes to the LFE: --crossover, --no-lfe)"},
    };
    for (const auto& c : cases) {
        // A shell is needed for the pipes, redirections and quoted names. The rows share one
        // folder without cleaning, so outputs of earlier rows are still there, and a row that
        // writes without -f needs a name not yet taken.
        const RunResult r = runProgram("/bin/sh", {"-c", "M='" + midsplitPath() + "'; " + c.script}, dir);
        // Exit codes are left out: the clipping rows only warn, and a pipeline reports the code of
        // its last command.
        EXPECT_EQ(r.err, "midsplit: " + std::string(c.line) + "\n") << c.what;
    }
    // The hint's command works.
    if (std::system("command -v ffmpeg > /dev/null") == 0) {
        // Asserted because the command below needs a real song.m4a; -y lets ffmpeg overwrite the
        // text file of that name.
        ASSERT_EQ(runProgram("/bin/sh", {"-c", "ffmpeg -v error -i in.wav -c:a aac -y song.m4a"}, dir).exitCode, 0);
        // The suggested command with quiet options added to both programs, since succeeded()
        // accepts nothing on standard error.
        const RunResult hinted =
            runProgram("/bin/sh", {"-c", "M='" + midsplitPath() + "'; ffmpeg -v error -i song.m4a -f wav - | $M - -m "
                                         "'x y.flac' --center-level 4 -q"}, dir);
        EXPECT_TRUE(succeeded(hinted));
        // The space in the name shows that the quoting in the hint keeps it a single argument.
        EXPECT_TRUE(fileExists(path("x y.flac")));
    }
}

}  // namespace
