/*
 * Wraps each effect kind behind one interface: create, start at a rate, set parameters, run,
 * destroy. processorCreate allocates only the parts its kind needs, and processorStart must
 * succeed before a run gives anything but silence. The run functions cut 64-bit lengths into
 * int-sized parts and hand them to the engine, the mix, the upmix or the vocal remover. Parameters
 * are stored by processorSet and picked up by the mix and the upmix at their next run.
 * processorRunAligned drives a whole start-to-end run through callbacks and removes the latency.
 */
#include "effects/processor.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <cmath>
#include <new>

#include "audio/float_planar.h"
#include "audio/vocal_remover.h"
#include "effects/mix_effect.h"
#include "effects/settings.h"
#include "effects/upmix.h"

struct Processor {
    const EffectInfo* effect;
    bool active;          // started, and its blocks reserved
    int sampleRate;
    EffectParams params;  // in force, after the rows' rule
    EngineState* engine;  // the engine's effects; owned
    MixEffect* mix;       // the Mix; owned
    Upmix* upmix;         // the upmix; owned
    // Set by a change of any accepted parameter, whatever the effect, but read only by runUpmix.
    bool upmixMoved;      // a parameter changed since the upmix was last configured
    StereoFrame scratch[kFloatChunkFrames];  // the vocal remover's and the engine's delayed input
};

namespace {

// The classic vocal remover on float audio, without delay, chunk by chunk
// through scratch.
void removeVocalsFloat(const FloatAudio& audio, int numFrames, StereoFrame* scratch) {
    for (int first = 0; first < numFrames; first += kFloatChunkFrames) {
        const int n = std::min(numFrames - first, kFloatChunkFrames);
        const FloatIo io{audio, first};
        // The whole chunk is in scratch before any of it is written back, so the output may share
        // the input's buffers.
        io.read(0, scratch, n);
        removeVocalsInFrames(scratch, n);
        io.write(0, scratch, n);
    }
}

// n frames of a started processor (n fits in int).
void runPart(Processor& p, const FloatAudio& part, int n) {
    switch (p.effect->kind) {
    case EffectKind::Mix: runMix(*p.mix, *p.engine, p.params, part, n); break;
    case EffectKind::Center:
    case EffectKind::Sides: engineProcessFloat(*p.engine, part, n); break;
    case EffectKind::VocalRemover: removeVocalsFloat(part, n, p.scratch); break;
    case EffectKind::Upmix: break;  // planar to more channels: processorRun
    }
}

void runFramesPart(Processor& p, const StereoFrame* in, StereoFrame* out, int n) {
    switch (p.effect->kind) {
    case EffectKind::Mix: runMixFrames(*p.mix, *p.engine, p.params, in, out, n); break;
    case EffectKind::Center:
    case EffectKind::Sides:
        // In chunks because the engine also delivers its delayed input, which is not needed here
        // but must fit in scratch.
        for (int first = 0; first < n; first += kFloatChunkFrames) {
            const int m = std::min(n - first, kFloatChunkFrames);
            engineProcessDelayed(*p.engine, in + first, m, out + first, p.scratch);
        }
        break;
    case EffectKind::VocalRemover:
        // The remover works in place on out, so the copy is needed only when the buffers differ.
        if (out != in) std::copy(in, in + n, out);
        removeVocalsInFrames(out, n);
        break;
    case EffectKind::Upmix: std::fill(out, out + n, StereoFrame{0.0, 0.0}); break;  // not a stereo output
    }
}

// The engine counts frames in int.
int partOf(int64_t frames, int64_t done) { return int(std::min<int64_t>(frames - done, INT_MAX)); }

}  // namespace

