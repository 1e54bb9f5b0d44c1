// What users of lame, oggenc, opusenc, flac and sox expect of the outputs:
// the encoder settings reach the file (ffprobe reads them back), lossy
// input becomes 16-bit PCM, and every sample clipped at full scale is
// counted per output, in one warning line, while float outputs never clip.
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "cli_fixture.h"

namespace {

class Encoders : public CliTest {
protected:
    RunResult shell(const std::string& command) const { return runProgram("/bin/sh", {"-c", command}, dir); }
    // ffprobe's value of `entry` (stream= or format=) for `name`, as a number.
    double probe(const std::string& name, const std::string& entry) const {
        const RunResult r = shell("ffprobe -v error -show_entries " + entry + " -of csv=p=0 " + name);
        return std::atof(r.out.c_str());
    }
    int64_t bytes(const std::string& name) const { return int64_t(fileBytes(path(name)).size()); }
};

bool haveFfprobe() { return std::system("command -v ffprobe > /dev/null") == 0; }

struct SettingCase {
    const char* what;
    const char* input;
    const char* output;
    std::vector<std::string> low, high;  // settings for a smaller and a larger file
};

TEST_F(Encoders, SettingsReachTheFile) {
    if (!haveFfprobe()) GTEST_SKIP() << "ffprobe (ffmpeg) is not installed";
    writeAudio(path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, toWidth(mixedStereo(132300, 44100, 8), 16));
    writeAudio(path("in48.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, toWidth(mixedStereo(144000, 48000, 8), 16));
    // Constant MP3 bitrates are exact: ffprobe reads them from every frame.
    for (const char* kbps : {"96", "256"}) {
        ASSERT_TRUE(succeeded(run({"in.wav", "-c", "c.mp3", "--bitrate", kbps, "-q", "-f"})));
        EXPECT_EQ(probe("c.mp3", "stream=bit_rate"), std::atof(kbps) * 1000) << kbps;
    }
    // Ogg Vorbis quality is the nominal bitrate in the header, as oggenc sets it.
    ASSERT_TRUE(succeeded(run({"in.wav", "-c", "q2.ogg", "--quality", "2", "-q"})));
    ASSERT_TRUE(succeeded(run({"in.wav", "-c", "q8.ogg", "--quality", "8", "-q"})));
    EXPECT_EQ(probe("q2.ogg", "stream=bit_rate"), 96000);
    EXPECT_EQ(probe("q8.ogg", "stream=bit_rate"), 256000);
    // The others change what the encoder does: a setting for more quality
    // (or less compression) makes a larger file.
    const SettingCase cases[] = {
        {"MP3 VBR, lame -V", "in.wav", ".mp3", {"--quality", "9"}, {"--quality", "0"}},
        {"Opus, opusenc --bitrate", "in48.wav", ".opus", {"--bitrate", "48"}, {"--bitrate", "192"}},
        // The classic mask's sides of this mix compress well (the clean
        // one's keep the anti-phase noise, which no level compresses).
        {"FLAC, flac -0 ... -8", "in.wav", ".flac", {"--compression", "8", "--mask", "classic"},
         {"--compression", "0", "--mask", "classic"}},
    };
    for (const SettingCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> small = {c.input, "-s", std::string("low") + c.output, "-q"};
        std::vector<std::string> large = {c.input, "-s", std::string("high") + c.output, "-q"};
        small.insert(small.end(), c.low.begin(), c.low.end());
        large.insert(large.end(), c.high.begin(), c.high.end());
        ASSERT_TRUE(succeeded(run(small)));
        ASSERT_TRUE(succeeded(run(large)));
        EXPECT_GT(bytes(std::string("high") + c.output), bytes(std::string("low") + c.output) * 11 / 10);
    }
    const double opus = probe("high.opus", "format=bit_rate");
    EXPECT_GT(opus, 150000);
    EXPECT_LT(opus, 240000);
}

// Every MP3 bit rate the check lets through at a rate is what the file gets,
// the ends of each MPEG version's range too (the lowest, 8 or 32 kbit/s,
// failed after the check with "libsndfile refused the encoder settings");
// one past the ends is a usage error before any work.
TEST_F(Encoders, Mp3BitRatesAtTheEndsOfEachRatesRange) {
    if (!haveFfprobe()) GTEST_SKIP() << "ffprobe (ffmpeg) is not installed";
    const struct {
        int rate;
        int low, high;
    } cases[] = {{8000, 8, 64}, {22050, 8, 160}, {44100, 32, 320}};
    for (const auto& c : cases) {
        const std::string input = "in" + std::to_string(c.rate) + ".wav";
        writeAudio(path(input), SF_FORMAT_WAV | SF_FORMAT_PCM_16, c.rate, 2,
                   toWidth(mixedStereo(c.rate / 2, c.rate, 3), 16));
        for (int kbps : {c.low, c.high}) {
            SCOPED_TRACE(input + " at " + std::to_string(kbps) + " kbit/s");
            ASSERT_TRUE(succeeded(run({input, "-c", "c.mp3", "--bitrate", std::to_string(kbps), "-q", "-f"})));
            EXPECT_EQ(probe("c.mp3", "stream=bit_rate"), kbps * 1000.0);
        }
        for (int kbps : {c.low - 1, c.high + 1}) {
            if (kbps < 8) continue;
            const RunResult r = run({input, "-c", "x.mp3", "--bitrate", std::to_string(kbps)});
            EXPECT_TRUE(failedWith(r, 2, "--bitrate " + std::to_string(kbps) + " is outside " + std::to_string(c.low) +
                                             " to " + std::to_string(c.high) + " kbit/s, what MP3 takes at " +
                                             std::to_string(c.rate) + " Hz"));
            EXPECT_FALSE(fileExists(path("x.mp3")));
        }
    }
}

TEST_F(Encoders, SettingsThatFitNoOutputAreUsageErrors) {
    writeAudio(path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, toWidth(mixedStereo(4000, 44100, 8), 16));
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"in.wav", "-c", "c.wav", "--compression", "5"}, "--compression applies to FLAC outputs"},
        {{"in.wav", "-c", "c.flac", "--quality", "5"}, "--quality applies to MP3"},
        {{"in.wav", "-c", "c.ogg", "--bitrate", "128"}, "--bitrate applies to MP3 (constant, as lame -b) and Opus"},
        {{"in.wav", "-c", "c.mp3", "--quality", "10"}, "--quality for MP3 is lame's -V, 0 (best) to 9"},
        {{"in.wav", "-c", "c.mp3", "--quality", "2", "--bitrate", "128"}, "choose one"},
        {{"in.wav", "-c", "c.mp3", "--bitrate", "400"}, "outside 32 to 320 kbit/s"},
    };
    for (const auto& [args, message] : cases) {
        EXPECT_TRUE(failedWith(run(args), 2, message)) << message;
        EXPECT_FALSE(fileExists(path(args[2])));
    }
}

