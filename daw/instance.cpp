/*
 * Runs the stereo effects for a host, each on its own processor created up front, with one at a
 * time heard through the bypass. Values are kept twice: values is atomic and holds what was last
 * set, loaded or automated, while applied holds what the audio side has acted on. Each active
 * block first brings applied up to values, then runs in pieces split at its events. Changing the
 * effect starts a new stream. The latency is fixed at activation, so an effect with a different
 * one raises restartWanted instead of changing it. Until dawActivate succeeds, blocks are silent.
 */
#include "daw/instance.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "effects/level_ramp.h"

// storeProgram stores this index as the effect's value for every preset, so a negative one must
// stop the build.
static_assert(mixEffectIndex() >= 0, "the table has the Mix effect");

namespace {

// The effect last stored, which may differ from d.effect until the next block takes it.
int selected(const DawInstance& d) { return selectedEffect(d.values[ParamEffect].load(std::memory_order_relaxed)); }

// Exactly 0.5 counts as off.
bool bypassOn(float value) { return value > 0.5f; }

// The processor of the running effect.
Processor& running(DawInstance& d) { return *d.processors[d.effect]; }

// A new stream of effect e at the rate, its controls at their values at
// once. Starting a processor that was started before allocates nothing.
void startEffect(DawInstance& d, int e) {
    // Set first, because running picks the processor by it.
    d.effect = e;
    Processor& p = running(d);
    // Reads applied, so callers must have filled it with the wanted values before.
    for (int c = ParamFirstControl; c < kDawParameterCount; ++c) processorSetAtOnce(p, controlOf(c), d.applied[c]);
    processorStart(p, d.sampleRate);
    // Until runFrames has run a frame there is no sound to ramp from, so apply sets controls at
    // once.
    d.fresh = true;
    // The dry path is delayed by the latency fixed at activation, not by this processor's own.
    resetBypass(d.bypass, d.latency, bypassOn(d.applied[ParamBypass]), levelRampFrames(d.sampleRate));
    if (processorLatency(p) != d.latency) d.restartWanted.store(true, std::memory_order_relaxed);
}

// A held value taken by the audio side.
void apply(DawInstance& d, int parameter, float value) {
    // An unchanged value does nothing, so applying every stored value at each block is harmless to
    // running ramps.
    if (d.applied[parameter] == value) return;
    d.applied[parameter] = value;
    if (parameter == ParamEffect) {
        if (int(value) != d.effect) startEffect(d, int(value));
    } else if (parameter == ParamBypass) {
        setBypass(d.bypass, bypassOn(value));
    } else if (d.fresh) {
        processorSetAtOnce(running(d), controlOf(parameter), value);
    } else {
        processorSet(running(d), controlOf(parameter), value);
    }
}

// The values stored since the last block (from the main thread).
void applyStored(DawInstance& d) {
    // One snapshot, so that the effect checked and the values taken agree even if the main thread
    // stores meanwhile.
    float values[kDawParameterCount];
    for (int p = 0; p < kDawParameterCount; ++p) values[p] = d.values[p].load(std::memory_order_relaxed);
    if (int(values[ParamEffect]) != d.effect) {
        // A new stream takes every other value at once.
        std::copy(values, values + kDawParameterCount, d.applied);
        // Must follow the copy, as startEffect reads controls and bypass from applied.
        startEffect(d, int(values[ParamEffect]));
        return;
    }
    // The effect equals d.effect here, so this loop starts no stream.
    for (int p = 0; p < kDawParameterCount; ++p) apply(d, p, values[p]);
}

// Edits the caller's array: program 0 sets every value, a preset only the effect and its own
// controls, and the other entries stay as passed. Program 3 is kMixPresets[2].
void storeProgram(DawInstance& d, int program, float* values) {
    if (program < 0 || program >= kDawProgramCount) return;
    d.program.store(program, std::memory_order_relaxed);
    if (program == 0) {
        for (int p = 0; p < kDawParameterCount; ++p) values[p] = dawDefault(p);
        return;
    }
    values[ParamEffect] = float(mixEffectIndex());
    PresetControl controls[kMaxPresetControls];
    const int count = presetControls(kMixPresets[program - 1], controls);
    for (int i = 0; i < count; ++i) {
        const int p = parameterOf(controls[i].id);
        // A negative index means the control has no parameter here, so it is skipped.
        if (p >= 0) values[p] = heldValue(p, controls[i].value);
    }
}

// An event from a block: stored where hosts read it back, and applied.
void take(DawInstance& d, const DawEvent& e) {
    if (e.parameter == kProgramEvent) {
        // Rounds to the nearest program: 1.6 gives 2 and -0.4 gives 0. The negated test below also
        // turns away NaN.
        const double index = std::floor(e.value + 0.5);
        if (!(index >= 0 && index < kDawProgramCount)) return;
        float values[kDawParameterCount];
        for (int p = 0; p < kDawParameterCount; ++p) values[p] = d.values[p].load(std::memory_order_relaxed);
        storeProgram(d, int(index), values);
        for (int p = 0; p < kDawParameterCount; ++p) d.values[p].store(values[p], std::memory_order_relaxed);
        // Taken together rather than one by one, so a changed effect starts once, with all its new
        // values. While inactive they are only stored, and dawActivate picks them up.
        if (d.active) applyStored(d);
        return;
    }
    if (e.parameter < 0 || e.parameter >= kDawParameterCount) return;
    const float value = heldValue(e.parameter, e.value);
    d.values[e.parameter].store(value, std::memory_order_relaxed);
    if (d.active) apply(d, e.parameter, value);
}

// Frames [from, to) of the running effect, through the bypass.
void runFrames(DawInstance& d, const float* const* in, float* const* out, uint32_t from, uint32_t to) {
    Processor& p = running(d);
    if (from < to) d.fresh = false;
    // An effect with less delay than reported runs on the delayed input.
    const bool late = d.bypass.delay > processorLatency(p);
    for (uint32_t done = from; done < to;) {
        const int n = int(std::min<uint32_t>(to - done, kBypassChunkFrames));
        // The input is taken before processorRun writes, which matters when the host passes the
        // same buffers for input and output. A late effect then reads bypass.dry, so this must
        // also precede it.
        takeDry(d.bypass, in[0] + done, in[1] + done, n);
        const float* input[2] = {late ? d.bypass.dry[0] : in[0] + done, late ? d.bypass.dry[1] : in[1] + done};
        float* output[2] = {out[0] + done, out[1] + done};
        processorRun(p, input, output, n);
        blendDry(d.bypass, output[0], output[1], n);
        done += uint32_t(n);
    }
}

}  // namespace

