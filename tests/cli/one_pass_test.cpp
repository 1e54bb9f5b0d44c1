// One pass, every core: each output of midsplit is bit for bit what the
// player's corresponding module returns for the same input at the same width
// (driven here as the player drives it), whatever the number of threads and
// the engine's call size; inputs that end mid-window, shorter than one
// window, and long enough for several segments per thread.
#include <sndfile.h>

#include <algorithm>
#include <cstring>

#include "cli_fixture.h"
#include "engine/kernels.h"
#include "support/plugin_loader.h"
#include "support/pcm_words.h"

namespace {

// Module `index` of the plug-in over interleaved stereo words at `bps`, in
// 1024-frame buffers, then silence until as many frames came back as went in.
std::vector<int32_t> moduleOutput(winampDSPHeader* header, int index, const std::vector<int32_t>& words, int bps,
                                  int rate) {
    constexpr int kBuffer = 1024;
    winampDSPModule* module = header->getModule(index);
    const int64_t frames = int64_t(words.size() / 2);
    std::vector<int32_t> out;
    std::vector<uint8_t> pcm(kBuffer * 2 * 4);
    std::vector<int32_t> chunk(kBuffer * 2);
    module->Init(module);
    for (int64_t fed = 0; int64_t(out.size() / 2) < frames; fed += kBuffer) {
        std::fill(chunk.begin(), chunk.end(), 0);
        for (int64_t i = fed; i < std::min(fed + kBuffer, frames); ++i) {
            chunk[std::size_t(2 * (i - fed))] = words[std::size_t(2 * i)];
            chunk[std::size_t(2 * (i - fed) + 1)] = words[std::size_t(2 * i + 1)];
        }
        packPcm(chunk.data(), kBuffer * 2, bps, pcm.data());
        const int returned = module->ModifySamples(module, reinterpret_cast<short*>(pcm.data()), kBuffer, bps, 2, rate);
        unpackPcm(pcm.data(), std::size_t(returned) * 2, bps, chunk.data());
        const int64_t keep = std::min<int64_t>(returned, frames - int64_t(out.size() / 2));
        out.insert(out.end(), chunk.begin(), chunk.begin() + 2 * keep);
    }
    module->Quit(module);
    return out;
}

struct WidthCase {
    const char* name;
    int format;
    int bits;
};

constexpr WidthCase kWidths[] = {
    {"in8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 8},
    {"in8.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, 8},
    {"in16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16},
    {"in24.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 24},
    {"in32.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 32},
};

// Outputs of one command and the player's module each must equal.
struct OutputCase {
    const char* option;
    const char* file;
    int module;
};

class OnePass : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        plugin = loadPlugin(pluginPath());
        ASSERT_NE(plugin.header, nullptr) << pluginPath();
    }
    void TearDown() override {
        unloadPlugin(plugin);
        CliTest::TearDown();
    }
    PluginLibrary plugin;
};

TEST_F(OnePass, EveryOutputIsThePlayersModuleBitForBit) {
    // 3001: shorter than a window; 70001: ends mid-window; 400001: several
    // segments (131072 frames) for every thread count below.
    const int64_t lengths[] = {3001, 70001, 400001};
    const std::vector<std::vector<std::string>> runs = {
        {"-j", "1"}, {"-j", "3"}, {"-j", "8", "--buffer", "333"}, {}};
    const OutputCase plain[] = {{"-c", "c", 1}, {"-s", "s", 0}, {"-v", "v", 4}};
    const OutputCase bass[] = {{"-c", "cb", 3}, {"-s", "sb", 2}};
    for (const WidthCase& w : kWidths) {
        for (const int64_t frames : lengths) {
            if (frames > 100000 && w.bits != 16 && w.bits != 24) continue;  // the long case at two widths
            SCOPED_TRACE(std::string(w.name) + ", " + std::to_string(frames) + " frames");
            const std::vector<int32_t> input = toWidth(mixedStereo(frames, 44100, uint32_t(frames + w.bits)), w.bits);
            writeAudio(path(w.name), w.format, 44100, 2, input);
            const std::string ext = std::strrchr(w.name, '.');
            std::vector<std::vector<int32_t>> expected(5);
            for (int module = 0; module < 5; ++module)
                expected[std::size_t(module)] = moduleOutput(plugin.header, module, input, w.bits, 44100);
            for (const auto& extra : runs) {
                for (const bool withBass : {false, true}) {
                    // The player's arithmetic is the tool's classic mask.
                    std::vector<std::string> args = {w.name, "-f", "-q", "--mask", "classic"};
                    args.insert(args.end(), extra.begin(), extra.end());
                    if (withBass) args.push_back("-b");
                    const OutputCase* begin = withBass ? bass : plain;
                    const OutputCase* end = withBass ? bass + 2 : plain + 3;
                    for (const OutputCase* o = begin; o != end; ++o) args.insert(args.end(), {o->option, o->file + ext});
                    ASSERT_TRUE(succeeded(run(args))) << args.size();
                    for (const OutputCase* o = begin; o != end; ++o) {
                        const AudioData out = readAudio(path(o->file + ext));
                        EXPECT_EQ(out.format, w.format) << o->file;
                        EXPECT_TRUE(out.words == expected[std::size_t(o->module)])
                            << o->file << " differs from module " << o->module << " with " << args[3];
                    }
                }
            }
        }
    }
}

TEST_F(OnePass, EveryJobCountAndKernelSetWritesTheSameBytes) {
    // Several segments, every output on its own lane: an integer input to
    // WAV and FLAC (center, sides, mix; the upmix), a float input to float
    // WAV (center, sides; the upmix). Fresh workers start part-way, the
    // upmix's too.
    const int64_t frames = 400001;
    writeAudio(path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
               toWidth(mixedStereo(frames, 44100, 7), 16));
    const std::vector<int32_t> loud = mixedStereo(frames, 44100, 8);
    std::vector<double> floats(loud.size());
    for (std::size_t i = 0; i < loud.size(); ++i) floats[i] = loud[i] * (1.5 / 2147483648.0);
    writeAudioFloats(path("in.f.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, floats);
    const std::vector<std::vector<std::string>> inputs = {
        {"in.wav", "-c", "c.wav", "-s", "s.wav", "-s", "s.flac", "-m", "m.wav"}, {"in.f.wav", "-c", "c.wav", "-s", "s.wav"},
        {"in.wav", "--upmix", "u.flac", "--upmix", "u.wav"}, {"in.f.wav", "--upmix", "u.wav", "--bits", "float"}};
    const EngineKernels* sets[kMaxKernelSets];
    const int count = runnableKernels(sets);
    std::vector<std::string> centers, sides;  // of each input, for the batch below
    for (const std::vector<std::string>& input : inputs) {
        std::vector<std::string> names;
        for (std::size_t i = 2; i < input.size(); i += 2)
            if (input[i - 1] != "--bits") names.push_back(input[i]);
        std::vector<std::string> reference;
        for (int set = 0; set < count; ++set) {
            for (const char* jobs : {"1", "2", "5", "15"}) {
                std::vector<std::string> args = input;
                args.insert(args.end(), {"-f", "-q", "-j", jobs});
                RunSetup setup;
                setup.environment = {std::string("MIDSPLIT_KERNELS=") + sets[set]->name};
                ASSERT_TRUE(succeeded(runMidsplitWith(args, dir, setup))) << input[0];
                for (std::size_t o = 0; o < names.size(); ++o) {
                    const std::string bytes = fileBytes(path(names[o]));
                    if (reference.size() <= o) reference.push_back(bytes);
                    EXPECT_TRUE(bytes == reference[o])
                        << input[0] << ": " << names[o] << " with " << sets[set]->name << ", -j " << jobs;
                }
            }
        }
        if (input[1] == "--upmix") continue;
        centers.push_back(reference[0]);
        sides.push_back(reference[1]);
    }
    // One batch of both, whose passes hand their buffers and engines on.
    ASSERT_TRUE(succeeded(run({"in.wav", "in.f.wav", "-c", "{name}-c.wav", "-s", "{name}-s.wav", "-q", "-j", "3"})));
    EXPECT_TRUE(fileBytes(path("in-c.wav")) == centers[0] && fileBytes(path("in-s.wav")) == sides[0]);
    EXPECT_TRUE(fileBytes(path("in.f-c.wav")) == centers[1] && fileBytes(path("in.f-s.wav")) == sides[1]);
}

TEST_F(OnePass, WiderOutputIsTheModuleAtThatWidth) {
    const std::vector<int32_t> input = toWidth(mixedStereo(50001, 48000, 9), 16);
    writeAudio(path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, input);
    ASSERT_TRUE(succeeded(run({"in.wav", "-c", "c24.wav", "-s", "s24.wav", "-q", "--bits", "24", "--mask", "classic"})));
    ASSERT_TRUE(succeeded(run({"in.wav", "-s", "s32.wav", "-q", "--bits", "32", "-j", "2", "--mask", "classic"})));
    EXPECT_TRUE(readAudio(path("c24.wav")).words == moduleOutput(plugin.header, 1, input, 24, 48000));
    EXPECT_TRUE(readAudio(path("s24.wav")).words == moduleOutput(plugin.header, 0, input, 24, 48000));
    EXPECT_TRUE(readAudio(path("s32.wav")).words == moduleOutput(plugin.header, 0, input, 32, 48000));
}

}  // namespace
