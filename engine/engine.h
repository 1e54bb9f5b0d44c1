// Midsplit engine: splits a stereo stream into its center (what both
// channels share, per frequency bin) and its sides (the input minus the
// center). This header is the engine's whole public contract; everything
// else in engine/ is its implementation.
//
// METHOD. Overlapping windows of kWindowSize (8192) frames, one every kHop
// (2048) input frames. Each window is tapered, both channels go through a
// fast Hartley transform, every bin gets the share common to both channels,
// the center is transformed back, tapered again and overlap-added.
//
// SCALE. The engine works on StereoFrame doubles in which integer PCM of any
// width has full scale +-65536 (audio/convert.h) and float audio x enters as
// x * 65536. Sides are exactly input - center in that scale, so a caller that
// keeps the input can form the sides of a center stream bit for bit
// (engineSidesFromCenter).
//
// LATENCY. The first output appears once kWindowSize frames have arrived;
// the first kFadeInFrames (6144) output frames fade the center in, because
// the windows that covered them started on the reset's silence. After that:
//   - engineProcessPcm / engineProcessFrames return what is finished, so the
//     delay varies between kWindowSize - kHop and kWindowSize - 1 frames with
//     the call sizes; each call returns 0 .. numFrames frames, oldest first.
//   - engineProcessFloat and engineProcessDelayed write exactly numFrames
//     frames every call, a constant kEngineLatency (= kWindowSize) frames
//     late, silence before.
//
// SETTINGS. engineConfigure sets the output (center or sides), the bass mode
// and its cutoff, the mask's controls, and the sample rate (which only
// places the cutoffs). They govern every window completed after the call;
// call it when they change, not on every buffer.
//
// MASK. Per bin the center is the share 1 - |L - R| / |L + R| of the mean
// (L + R) / 2 of the two channels' spectra, the same on both channels. Three
// controls (EngineSettings) move it; at their defaults the output is
// exactly this default mask's, bit for bit:
//   - position p in -1 .. 1 takes what is panned at p instead of the center:
//     sum and difference become cos a L + sin a R and sin a L - cos a R
//     (the constant-power pan law, a = (p + 1) pi / 4), and the part goes
//     out on the two channels at the gains cos a and sin a;
//   - width w is the pan distance from p at which the share reaches 0: a
//     source panned at q gives |difference| / |sum| = |tan((q - p) pi / 4)|,
//     the share is max(0, 1 - that / tan(w pi / 4)). At 1 (the default) a
//     hard-panned source is rejected at the center, at 0.5 one panned half
//     way; from kMinWidth to kMaxWidth;
//   - the band's cutoffs bandLowHz and bandHighHz: no center outside; the
//     bass modes are a low cutoff at bassCutoffHz (the higher low cutoff
//     wins).
// Off the default position and width the share is never below 0 (the
// default mask's goes negative where the difference outweighs the sum, in
// anti-phase content). A change applies from the next window on, the
// windows in the overlap finishing at their own settings, so it does not
// click.
//   - cleanMask (off: the classic mask above, bit for bit) never goes below
//     0 and takes |difference|^2 / |sum|^2 from energies smoothed before the
//     ratio: the energies of the channels' sum and difference and the tilt
//     |L|^2 - |R|^2, each summed over the bin and its two neighbours
//     (weights 1, 2, 1) in this window and the last one (a first clean
//     window, after the start or a classic one, counts its own twice), give
//     the sum's and the difference's along the pan direction (at the center
//     the first two themselves), so a new position applies to the last
//     window's energies too. Width and band apply as above. It steadies the mask
//     from window to window and puts nothing of anti-phase content in the
//     center.
//
// MEMORY AND OWNERSHIP. The caller owns the EngineState (some hundreds of KB,
// under 1 MB: make it static or heap-allocate it, never put it on a stack).
// A zero-filled state is "never started". Output blocks of kHop frames are allocated on
// first use and recycled; engineStop releases them. engineStart never
// allocates and cannot fail. After engineReserveBlocks(n) succeeded, any
// stream that never holds more than n finished blocks (engineProcessFloat
// needs kFloatStreamBlocks) never allocates again.
//
// KERNELS. The arithmetic runs in one kernel set, chosen by engineStart from
// the processor: AVX2 or SSE2 on x86, NEON on AArch64, SIMD128 in
// WebAssembly, portable C++ elsewhere (engine/kernels.h). Every set gives the
// same output bits. The environment variable
// MIDSPLIT_KERNELS=avx2|sse2|neon|wasm|portable, read by
// engineStart, forces a set where it runs (tests, benchmarks); any other
// value is ignored. engineKernelName gives the chosen set's name.
//
// THREADING. No global state: any number of engines may run at once, one
// per thread. One engine must not be used by two threads at the same time.
// No call takes a lock, logs or throws; none but engineConfigure (for the
// position and width) calls trigonometry after engineStart; the audio path
// allocates only as above.
//
// UPMIX. A center engine's window can also give what an upmix to speakers
// needs, from the same spectra (engineProcessUpmix, with an
// UpmixWindowState beside the engine): the sides' spectrum per channel is
// X - gain * C / 2 (X the channel's, C the center's at its twice larger
// scale, gain its output gain on that channel); their half-difference
// D = (S_L - S_R) / 2 (which holds no centered sound) is the ambience, +D
// left and -D right, at the share min(1, kAmbienceScale max(0, 1 -
// |<M D*>| / <|D|^2>)) per bin, M = (S_L + S_R) / 2, <> summed over the
// bins within kAmbienceRadius (engine_state.h): a source alone in the
// bins, at any pan, gives M and D the same phase and stays in front; the
// fronts (directLeft, directRight) carry the rest of the sides, S_L - share D
// and S_R + share D; and the LFE is
// the mean (L + R) / 2 of the channels times, per bin, the magnitude
// 1 / (1 + (f / crossoverHz)^4) of the fourth-order Linkwitz-Riley low
// pass (zero phase; the crossover held at a fifth of the rate at most).
// Each part is transformed back, windowed and overlap-added like the
// center, so the stream is a function of the last windows' input alone:
// restarted kFadeInFrames + kHop frames early (on a hop boundary of the
// stream), it gives the same bits from there on. The warm-up and the
// center's fade-in apply to every part alike.
//
// Callers own the state record but read it only through the accessors at
// the end; its fields are the engine's own (white-box tests read them).
#pragma once

