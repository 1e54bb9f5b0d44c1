// Window geometry of the center extraction engine. Every size the engine
// works with is named here once.
#pragma once

constexpr int kWindowSize = 8192;               // transform length, frames
constexpr int kHop = 2048;                     // new input frames per extraction window
constexpr int kHalfWindow = kWindowSize / 2;     // bins 0 .. kHalfWindow (Nyquist)
constexpr int kWindowBits = 13;                 // log2(kWindowSize), bit-reversal width
constexpr int kOverlaps = kWindowSize / kHop;   // frames covering one output frame (4)
constexpr int kMaxBlocks = 32;                 // output queue capacity, blocks of kHop frames
constexpr int kWarmupWindows = 3;               // windows discarded after a reset
constexpr int kSynthesisPower = 2;             // synthesis window = raised cosine ^ 2
constexpr int kFadeInFrames = kWarmupWindows * kHop;  // output frames whose center fades in (6144)
constexpr int kEngineLatency = kWindowSize;    // engineProcessFloat's constant delay, frames
constexpr int kFloatChunkFrames = kHop;        // engineProcessFloat works in chunks of this many frames
constexpr int kFloatStreamBlocks = 2;          // blocks a float stream ever holds at once
constexpr double kDefaultBassCutoffHz = 200.0;
constexpr double kMinWidth = 0.05;              // the mask's narrowest and widest reach, in pan distance
constexpr double kMaxWidth = 1.9;
