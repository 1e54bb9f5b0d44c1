/*
 * Makes input signals, renders reference outputs with midsplit and measures how far a host's
 * output strays from them. A signal written by writeFloatWav can go to a host and to
 * midsplitReference alike; compareDelayed then lines the two results up across the delay, while
 * checkPureCenter needs only the input. Samples are interleaved stereo, so frame counts are
 * doubled wherever they become indices. The only state shared between calls is the process
 * environment, so usePluginsFromBuild must run before a host is started.
 */
#include "ladspa_lv2/host_support.h"

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

void usePluginsFromBuild() {
    // The final 1 replaces a value already set, so plug-ins installed elsewhere on the user's own
    // path are not picked up instead.
    setenv("LADSPA_PATH", MIDSPLIT_LADSPA_DIR, 1);
    setenv("LV2_PATH", MIDSPLIT_LV2_DIR, 1);
}

std::string soxPath() { return HOST_SOX; }
std::string lv2applyPath() { return HOST_LV2APPLY; }
std::string ffmpegPath() { return HOST_FFMPEG; }
std::string mpvPath() { return HOST_MPV; }
std::string lv2ValidatePath() { return HOST_LV2_VALIDATE; }
std::string analysepluginPath() { return HOST_ANALYSEPLUGIN; }
std::string lv2infoPath() { return HOST_LV2INFO; }
std::string lv2BundlePath() { return std::string(MIDSPLIT_LV2_DIR) + "/midsplit.lv2"; }

std::string midsplitReference(const std::string& dir, const std::string& input, const EffectInfo& effect,
                              const std::string& bits, std::string& error) {
    if (midsplitPath().empty()) {
        error = "midsplit is not built in this tree";
        return "";
    }
    // The name carries only the effect's label: two references for one effect in the same folder
    // share this file, whatever their input or bits.
    const std::string output = dir + "/midsplit-" + effect.label + ".wav";
    // The plug-ins' mask is the classic one; the tool's default, the clean one.
    std::vector<std::string> args = {"-q", "-f", "--bits", bits, "--mask", "classic", input};
    if (!usesEngine(effect.kind)) {
        args.insert(args.end(), {"--vocal-remover", output});
    } else if (effect.controls) {
        args.insert(args.end(), {"--mix", output});  // the controls' defaults: both at 0 dB, no bass to sides
    } else {
        args.insert(args.end(), {(effect.kind == EffectKind::Center) ? "--center" : "--sides", output});
        if (effect.bassToSides) args.push_back("--bass-to-sides");
    }
    const RunResult run = runProgram(midsplitPath(), args, dir);
    if (run.exitCode != 0) {
        error = "midsplit failed: " + run.err;
        return "";
    }
    return output;
}

std::vector<HostCase> hostCases() {
    std::vector<HostCase> cases;
    for (int i = 0; i < kPlayerModuleCount; ++i) cases.push_back({i, 44100});
    for (int rate : {22050, 96000}) {
        for (int i = 0; i < kPlayerModuleCount; ++i) {
            if (kEffects[i].bassToSides) cases.push_back({i, rate});
        }
    }
    return cases;
}

std::string hostCaseName(const HostCase& c) {
    return std::string(kEffects[c.effect].label) + "_" + std::to_string(c.sampleRate);
}

std::string ffmpegLv2Filter(const std::string& uri) {
    std::string escaped;
    for (char c : uri) {
        // Two backslashes go before each colon, because ffmpeg unescapes twice, once for the
        // filter graph and once for the filter's options: "urn:x" becomes "urn\\:x", then
        // "urn\:x", then "urn:x".
        if (c == ':') escaped += "\\\\";
        escaped += c;
    }
    return "lv2=p=" + escaped;
}

void writeFloatWav(const std::string& path, int sampleRate, const std::vector<double>& samples) {
    writeAudioFloats(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, sampleRate, 2, samples);
}

