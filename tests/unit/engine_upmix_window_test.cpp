// The upmix's window: every kernel set against the plain reference
// (tests/support/plain_engine.cpp), bit for bit, hop by hop; and its stream:
// the center as the engine's own center stream gives it, and the same bits
// when it starts again part-way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/window.h"
#include "support/bit_areas.h"
#include "support/kernel_sets.h"
#include "support/plain_engine.h"
#include "support/started_engine.h"
#include "support/window_driver.h"
#include "unit/engine_random.h"

namespace {

// Start comes before configure, and each call returns a state of its own. The fast and the plain
// side are built from the same arguments, so they begin equal and share nothing.
std::unique_ptr<UpmixWindowState> upmixWindow(int rate, double crossoverHz) {
    std::unique_ptr<UpmixWindowState> u(new UpmixWindowState());
    engineUpmixStart(*u);
    UpmixWindowSettings settings;
    settings.sampleRate = rate;
    settings.crossoverHz = crossoverHz;
    engineUpmixConfigure(*u, settings);
    return u;
}

// Everything the upmix's window writes; empty when the same bits.
std::string upmixDifference(const EngineState& fs, const UpmixWindowState& f, const EngineState& ps,
                            const UpmixWindowState& p) {
    // The spectra and the plain overlaps sit in the engine's state, the rest in the upmix's. Each
    // upmix overlap is compared from row 0 over (kOverlaps - 1) * kHop values in one run, which
    // relies on its rows lying end to end. The center hop is read as 2 * kHop doubles, left and
    // right interleaved.
    const BitArea areas[] = {
        {"sides left", fs.leftSpectrum, ps.leftSpectrum, kWindowSize},
        {"sides right", fs.rightSpectrum, ps.rightSpectrum, kWindowSize},
        {"center", fs.centerSpectrum, ps.centerSpectrum, kWindowSize},
        {"direct left", f.directLeftSpectrum, p.directLeftSpectrum, kWindowSize},
        {"direct right", f.directRightSpectrum, p.directRightSpectrum, kWindowSize},
        {"lfe", f.lfeSpectrum, p.lfeSpectrum, kWindowSize},
        {"direct left overlap", f.directLeftOverlap[0], p.directLeftOverlap[0], (kOverlaps - 1) * kHop},
        {"direct right overlap", f.directRightOverlap[0], p.directRightOverlap[0], (kOverlaps - 1) * kHop},
        {"lfe overlap", f.lfeOverlap[0], p.lfeOverlap[0], (kOverlaps - 1) * kHop},
        {"center hop", &f.center.frames[0].left, &p.center.frames[0].left, 2 * kHop},
        {"direct left hop", f.directLeftHop, p.directLeftHop, kHop},
        {"direct right hop", f.directRightHop, p.directRightHop, kHop},
        {"lfe hop", f.lfeHop, p.lfeHop, kHop},
        {"overlap", fs.overlap1, ps.overlap1, kHop},
        {"overlap right", fs.overlapRight1, ps.overlapRight1, kHop},
    };
    const std::string differs = areaDifference(areas);
    if (!differs.empty()) return differs;
    // Compared last, so that a difference in the values is reported by area name first.
    if (fs.warmupWindows != ps.warmupWindows || fs.maskLast != ps.maskLast || fs.rightOverlapWindows != ps.rightOverlapWindows)
        return "counters";
    return "";
}

// The seeds are fixed, so each run and both sides of a comparison get the same frames.
std::vector<StereoFrame> mixedNoise(int frames) {
    std::vector<StereoFrame> noise = randomStereo(frames, 31);
    const std::vector<double> common = randomValues(frames, 32);
    for (int t = 0; t < frames; ++t) {
        // Hard left, centered and hard right in turn over the common part.
        const int part = (t / 3000) % 3;
        // For t = 0 to 2999 part is 0 and only the left gets the common signal, for 3000 to 5999
        // both do, for 6000 to 8999 only the right. Each channel keeps its own 0.4 of independent
        // noise throughout.
        noise[t].left = (part < 2 ? 0.6 * common[t] : 0.0) + 0.4 * noise[t].left;
        noise[t].right = (part > 0 ? 0.6 * common[t] : 0.0) + 0.4 * noise[t].right;
        // Replaces the mix for t = 21000 to 27999, and again every 28000 frames. The left zero is
        // negative on odd t, so the sign of zero is put to the test too.
        if ((t / 7000) % 4 == 3) noise[t] = StereoFrame{t % 2 ? -0.0 : 0.0, 0.0};  // exact silence
    }
    return noise;
}

// Each kernel set and case gets fresh engines and upmix states, so no overlap or mask history
// carries over from the one before.
TEST(UpmixWindow, EveryKernelSetEqualsThePlainWindowBitForBit) {
    struct Case {
        const char* name;
        int rate;
        double crossoverHz, position, width;
        bool clean;
    };
    // In the last case 4000 Hz is half the 8000 Hz rate, the very top of the spectrum.
    const Case cases[] = {
        {"defaults", 44100, 120.0, 0.0, 1.0, false},
        {"clean mask, 48 kHz, 80 Hz", 48000, 80.0, 0.0, 1.0, true},
        {"steered center, 250 Hz", 44100, 250.0, -0.3, 0.6, false},
        {"clean and steered, 8 kHz (crossover held)", 8000, 4000.0, 0.5, 1.4, true},
    };
    constexpr int kHops = 9;  // three warm-up windows, then six with output
    const std::vector<StereoFrame> input = mixedNoise(kHops * kHop);
    for (const EngineKernels* kernels : kernelSets()) {
        for (const Case& c : cases) {
            EngineSettings settings = engineSettings(c.rate, true, false);
            settings.position = c.position;
            settings.width = c.width;
            settings.cleanMask = c.clean;
            StartedEngine fast = startEngine(c.rate, true, false), plain = startEngine(c.rate, true, false);
            std::unique_ptr<UpmixWindowState> fu = upmixWindow(c.rate, c.crossoverHz);
            std::unique_ptr<UpmixWindowState> pu = upmixWindow(c.rate, c.crossoverHz);
            useKernels(*fast, *kernels);
            for (int hop = 0; hop < kHops; ++hop) {
                // The settings change mid-stream: windows of both overlap.
                EngineSettings now = settings;
                // Only hop 5 drops the case's position, width and mask choice; hops 6 to 8 return
                // to them. The crossover stays, as the upmix state isn't configured again.
                if (hop == 5) now = engineSettings(c.rate, true, false);
                for (EngineState* e : {fast.get(), plain.get()}) {
                    engineConfigure(*e, now);
                    writeHop(*e, &input[size_t(hop) * kHop]);
                }
                // The fast side takes two calls, in this order and on the same two states, for
                // what the plain side does in one. The states are comparable only once all three
                // calls are done.
                kernels->computeUpmix(*fast, *fu);
                queueUpmixWindow(*fast, *fu, kernels->overlapAdd, kernels->overlapAddUpmix);
                plainUpmixWindow(*plain, *pu);
                // Checked after each hop, so a failure names the first hop that differs, before
                // overlaps spread it to later ones.
                ASSERT_EQ(upmixDifference(*fast, *fu, *plain, *pu), "")
                    << kernels->name << ", " << c.name << ", hop " << hop;
            }
        }
    }
}

// The stream's parts, numFrames each.
struct Parts {
    std::vector<StereoFrame> input, center;
    std::vector<double> directLeft, directRight, lfe;
    explicit Parts(int frames)
        : input(frames), center(frames), directLeft(frames), directRight(frames), lfe(frames) {}
    // The pointers lead into this object's own vectors, so it must outlive their use, and t must
    // be below the frame count.
    UpmixParts at(int t) {
        return UpmixParts{&input[t], &center[t], &directLeft[t], &directRight[t], &lfe[t]};
    }
};

struct Stream {
    StartedEngine engine;
    std::unique_ptr<UpmixWindowState> upmix;
};

// Only the rate goes into the start; the configure call after it brings in the mask and steering
// settings. The crossover is 120 Hz for each stream.
Stream startStream(const EngineSettings& settings) {
    Stream s{startEngine(settings.sampleRate, true, false), upmixWindow(settings.sampleRate, 120.0)};
    engineConfigure(*s.engine, settings);
    return s;
}

TEST(UpmixStream, GivesTheEnginesCenterAndInputAtItsLatency) {
    EngineSettings settings = engineSettings(44100, true, false);
    settings.cleanMask = true;
    settings.position = 0.2;
    const int frames = 14 * kHop + 555;
    const std::vector<StereoFrame> input = mixedNoise(frames);
    Stream s = startStream(settings);
    StartedEngine center = startEngine(44100, true, false);
    engineConfigure(*center, settings);
    // Done before the center engine gets its first frames; the test stops if the blocks can't be
    // had.
    ASSERT_TRUE(engineReserveBlocks(*center, kFloatStreamBlocks));
    Parts parts(frames);
    std::vector<StereoFrame> c(frames), delayed(frames);
    // Piece sizes run 1, 4, 13, 40, 121, 364, 1093, 3280, 4842 and so on, never above 4999, so
    // calls begin and end at uneven places within hops. The last piece is cut to what remains.
    for (int done = 0, n = 1; done < frames; done += n, n = n * 3 % 4999 + 1) {
        n = std::min(n, frames - done);
        engineProcessUpmix(*s.engine, *s.upmix, &input[done], n, parts.at(done));
        engineProcessDelayed(*center, &input[done], n, &c[done], &delayed[done]);
    }
    ASSERT_EQ(std::memcmp(parts.center.data(), c.data(), sizeof(StereoFrame) * frames), 0);
    ASSERT_EQ(std::memcmp(parts.input.data(), delayed.data(), sizeof(StereoFrame) * frames), 0);
    double lfe = 0.0, direct = 0.0;
    for (int t = 0; t < frames; ++t) {
        if (t < kEngineLatency) {
            ASSERT_EQ(parts.lfe[t], 0.0) << t;
            ASSERT_EQ(parts.directLeft[t], 0.0) << t;
        }
        // Sums of squares are above zero only if some sample isn't zero, so an output that stayed
        // silent fails below.
        lfe += parts.lfe[t] * parts.lfe[t];
        direct += parts.directLeft[t] * parts.directLeft[t] + parts.directRight[t] * parts.directRight[t];
    }
    EXPECT_GT(lfe, 0.0);
    EXPECT_GT(direct, 0.0);
}

TEST(UpmixStream, StartedAgainPartWayGivesTheSameBits) {
    EngineSettings settings = engineSettings(48000, true, false);
    settings.cleanMask = true;
    // The restart lies a whole number of hops in, so both streams cut their windows at the same
    // input frames. The lead skips the first stretch, where the restarted stream lacks the input
    // before it.
    const int frames = 16 * kHop, restart = 4 * kHop, lead = kFadeInFrames + kHop;
    const std::vector<StereoFrame> input = mixedNoise(frames);
    Stream whole = startStream(settings), part = startStream(settings);
    Parts a(frames), b(frames - restart);
    engineProcessUpmix(*whole.engine, *whole.upmix, input.data(), frames, a.at(0));
    engineProcessUpmix(*part.engine, *part.upmix, &input[restart], frames - restart, b.at(0));
    // b's frame i belongs to input frame restart + i - kEngineLatency.
    for (int t = restart + lead; t + kEngineLatency < frames; ++t) {
        // Both indexes name the output for input frame t, and x - y is always restart. The loop's
        // bound keeps x below frames, and so y below b's length.
        const int x = t + kEngineLatency, y = t + kEngineLatency - restart;
        ASSERT_EQ(std::memcmp(&a.center[x], &b.center[y], sizeof(StereoFrame)), 0) << "frame " << t;
        ASSERT_EQ(std::memcmp(&a.input[x], &b.input[y], sizeof(StereoFrame)), 0) << "frame " << t;
        // Walks the three mono outputs through member pointers; part here hides the stream of that
        // name.
        for (auto part : {&Parts::directLeft, &Parts::directRight, &Parts::lfe})
            ASSERT_EQ(std::memcmp(&(a.*part)[x], &(b.*part)[y], sizeof(double)), 0) << "frame " << t;
    }
}

}  // namespace
