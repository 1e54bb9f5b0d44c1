// The engine's one state record. Every large buffer is a fixed member, so the
// audio path never allocates except for output blocks (see block_queue.h).
//
// Ownership: the host side owns the instance (one per plug-in library, or one
// per effect instance in hosts that run several). A zero-initialised state is
// the "never initialised" state. Not thread safe: callers serialise access.
#pragma once

#include "audio/stereo_frame.h"
#include "engine/geometry.h"

struct EngineKernels;  // engine/kernels.h

// What the stream delivers; set through engineConfigure (engine.h). The
// defaults extract what both channels share, in every bin.
struct EngineSettings {
    int sampleRate = 44100;        // Hz; places the band's cutoffs only (<= 0: no cutoff bins)
    bool outputCenter = false;     // true: the center; false: the sides
    bool bassToSides = false;      // true: no center below bassCutoffHz (a low band cutoff)
    double bassCutoffHz = kDefaultBassCutoffHz;
    // Where the extracted part lies (engine.h, MASK): the pan position it is
    // taken from, how far from it the mask reaches, and its frequency band.
    double position = 0.0;         // -1 hard left, 0 center, +1 hard right (beyond: the nearer end)
    double width = 1.0;            // pan distance at which the mask closes (kMinWidth .. kMaxWidth; <= 0: 1)
    double bandLowHz = 0.0;        // no center below (<= 0: none)
    double bandHighHz = 0.0;       // no center from here up (<= 0: none)
    // The clean mask (engine.h, MASK): never below 0, its energies smoothed
    // over neighbouring bins and the last window. false: the classic mask.
    bool cleanMask = false;
};

// The mask's constants off the default position and width, derived by
// engineConfigure (no trigonometry in the windows). The bins project both
// channels onto the pan direction: sum = sumLeft L + sumRight R and
// difference = sumRight L - sumLeft R, coefficient max(0, 0.5 - halfSlope
// |difference| / |sum|) on the sum; the part goes out on the channels as
// gainLeft and gainRight times the one inverse transform.
struct MaskSteering {
    double sumLeft;
    double sumRight;
    double halfSlope;
    double gainLeft;
    double gainRight;
    // The clean mask's energies along the pan direction from the energies
    // of the channels' sum S0 = |L + R|^2, their difference D0 = |L - R|^2
    // and the tilt X = |L|^2 - |R|^2: sum = sumOfSum S0 + sumOfDiff D0 +
    // sumOfTilt X, difference = diffOfSum S0 + diffOfDiff D0 + diffOfTilt X.
    // At the center exactly S0 and D0 (coefficients 1 and 0).
    double sumOfSum, sumOfDiff, sumOfTilt;
    double diffOfSum, diffOfDiff, diffOfTilt;
};

// kHop frames of finished output, left and right, in the engine scale.
struct OutputBlock {
    StereoFrame frames[kHop];
};

struct EngineState {
    alignas(64) StereoFrame ring[kWindowSize];  // last kWindowSize input frames, circular
    int ringPos;                    // next write index == index of the oldest frame
    int framesUntilWindow;           // input frames missing before the next window runs
    int warmupWindows;               // windows whose result is still to be dropped
    EngineSettings settings;        // as last given to engineConfigure
    int firstCenterBin;             // bins below it carry no center (>= 1), from settings
    int endCenterBin;               // nor from it up (firstCenterBin .. kHalfWindow)
    bool steered;                   // position or width off their defaults: steering applies
    MaskSteering steering;
    int latencyPadLeft;             // engineProcessFloat: silent output frames still due

    // The clean mask's energies per bin 0 .. kHalfWindow (0 at DC and
    // Nyquist): of the channels' sum, their difference and the tilt between
    // them (MaskSteering), which give the sum's and the difference's along
    // any pan direction. mask*[maskLast] are the last queued window's, the
    // other ones the window being computed. maskLastValid: the last window
    // was a clean one (else the window smooths over its own energies only).
    // Committed when the window is queued, so a window that could not be
    // queued runs again with the same history.
    alignas(64) double maskSum[2][kHalfWindow + 1];
    alignas(64) double maskDiff[2][kHalfWindow + 1];
    alignas(64) double maskTilt[2][kHalfWindow + 1];
    int maskLast;
    bool maskLastValid;