std::vector<double> mixedStereoFloats(int64_t frames, int sampleRate, uint32_t seed) {
    const std::vector<int32_t> words = toWidth(mixedStereo(frames, sampleRate, seed), 24);
    std::vector<double> samples(words.size());
    // Dividing by 2^31 maps the 32-bit scale to +-1: the word 0x40000000 becomes 0.5.
    for (std::size_t i = 0; i < words.size(); ++i) samples[i] = double(words[i]) / 2147483648.0;
    return samples;
}

std::vector<double> withSilence(std::vector<double> samples, int64_t frames) {
    samples.resize(samples.size() + std::size_t(frames) * 2, 0.0);
    return samples;
}

Agreement compareDelayed(const AudioData& host, int64_t delay, const AudioData& reference, int64_t count) {
    Agreement agreement;
    if (host.frames < delay + count || reference.frames < count) {
        // Marks the result as failed although compared stays 0, so a short file cannot pass as a
        // perfect match.
        agreement.outside = 1;  // too short to compare
        return agreement;
    }
    for (int64_t i = 0; i < 2 * count; ++i) {
        const double h = host.floats[std::size_t(2 * delay + i)];
        const double r = reference.floats[std::size_t(i)];
        const double difference = std::fabs(h - r);
        agreement.maxDifference = std::fmax(agreement.maxDifference, difference);
        if (difference != 0.0) ++agreement.differing;
        // Written as a negation so that a NaN counts as outside; fmax ignores it, so maxDifference
        // would not show it. For r = 0.5 the limit is 2^-24 + 2^-30, about 6.05e-8; near silence
        // the 2^-30 term alone remains.
        if (!(difference <= std::fabs(r) * 0x1p-23 + 0x1p-30)) ++agreement.outside;
        ++agreement.compared;
    }
    return agreement;
}

std::string describe(const Agreement& agreement) {
    char text[160];
    std::snprintf(text, sizeof text, "max |difference| %.3g, %lld of %lld samples not bit-identical, %lld beyond rounding",
                  agreement.maxDifference, (long long)agreement.differing, (long long)agreement.compared,
                  (long long)agreement.outside);
    return text;
}

std::vector<double> pureCenterFloats(int64_t frames, int sampleRate) {
    const double tones[][2] = {{220.0, 0.2}, {330.0, 0.15}, {1250.0, 0.1}};
    std::vector<int32_t> words(std::size_t(frames) * 2, 0);
    for (const auto& tone : tones) {
        const std::vector<int32_t> one = centerTone(frames, tone[0], sampleRate, tone[1]);
        for (std::size_t i = 0; i < words.size(); ++i) words[i] += one[i];
    }
    // Reduced to 24 bits once, after the sum, so the total itself has that width.
    words = toWidth(words, 24);
    std::vector<double> samples(words.size());
    for (std::size_t i = 0; i < words.size(); ++i) samples[i] = double(words[i]) / 2147483648.0;
    return samples;
}

// Precondition: `out` holds at least kLatency frames more than `input`, as nothing here checks its
// length.
PureCenterResult checkPureCenter(const AudioData& out, const std::vector<double>& input, bool outputCenter) {
    PureCenterResult result;
    const int64_t samples = int64_t(input.size());
    for (int64_t k = 0; k < 2 * kLatency; ++k) result.leading = std::fmax(result.leading, std::fabs(out.floats[k]));
    // k counts samples, so it starts at 12288, past the fade-in; the first comparison is output
    // sample 28672 against input sample 12288.
    for (int64_t k = 2 * kFadeIn; k < samples; ++k) {
        const double expected = outputCenter ? input[k] : 0.0;
        result.worst = std::fmax(result.worst, std::fabs(out.floats[2 * kLatency + k] - expected));
    }
    return result;
}

double loudest(const AudioData& audio) {
    double peak = 0.0;
    for (double v : audio.floats) peak = std::fmax(peak, std::fabs(v));
    return peak;
}
