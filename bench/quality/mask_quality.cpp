// How well the mask's controls separate known parts: synthetic stems
// (bench/quality/stems.h) mixed into songs and dialogue, split by the engine,
// and scored against the true stems. Prints a table; nothing is asserted.
//
// SDR here is the plain signal-to-distortion ratio over both channels,
// 10 log10(|reference|^2 / |reference - estimate|^2), from the second second
// to one second before the end (the engine's fade-in and the tails left out).
//
//   cmake --preset bench && cmake --build --preset bench --target mask_quality
//   build/bench/bin/mask_quality
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/quality/stems.h"
#include "engine/engine.h"

namespace {

// Builds the panned stems once in main, sums them into songs and a film mix, and sends each mix
// through split, which returns the center, the sides and their weighted mix lined up with the
// input. sdr then compares one of these parts with the stem, or the sum of stems, it should equal,
// while the dialogue rows score the weighted mix with speechToBackground. Samples are at full
// scale 1 everywhere except inside split, which converts to the engine's scale and back. Rows for
// the same mix therefore differ only by the settings from mask and the center gain.
constexpr int kFrames = 20 * kStemRate;
constexpr double kScale = 65536.0;  // float full scale in the engine's scale
// Scored frames are 44100 to 837899, 18 of the 20 seconds; kTo itself is excluded.
constexpr int kFrom = kStemRate, kTo = kFrames - kStemRate;

struct Split {
    Stereo center;
    Stereo sides;
    Stereo mixed;  // the two at the levels asked for (engineMix)
};

// The engine's center and sides of a mix, aligned with it, and their mix at
// centerGain (sides at 1).
Split split(const Stereo& mix, EngineSettings settings, double centerGain = 1.0) {
    // A new engine per call keeps one row's state out of the next. The settings parameter is a
    // copy, so the rate and outputCenter set below do not reach the caller.
    EngineOwner engine(new EngineState());
    engineStart(*engine);
    engineReserveBlocks(*engine, kFloatStreamBlocks);
    settings.sampleRate = kStemRate;
    settings.outputCenter = true;
    engineConfigure(*engine, settings);
    const int total = kFrames + kEngineLatency;
    // The input runs kEngineLatency frames past the mix, filled with zeros, to push the last mix
    // frames out: what enters at frame t is read back at t + kEngineLatency.
    Stereo input(total, StereoFrame{0.0, 0.0}), center(total), delayed(total);
    for (int t = 0; t < kFrames; ++t) input[t] = StereoFrame{mix[t].left * kScale, mix[t].right * kScale};
    for (int first = 0; first < total; first += 4096) {
        const int n = total - first < 4096 ? total - first : 4096;
        engineProcessDelayed(*engine, &input[first], n, &center[first], &delayed[first]);
    }
    Split out{Stereo(kFrames), Stereo(kFrames), Stereo(kFrames)};
    // Center and delayed input are read from the same offset, so c[t] and d[t] both belong to
    // mix[t]. The sides and the mix combine them frame by frame and would be wrong if only one
    // offset changed.
    const StereoFrame* c = &center[kEngineLatency];
    const StereoFrame* d = &delayed[kEngineLatency];
    engineSidesFromCenter(d, c, out.sides.data(), kFrames);
    engineMix(d, c, out.mixed.data(), kFrames, centerGain, 1.0);
    // Scaling back comes last because both engine calls above read c and d in the engine's scale;
    // sides and mixed are converted in place.
    for (int t = 0; t < kFrames; ++t) {
        out.center[t] = StereoFrame{c[t].left / kScale, c[t].right / kScale};
        out.sides[t] = StereoFrame{out.sides[t].left / kScale, out.sides[t].right / kScale};
        out.mixed[t] = StereoFrame{out.mixed[t].left / kScale, out.mixed[t].right / kScale};
    }
    return out;
}

// Level errors count as distortion, since no gain is fitted: a perfect copy at half level leaves a
// quarter of the energy as error and scores 6.02 dB. An exact match divides by zero and gives
// infinity.
double sdr(const Stereo& reference, const Stereo& estimate) {
    double signal = 0.0, error = 0.0;
    for (int t = kFrom; t < kTo; ++t) {
        const double el = reference[t].left - estimate[t].left, er = reference[t].right - estimate[t].right;
        signal += reference[t].left * reference[t].left + reference[t].right * reference[t].right;
        error += el * el + er * er;
    }
    return 10.0 * std::log10(signal / error);
}

// The length comes from a, so b must be at least as long.
Stereo difference(const Stereo& a, const Stereo& b) {
    Stereo out(a.size());
    for (size_t t = 0; t < a.size(); ++t) out[t] = StereoFrame{a[t].left - b[t].left, a[t].right - b[t].right};
    return out;
}

// Band limits left at 0 are what the rows below call full band.
EngineSettings mask(double position, double width = 1.0, double lowHz = 0.0, double highHz = 0.0) {
    EngineSettings s;
    s.position = position;
    s.width = width;
    s.bandLowHz = lowHz;
    s.bandHighHz = highHz;
    return s;
}

// The text is printed through %s, so a single percent sign in a label stays literal here, while
// labels built with snprintf must double it.
void row(const char* what, double value, const char* unit = "dB") { std::printf("  %-68s %7.2f %s\n", what, value, unit); }

}  // namespace

