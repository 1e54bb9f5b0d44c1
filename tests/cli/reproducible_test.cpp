// The same input and options give the same bytes, run after run, so that
// hashes can check outputs across runs and machines. Float WAV and AIFF
// carried the time of writing in their PEAK chunk (the two rounds are more
// than a second apart, the resolution of that time); Ogg Vorbis and Opus a
// random stream serial number in every page.
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli_fixture.h"

namespace {

class Reproducible : public CliTest {};

struct Command {
    std::vector<std::string> outputs;  // option, name in the round's folder
    std::vector<std::string> settings;
    const char* input = "float.wav";
};

TEST_F(Reproducible, TwoRunsGiveTheSameBytes) {
    const std::vector<int32_t> words = mixedStereo(30000, 44100, 11);
    std::vector<double> floats(words.size());
    for (std::size_t i = 0; i < words.size(); ++i) floats[i] = words[i] / 2147483648.0 * 1.3;  // above full scale
    writeAudioFloats(path("float.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, floats);
    writeAudio(path("48k.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, toWidth(words, 16));
    const Command commands[] = {
        {{"-c", "c.wav", "-s", "s.aiff", "-m", "m.caf", "-v", "v.w64"}, {}},
        {{"-c", "c.rf64", "-s", "s.au", "-v", "v.flac"}, {"--bits", "24"}},
        {{"-m", "m.mp3", "-c", "c.ogg"}, {}},
        {{"-s", "s.opus"}, {}, "48k.wav"},
        {{"-c", "c16.wav", "-m", "m16.aiff"}, {"--bits", "16", "--center-level", "3", "-b"}},
    };
    for (const std::string round : {"a", "b"}) {
        mkdir(path(round).c_str(), 0755);
        for (const Command& command : commands) {
            std::vector<std::string> args = {command.input, "-q"};
            for (std::size_t i = 0; i < command.outputs.size(); i += 2) {
                args.push_back(command.outputs[i]);
                args.push_back(round + "/" + command.outputs[i + 1]);
            }
            args.insert(args.end(), command.settings.begin(), command.settings.end());
            ASSERT_TRUE(succeeded(run(args))) << args[2];
        }
        if (round == "a") sleep(2);
    }
    const std::vector<std::string> names = folderEntries(path("a"));
    EXPECT_EQ(names.size(), 12u);
    EXPECT_EQ(folderEntries(path("b")), names);
    for (const std::string& name : names)
        EXPECT_TRUE(fileBytes(path("a/" + name)) == fileBytes(path("b/" + name))) << name << " differs between runs";
}

}  // namespace
