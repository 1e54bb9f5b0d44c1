/*
 * Generates the test stems by additive synthesis and filtered noise, then pans, sums and scores
 * them. The pitched stems, apart from the kick, describe each note by callbacks for pitch,
 * harmonic gain and envelope, which addNote sums into the buffer; breath, hats and the kick's
 * click draw on HighNoise. Each generator adds its notes into a zeroed mono buffer and finally
 * passes it to scaled, which alone sets its level. pan makes such a stem stereo, mixOf adds stereo
 * stems, and the two functions at the end measure how much of a stem a mix holds.
 */
#include "bench/quality/stems.h"

#include <cmath>
#include <random>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Formant frequencies and bandwidths (Hz) of five vowels.
struct Vowel {
    // The three arrays are parallel: entry i holds the center, width and peak gain of formant i.
    double f[3];
    double b[3];
    double gain[3];
};
const Vowel kVowels[] = {
    {{730, 1090, 2440}, {90, 110, 160}, {1.0, 0.5, 0.25}},   // a
    {{530, 1840, 2480}, {70, 120, 160}, {1.0, 0.45, 0.3}},   // e
    {{270, 2290, 3010}, {60, 130, 180}, {1.0, 0.3, 0.25}},   // i
    {{570, 840, 2410}, {80, 100, 160}, {1.0, 0.6, 0.15}},    // o
    {{300, 870, 2240}, {60, 100, 150}, {1.0, 0.4, 0.12}},    // u
};

// Sums three resonance curves over a floor of 0.02, which keeps harmonics between formants from
// vanishing. A term equals gain[i] at its center and half of that b[i] away: for the first vowel,
// the first term is 1.0 at 730 Hz and 0.5 at 820 Hz.
double vowelGain(const Vowel& v, double f) {
    double g = 0.02;
    for (int i = 0; i < 3; ++i) g += v.gain[i] * v.b[i] * v.b[i] / ((f - v.f[i]) * (f - v.f[i]) + v.b[i] * v.b[i]);
    return g;
}

// Raised-cosine attack and release within a note of length frames.
double envelope(int t, int frames, int attack, int release) {
    if (t < attack) return 0.5 * (1.0 - std::cos(kPi * t / attack));
    if (t > frames - release) return 0.5 * (1.0 - std::cos(kPi * (frames - t) / release));
    return 1.0;
}

double rms(const Mono& x) {
    double e = 0.0;
    for (double v : x) e += v * v;
    return std::sqrt(e / double(x.size()));
}

// Sets the RMS over the whole stem, rests included, so a stem with more silence gets louder notes.
// The stem must not be empty or silent, as its RMS is the divisor.
Mono scaled(Mono x, double targetRms) {
    const double g = targetRms / rms(x);
    for (double& v : x) v *= g;
    return x;
}

// High noise: the second difference of white noise.
struct HighNoise {
    // The same seed repeats the same sequence with one standard library; the C++ standard does not
    // fix the algorithm of normal_distribution.
    std::mt19937 generator;
    std::normal_distribution<double> normal{0.0, 1.0};
    double previous = 0.0, before = 0.0;
    explicit HighNoise(unsigned seed) : generator(seed) {}
    double next() {
        const double x = normal(generator);
        // Three equal inputs give 0, so low frequencies cancel. The response 4 sin^2(w/2) peaks at
        // 4 at half the sample rate, which the factor 0.25 brings to 1.
        const double y = x - 2.0 * previous + before;
        // Must run before previous is overwritten, or both would hold the newest sample.
        before = previous;
        previous = x;
        return 0.25 * y;
    }
};

// Adds a note of harmonics to out at start: fundamental f0(t) from the
// callback, harmonic k at amplitude gain(k, f) times env(t).
template <class F0, class Gain, class Env>
void addNote(Mono& out, int start, int frames, F0 f0, Gain gain, Env env) {
    constexpr int kMaxHarmonics = 48;
    double phase[kMaxHarmonics] = {};
    // Notes may overlap, since samples are added, and a note running past the end of the buffer is
    // cut there.
    for (int t = 0; t < frames && start + t < int(out.size()); ++t) {
        const double f = f0(t);
        const double e = env(t);
        double v = 0.0;
        // Harmonics stop below 7500 Hz, well under half the sample rate, so none alias: 392 Hz
        // gets 19 of them, the last at 7448 Hz, while 147 Hz reaches the limit of 48.
        for (int k = 1; k <= kMaxHarmonics && k * f < 7500.0; ++k) {
            // Accumulating phase per harmonic keeps the waveform continuous while f0 moves;
            // computing it from the current f and t would bend the pitch.
            phase[k - 1] += 2.0 * kPi * k * f / kStemRate;
            v += gain(k, k * f) * std::sin(phase[k - 1]);
        }
        out[start + t] += e * v;
    }
}

}  // namespace