int main() {
    const Mono voice = synthVoice(kFrames, false), speech = synthVoice(kFrames, true);
    const Stereo guitar = pan(synthGuitar(kFrames), -0.7), pad = pan(synthPad(kFrames), 0.6);
    const Stereo hats = pan(synthHats(kFrames), 0.35);
    const Stereo kick = pan(synthKick(kFrames), 0.0), bass = pan(synthBass(kFrames), 0.0);
    // The voice's range: its lowest fundamental, 196 Hz, to its highest
    // strong harmonics; dialogue's usual band.
    constexpr double kVoiceLowHz = 170.0, kVoiceHighHz = 8000.0;
    constexpr double kDialogueLowHz = 150.0, kDialogueHighHz = 6000.0;

    std::printf("Off-center voice (instruments at -70 %%, +35 %%, +60 %%):\n");
    // The pan law keeps power constant, so the voice has the same energy against the same
    // instruments in both songs, and the two scores differ by position alone.
    const Stereo leftVoice = pan(voice, -0.3), centerVoice = pan(voice, 0.0);
    const Stereo leftSong = mixOf({&leftVoice, &guitar, &pad, &hats});
    const Stereo centerSong = mixOf({&centerVoice, &guitar, &pad, &hats});
    const double atPan = sdr(leftVoice, split(leftSong, mask(-0.3)).center);
    const double centered = sdr(centerVoice, split(centerSong, mask(0.0)).center);
    row("voice at -30 %, Position -0.3: voice SDR", atPan);
    row("same voice centered, Position 0: voice SDR", centered);
    // Negative when the off-center voice is extracted less well than the centered one.
    row("difference (aim within 0.5)", atPan - centered);
    row("voice at -30 %, Position 0 (contrast): voice SDR", sdr(leftVoice, split(leftSong, mask(0.0)).center));
    for (double width : {0.5, 0.7, 1.5}) {
        char what[96];
        std::snprintf(what, sizeof what, "voice at -30 %%, Position -0.3, Width %.1f: voice SDR", width);
        row(what, sdr(leftVoice, split(leftSong, mask(-0.3, width)).center));
    }

    std::printf("Karaoke with a centered kick and bass (the voice centered):\n");
    const Stereo song = mixOf({&centerVoice, &guitar, &pad, &hats, &kick, &bass});
    // Subtracting the voice from the finished song leaves the sum of the other five stems, the
    // ideal result for the sides.
    const Stereo accompaniment = difference(song, centerVoice);
    const double fullBand = sdr(accompaniment, split(song, mask(0.0)).sides);
    const double voiceBand = sdr(accompaniment, split(song, mask(0.0, 1.0, kVoiceLowHz, kVoiceHighHz)).sides);
    // Only the flag is set; the 200 Hz in this row's label is plain text, not an argument.
    EngineSettings bassToSides = mask(0.0);
    bassToSides.bassToSides = true;
    row("accompaniment SDR, full band", fullBand);
    row("accompaniment SDR, band 170 Hz - 8 kHz (the voice's range)", voiceBand);
    row("gain of the band (aim >= 2)", voiceBand - fullBand);
    row("accompaniment SDR, band 150 Hz - 7 kHz (keep-bass-and-drums preset)",
        sdr(accompaniment, split(song, mask(0.0, 1.0, 150.0, 7000.0)).sides));
    row("accompaniment SDR, bass to sides (200 Hz) for comparison", sdr(accompaniment, split(song, bassToSides).sides));
    row("voice SDR of the center, full band", sdr(centerVoice, split(song, mask(0.0)).center));
    row("voice SDR of the center, band 170 Hz - 8 kHz",
        sdr(centerVoice, split(song, mask(0.0, 1.0, kVoiceLowHz, kVoiceHighHz)).center));

    std::printf("Dialogue boost (speech centered; centered kick and bass, instruments at the sides):\n");
    const Stereo talk = pan(speech, 0.0);
    const Stereo film = mixOf({&talk, &guitar, &pad, &kick, &bass});
    // Baseline of the untouched film over the same frames; the gains below are measured from it.
    const double before = speechToBackground(talk, film, kFrom, kTo);
    row("speech-to-background ratio of the mix", before);
    for (double boostDb : {6.0, 12.0}) {
        // Decibels to amplitude: 6 dB gives 1.995 and 12 dB gives 3.981.
        const double g = std::pow(10.0, boostDb / 20.0);
        const double full = speechToBackground(talk, split(film, mask(0.0), g).mixed, kFrom, kTo);
        const Stereo banded = split(film, mask(0.0, 1.0, kDialogueLowHz, kDialogueHighHz), g).mixed;
        const double band = speechToBackground(talk, banded, kFrom, kTo);
        char what[96];
        std::snprintf(what, sizeof what, "center +%.0f dB, full band: ratio gained per dB of boost", boostDb);
        // 1 dB/dB means the whole boost went to the speech alone, 0 that speech and background
        // rose together. A ratio up by 4.5 dB at a 6 dB boost prints 0.75.
        row(what, (full - before) / boostDb, "dB/dB");
        std::snprintf(what, sizeof what, "center +%.0f dB, band 150 Hz - 6 kHz: ratio gained per dB of boost", boostDb);
        row(what, (band - before) / boostDb, "dB/dB");
    }
    return 0;
}