#include <memory>

#include "audio/float_planar.h"
#include "audio/stereo_frame.h"
#include "engine/engine_state.h"

// Resets the stream: ring, counters and accumulators cleared, queued output
// dropped (allocated blocks stay as spares), settings kept, tables built and
// the kernel set chosen. No allocation, cannot fail.
void engineStart(EngineState& state);

// Releases every output block. engineStart makes the state usable again.
void engineStop(EngineState& state);

// Allocates output blocks up to count (at most kMaxBlocks) as spares; true
// when all are there. No other effect on the stream.
bool engineReserveBlocks(EngineState& state, int count);

// Sets the settings for windows completed from now on (see SETTINGS).
void engineConfigure(EngineState& state, const EngineSettings& settings);

// Integer PCM: input and output interleaved stereo of bps bits (8, 16, 24,
// 32; 8-bit unsigned), numFrames > 0. They may be the same buffer: every
// input frame is read before output overwrites it. Returns the frames
// written to output, 0 .. numFrames; another bps reads and writes nothing
// and returns 0.
int engineProcessPcm(EngineState& state, const void* input, int numFrames, void* output, int bps);

// The same on engine-scale frames (no conversion): for callers that convert
// themselves or want the doubles. input and output may be the same buffer.
int engineProcessFrames(EngineState& state, const StereoFrame* input, int numFrames, StereoFrame* output);

