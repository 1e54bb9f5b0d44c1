// Frame geometry of the center extraction engine. Every size the engine
// works with is named here once.
#pragma once

constexpr int kFrameSize = 8192;               // transform length, frames
constexpr int kHop = 2048;                     // new input frames per extraction frame
constexpr int kHalfFrame = kFrameSize / 2;     // bins 0 .. kHalfFrame (Nyquist)
constexpr int kFrameBits = 13;                 // log2(kFrameSize), bit-reversal width
constexpr int kOverlaps = kFrameSize / kHop;   // frames covering one output frame (4)
constexpr int kMaxBlocks = 32;                 // output queue capacity, blocks of kHop frames
constexpr int kWarmupFrames = 3;               // frames discarded after a reset
constexpr int kSynthesisPower = 2;             // synthesis window = raised cosine ^ 2