Processor* processorCreate(const EffectInfo& effect) {
    // The parentheses zero every member, so the owned pointers start null and processorDestroy can
    // take a half-built processor.
    Processor* p = new (std::nothrow) Processor();
    if (!p) return nullptr;
    p->effect = &effect;
    p->params = fixedParams(effect);
    const bool upmix = effect.kind == EffectKind::Upmix, mix = effect.kind == EffectKind::Mix;
    // The upmix is left out here: it is created by upmixCreate and is given no EngineState from
    // this side.
    const bool engine = usesEngine(effect.kind) && !upmix;
    if (engine) p->engine = new (std::nothrow) EngineState();  // value-initialised: all zero
    if (mix) p->mix = new (std::nothrow) MixEffect();
    if (upmix) p->upmix = upmixCreate();
    // One check for all the allocations: a part that was wanted but is null undoes the whole
    // creation.
    if ((engine && !p->engine) || (mix && !p->mix) || (upmix && !p->upmix)) {
        processorDestroy(p);
        return nullptr;
    }
    return p;
}

void processorDestroy(Processor* p) {
    if (!p) return;
    if (p->engine) {
        // Also reached for an engine that was never started, still in its zeroed state.
        engineStop(*p->engine);
        delete p->engine;
    }
    delete p->mix;
    upmixDestroy(p->upmix);
    delete p;
}

const EffectInfo& processorEffect(const Processor& p) { return *p.effect; }

int wholeFrameRate(double sampleRate) {
    // Written as a negated comparison because every comparison with NaN is false.
    if (!(sampleRate > 0.0)) return 0;  // also NaN; the bass modes then clear no bins
    // Clamped before rounding, as a larger value would not fit the int. Below that, 44100.5 gives
    // 44101 and 0.3 gives 0.
    if (sampleRate >= double(INT_MAX)) return INT_MAX;
    return int(std::lround(sampleRate));
}

// Begins a new stream with the parameters already set. The engine is started before it is
// configured and its blocks are reserved last; if that or the upmix's start fails, active stays
// false and the runs write silence. The vocal remover has nothing to reserve, so its start
// succeeds.
bool processorStart(Processor& p, int sampleRate) {
    p.sampleRate = sampleRate;
    p.active = true;
    if (EngineState* engine = p.engine) {
        engineStart(*engine);
        engineConfigure(*engine, engineSettingsFor(p.effect->kind, p.params, sampleRate));
        p.active = engineReserveBlocks(*engine, kFloatStreamBlocks);
    }
    if (p.mix) startMix(*p.mix, sampleRate);
    if (p.upmix) {
        p.active = upmixStart(*p.upmix, *p.effect->layout, p.params, upmixControlsOf(p.params), sampleRate);
        p.upmixMoved = false;
    }
    return p.active;
}

void processorSet(Processor& p, ParamId id, double value) {
    // The range check comes first, so takesParam never sees an id outside the table. Ids the
    // effect does not take are dropped silently.
    if (id < 0 || id >= kParamCount || !takesParam(*p.effect, id)) return;
    const double held = heldInRange(id, value);
    // Compared after holding: a value past the range, sent again and again, lands on the same end
    // and causes no new configuration.
    if (held != p.params[id]) p.upmixMoved = true;
    p.params[id] = held;
}

void processorSetAtOnce(Processor& p, ParamId id, double value) {
    processorSet(p, id, value);
    // Passes on the stored value, not the raw argument, so the ramp holds the same level that the
    // next run reads from params.
    if (p.mix && takesParam(*p.effect, id)) holdMixLevel(*p.mix, id, p.params[id]);
}

double processorParam(const Processor& p, ParamId id) {
    return id >= 0 && id < kParamCount ? p.params[id] : 0.0;
}

int processorLatency(const Processor& p) { return effectLatency(*p.effect); }
const char* processorKernels(const Processor& p) { return p.engine ? engineKernelName(*p.engine) : ""; }
int processorInputs(const Processor& p) { return effectInputs(*p.effect); }
int processorOutputs(const Processor& p) { return effectOutputs(*p.effect); }

