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

namespace {

TEST_F(Reproducible, EveryJobCountGivesTheSameBytes) {
    // Several segments per thread; compressed outputs are written on threads
    // of their own, the others by the main thread.
    const std::vector<int32_t> words = mixedStereo(400001, 44100, 5);
    writeAudio(path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, toWidth(words, 16));
    writeAudio(path("in.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 44100, 2, toWidth(words, 24));
    const char* names[] = {"c.wav", "s.flac", "v.flac", "m.aiff"};
    for (const char* input : {"in.wav", "in.flac"}) {
        for (const char* jobs : {"1", "2", "8"}) {
            const std::string folder = std::string(input) + "-" + jobs;
            mkdir(path(folder).c_str(), 0755);
            ASSERT_TRUE(succeeded(run({input, "-q", "-j", jobs, "-c", folder + "/c.wav", "-s", folder + "/s.flac", "-v",
                                       folder + "/v.flac", "-m", folder + "/m.aiff"})))
                << folder;
            for (const char* name : names)
                EXPECT_TRUE(fileBytes(path(folder + "/" + name)) == fileBytes(path(std::string(input) + "-1/" + name)))
                    << name << " from " << input << " differs between --jobs 1 and --jobs " << jobs;
        }
    }
}

}  // namespace
