// The engine's one state record. Every large buffer is a fixed member, so the
// audio path never allocates except for output blocks (see block_queue.h).
//
// Ownership: the host side owns the instance (one per plug-in library, or one
// per effect instance in hosts that run several). A zero-initialised state is
// the "never initialised" state. Not thread safe: callers serialise access.
#pragma once

#include "audio/stereo_frame.h"
#include "engine/geometry.h"

// What the stream delivers; set through engineConfigure (engine.h).
struct EngineSettings {
    int sampleRate = 44100;        // Hz; places the bass cutoff only (<= 0: no bass bins)
    bool outputCenter = false;     // true: the center; false: the sides
    bool bassToSides = false;      // true: no center below bassCutoffHz
    double bassCutoffHz = kDefaultBassCutoffHz;
};

// kHop frames of finished output, left and right, in the engine scale.
struct OutputBlock {
    StereoFrame frames[kHop];
};

struct EngineState {
    alignas(64) StereoFrame ring[kWindowSize];  // last kWindowSize input frames, circular
    int ringPos;                    // next write index == index of the oldest frame
    int framesUntilWindow;           // input frames missing before the next frame runs
    int warmupWindows;               // frames whose result is still to be dropped
    EngineSettings settings;        // as last given to engineConfigure
    int firstCenterBin;             // bins below it carry no center (>= 1), from settings
    int latencyPadLeft;             // engineProcessFloat: silent output frames still due

    double analysisWindow[kWindowSize];   // raised cosine * 0.25 / kWindowSize, bit-reversed order
    double synthesisWindow[kWindowSize];  // 1.6 * raised cosine^2, natural order
    double sineTable[kWindowSize];        // sin(2*pi*i / kWindowSize)
    int bitReverse[kWindowSize];          // kWindowBits-bit reversal permutation

    // Transform work areas. After a frame: the channels' spectra in natural
    // order, and the windowed center signal.
    alignas(64) double leftSpectrum[kWindowSize];
    alignas(64) double rightSpectrum[kWindowSize];
    alignas(64) double centerSpectrum[kWindowSize];  // center spectrum, then windowed center signal

    // For the frame's vector kernels (engine/lane_transform.h, lane_window.h).
    // initEngine derives these from the tables above: copies of their values.
    int laneWidth;                                  // kernel set: 2 = SSE2, 4 = AVX2 (lane_kernels.h)
    alignas(64) double analysisWindowNatural[kWindowSize];  // [n] = analysisWindow[bitReverse[n]]
    alignas(64) double passSine[kHalfWindow];        // [c/2 + k] = sineTable[k * kWindowSize / (2c)], c = 8 .. kHalfWindow
    alignas(64) double passCosine[kHalfWindow];      // [c/2 + k] = the same index + kWindowSize / 4
    alignas(64) double laneWork[kWindowSize];        // transform work area in lane layout

    double overlap1[kHop];               // overlap-add accumulators, next three hops
    double overlap2[kHop];
    double overlap3[kHop];

    OutputBlock* blocks[kMaxBlocks];     // FIFO of finished blocks, null = empty slot
    int blockCount;                      // filled blocks at the front of blocks
    int readPos;                         // frames already delivered from blocks[0]
};