// Null when any allocation fails; the partly built instance is destroyed first.
DawInstance* dawCreate() {
    DawInstance* d = new (std::nothrow) DawInstance();
    if (!d) return nullptr;
    for (int e = 0; e < kStereoEffectCount; ++e) {
        d->processors[e] = processorCreate(kEffects[e]);
        if (!d->processors[e]) {
            dawDestroy(d);
            return nullptr;
        }
    }
    for (int p = 0; p < kDawParameterCount; ++p) d->values[p].store(dawDefault(p));
    d->program.store(0);
    d->restartWanted.store(false);
    d->effect = kDefaultEffect;
    // A starting value only: dawActivate sets the real rate.
    d->sampleRate = 44100;
    d->latency = processorLatency(*d->processors[kDefaultEffect]);
    return d;
}

void dawDestroy(DawInstance* d) {
    if (!d) return;
    for (Processor* p : d->processors) processorDestroy(p);
    delete d;
}

// Only stores: the audio side takes the value at its next block, so this never touches a
// processor.
void dawSet(DawInstance& d, int parameter, double value) {
    if (parameter < 0 || parameter >= kDawParameterCount) return;
    d.values[parameter].store(heldValue(parameter, value), std::memory_order_relaxed);
}

float dawGet(const DawInstance& d, int parameter) {
    return parameter >= 0 && parameter < kDawParameterCount ? d.values[parameter].load(std::memory_order_relaxed)
                                                             : 0.0f;
}