TEST_F(Encoders, LossyInputBecomesSixteenBitsUnlessBitsSaysOtherwise) {
    std::vector<double> floats(2 * 20000);
    for (std::size_t i = 0; i < floats.size(); ++i) floats[i] = 0.5 * std::sin(double(i / 2) * 0.05);
    writeAudioFloats(path("in.mp3"), SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2, floats);
    const std::pair<std::vector<std::string>, int> cases[] = {
        {{"in.mp3", "-s", "s.wav"}, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {{"in.mp3", "-s", "s.flac"}, SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {{"in.mp3", "-s", "s.wav", "--bits", "24"}, SF_FORMAT_WAV | SF_FORMAT_PCM_24},
        {{"in.mp3", "-s", "s.wav", "--bits", "float"}, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
    };
    for (auto [args, format] : cases) {
        args.insert(args.end(), {"-q", "-f"});
        ASSERT_TRUE(succeeded(run(args)));
        EXPECT_EQ(readAudio(path(args[2])).format, format) << args[2];
    }
}

// A tone on both channels, all center, peaking at -4.4 dBFS: the center
// lifted by a level clips, the sides (near silence) never do.
TEST_F(Encoders, ClippedSamplesAreCountedPerOutputAndFloatsNeverClip) {
    writeAudio(path("film.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
               toWidth(centerTone(60000, 440.0, 44100, std::pow(10.0, -4.4 / 20)), 16));
    for (const char* level : {"3", "6", "12"}) {
        SCOPED_TRACE(std::string("+") + level + " dB");
        ASSERT_TRUE(succeeded(run({"film.wav", "-m", "f.wav", "--bits", "float", "--center-level", level, "-q", "-f"})));
        int64_t over = 0;
        for (double x : readAudioFloats(path("f.wav")).floats) over += std::fabs(x) > 1.0;
        const RunResult r = run({"film.wav", "-m", "m.wav", "-s", "s.flac", "--center-level", level, "-q", "-f"});
        EXPECT_EQ(r.exitCode, 0);
        if (over == 0) {
            EXPECT_EQ(r.err, "");
            continue;
        }
        EXPECT_EQ(r.err, "midsplit: warning: the mix 'm.wav' has " + std::to_string(over) +
                             " samples clipped at full scale (lower its level, or write floats: --bits float)\n");
        int64_t atFullScale = 0;
        for (int32_t w : readAudio(path("m.wav")).words) atFullScale += w == 0x7FFF0000 || w == int32_t(0x80000000);
        EXPECT_GE(atFullScale, over);
    }
}

}  // namespace
