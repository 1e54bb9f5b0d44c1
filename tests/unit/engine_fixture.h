// Drives extraction windows without the stream driver: each hop of a test
// signal is written straight into the ring, then processWindow runs, and the
// finished blocks are read off the queue in order. Output frame t carries
// input frame t, as in the real engine.
#pragma once

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "engine/block_queue.h"
#include "engine/engine_state.h"
#include "engine/window.h"
#include "engine/tables.h"
#include "support/started_engine.h"
#include "support/window_driver.h"

// Input frame t of a test signal, in the engine scale.
using Signal = std::function<StereoFrame(long t)>;

struct WindowDriver {
    StartedEngine state;
    long inputFrames = 0;  // frames written into the ring so far

    WindowDriver(int sampleRate, bool outputCenter, bool bassToSides)
        : state(startEngine(sampleRate, outputCenter, bassToSides)) {}
    WindowDriver(const WindowDriver&) = delete;
    WindowDriver& operator=(const WindowDriver&) = delete;

    // Writes the next kHop frames of the signal and runs the window they complete.
    bool feedHop(const Signal& signal) {
        StereoFrame hop[kHop];
        for (int j = 0; j < kHop; ++j) hop[j] = signal(inputFrames + j);
        inputFrames += kHop;
        writeHop(*state, hop);
        return processWindow(*state);
    }

    // Appends the frames of every queued block to out and pops the blocks.
    void drain(std::vector<StereoFrame>& out) {
        while (state->blockCount > 0) {
            const OutputBlock& block = *state->blocks[0];
            out.insert(out.end(), block.frames, block.frames + kHop);
            popBlock(*state);
        }
    }

    // Feeds hops of the signal, draining after each; returns all output.
    std::vector<StereoFrame> run(const Signal& signal, int hops) {
        std::vector<StereoFrame> out;
        for (int h = 0; h < hops; ++h) {
            feedHop(signal);
            drain(out);
        }
        return out;
    }
};

constexpr double kTestPi = 3.14159265358979323846;

// The raised cosine the engine's windows are built from, without scale:
// 0.5 * (1 - cos(2 pi (n + 0.5) / count)).
inline double raisedCosine(int n, int count) {
    return 0.5 * (1.0 - std::cos(2.0 * kTestPi * (n + 0.5) / count));
}

// The same tone on both channels: a pure center signal.
inline Signal centerTone(double frequency, int sampleRate, double amplitude) {
    return [=](long t) {
        const double v = amplitude * std::sin(2.0 * kTestPi * frequency * static_cast<double>(t) / sampleRate);
        return StereoFrame{v, v};
    };
}

// A fixed sequence of frames, silent past its end.
inline Signal recorded(const std::vector<StereoFrame>& frames) {
    return [&frames](long t) {
        return t < static_cast<long>(frames.size()) ? frames[t] : StereoFrame{0.0, 0.0};
    };
}