namespace {

void runUpmix(Processor& p, const float* const* in, float* const* out, int64_t frames) {
    const int channels = p.effect->layout->channels;
    // Changes wait until a run, so several sets between two runs cost one configuration. A start
    // clears the flag because it passes the current parameters itself.
    if (p.active && p.upmixMoved) {
        upmixConfigure(*p.upmix, p.params, upmixControlsOf(p.params));
        p.upmixMoved = false;
    }
    for (int64_t done = 0; done < frames;) {
        const int n = partOf(frames, done);
        float* part[kMaxProcessorChannels] = {};
        // The channel pointers are rebuilt for each part, as the upmix takes int lengths and knows
        // nothing of done.
        for (int ch = 0; ch < channels; ++ch) part[ch] = out[ch] + done;
        if (p.active) {
            upmixProcess(*p.upmix, in[0] + done, in[1] + done, part, n);
        } else {
            for (int ch = 0; ch < channels; ++ch) std::fill(part[ch], part[ch] + n, 0.0f);
        }
        done += n;
    }
}

}  // namespace

void processorRun(Processor& p, const float* const* in, float* const* out, int64_t frames) {
    // The upmix writes one buffer per speaker of its layout, which the stereo FloatAudio below
    // cannot carry.
    if (p.upmix) return runUpmix(p, in, out, frames);
    for (int64_t done = 0; done < frames;) {
        const int n = partOf(frames, done);
        const FloatAudio part{in[0] + done, in[1] + done, out[0] + done, out[1] + done};
        if (p.active) {
            runPart(p, part, n);
        } else {
            FloatIo{part, 0}.silence(0, n);
        }
        done += n;
    }
}

void processorRunFrames(Processor& p, const StereoFrame* in, StereoFrame* out, int64_t frames) {
    for (int64_t done = 0; done < frames;) {
        const int n = partOf(frames, done);
        if (p.active) {
            runFramesPart(p, in + done, out + done, n);
        } else {
            std::fill(out + done, out + done + n, StereoFrame{0.0, 0.0});
        }
        done += n;
    }
}

// Feeds the input plus latency frames of silence and drops the first latency output frames, so
// what io.write gets lines up with what io.read gave. With pieces of 1000, a latency of 1500 and
// 1200 frames, the first piece writes nothing, the second skips 500 and writes 500 frames at 0,
// and the third, 700 long, writes 700 at 500: 1200 in all.
bool processorRunAligned(Processor& p, int sampleRate, int64_t frames, const AlignedIo& io) {
    const int inputs = processorInputs(p), outputs = processorOutputs(p);
    const int channels = inputs + outputs;
    // Owned: a read or write that throws stops the run.
    std::unique_ptr<float[]> owned(new (std::nothrow) float[std::size_t(channels) * kAlignedPieceFrames]);
    float* buffer = owned.get();
    if (!buffer) return false;
    float* in[kMaxProcessorChannels] = {};
    float* out[kMaxProcessorChannels] = {};
    for (int c = 0; c < inputs; ++c) in[c] = buffer + std::size_t(c) * kAlignedPieceFrames;
    for (int c = 0; c < outputs; ++c) out[c] = buffer + std::size_t(inputs + c) * kAlignedPieceFrames;
    // On a failed start the loop never runs, so neither callback is called and the result is
    // false.
    const bool started = processorStart(p, sampleRate);
    const int64_t latency = processorLatency(p);
    for (int64_t fed = 0; started && fed < frames + latency; fed += kAlignedPieceFrames) {
        const int n = int(std::min<int64_t>(kAlignedPieceFrames, frames + latency - fed));
        // The frames of this piece that still lie inside the input; 0 once only the latency is
        // being flushed.
        const int real = int(std::max<int64_t>(0, std::min<int64_t>(n, frames - fed)));
        if (real > 0) io.read(io.context, fed, real, in);
        for (int c = 0; c < inputs; ++c) std::fill(in[c] + real, in[c] + n, 0.0f);  // past the end: silence
        processorRun(p, in, out, n);
        // Output frame j of this piece belongs to input frame fed + j - latency.
        const int skip = int(std::max<int64_t>(0, latency - fed));
        // The whole piece lies within the latency, so it has no frame to write.
        if (skip >= n) continue;
        const float* shifted[kMaxProcessorChannels] = {};
        for (int c = 0; c < outputs; ++c) shifted[c] = out[c] + skip;
        io.write(io.context, fed + skip - latency, n - skip, shifted);
    }
    return started;
}