Mono synthVoice(int frames, bool speech) {
    Mono out(frames, 0.0);
    HighNoise breath(speech ? 11 : 12);
    const double melody[] = {196.0, 220.0, 247.0, 262.0, 294.0, 330.0, 392.0, 330.0, 294.0, 262.0, 247.0, 220.0};
    // With the gaps below, a syllable slot lasts 0.24 s and a sung note slot 0.5 s.
    const int note = speech ? int(0.19 * kStemRate) : int(0.42 * kStemRate);
    const int gap = speech ? int(0.05 * kStemRate) : int(0.08 * kStemRate);
    int index = 0;
    for (int start = int(0.3 * kStemRate); start < frames; start += note + gap, ++index) {
        // After six syllables the seventh slot stays silent. continue still runs the loop's own
        // step, so the pause adds 0.25 + 0.24 = 0.49 s.
        if (speech && index % 7 == 6) {  // a pause between phrases
            start += int(0.25 * kStemRate);
            continue;
        }
        // Steps of 3 modulo 5 visit the five vowels in the order 0, 3, 1, 4, 2 before repeating.
        const Vowel& vowel = kVowels[(index * 3) % 5];
        // Spoken syllables start at 250 Hz and step down by 12 Hz to 190 Hz at the sixth, then the
        // next phrase starts again at 250.
        const double base = speech ? 250.0 - 12.0 * (index % 7) : melody[index % 12];
        auto f0 = [&](int t) {
            const double s = double(t) / kStemRate;
            if (speech) return base * (1.0 - 0.15 * s);  // falling within the syllable
            // Vibrato starts only after 0.15 s; the pitch may step there, but addNote's running
            // phase prevents a click.
            const double depth = s < 0.15 ? 0.0 : 0.018;
            return base * (1.0 + depth * std::sin(2.0 * kPi * 5.5 * s));
        };
        auto gain = [&](int k, double f) { return vowelGain(vowel, f) / std::sqrt(double(k)); };
        auto env = [&](int t) { return envelope(t, note, int(0.03 * kStemRate), int(0.05 * kStemRate)); };
        addNote(out, start, note, f0, gain, env);
        // The consonant or breath before the vowel.
        const int burst = int(0.025 * kStemRate);
        // The noise covers the first 25 ms, while the vowel is still in its 30 ms attack. One
        // generator serves the whole stem, so successive bursts differ.
        for (int t = 0; t < burst && start + t < frames; ++t) out[start + t] += 0.15 * breath.next();
    }
    return scaled(out, 0.1);
}

Mono synthGuitar(int frames) {
    Mono out(frames, 0.0);
    const double chords[4][4] = {
        {165.0, 247.0, 330.0, 415.0}, {147.0, 220.0, 294.0, 370.0}, {196.0, 247.0, 294.0, 392.0},
        {220.0, 330.0, 440.0, 660.0}};
    // Notes start every 0.25 s but ring for 0.9 s, so up to four overlap.
    const int step = int(0.25 * kStemRate), length = int(0.9 * kStemRate);
    for (int i = 0, start = 0; start < frames; ++i, start += step) {
        // Eight notes per chord play its four pitches twice in 2 s; the four chords repeat after 8
        // s.
        const double f = chords[(i / 8) % 4][i % 4];
        auto f0 = [f](int) { return f; };
        auto gain = [](int k, double) { return 1.0 / std::pow(double(k), 1.2); };
        auto env = [](int t) {
            const double s = double(t) / kStemRate;
            // The 40-frame ramp, about 1 ms, avoids a click at the onset; by the end of the note
            // the decay has reached about 0.027, so the cut is small.
            return std::exp(-4.0 * s) * (t < 40 ? t / 40.0 : 1.0);
        };
        addNote(out, start, length, f0, gain, env);
    }
    return scaled(out, 0.06);
}

Mono synthPad(int frames) {
    Mono out(frames, 0.0);
    const double chords[4][3] = {{220.0, 277.0, 330.0}, {247.0, 294.0, 370.0}, {262.0, 330.0, 392.0},
                                 {294.0, 370.0, 440.0}};
    const int length = 2 * kStemRate;
    for (int i = 0, start = 0; start < frames; ++i, start += length) {
        for (double f : chords[i % 4]) {
            auto f0 = [f](int t) { return f * (1.0 + 0.002 * std::sin(2.0 * kPi * 0.7 * t / kStemRate)); };
            auto gain = [](int k, double) { return 1.0 / std::pow(double(k), 1.5); };
            // Chords follow without overlap and each fades over 0.3 s at both ends, so the pad
            // dips to silence at every change.
            auto env = [length](int t) { return envelope(t, length, int(0.3 * kStemRate), int(0.3 * kStemRate)); };
            addNote(out, start, length, f0, gain, env);
        }
    }
    return scaled(out, 0.05);
}

