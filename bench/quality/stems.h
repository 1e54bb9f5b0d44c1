// Synthetic stems for scoring the extraction against known parts: a sung or
// spoken voice, instruments meant to be panned to the sides, a kick and a
// bass line. Mono, full scale +-1, reproducible (fixed seeds), at kStemRate.
#pragma once

#include <vector>

#include "audio/stereo_frame.h"

constexpr int kStemRate = 44100;

using Mono = std::vector<double>;
using Stereo = std::vector<StereoFrame>;

// Sung notes (fundamentals 196 - 392 Hz, vibrato, changing vowels, a breath
// at each onset), or speech (syllables, 165 - 250 Hz falling within phrases).
Mono synthVoice(int frames, bool speech);
// Plucked arpeggios (165 - 660 Hz, decaying harmonics).
Mono synthGuitar(int frames);
// Sustained three-note chords with a slow attack (220 - 523 Hz and harmonics).
Mono synthPad(int frames);
// Short bursts of high noise on every eighth note.
Mono synthHats(int frames);
// A kick on every beat (120 BPM): a sine falling 120 -> 45 Hz with a click.
Mono synthKick(int frames);
// A bass line of 55 - 82 Hz notes with two harmonics.
Mono synthBass(int frames);

// A mono stem panned at pan (-1 .. 1) with the constant-power law.
Stereo pan(const Mono& stem, double pan);
// Frame-wise sum of stereo stems of the same length.
Stereo mixOf(const std::vector<const Stereo*>& stems);

// Scores over frames from .. to - 1 of both channels.
// The least-squares gain of stem in y (how much of it y holds).
double leastSquaresGain(const Stereo& stem, const Stereo& y, int from, int to);
// Speech-to-background ratio of y in dB: its speech part is its
// least-squares share of the speech stem, the rest its background.
double speechToBackground(const Stereo& speech, const Stereo& y, int from, int to);