// Planar float (full scale +-1.0): reads numFrames input frames and writes
// exactly numFrames output frames, kEngineLatency late (silence until then).
// No rounding or saturation beyond the float itself; a NaN, an infinity or
// a sample of 2^64 or more (385 dB over full scale) is taken as 0, so every
// output sample is finite. Output may alias input
// (per channel). Never allocates once engineReserveBlocks(state,
// kFloatStreamBlocks) succeeded after engineStart; without those blocks the
// frames that find no block come out as silence.
void engineProcessFloat(EngineState& state, const FloatAudio& audio, int numFrames);

// Engine-scale frames at engineProcessFloat's constant latency, with the
// input of the same delay: writes exactly numFrames frames to output (center
// or sides, silence until kEngineLatency frames have arrived) and to
// delayedInput (the input kEngineLatency frames ago, zeros before the
// stream's start), so output[i] belongs to delayedInput[i], both from the
// same windows: engineMix(delayedInput, output, ...) in center mode mixes
// the two parts. output and delayedInput may alias input, not each other.
// Allocates as engineProcessFloat does.
void engineProcessDelayed(EngineState& state, const StereoFrame* input, int numFrames, StereoFrame* output,
                          StereoFrame* delayedInput);

// sides[i] = input[i] - center[i], the engine's own sides arithmetic: a
// center stream and the input it belongs to give the sides bit for bit.
// sides may alias input or center.
void engineSidesFromCenter(const StereoFrame* input, const StereoFrame* center, StereoFrame* sides, int count);

// out[i] = sidesGain * sides[i] + centerGain * center[i], the sides formed as
// engineSidesFromCenter does: any level of the two parts of the same window
// (gains are linear factors, 0 = silence). Both gains 1 give the input back
// to the rounding of one subtraction and one addition. out may alias input
// or center.
void engineMix(const StereoFrame* input, const StereoFrame* center, StereoFrame* out, int count, double centerGain,
               double sidesGain);

// An engine on the heap that is stopped (its blocks released) and deleted
// with its owner: for callers that keep one per thread or instance.
struct EngineStopper {
    void operator()(EngineState* state) const;
};
using EngineOwner = std::unique_ptr<EngineState, EngineStopper>;

// The settings last given to engineConfigure.
const EngineSettings& engineCurrentSettings(const EngineState& state);

// The name of the kernel set engineStart chose ("avx2", "sse2", "neon",
// "portable"); "" before the first engineStart.
const char* engineKernelName(const EngineState& state);

// Where the upmix's stream writes, numFrames values each, all
// kEngineLatency late and from the same windows: the input itself, the
// center per channel (as engineProcessDelayed in center mode gives it),
// the fronts' share of the sides per channel, the LFE.
struct UpmixParts {
    StereoFrame* input;
    StereoFrame* center;
    double* directLeft;
    double* directRight;
    double* lfe;
};

struct UpmixWindowSettings {
    double crossoverHz = 120.0;  // the LFE's low pass
    int sampleRate = 44100;     // <= 0: 44100
};

// The upmix's state on the heap (null when memory runs out), and its end.
UpmixWindowState* engineUpmixCreate();
void engineUpmixDestroy(UpmixWindowState* upmix);

// Clears the upmix's accumulators and hops; call with engineStart.
void engineUpmixStart(UpmixWindowState& upmix);

// The LFE's settings for windows computed from now on (no trigonometry).
void engineUpmixConfigure(UpmixWindowState& upmix, const UpmixWindowSettings& settings);

// Reads numFrames engine-scale frames and writes numFrames of each part,
// kEngineLatency late (zeros until then); out.input may alias input. The engine must be configured
// for the center (outputCenter); its settings govern the center and the
// sides as for engineProcessDelayed. Never allocates: the upmix's hops are
// its own, no output block is used. Not mixed with the other stream calls
// on the same engine between two engineStart.
void engineProcessUpmix(EngineState& state, UpmixWindowState& upmix, const StereoFrame* input, int numFrames,
                        const UpmixParts& out);