Mono synthHats(int frames) {
    Mono out(frames, 0.0);
    HighNoise noise(21);
    const int step = int(0.25 * kStemRate);
    // Starting half a step in puts the bursts midway between the guitar's onsets.
    for (int start = step / 2; start < frames; start += step) {
        for (int t = 0; t < int(0.08 * kStemRate) && start + t < frames; ++t) {
            out[start + t] += noise.next() * std::exp(-double(t) / (0.02 * kStemRate));
        }
    }
    return scaled(out, 0.03);
}

Mono synthKick(int frames) {
    Mono out(frames, 0.0);
    HighNoise click(31);
    const int beat = int(0.5 * kStemRate);
    for (int start = 0; start < frames; start += beat) {
        double phase = 0.0;
        for (int t = 0; t < int(0.4 * kStemRate) && start + t < frames; ++t) {
            const double s = double(t) / kStemRate;
            // The frequency is integrated into phase because it sweeps: 120 Hz at the start, about
            // 72.6 Hz after 30 ms, then close to 45 Hz.
            phase += 2.0 * kPi * (45.0 + 75.0 * std::exp(-s / 0.03)) / kStemRate;
            double v = std::exp(-s / 0.15) * std::sin(phase);
            // The click fades linearly to nothing over 90 frames, about 2 ms.
            if (t < 90) v += 0.3 * click.next() * (1.0 - t / 90.0);
            out[start + t] += v;
        }
    }
    return scaled(out, 0.08);
}

Mono synthBass(int frames) {
    Mono out(frames, 0.0);
    const double line[] = {55.0, 55.0, 65.4, 73.4, 82.4, 73.4, 65.4, 61.7};
    const int step = int(0.5 * kStemRate);
    // The half-step offset places bass notes midway between kicks: 0.25 s, 0.75 s and so on.
    for (int i = 0, start = step / 2; start < frames; ++i, start += step) {
        const double f = line[i % 8];
        auto f0 = [f](int) { return f; };
        // Harmonics above the third are silent, so the highest component is 3 x 82.4 = 247.2 Hz.
        auto gain = [](int k, double) { return k == 1 ? 1.0 : (k == 2 ? 0.4 : (k == 3 ? 0.2 : 0.0)); };
        auto env = [step](int t) { return envelope(t, step, 80, 400) * std::exp(-double(t) / (0.4 * kStemRate)); };
        addNote(out, start, step, f0, gain, env);
    }
    return scaled(out, 0.08);
}

Stereo pan(const Mono& stem, double position) {
    // Maps -1 .. 1 to 0 .. 90 degrees. At 0 both gains are 0.707; at -0.7 the angle is 13.5
    // degrees, giving 0.972 left and 0.233 right.
    const double angle = (position + 1.0) * 0.25 * kPi;
    const double gl = std::cos(angle), gr = std::sin(angle);
    Stereo out(stem.size());
    for (size_t t = 0; t < stem.size(); ++t) out[t] = StereoFrame{gl * stem[t], gr * stem[t]};
    return out;
}

Stereo mixOf(const std::vector<const Stereo*>& stems) {
    // The first stem sets the length, so the list must not be empty and the others must be at
    // least as long.
    Stereo out(stems.front()->size(), StereoFrame{0.0, 0.0});
    for (const Stereo* stem : stems) {
        for (size_t t = 0; t < out.size(); ++t) {
            out[t].left += (*stem)[t].left;
            out[t].right += (*stem)[t].right;
        }
    }
    return out;
}

// One gain is fitted to both channels together, minimizing the energy of y - gain * stem. The stem
// must have energy within the range, since its energy is the divisor.
double leastSquaresGain(const Stereo& stem, const Stereo& y, int from, int to) {
    double dot = 0.0, norm = 0.0;
    for (int t = from; t < to; ++t) {
        dot += y[t].left * stem[t].left + y[t].right * stem[t].right;
        norm += stem[t].left * stem[t].left + stem[t].right * stem[t].right;
    }
    return dot / norm;
}

// Scaling y scales beta and the remainder alike, so overall loudness does not change the result
// and only the balance counts. For y = 2 * speech + background, with equal energies and no
// correlation, beta is 2 and the ratio 10 log10(4) = 6.02 dB. Background that correlates with the
// speech is counted as speech.
double speechToBackground(const Stereo& speech, const Stereo& y, int from, int to) {
    const double beta = leastSquaresGain(speech, y, from, to);
    double part = 0.0, rest = 0.0;
    for (int t = from; t < to; ++t) {
        const double l = y[t].left - beta * speech[t].left, r = y[t].right - beta * speech[t].right;
        part += beta * beta * (speech[t].left * speech[t].left + speech[t].right * speech[t].right);
        rest += l * l + r * r;
    }
    return 10.0 * std::log10(part / rest);
}
