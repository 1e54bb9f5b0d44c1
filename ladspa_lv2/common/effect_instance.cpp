/*
 * Carries one plug-in instance from allocation to its audio calls, and picks by the kind of effect
 * which path a block takes: the mix, the plain engine or the vocal remover. The engine and mix
 * objects exist only for the kinds that need them, so runEffect's choice must agree with
 * createEffectInstance's. Activation comes before audio: it starts the engine and settles, through
 * active, whether runEffect processes or writes silence.
 */
#include "ladspa_lv2/common/effect_instance.h"

#include <climits>
#include <cmath>
#include <new>

#include "audio/vocal_remover.h"
#include "audio/float_planar.h"
#include "effects/settings.h"

namespace {

// The classic vocal remover on float audio, without delay, chunk by chunk
// through scratch (kFloatChunkFrames frames).
void removeVocalsFloat(const FloatAudio& audio, int numFrames, StereoFrame* scratch) {
    // Each chunk is read whole before it is written, so an output may share its channel's input
    // buffer.
    for (int first = 0; first < numFrames; first += kFloatChunkFrames) {
        const int n = numFrames - first < kFloatChunkFrames ? numFrames - first : kFloatChunkFrames;
        const FloatIo io{audio, first};
        io.read(0, scratch, n);
        removeVocalsInFrames(scratch, n);
        io.write(0, scratch, n);
    }
}

// The controls' parameters, held in range; a control the host left
// unconnected reads as its default.
EffectParams controlParams(float* const* ports) {
    EffectParams params = defaultParams();
    for (const ParamInfo& p : kParams) {
        if (const float* port = ports[portOf(p.id)]) params[p.id] = heldInRange(p.id, *port);
    }
    return params;
}

}  // namespace

EffectInstance* createEffectInstance(const EffectInfo& effect, double sampleRate) {
    EffectInstance* instance = new (std::nothrow) EffectInstance();
    if (!instance) return nullptr;
    instance->effect = &effect;
    instance->sampleRate = wholeFrameRate(sampleRate);
    const bool engine = usesEngine(effect.kind), mix = effect.kind == EffectKind::Mix;
    if (engine) instance->engine = new (std::nothrow) EngineState();  // value-initialised: all zero
    if (mix) instance->mix = new (std::nothrow) MixEffect();
    // One of the two allocations may have succeeded; the other pointer is then null, which
    // destroyEffectInstance accepts.
    if ((engine && !instance->engine) || (mix && !instance->mix)) {
        destroyEffectInstance(instance);
        return nullptr;
    }
    return instance;
}

void destroyEffectInstance(EffectInstance* instance) {
    if (!instance) return;
    if (instance->engine) {
        // Also reached when creation failed halfway, so engineStop must cope with an all-zero
        // engine that was never started.
        engineStop(*instance->engine);
        delete instance->engine;
    }
    delete instance->mix;
    delete instance;
}

void connectEffectPort(EffectInstance& instance, unsigned long port, void* data) {
    // The bound is the effect's own port count, so effect must be set before this. Null data
    // disconnects the port.
    if (port < (unsigned long)effectPortCount(*instance.effect)) instance.ports[port] = static_cast<float*>(data);
}

void activateEffect(EffectInstance& instance) {
    instance.active = true;
    if (EngineState* engine = instance.engine) {
        engineStart(*engine);
        const EffectInfo& effect = *instance.effect;
        engineConfigure(*engine, engineSettingsFor(effect.kind, fixedParams(effect), instance.sampleRate));
        // Replaces the true set above: if the blocks cannot be reserved, runEffect writes silence.
        // The vocal remover has no engine and stays active.
        instance.active = engineReserveBlocks(*engine, kFloatStreamBlocks);
    }
    if (instance.mix) startMix(*instance.mix, instance.sampleRate);
    if (instance.ports[PortLatency]) *instance.ports[PortLatency] = float(effectLatency(*instance.effect));
}

void deactivateEffect(EffectInstance& instance) { instance.active = false; }

void runEffect(EffectInstance& instance, unsigned long frames) {
    float* const* ports = instance.ports;
    if (ports[PortLatency]) *ports[PortLatency] = float(effectLatency(*instance.effect));
    // With an audio buffer missing, no output is written, but the latency has already been
    // reported.
    if (!ports[PortInputLeft] || !ports[PortInputRight] || !ports[PortOutputLeft] || !ports[PortOutputRight]) {
        return;
    }
    const FloatAudio audio{ports[PortInputLeft], ports[PortInputRight], ports[PortOutputLeft],
                           ports[PortOutputRight]};
    // The engine counts frames in int; hosts' blocks are far smaller.
    for (unsigned long done = 0; done < frames;) {
        // Where unsigned long has 64 bits, 3000000000 frames run as 2147483647 and then 852516353.
        const int n = frames - done < (unsigned long)INT_MAX ? int(frames - done) : INT_MAX;
        const FloatAudio part{audio.inLeft + done, audio.inRight + done, audio.outLeft + done,
                              audio.outRight + done};
        const EffectInfo& effect = *instance.effect;
        if (!instance.active) {
            FloatIo{part, 0}.silence(0, n);
        } else if (effect.kind == EffectKind::Mix) {
            // Mix uses the engine too, so it is caught before the usesEngine branch, which would
            // leave out its levels.
            runMix(*instance.mix, *instance.engine, controlParams(ports), part, n);
        } else if (usesEngine(effect.kind)) {
            engineProcessFloat(*instance.engine, part, n);
        } else {
            removeVocalsFloat(part, n, instance.scratch);
        }
        done += (unsigned long)n;
    }
}
