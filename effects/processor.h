// One effect instance for every face: made from an entry of the effect
// table (effects/effect_table.h), set through the parameter rows
// (effects/parameters.h), run on planar float blocks of any size. The
// engine settings, the level ramps, the non-finite guard and the latency
// are all in here (the presets are values for processorSet:
// effects/presets.h); a face only moves its host's buffers and values in
// and out (the LADSPA and LV2 ports, the DAW plug-in, the browser worklet,
// Python).
//
// Lifecycle: processorCreate (allocates everything) -> processorStart (a
// new stream; may reserve the engine's blocks) -> processorSet and
// processorRun, any number, in any order (no allocation, no lock, no
// logging) -> processorStart again for a new stream ... -> processorDestroy.
// Nothing is shared between processors: one per thread, calls on one must
// not overlap.
#pragma once

#include <cstdint>

#include "audio/stereo_frame.h"
#include "effects/effect_table.h"
#include "effects/parameters.h"

struct Processor;

// The most channels on either side (the 7.1 upmix's outputs).
constexpr int kMaxProcessorChannels = 8;

// Null when memory runs out; never throws. Every parameter starts at its
// row's default (an effect without controls: fixedParams).
Processor* processorCreate(const EffectInfo& effect);
void processorDestroy(Processor* processor);

const EffectInfo& processorEffect(const Processor& processor);

// A host's sample rate in whole frames (0 for none or NaN).
int wholeFrameRate(double sampleRate);

// A new stream at sampleRate (whole frames per second; 0 for a host that
// gave none: the bass modes then cut nothing): silence
// for the latency, the levels at their parameters at once. False when the
// engine's blocks could not be reserved: the output is then silence until
// a start succeeds. Before the first start the output is silence.
bool processorStart(Processor& processor, int sampleRate);

// A parameter from a host, by the rows' rule (heldInRange: NaN is the
// default, past the range the nearest end); a parameter the effect does not
// take (not among its controls) is ignored. A level moved while a stream
// plays glides there (kLevelRampSeconds, the upmix's over one hop), the
// engine's settings govern the windows completed from now on.
void processorSet(Processor& processor, ParamId id, double value);
// The same without a glide: the Mix's level is there from the next frame
// (a seek in a timeline, a preset applied before playing); the upmix's
// levels glide over one hop still.
void processorSetAtOnce(Processor& processor, ParamId id, double value);
// The value in force (after the rule; the row's default until set), 0 for
// an id that is no parameter.
double processorParam(const Processor& processor, ParamId id);

// The output's constant delay in frames: effectLatency(effect).
int processorLatency(const Processor& processor);
// The engine's kernel set ("avx2", ...; engine.h), "" without the engine.
const char* processorKernels(const Processor& processor);
// Planar channels in (2) and out (2, or the upmix layout's count).
int processorInputs(const Processor& processor);
int processorOutputs(const Processor& processor);

// frames frames of in[0 .. inputs-1] (full scale +-1.0) into
// out[0 .. outputs-1], processorLatency frames late; an output may be the
// same buffer as an input. A NaN or infinite input sample is taken as 0
// (audio/float_planar.h says which others). Silence when not started.
void processorRun(Processor& processor, const float* const* in, float* const* out, int64_t frames);

// The same for a stereo effect (2 in, 2 out) on frames in the engine's
// scale, for a face that converts its samples as the file tool does
// (audio/convert.h); out may be in.
void processorRunFrames(Processor& processor, const StereoFrame* in, StereoFrame* out, int64_t frames);

// A whole input, time-aligned as the file tool writes its outputs: output
// frame k belongs to input frame k and every output is as long as the
// input (the stream is fed the input and then processorLatency frames of
// silence, the first processorLatency output frames dropped). read fills
// in[c][0 .. n-1] with input frames [at, at + n); write takes output frames
// [at, at + n) from out[c][0 .. n-1]; n <= kAlignedPieceFrames. Starts a new
// stream at sampleRate first. False (nothing written) when memory runs out;
// an exception from read or write stops the run and passes through.
constexpr int kAlignedPieceFrames = 4096;
struct AlignedIo {
    void* context;
    void (*read)(void* context, int64_t at, int n, float* const* in);
    void (*write)(void* context, int64_t at, int n, const float* const* out);
};
bool processorRunAligned(Processor& processor, int sampleRate, int64_t frames, const AlignedIo& io);
