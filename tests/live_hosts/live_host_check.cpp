// The audio side of the live host tests, which are shell scripts around real
// hosts and daemons: writes their test signal, lists the effects, and holds
// a host's output against midsplit's offline output for the same input.
//
//   live_host_check effects
//       one line per effect: URI, LADSPA label, reported latency
//   live_host_check signal OUT.wav RATE FRAMES TAIL
//       the mixed test signal, followed by TAIL frames of silence
//   live_host_check compare LABEL INPUT.wav[@L,R] OUTPUT.wav[@L,R] DELAY
//       midsplit runs effect LABEL on the input's two channels L, R (default
//       0,1); output frame DELAY + k must match its frame k for every k:
//       exactly for the vocal remover, to float rounding for the extraction
//       effects. DELAY "find" searches the delay and reports it. LABEL "dry"
//       holds the output to the input itself, exactly. The output must go on
//       until the input falls silent for good.
//   live_host_check compare LABEL INPUT.wav[@L,R] OUTPUT.wav[@L,R] DELAY LEAD
//       the same, midsplit's stream starting LEAD frames of silence before
//       the input (a host that started the effect that much earlier).
// Exit status 0 when the output agrees, 1 when not, 2 on a usage error.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ladspa_lv2/host_support.h"

namespace {

constexpr uint32_t kSignalSeed = 16;

const EffectInfo* effectByLabel(const std::string& label) {
    for (const EffectInfo& effect : kEffects) {
        if (label == effect.label || label == effect.uri) return &effect;
    }
    return nullptr;
}

struct ChannelPick {
    std::string path;
    int left = 0, right = 1;
};

bool parsePick(const std::string& text, ChannelPick& pick) {
    const std::size_t at = text.rfind('@');
    pick.path = text.substr(0, at);
    if (at == std::string::npos) return true;
    return std::sscanf(text.c_str() + at + 1, "%d,%d", &pick.left, &pick.right) == 2 && pick.left >= 0 &&
           pick.right >= 0;
}

// Two channels of a file as stereo; empty with `error` set when they are not there.
AudioData readStereo(const ChannelPick& pick, std::string& error) {
    const AudioData all = readAudioFloats(pick.path);
    AudioData stereo;
    if (all.channels <= pick.left || all.channels <= pick.right) {
        error = "'" + pick.path + "' has " + std::to_string(all.channels) + " channels, not " +
                std::to_string(std::max(pick.left, pick.right) + 1);
        return stereo;
    }
    stereo.sampleRate = all.sampleRate;
    stereo.channels = 2;
    stereo.frames = all.frames;
    stereo.floats.resize(std::size_t(all.frames) * 2);
    for (int64_t i = 0; i < all.frames; ++i) {
        stereo.floats[2 * i] = all.floats[std::size_t(i * all.channels + pick.left)];
        stereo.floats[2 * i + 1] = all.floats[std::size_t(i * all.channels + pick.right)];
    }
    return stereo;
}

bool agrees(const Agreement& agreement, bool exact) {
    return agreement.compared > 0 && agreement.outside == 0 && (!exact || agreement.differing == 0);
}

// The first delay at which the output agrees. Each candidate is tried from
// the first sounding frame on (silence fits any silent stretch) and dropped
// at its first sample beyond rounding, so wrong delays cost a few samples.
int64_t findDelay(const AudioData& output, const AudioData& reference, bool exact) {
    int64_t start = 0;
    while (start < reference.frames && std::fabs(reference.floats[std::size_t(2 * start)]) < 1e-3) ++start;
    const auto fits = [&](int64_t delay, int64_t first, int64_t end) {
        for (int64_t k = first; k < std::min(end, output.frames - delay); ++k) {
            for (int c = 0; c < 2; ++c) {
                const double h = output.floats[std::size_t(2 * (delay + k) + c)];
                const double r = reference.floats[std::size_t(2 * k + c)];
                const double difference = std::fabs(h - r);
                if (exact ? difference != 0.0 : !(difference <= std::fabs(r) * 0x1p-23 + 0x1p-30)) return false;
            }
        }
        return true;
    };
    for (int64_t delay = 0; delay + start < output.frames; ++delay) {
        if (fits(delay, start, reference.frames) && fits(delay, 0, start)) return delay;
    }
    return -1;
}

int compare(char** argv, int64_t lead) {
    const bool dry = std::strcmp(argv[0], "dry") == 0;
    const EffectInfo* effect = dry ? nullptr : effectByLabel(argv[0]);
    ChannelPick inputPick, outputPick;
    if ((!effect && !dry) || !parsePick(argv[1], inputPick) || !parsePick(argv[2], outputPick) || lead < 0) {
        std::fprintf(stderr, "live_host_check: unknown effect or channel choice\n");
        return 2;
    }
    const bool findingDelay = std::strcmp(argv[3], "find") == 0;
    std::string error;
    const AudioData input = readStereo(inputPick, error);
    const AudioData output = error.empty() ? readStereo(outputPick, error) : AudioData{};
    if (!error.empty()) {
        std::fprintf(stderr, "live_host_check: %s\n", error.c_str());
        return 1;
    }
    AudioData reference = input;
    if (!dry) {
        // midsplit reads the chosen channels from a stereo file of their own,
        // after the lead's silence, which is then dropped from its output.
        const std::string dir = makeScratchFolder();
        std::vector<double> led(std::size_t(2 * lead), 0.0);
        led.insert(led.end(), input.floats.begin(), input.floats.end());
        writeFloatWav(dir + "/input.wav", input.sampleRate, led);
        const std::string path = midsplitReference(dir, dir + "/input.wav", *effect, "float", error);
        reference = path.empty() ? AudioData{} : readAudioFloats(path);
        removeTree(dir);
        if (path.empty()) {
            std::fprintf(stderr, "live_host_check: %s\n", error.c_str());
            return 1;
        }
        reference.floats.erase(reference.floats.begin(), reference.floats.begin() + std::ptrdiff_t(2 * lead));
        reference.frames -= lead;
    }
    const char* name = dry ? "dry signal" : effect->label;
    const bool exact = dry || !usesEngine(effect->kind);
    const int64_t delay = findingDelay ? findDelay(output, reference, exact) : std::atoll(argv[3]);
    if (delay < 0) {
        std::printf("%s: no delay at which the output matches\n", name);
        return 1;
    }
    // A live recording ends before the delayed output of its last frames:
    // those must be silent, so that all of the signal is compared.
    const int64_t count = std::min(reference.frames, output.frames - delay);
    const Agreement agreement =
        count > 0 ? compareDelayed(output, delay, reference, count) : Agreement{0.0, 0, 1, 0};
    const bool sounding = loudest(reference) > 0.01;
    bool complete = count > 0;
    for (int64_t i = 2 * std::max<int64_t>(count, 0); complete && i < 2 * input.frames; ++i) {
        complete = input.floats[std::size_t(i)] == 0.0;
    }
    std::printf("%s: delay %lld%s, %s%s%s\n", name, (long long)delay, findingDelay ? " (found)" : "",
                describe(agreement).c_str(),
                sounding ? "" : ", but the signal is silent", complete ? "" : ", but the output ends before the signal's");
    return agrees(agreement, exact) && sounding && complete ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "effects" && argc == 2) {
        for (int i = 0; i < kStereoEffectCount; ++i) {  // the upmix rows have tests of their own
            const EffectInfo& effect = kEffects[i];
            std::printf("%s %s %d\n", effect.uri, effect.label, effectLatency(effect));
        }
        return 0;
    }
    if (command == "signal" && argc == 6) {
        const int rate = std::atoi(argv[3]);
        writeFloatWav(argv[2], rate, withSilence(mixedStereoFloats(std::atoll(argv[4]), rate, kSignalSeed),
                                                 std::atoll(argv[5])));
        return 0;
    }
    if (command == "compare" && (argc == 6 || argc == 7)) return compare(argv + 2, argc == 7 ? std::atoll(argv[6]) : 0);
    std::fprintf(stderr,
                 "usage: live_host_check effects\n"
                 "       live_host_check signal OUT.wav RATE FRAMES TAIL\n"
                 "       live_host_check compare LABEL INPUT.wav[@L,R] OUTPUT.wav[@L,R] DELAY|find [LEAD]\n");
    return 2;
}
