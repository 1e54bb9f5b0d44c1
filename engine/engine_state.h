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
    StereoFrame ring[kFrameSize];   // last kFrameSize input frames, circular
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

    double leftSpectrum[kFrameSize];     // transform work areas
    double rightSpectrum[kFrameSize];
    double centerSpectrum[kFrameSize];   // center spectrum, then windowed center signal

    double overlap1[kHop];               // overlap-add accumulators, next three hops
    double overlap2[kHop];
    double overlap3[kHop];

    OutputBlock* blocks[kMaxBlocks];     // FIFO of finished blocks, null = empty slot
    int blockCount;                      // filled blocks at the front of blocks
    int readPos;                         // frames already delivered from blocks[0]
};
