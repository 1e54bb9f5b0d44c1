// Every kernel set this machine runs against the plain scalar engine they
// replaced (tests/support/plain_engine.cpp), bit for bit: every output value
// must have the same bits, signed zeros included.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/block_queue.h"
#include "engine/window.h"
#include "support/bit_areas.h"
#include "support/kernel_sets.h"
#include "support/started_engine.h"
#include "support/window_driver.h"
#include "support/plain_engine.h"
#include "unit/engine_hartley_support.h"
#include "unit/engine_random.h"

namespace {

std::vector<const EngineKernels*> comparedSets() {
    const std::vector<const EngineKernels*> sets = kernelSets();
    // A static's initialiser runs once, so the list is printed on the first call only, however
    // many tests ask for the sets.
    static const bool reported = [&sets] {
        std::printf("[ measured ] kernel sets compared with the plain window:");
        for (const EngineKernels* set : sets) std::printf(" %s", set->name);
        std::printf("\n");
        return true;
    }();
    (void)reported;
    return sets;
}

TEST(OptimisedHartley, EveryKernelSetsTransformEqualsThePlainTransformBitForBit) {
    for (const EngineKernels* kernels : comparedSets()) {
        for (unsigned seed = 1; seed <= 3; ++seed) {
            std::vector<double> x = randomValues(kWindowSize, seed * 97 + kWindowSize);
            if (seed == 3) {
                // Exact zeros of both signs and repeated values.
                for (int i = 0; i < kWindowSize; i += 3) x[i] = (i % 2) ? -0.0 : 0.0;
                // x[0] is 0.0 after the loop above, so this also overwrites some negative zeros:
                // index 21 goes from -0.0 to 0.0.
                for (int i = 1; i < kWindowSize; i += 5) x[i] = x[0];
            }
            // The kernel works with a started engine's tables and plainHartley with a sine table
            // of its own, so equal bits also require equal tables.
            const std::vector<double> fast = kernelHartley(*kernels, x);
            const std::vector<double> plain = plainHartley(x);
            ASSERT_TRUE(sameBits(fast.data(), plain.data(), kWindowSize))
                << kernels->name << " seed " << seed << " first difference at "
                << firstDifference(fast.data(), plain.data(), kWindowSize);
        }
    }
}

// Input material: what makes the kernels take each branch.
struct Material {
    std::string name;
    // Returns at least the requested number of frames; the tests index the result hop by hop
    // without checking its size.
    std::vector<StereoFrame> (*make)(int frames);
};

std::vector<StereoFrame> mixedNoise(int frames) {
    std::vector<StereoFrame> noise = randomStereo(frames, 21);
    const std::vector<double> common = randomValues(frames, 22);
    for (int t = 0; t < frames; ++t) {
        // The shared 0.6 part correlates the channels and the separate 0.4 parts keep them from
        // being equal, so center and sides both get content.
        noise[t].left = 0.6 * common[t] + 0.4 * noise[t].left;
        noise[t].right = 0.6 * common[t] + 0.4 * noise[t].right;
    }
    return noise;
}

// So faint that |L+R|^2 falls below the silence threshold in some bins and
// not in others, lanes of one vector included; with silent stretches.
std::vector<StereoFrame> faintNoise(int frames) {
    std::vector<StereoFrame> noise = randomStereo(frames, 23);
    for (int t = 0; t < frames; ++t) {
        // Frames 6000 - 8999 of every 9000 are silent; elsewhere the factor is 3e-10 times 1, 2 or
        // 3, changing every 5000 frames. Frame 5500 gets 6e-10, frame 7000 gets 0. Multiplying by
        // 0.0 keeps the sign, so negative samples become -0.0.
        const double scale = (t / 3000) % 3 == 2 ? 0.0 : 3e-10 * (1 + (t / 5000) % 3);
        noise[t].left *= scale;
        noise[t].right *= scale;
    }
    return noise;
}

// Identical, opposite and one-silent channels in turn, and signed zeros.
std::vector<StereoFrame> exactCases(int frames) {
    const std::vector<double> a = randomValues(frames, 24);
    std::vector<StereoFrame> out(frames);
    for (int t = 0; t < frames; ++t) {
        // The case changes every 2500 frames, so a window of 8192 frames always spans at least
        // four of them and the joins between them.
        switch ((t / 2500) % 5) {
            case 0: out[t] = StereoFrame{a[t], a[t]}; break;
            case 1: out[t] = StereoFrame{a[t], -a[t]}; break;
            case 2: out[t] = StereoFrame{0.0, a[t]}; break;
            case 3: out[t] = StereoFrame{t % 2 ? -0.0 : 0.0, -0.0}; break;
            default: out[t] = StereoFrame{std::round(a[t] / 4096), std::round(a[t] / 8192)}; break;
        }
    }
    return out;
}

const Material kMaterials[] = {
    {"mixed noise", mixedNoise},
    {"faint noise", faintNoise},
    {"exact cases", exactCases},
};

using Engine = StartedEngine;

Engine makeEngine(int sampleRate, bool outputCenter, bool bassToSides) {
    return startEngine(sampleRate, outputCenter, bassToSides);
}

// Everything a window writes, compared bit for bit; empty when equal.
std::string frameDifference(const EngineState& fast, const EngineState& plain, bool compareBlocks = true) {
    const BitArea areas[] = {
        {"leftSpectrum", fast.leftSpectrum, plain.leftSpectrum, kWindowSize},
        {"rightSpectrum", fast.rightSpectrum, plain.rightSpectrum, kWindowSize},
        {"centerSpectrum", fast.centerSpectrum, plain.centerSpectrum, kWindowSize},
        {"overlap1", fast.overlap1, plain.overlap1, kHop},
        {"overlap2", fast.overlap2, plain.overlap2, kHop},
        {"overlap3", fast.overlap3, plain.overlap3, kHop},
        {"overlapRight1", fast.overlapRight1, plain.overlapRight1, kHop},
        {"overlapRight2", fast.overlapRight2, plain.overlapRight2, kHop},
        {"overlapRight3", fast.overlapRight3, plain.overlapRight3, kHop},
    };
    const std::string differs = areaDifference(areas);
    if (!differs.empty()) return differs;
    if (fast.blockCount != plain.blockCount || fast.warmupWindows != plain.warmupWindows ||
        fast.framesUntilWindow != plain.framesUntilWindow || fast.rightOverlapWindows != plain.rightOverlapWindows) {
        return "counters differ";
    }
    for (int b = 0; compareBlocks && b < fast.blockCount; ++b) {
        const double* f = &fast.blocks[b]->frames[0].left;
        const double* p = &plain.blocks[b]->frames[0].left;
        if (!sameBits(f, p, 2 * kHop)) {
            return "block " + std::to_string(b) + " differs first at " + std::to_string(firstDifference(f, p, 2 * kHop));
        }
    }
    return "";
}

TEST(OptimisedWindow, EqualsThePlainFrameBitForBitInEveryModeAndRate) {
    constexpr int kHops = 9;  // three warm-up frames, then six with output
    // At 400 Hz a bin is only about 0.05 Hz wide, which moves the bass cutoff towards the top of
    // the half window; a rate of 0 gives no cutoff bins.
    const int rates[] = {44100, 48000, 8000, 96000, 400, 0};
    for (const Material& material : kMaterials) {
        const std::vector<StereoFrame> input = material.make(kHops * kHop);
        for (const EngineKernels* kernels : comparedSets()) {
            for (int rate : rates) {
                for (int mode = 0; mode < 4; ++mode) {
                    // Bit 0 selects the center output and bit 1 the bass mode, so modes 0 - 3
                    // cover the four combinations.
                    const bool outputCenter = mode & 1, bassToSides = mode & 2;
                    Engine fast = makeEngine(rate, outputCenter, bassToSides);
                    Engine plain = makeEngine(rate, outputCenter, bassToSides);
                    // Has to follow the start, which chooses a kernel set itself.
                    useKernels(*fast, *kernels);
                    for (int hop = 0; hop < kHops; ++hop) {
                        for (Engine* e : {&fast, &plain}) writeHop(**e, &input[size_t(hop) * kHop]);
                        ASSERT_EQ(processWindow(*fast), plainProcessWindow(*plain));
                        // No block is taken from the queues between hops, so earlier blocks are
                        // compared again and a late write into one would show.
                        const std::string difference = frameDifference(*fast, *plain);
                        ASSERT_EQ(difference, "") << material.name << ", " << kernels->name << ", rate " << rate
                                                  << ", center " << outputCenter << ", bass " << bassToSides
                                                  << ", hop " << hop;
                    }
                }
            }
        }
    }
}

// The mask's controls off their defaults: each set against the plain window,
// bit for bit, hop by hop, with the settings changing between hops so that
// windows of several settings overlap (steered to default, default to
// steered, one steering to another).
TEST(OptimisedWindow, EqualsThePlainFrameBitForBitWithTheMaskControlsSet) {
    struct Controls {
        const char* name;
        double position, width, bandLowHz, bandHighHz;
    };
    // A cutoff of 0 sets no limit on that side. The last rows hold a low cutoff above the high one
    // and values beyond the controls' ranges, which both engines must treat alike.
    const Controls table[] = {
        {"left 30 %", -0.3, 1.0, 0.0, 0.0},
        {"hard right", 1.0, 1.0, 0.0, 0.0},
        {"right 70 %, narrow", 0.7, 0.35, 0.0, 0.0},
        {"center, narrow", 0.0, 0.5, 0.0, 0.0},
        {"center, wide", 0.0, 1.6, 0.0, 0.0},
        {"band 150 Hz - 6 kHz", 0.0, 1.0, 150.0, 6000.0},
        {"left 10 %, band from 200 Hz", -0.1, 0.8, 200.0, 0.0},
        {"band up to 93 Hz (odd bins)", 0.4, 1.0, 0.0, 93.0},
        {"empty band", 0.2, 1.0, 5000.0, 3000.0},
        {"beyond the ends", -7.0, 9.0, -10.0, 1e9},
    };
    constexpr int kHops = 10;
    const int rates[] = {44100, 8000};
    for (const Material& material : kMaterials) {
        const std::vector<StereoFrame> input = material.make(kHops * kHop);
        for (const EngineKernels* kernels : comparedSets()) {
            for (int rate : rates) {
                for (size_t i = 0; i < std::size(table); ++i) {
                    const Controls& c = table[i];
                    // Three rows on, wrapping at the end: row 0 is followed by row 3, row 8 by row
                    // 1.
                    const Controls& next = table[(i + 3) % std::size(table)];
                    {
                        const bool outputCenter = i % 2 == 0;  // both outputs, on alternate rows
                        // The bass mode falls on rows 1, 5 and 9, which are odd and so run with
                        // the sides output.
                        Engine fast = makeEngine(rate, outputCenter, i % 4 == 1);
                        Engine plain = makeEngine(rate, outputCenter, i % 4 == 1);
                        useKernels(*fast, *kernels);
                        for (int hop = 0; hop < kHops; ++hop) {
                            // c for hops 0 - 4 and 8 - 9, the defaults for 5, next for 6 - 7.
                            EngineSettings settings = engineSettings(rate, outputCenter, i % 4 == 1);
                            const Controls& now = hop == 6 || hop == 7 ? next : c;
                            // Hop 5 keeps the defaults. When window 7 is added, the overlap areas
                            // still carry windows 4, 5 and 6, so c, the defaults and next meet in
                            // one output hop.
                            if (hop != 5) {
                                settings.position = now.position;
                                settings.width = now.width;
                                settings.bandLowHz = now.bandLowHz;
                                settings.bandHighHz = now.bandHighHz;
                            }
                            for (Engine* e : {&fast, &plain}) {
                                // Both engines are configured before their window is processed, so
                                // a whole window runs at one setting.
                                engineConfigure(**e, settings);
                                writeHop(**e, &input[size_t(hop) * kHop]);
                            }
                            ASSERT_EQ(processWindow(*fast), plainProcessWindow(*plain));
                            const std::string difference = frameDifference(*fast, *plain);
                            ASSERT_EQ(difference, "") << material.name << ", " << kernels->name << ", rate " << rate
                                                      << ", " << now.name << ", center " << outputCenter << ", hop "
                                                      << hop;
                        }
                    }
                }
            }
        }
    }
}

// The clean mask's history: both windows' energies and which is the last.
std::string historyDifference(const EngineState& fast, const EngineState& plain) {
    if (fast.maskLast != plain.maskLast || fast.maskLastValid != plain.maskLastValid) return "history counters differ";
    for (int k = 0; k < 2; ++k) {
        if (!sameBits(fast.maskSum[k], plain.maskSum[k], kHalfWindow + 1)) return "maskSum differs";
        if (!sameBits(fast.maskDiff[k], plain.maskDiff[k], kHalfWindow + 1)) return "maskDiff differs";
        if (!sameBits(fast.maskTilt[k], plain.maskTilt[k], kHalfWindow + 1)) return "maskTilt differs";
    }
    return "";
}

// The clean mask on every set against the plain window, bit for bit, hop by
// hop: at the defaults and with the controls set, changed mid-stream,
// switched from and back to the classic mask (its history restarts), and a
// window whose block could not be queued runs again with the same history.
TEST(OptimisedWindow, CleanMaskEqualsThePlainFrameBitForBit) {
    struct Controls {
        const char* name;
        double position, width, bandLowHz, bandHighHz;
    };
    const Controls table[] = {
        {"defaults", 0.0, 1.0, 0.0, 0.0},
        {"left 30 %, narrow", -0.3, 0.5, 0.0, 0.0},
        {"hard right, wide", 1.0, 1.6, 0.0, 0.0},
        {"band 150 Hz - 6 kHz", 0.0, 1.0, 150.0, 6000.0},
        {"band up to 93 Hz (odd bins)", 0.4, 1.0, 0.0, 93.0},
    };
    constexpr int kHops = 10;
    for (const Material& material : kMaterials) {
        const std::vector<StereoFrame> input = material.make(kHops * kHop);
        for (const EngineKernels* kernels : comparedSets()) {
            for (size_t i = 0; i < std::size(table); ++i) {
                const Controls& c = table[i];
                const bool outputCenter = i % 2 == 0;
                Engine fast = makeEngine(44100, outputCenter, i == 2);
                Engine plain = makeEngine(44100, outputCenter, i == 2);
                useKernels(*fast, *kernels);
                for (int hop = 0; hop < kHops; ++hop) {
                    // Another row's controls for hops 4 - 5: the history crosses the change.
                    const Controls& now = hop == 4 || hop == 5 ? table[(i + 2) % std::size(table)] : c;
                    EngineSettings settings = engineSettings(44100, outputCenter, i == 2);
                    settings.position = now.position;
                    settings.width = now.width;
                    settings.bandLowHz = now.bandLowHz;
                    settings.bandHighHz = now.bandHighHz;
                    settings.cleanMask = hop != 6;  // one classic window amid clean ones
                    for (Engine* e : {&fast, &plain}) {
                        engineConfigure(**e, settings);
                        writeHop(**e, &input[size_t(hop) * kHop]);
                    }
                    if (hop == 8) {
                        // The queue full: the window fails on both and runs again.
                        for (Engine* e : {&fast, &plain}) {
                            while (OutputBlock* b = acquireWriteBlock(**e)) (void)b;
                        }
                        ASSERT_FALSE(processWindow(*fast));
                        ASSERT_FALSE(plainProcessWindow(*plain));
                        ASSERT_EQ(historyDifference(*fast, *plain), "");
                        for (Engine* e : {&fast, &plain}) (**e).blockCount = 0;
                    }
                    ASSERT_EQ(processWindow(*fast), plainProcessWindow(*plain));
                    const std::string difference = frameDifference(*fast, *plain) + historyDifference(*fast, *plain);
                    ASSERT_EQ(difference, "") << material.name << ", " << kernels->name << ", " << c.name
                                              << ", center " << outputCenter << ", hop " << hop;
                }
            }
        }
    }
}

// The faint material must really mix loud and quiet bins within a window,
// or the test above would not reach the kernels' masked lanes.
TEST(OptimisedWindow, FaintMaterialMixesLoudAndQuietBins) {
    const std::vector<StereoFrame> input = faintNoise(4 * kHop);
    Engine plain = makeEngine(44100, true, false);
    writeWindow(*plain, input.data());
    plainProcessWindow(*plain);
    int loud = 0, quietBesideLoud = 0;
    bool previousLoud = false;
    // Bins 0 and kHalfWindow are left out because they have no separate mirror bin to pair with.
    for (int j = 1; j < kHalfWindow; ++j) {
        const double a = plain->leftSpectrum[j], b = plain->leftSpectrum[kWindowSize - j];
        const double c = plain->rightSpectrum[j], d = plain->rightSpectrum[kWindowSize - j];
        // Sum and difference of a Hartley bin and its mirror are twice the cosine and sine parts,
        // so O * O + T * T is four times the squared magnitude of L + R. If the channels add up to
        // 3 at j and 1 at the mirror, T = 4 and O = 2, giving 20 = 4 * (2 * 2 + 1 * 1).
        const double T = (a + b) + (c + d), O = (a - b) + (c - d);
        const bool isLoud = O * O + T * T > 1e-15;
        loud += isLoud;
        // Counts a quiet bin only directly after a loud one: loud, quiet, quiet, loud, quiet gives
        // 2. Hence previousLoud is updated last.
        quietBesideLoud += !isLoud && previousLoud;
        previousLoud = isLoud;
    }
    // With 4096 bins in the half window this asks for more than 409 loud bins, and below for more
    // than 204 quiet ones next to a loud one.
    EXPECT_GT(loud, kHalfWindow / 10);
    EXPECT_GT(quietBesideLoud, kHalfWindow / 20);
}

// A window whose block cannot be queued changes nothing, on every kernel set.
TEST(OptimisedWindow, FullQueueFailsTheSameWay) {
    const std::vector<StereoFrame> input = mixedNoise(kWindowSize);
    for (const EngineKernels* kernels : comparedSets()) {
        Engine fast = makeEngine(44100, false, true);
        Engine plain = makeEngine(44100, false, true);
        useKernels(*fast, *kernels);
        for (Engine* e : {&fast, &plain}) {
            writeWindow(**e, input.data());
            // Warm-up windows put out no block, so without this step the full queue would not be
            // noticed.
            skipWarmup(**e);
            // Takes write blocks until none is left, without filling them, so the next window
            // finds no room.
            while (acquireWriteBlock(**e) != nullptr) {
            }
        }
        EXPECT_FALSE(processWindow(*fast));
        EXPECT_FALSE(plainProcessWindow(*plain));
        // The queued blocks were never written: only the rest compares.
        EXPECT_EQ(frameDifference(*fast, *plain, false), "") << kernels->name;
    }
}

}  // namespace
