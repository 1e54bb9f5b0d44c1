// Writes the demo clip: six seconds of a small stereo arrangement, made from
// nothing but arithmetic, so the project carries its own test music.
//
//   center: a voice-like melody (harmonics shaped by vowel formants, with
//           vibrato), a bass line and a kick drum, identical on both channels;
//   left:   a plucked-string arpeggio;
//   right:  a soft organ chord and hi-hats.
//
// The center effect should keep the voice, bass and kick; the sides effect
// the guitar, organ and hats; with --bass-to-sides the bass and kick move to
// the sides. Usage: make_demo OUTPUT (16-bit FLAC at 44.1 kHz by default;
// the format follows libsndfile's reading of the extension .flac or .wav).
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kSeconds = 6.0;
constexpr int kFrames = int(kRate * kSeconds);
constexpr double kBeat = 0.5;  // 120 beats per minute
constexpr double kPi = 3.14159265358979323846;

struct Mix {
    std::vector<double> center, left, right;
};

double noteHz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// Attack-release envelope of a note of `length` seconds at time t into it.
double envelope(double t, double length, double attack, double release) {
    if (t < 0 || t > length + release) return 0.0;
    double gain = t < attack ? t / attack : 1.0;
    if (t > length) gain *= 1.0 - (t - length) / release;
    return gain;
}

// Vowel formants (frequency, bandwidth) for a, e, i, o.
struct Vowel {
    double f[3], bw[3];
};
constexpr Vowel kVowels[] = {
    {{730, 1090, 2440}, {90, 110, 160}},   // a
    {{530, 1840, 2480}, {60, 100, 120}},   // e
    {{390, 1990, 2550}, {60, 90, 100}},    // i
    {{570, 840, 2410}, {70, 80, 100}},     // o
};

double formantGain(const Vowel& v, double hz) {
    double gain = 0.02;
    for (int k = 0; k < 3; ++k) {
        const double d = (hz - v.f[k]) / v.bw[k];
        gain += (k == 0 ? 1.0 : 0.6) / (1.0 + d * d);
    }
    return gain;
}

// The melody: one note a beat, a vowel per note, harmonics up to 5 kHz.
void addVoice(Mix& mix) {
    const int notes[] = {57, 60, 64, 62, 60, 59, 57, 64, 65, 64, 62, 60};
    double phase[40] = {};
    for (int i = 0; i < kFrames; ++i) {
        const double t = double(i) / kRate;
        const int n = int(t / kBeat);
        if (n >= 12) break;
        const double tn = t - n * kBeat;
        const double vibrato = 1.0 + 0.006 * std::sin(2 * kPi * 5.5 * t);
        const double f0 = noteHz(notes[n]) * vibrato;
        const Vowel& vowel = kVowels[n % 4];
        double s = 0.0;
        for (int h = 1; h < 40 && h * f0 < 5000.0; ++h) {
            phase[h] += 2 * kPi * h * f0 / kRate;
            s += formantGain(vowel, h * f0) / h * std::sin(phase[h]);
        }
        mix.center[i] += 0.22 * envelope(tn, kBeat - 0.06, 0.03, 0.05) * s;
    }
}

// Bass: one note every two beats, a sine with a little second harmonic.
void addBass(Mix& mix) {
    const int notes[] = {45, 41, 48, 43, 45, 40};
    double phase = 0.0;
    for (int i = 0; i < kFrames; ++i) {
        const double t = double(i) / kRate;
        const int n = int(t / (2 * kBeat));
        const double tn = t - n * 2 * kBeat;
        phase += 2 * kPi * noteHz(notes[n % 6]) / kRate;
        const double s = std::sin(phase) + 0.3 * std::sin(2 * phase);
        mix.center[i] += 0.28 * envelope(tn, 2 * kBeat - 0.08, 0.01, 0.06) * s;
    }
}

// Kick on beats 1 and 3: a sine falling from 150 Hz to 50 Hz.
void addKick(Mix& mix) {
    for (int beat = 0; beat < 12; beat += 2) {
        const int start = int(beat * kBeat * kRate);
        double phase = 0.0;
        for (int i = 0; i < int(0.3 * kRate) && start + i < kFrames; ++i) {
            const double t = double(i) / kRate;
            phase += 2 * kPi * (50.0 + 100.0 * std::exp(-t * 30.0)) / kRate;
            mix.center[start + i] += 0.55 * std::exp(-t * 12.0) * std::sin(phase);
        }
    }
}

