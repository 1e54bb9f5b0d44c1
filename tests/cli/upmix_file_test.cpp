// midsplit --upmix: each layout written with its channel order and mask
// (ffprobe reads the layout back), folded back to the input frame for frame,
// and the mistakes around it refused before any work.
#include <sndfile.h>

#include <cmath>
#include <cstdlib>

#include "cli_fixture.h"
#include "effects/upmix_layout.h"

namespace {

// Runs midsplit --upmix on generated files and checks what it writes or refuses. The first test
// adds the speakers of each output back to stereo, using the program's own layout table for the
// channel order and its own fold gain, and compares the result with the input. The second gives
// the tool bad command lines and unsuitable files, and checks exit status, message and folder. The
// layout table and the fold gain come from the effect's header, so a change there changes what is
// expected here.
class UpmixFile : public CliTest {
protected:
    RunResult shell(const std::string& command) const { return runProgram("/bin/sh", {"-c", command}, dir); }
};

// The shell's "command -v" exits with 0 only when it finds the program. Without ffprobe the layout
// name goes unchecked, while the fold-back test still runs.
bool haveFfprobe() { return std::system("command -v ffprobe > /dev/null") == 0; }

TEST_F(UpmixFile, EveryLayoutFoldsBackToTheInputWithItsChannelMap) {
    const int frames = 30000;
    std::vector<double> in;
    // Dividing by 2^31 brings a word into -1 to 1, and 0.7 lowers the peak: the word 2^30 becomes
    // 0.5, then 0.35. The file stores these doubles as 32-bit floats, so the comparison needs a
    // tolerance even for WAV.
    for (int32_t w : mixedStereo(frames, 44100, 5)) in.push_back(w / 2147483648.0 * 0.7);
    writeAudioFloats(path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, in);
    struct Case {
        const char* layout;
        const char* file;
        const char* ffprobeLayout;  // what players see
    };
    // ffprobe says "5.1(side)" when the surround pair is marked as side speakers, and plain "5.1"
    // when it is marked as back speakers.
    const Case cases[] = {{"3.0", "u3.wav", "3.0"},     {"5.1", "u5.wav", "5.1(side)"}, {"7.1", "u7.wav", "7.1"},
                          {"5.1", "u5.flac", "5.1(side)"}, {"7.1", "u7.flac", "7.1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(succeeded(run({"in.wav", "--upmix", c.file, "--layout", c.layout, "-q"})));
        // Each layout name in the cases must be one from kLayouts: the pointer stays null without
        // a match and is used right after the search.
        const UpmixLayout* layout = nullptr;
        for (const UpmixLayout& l : kLayouts)
            if (std::string(l.name) == c.layout) layout = &l;
        const AudioData out = readAudioFloats(path(c.file));
        ASSERT_EQ(out.channels, layout->channels);
        // Equal length matters for the loop below, which compares frame t of the output with frame
        // t of the input.
        ASSERT_EQ(out.frames, frames);
        // FLAC holds 24 bits: the fold-back is then within their rounding.
        const double tolerance = std::string(c.file).find(".flac") != std::string::npos ? 4.0 / (1 << 23) : 4e-7;
        double worst = 0.0;
        for (int t = 0; t < frames; ++t) {
            // The center goes to both sides at kFold, and side and back speakers to their own side
            // at kFold. The LFE is left out, so the other speakers must add up to the input
            // without it.
            double fold[2] = {0.0, 0.0};
            for (int ch = 0; ch < layout->channels; ++ch) {
                const double v = out.floats[std::size_t(t) * layout->channels + ch];
                switch (layout->order[ch]) {
                case Speaker::FrontLeft: fold[0] += v; break;
                case Speaker::FrontRight: fold[1] += v; break;
                case Speaker::Center: fold[0] += kFold * v, fold[1] += kFold * v; break;
                case Speaker::Lfe: break;
                case Speaker::SideLeft:
                case Speaker::BackLeft: fold[0] += kFold * v; break;
                case Speaker::SideRight:
                case Speaker::BackRight: fold[1] += kFold * v; break;
                }
            }
            worst = std::max({worst, std::fabs(fold[0] - in[2 * t]), std::fabs(fold[1] - in[2 * t + 1])});
        }
        EXPECT_LT(worst, tolerance);
        if (haveFfprobe()) {
            // "csv=p=0" drops the section name, so the output is just the layout and a newline.
            const RunResult probe =
                shell(std::string("ffprobe -v error -show_entries stream=channel_layout -of csv=p=0 ") + c.file);
            EXPECT_EQ(probe.out, std::string(c.ffprobeLayout) + "\n");
        }
    }
}

TEST_F(UpmixFile, MistakesAreRefusedBeforeAnyWork) {
    writeAudio(path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, toWidth(mixedStereo(4000, 44100, 1), 16));
    writeAudio(path("mono.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, std::vector<int32_t>(4000));
    writeText(path("there.wav"), "keep");
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    };
    // Status 2 marks a mistake in the command line itself; status 1 marks one that depends on the
    // files, such as a mono input or an output that already exists.
    const Case cases[] = {
        {{"in.wav", "--upmix", "u.wav", "--layout", "6.1"}, 2, "--layout takes 3.0, 5.1 or 7.1"},
        {{"in.wav", "-c", "c.wav", "--layout", "7.1"}, 2, "go with --upmix"},
        {{"in.wav", "--upmix", "u.wav", "-c", "c.wav"}, 2, "--upmix runs alone"},
        {{"in.wav", "in.wav", "--upmix", "u.wav"}, 2, "would be the same file for all 2 inputs"},
        {{"in.wav", "--upmix", "u.wav", "--crossover", "900"}, 2, "--crossover takes 40 to 250 Hz"},
        {{"in.wav", "--upmix", "u.mp3"}, 2, "'u.mp3' cannot say which speaker each of the 5.1 upmix's channels feeds"},
        {{"in.wav", "--upmix", "u.flac", "--bits", "float"}, 2, "FLAC cannot hold floating-point samples"},
        {{"mono.wav", "--upmix", "u.wav"}, 1, "has 1 channel (mono); the effects need exactly two channels"},
        {{"in.wav", "--upmix", "there.wav"}, 1, "already exists; use --force"},
        {{"in.wav", "--upmix", "in.wav", "-f"}, 1, "refusing to write over the input file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const RunResult r = run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(fileExists(path("u.wav")));
    }
    EXPECT_EQ(fileBytes(path("there.wav")), "keep");
    // Checked once after all the cases, this also covers the outputs not named u.wav, such as
    // u.mp3, u.flac and c.wav, and any temporary file.
    EXPECT_EQ(folderEntries(dir), (std::vector<std::string>{"in.wav", "mono.wav", "there.wav"}));
}

}  // namespace
