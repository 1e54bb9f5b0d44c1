// The engine's one state record. Every large buffer is a fixed member, so the
// audio path never allocates except for output blocks (see block_queue.h).
//
// Ownership: the host side owns the instance (one per plug-in library, or one
// per effect instance in hosts that run several). A zero-initialised state is
// the "never initialised" state. Not thread safe: callers serialise access.
#pragma once

#include "audio/stereo_frame.h"
#include "engine/geometry.h"

// kHop frames of finished output, left and right, in the engine scale.
struct OutputBlock {
    StereoFrame frames[kHop];
};

struct EngineState {
    alignas(64) StereoFrame ring[kFrameSize];  // last kFrameSize input frames, circular
    int ringPos;                    // next write index == index of the oldest frame
    int framesUntilFrame;           // input frames missing before the next frame runs
    int warmupFrames;               // frames whose result is still to be dropped
    int sampleRate;                 // srate of the most recent audio call
    bool outputCenter;              // true: deliver the center; false: the sides
    bool bassToSides;               // true: no center below the bass cutoff

    double analysisWindow[kFrameSize];   // raised cosine * 0.25 / kFrameSize, bit-reversed order
    double synthesisWindow[kFrameSize];  // 1.6 * raised cosine^2, natural order
    double sineTable[kFrameSize];        // sin(2*pi*i / kFrameSize)
    int bitReverse[kFrameSize];          // kFrameBits-bit reversal permutation

    // Transform work areas. After a frame: the channels' spectra in natural
    // order, and the windowed center signal.
    alignas(64) double leftSpectrum[kFrameSize];
    alignas(64) double rightSpectrum[kFrameSize];
    alignas(64) double centerSpectrum[kFrameSize];  // center spectrum, then windowed center signal

    // For the frame's vector kernels (engine/lane_transform.h, lane_frame.h).
    // initEngine derives these from the tables above: copies of their values.
    int laneWidth;                                  // kernel set: 2 = SSE2, 4 = AVX2 (lane_kernels.h)
    alignas(64) double analysisWindowNatural[kFrameSize];  // [n] = analysisWindow[bitReverse[n]]
    alignas(64) double passSine[kHalfFrame];        // [c/2 + k] = sineTable[k * kFrameSize / (2c)], c = 8 .. kHalfFrame
    alignas(64) double passCosine[kHalfFrame];      // [c/2 + k] = the same index + kFrameSize / 4
    alignas(64) double laneWork[kFrameSize];        // transform work area in lane layout

    double overlap1[kHop];               // overlap-add accumulators, next three hops
    double overlap2[kHop];
    double overlap3[kHop];

    OutputBlock* blocks[kMaxBlocks];     // FIFO of finished blocks, null = empty slot
    int blockCount;                      // filled blocks at the front of blocks
    int readPos;                         // frames already delivered from blocks[0]
};