    // The kernel set engineStart chose (kernels.h), and the tables it reads,
    // built by engineStart (tables.h).
    const EngineKernels* kernels;
    alignas(64) double analysisWindowNatural[kWindowSize];  // raised cosine * 0.25 / kWindowSize, natural order
    alignas(64) double synthesisWindow[kWindowSize];        // 1.6 * raised cosine^2, natural order
    // Twiddles of the transform pass of half-span c = 8 .. kHalfWindow, k = 0 .. c/2 - 1:
    // passSine[c/2 + k] = sin(2 pi k / (2c)), passCosine[c/2 + k] = cos(2 pi k / (2c))
    // (as the sine a quarter period further on), contiguous per pass.
    alignas(64) double passSine[kHalfWindow];
    alignas(64) double passCosine[kHalfWindow];
    int bitReverse[kWindowSize];          // kWindowBits-bit reversal permutation

    // Transform work areas. After a window: the channels' spectra in natural
    // order, and the windowed center signal. They lie 1 KB apart modulo
    // 4 KB: a sweep that reads one area and writes another at the same
    // offsets would otherwise stall on loads whose address ends in the
    // same 12 bits as a store just before them (the AVX-512 cross-lane
    // passes took 1.28 times as long).
    alignas(64) double leftSpectrum[kWindowSize];
    char leftSpectrumSpacing[1024];
    alignas(64) double rightSpectrum[kWindowSize];
    char rightSpectrumSpacing[1024];
    alignas(64) double centerSpectrum[kWindowSize];  // center spectrum, then windowed center signal
    char centerSpectrumSpacing[1024];
    alignas(64) double laneWork[kWindowSize];        // transform work area in lane layout

    double overlap1[kHop];               // overlap-add accumulators, next three hops
    double overlap2[kHop];
    double overlap3[kHop];
    // The right channel's accumulators, while windows of a steered part
    // (whose channels differ) are in them: rightOverlapWindows counts the
    // windows still to come before they equal the left ones again.
    double overlapRight1[kHop];
    double overlapRight2[kHop];
    double overlapRight3[kHop];
    int rightOverlapWindows;

    OutputBlock* blocks[kMaxBlocks];     // FIFO of finished blocks, null = empty slot
    int blockCount;                      // filled blocks at the front of blocks
    int readPos;                         // frames already delivered from blocks[0]
};

// The one-window upmix's share of a window (engine.h, UPMIX), beside the
// engine state whose window it extends: the direct sound of the sides
// panned hard left and hard right, and the LFE, each transformed back and
// overlap-added as the center is. Some hundreds of KB: heap or static.
// The ambience estimate's statistics are summed over the bins within this
// many of each bin (weights kAmbienceRadius + 1 - distance), and its share
// is kAmbienceScale (1 - coherence), at most 1: diffuse sound shows a
// coherence of about 0.2 through sums this short.
constexpr int kAmbienceRadius = 8;
constexpr double kAmbienceScale = 1.25;
constexpr int kAmbienceBins = kHalfWindow + 1 + 2 * kAmbienceRadius + 8;  // + room for a lane's loads

// The fronts' spectra are at the channels' scale: their overlap-add takes
// them to the center's (engine.h, UPMIX).
constexpr double kUpmixFrontGain = 2.0;

struct UpmixWindowState {
    // The LFE's zero-phase low pass per natural-order bin k (bin k and
    // kWindowSize - k alike): the magnitude of the fourth-order
    // Linkwitz-Riley low pass, 1 / (1 + (f / crossover)^4).
    alignas(64) double lfeGain[kWindowSize];
    // Spectra, then signals (the synthesis window applied as they are
    // overlap-added), in natural order.
    alignas(64) double directLeftSpectrum[kWindowSize];
    alignas(64) double directRightSpectrum[kWindowSize];
    alignas(64) double lfeSpectrum[kWindowSize];
    // The ambience estimate's statistics of the window per bin j (at
    // j + kAmbienceRadius; zeros at DC, Nyquist and the pads either side):
    // the energy |D|^2 of the half-difference of what the direct masks leave
    // and the real and imaginary parts of its in-phase half-sum times D*
    // (lane_window.h, ambienceBins). engineUpmixStart clears them.
    alignas(64) double ambienceEnergy[kAmbienceBins];
    alignas(64) double ambienceCrossRe[kAmbienceBins];
    alignas(64) double ambienceCrossIm[kAmbienceBins];
    // Overlap-add accumulators of the three mono parts, next three hops.
    double directLeftOverlap[kOverlaps - 1][kHop];
    double directRightOverlap[kOverlaps - 1][kHop];
    double lfeOverlap[kOverlaps - 1][kHop];
    // The last queued window's finished hop, delivered over the next kHop
    // input frames (zeros until the first).
    OutputBlock center;
    double directLeftHop[kHop];
    double directRightHop[kHop];
    double lfeHop[kHop];
};

