// Real hosts from Debian running the built plug-ins on files, and the
// measure of how closely their output follows midsplit's. The LADSPA library
// and the LV2 bundle are found through LADSPA_PATH and LV2_PATH, which point
// into the build tree. Files are float WAV: every host reads and writes
// those without rounding, so only the plug-ins' own arithmetic differs.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "cli/cli_support.h"
#include "ladspa_lv2/common/ports.h"

constexpr int64_t kLatency = 8192;  // the plug-ins' reported delay, frames
constexpr int64_t kFadeIn = 6144;   // output frames the extraction effects fade in over

// Sets LADSPA_PATH and LV2_PATH for the hosts started from now on.
void usePluginsFromBuild();

// The host programs (full paths; empty when the build did not find them).
std::string soxPath();
std::string lv2applyPath();
std::string ffmpegPath();
std::string mpvPath();
std::string lv2ValidatePath();
std::string analysepluginPath();
std::string lv2infoPath();
std::string lv2BundlePath();

// midsplit's output of one effect for `input`, as a WAV file in `dir` of
// `bits` ("float" or "32"): the reference the hosts are held to. Empty when
// midsplit is not built or failed (`error` then says why).
std::string midsplitReference(const std::string& dir, const std::string& input, const EffectInfo& effect,
                              const std::string& bits, std::string& error);

// The cases the hosts are compared with midsplit on: the five effects both
// have, at 44100 frames per second, and the bass effects, whose cutoff follows the rate,
// also at 22050 and 96000.
struct HostCase {
    int effect;  // index into kEffects
    int sampleRate;
};
std::vector<HostCase> hostCases();
std::string hostCaseName(const HostCase& c);
inline void PrintTo(const HostCase& c, std::ostream* os) { *os << hostCaseName(c); }

// ffmpeg's filter arguments take ':' as a separator: an LV2 URI must be escaped.
std::string ffmpegLv2Filter(const std::string& uri);

// Interleaved stereo doubles, full scale +-1, as float WAV.
void writeFloatWav(const std::string& path, int sampleRate, const std::vector<double>& samples);
// A 24-bit mixture of tones, a common part and noise (cli_support's mixedStereo).
std::vector<double> mixedStereoFloats(int64_t frames, int sampleRate, uint32_t seed);
// The same samples followed by `frames` frames of silence.
std::vector<double> withSilence(std::vector<double> samples, int64_t frames);

// Host frame delay + k against reference frame k, k = 0 .. count - 1, both
// channels. Within rounding: |host - reference| <= |reference| * 2^-23 + 2^-30,
// one step of a float plus the 32-bit rounding midsplit's path takes.
struct Agreement {
    double maxDifference = 0.0;
    int64_t differing = 0;   // samples that are not bit-identical
    int64_t outside = 0;     // samples beyond rounding
    int64_t compared = 0;
};
Agreement compareDelayed(const AudioData& host, int64_t delay, const AudioData& reference, int64_t count);
std::string describe(const Agreement& agreement);

// A pure center's output with the delay still in it, against its input:
// the loudest sample of the first kLatency frames (silence expected), and
// the largest error after the delay and the fade-in, against the input for
// the center or against silence for the sides.
struct PureCenterResult {
    double leading = 0.0;
    double worst = 0.0;
};
PureCenterResult checkPureCenter(const AudioData& out, const std::vector<double>& input, bool outputCenter);

double loudest(const AudioData& audio);

// A fresh folder for one test's files, removed with them afterwards.
struct ScratchFolder {
    std::string path = makeScratchFolder();
    ~ScratchFolder() { removeTree(path); }
    std::string file(const std::string& name) const { return path + "/" + name; }
};

// A pure center without a DC part (which the center never carries): three
// tones, the same on both channels, faded in and out over 4096 frames.
std::vector<double> pureCenterFloats(int64_t frames, int sampleRate);