// Plucked string (Karplus-Strong): a noise burst in a damped delay line.
void pluck(std::vector<double>& out, int start, double hz, double gain, uint32_t& seed) {
    const int period = int(kRate / hz + 0.5);
    std::vector<double> line(period);
    for (double& x : line) {
        seed = seed * 1664525u + 1013904223u;
        x = (seed >> 8) / double(1 << 24) * 2.0 - 1.0;
    }
    for (int i = 0; i < int(1.2 * kRate) && start + i < kFrames; ++i) {
        const int k = i % period;
        const double next = line[(k + 1) % period];
        out[start + i] += gain * line[k];
        line[k] = 0.996 * 0.5 * (line[k] + next);
    }
}

// Arpeggio in eighth notes, one chord a bar: Am, F, then C turning to G
// for the last two beats.
void addGuitar(Mix& mix) {
    const int chords[4][4] = {{69, 72, 76, 72}, {65, 69, 72, 69}, {67, 72, 76, 72}, {67, 71, 74, 71}};
    uint32_t seed = 12345u;
    for (int eighth = 0; eighth < 24; ++eighth) {
        const int bar = eighth / 8;
        const int chord = (bar == 2 && eighth % 8 >= 4) ? 3 : bar;
        pluck(mix.left, int(eighth * kBeat / 2 * kRate), noteHz(chords[chord][eighth % 4]), 0.45, seed);
    }
}

// Organ chord, sustained for each bar, plus hi-hats on the eighths.
void addOrganAndHats(Mix& mix) {
    const int chords[3][3] = {{57, 60, 64}, {53, 57, 60}, {55, 60, 64}};
    double phase[3][3] = {};
    for (int i = 0; i < kFrames; ++i) {
        const double t = double(i) / kRate;
        const int bar = int(t / (4 * kBeat));
        const double tb = t - bar * 4 * kBeat;
        double s = 0.0;
        for (int v = 0; v < 3; ++v) {
            for (int h = 0; h < 3; ++h) {
                phase[v][h] += 2 * kPi * noteHz(chords[bar][v]) * (h + 1) / kRate;
                s += std::sin(phase[v][h]) / (h + 1);
            }
        }
        mix.right[i] += 0.09 * envelope(tb, 4 * kBeat - 0.2, 0.15, 0.2) * s;
    }
    uint32_t seed = 987654321u;
    for (int eighth = 0; eighth < 24; ++eighth) {
        const int start = int(eighth * kBeat / 2 * kRate);
        double previous = 0.0;
        for (int i = 0; i < int(0.08 * kRate) && start + i < kFrames; ++i) {
            seed = seed * 1664525u + 1013904223u;
            const double noise = (seed >> 8) / double(1 << 24) * 2.0 - 1.0;
            const double high = noise - previous;  // first difference: a bright hiss
            previous = noise;
            mix.right[start + i] += 0.13 * std::exp(-double(i) / kRate * 60.0) * high;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // One argument, a file name: anything that looks like an option (--help
    // included) gets the usage instead of a file of that name.
    if (argc != 2 || argv[1][0] == '-') {
        const bool help = argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
        std::fprintf(help ? stdout : stderr,
                     "usage: make_demo OUTPUT.flac|OUTPUT.wav\n"
                     "Writes the six-second demo clip (voice, bass and kick in the center; guitar,\n"
                     "organ and hats on the sides) as 16-bit 44.1 kHz FLAC, or WAV for a .wav name.\n");
        return help ? 0 : 2;
    }
    Mix mix{std::vector<double>(kFrames), std::vector<double>(kFrames), std::vector<double>(kFrames)};
    addVoice(mix);
    addBass(mix);
    addKick(mix);
    addGuitar(mix);
    addOrganAndHats(mix);

    // The side instruments panned hard, so that none of them is common to
    // both channels; the center on both.
    std::vector<double> stereo(2 * std::size_t(kFrames));
    double peak = 0.0;
    for (int i = 0; i < kFrames; ++i) {
        const double fade = std::min(1.0, std::min(i, kFrames - 1 - i) / (0.01 * kRate));
        stereo[2 * i] = fade * (mix.center[i] + mix.left[i]);
        stereo[2 * i + 1] = fade * (mix.center[i] + mix.right[i]);
        peak = std::max(peak, std::max(std::fabs(stereo[2 * i]), std::fabs(stereo[2 * i + 1])));
    }
    const double gain = 0.89 / peak;  // peak at -1 dBFS
    for (double& x : stereo) x *= gain;

    const std::string path = argv[1];
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 2;
    info.format = (path.size() > 4 && path.compare(path.size() - 4, 4, ".wav") == 0 ? SF_FORMAT_WAV : SF_FORMAT_FLAC) |
                  SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        std::fprintf(stderr, "make_demo: cannot write '%s': %s\n", path.c_str(), sf_strerror(nullptr));
        return 1;
    }
    sf_writef_double(file, stereo.data(), kFrames);
    if (sf_close(file) != 0) {
        std::fprintf(stderr, "make_demo: cannot finish '%s'\n", path.c_str());
        return 1;
    }
    return 0;
}