const char* dawProgramName(int program) {
    if (program == 0) return "Default";
    return program > 0 && program < kDawProgramCount ? kMixPresets[program - 1].label : "";
}

// Starts from the current values, since a preset replaces only some of them.
void dawLoadProgram(DawInstance& d, int program) {
    if (program < 0 || program >= kDawProgramCount) return;
    float values[kDawParameterCount];
    for (int p = 0; p < kDawParameterCount; ++p) values[p] = d.values[p].load(std::memory_order_relaxed);
    storeProgram(d, program, values);
    for (int p = 0; p < kDawParameterCount; ++p) d.values[p].store(values[p], std::memory_order_relaxed);
}

DawState dawState(const DawInstance& d) {
    DawState state;
    for (int p = 0; p < kDawParameterCount; ++p) state.values[p] = d.values[p].load(std::memory_order_relaxed);
    state.program = d.program.load(std::memory_order_relaxed);
    return state;
}

// Loaded values pass through heldValue like any others, and an unknown program number becomes 0.
void dawLoadState(DawInstance& d, const DawState& state) {
    for (int p = 0; p < kDawParameterCount; ++p) d.values[p].store(heldValue(p, state.values[p]), std::memory_order_relaxed);
    d.program.store(state.program >= 0 && state.program < kDawProgramCount ? state.program : 0,
                    std::memory_order_relaxed);
}

bool dawActivate(DawInstance& d, double sampleRate) {
    // NaN and rates outside the range become 0; the bound keeps the rounded rate within an int.
    // 44100.4 gives 44100.
    d.sampleRate = sampleRate >= 1.0 && sampleRate < 1e9 ? int(std::lround(sampleRate)) : 0;
    for (int p = 0; p < kDawParameterCount; ++p) d.applied[p] = d.values[p].load(std::memory_order_relaxed);
    // Every effect's blocks reserved now, so that a switch while playing allocates nothing.
    bool started = true;
    // processorStart stands left of &&, so the remaining effects are still started after one
    // fails.
    for (int e = 0; e < kStereoEffectCount; ++e) started = processorStart(*d.processors[e], d.sampleRate) && started;
    const int e = selectedEffect(d.applied[ParamEffect]);
    // Set before startEffect, which compares against it and delays the dry path by it; the two
    // match here, so no restart is asked for.
    d.latency = processorLatency(*d.processors[e]);
    d.restartWanted.store(false, std::memory_order_relaxed);
    startEffect(d, e);
    d.active = started;  // else not active: silence, and the host hears of the failure
    return started;
}

void dawDeactivate(DawInstance& d) { d.active = false; }

// Restarts the running effect with the applied values; newer stored ones wait for the next block.
void dawReset(DawInstance& d) {
    if (d.active) startEffect(d, d.effect);
}

// While active, the latency fixed at activation, even if another effect now runs; otherwise that
// of the effect the next activation would start.
int dawLatency(const DawInstance& d) {
    return d.active ? d.latency : processorLatency(*d.processors[selected(d)]);
}

void dawProcess(DawInstance& d, const float* const* in, float* const* out, uint32_t frames, const DawEvents& events) {
    const auto takeOne = [&d](const DawEvent& e) { take(d, e); };
    // Events are still stored while inactive, so automation is kept although the output is
    // silence.
    if (!d.active) {
        takeEvents(events, takeOne);
        for (int c = 0; c < 2; ++c) std::fill_n(out[c], frames, 0.0f);
        return;
    }
    // Older stored values go first, so the block's own events win. With 512 frames and one event
    // at 100, frames 0 to 99 run, the event is taken, then 100 to 511 run.
    applyStored(d);
    runSplitAtEvents(frames, events, takeOne, [&](uint32_t from, uint32_t to) { runFrames(d, in, out, from, to); });
}

// For events without audio: their frames are ignored and they are taken in list order.
void dawApplyEvents(DawInstance& d, const DawEvents& events) {
    if (d.active) applyStored(d);
    takeEvents(events, [&d](const DawEvent& e) { take(d, e); });
}
