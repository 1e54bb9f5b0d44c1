// The VST3 and CLAP plug-in over the DISTRHO Plugin Framework: one stereo
// plug-in with an effect selector, which DAWs load once and switch like any
// mode control. It runs the LV2 plug-in's instance code (so its output is
// the LV2 plug-in's, bit for bit); the framework does the formats' plumbing.
// Parameters are stored as they arrive from any thread and take effect at
// the next block: levels through the Mix effect's ramps, a new effect as a
// restart of the stream (with the latency it reports), bypass as a fade to
// the equally delayed dry input.
//
// The CLAP build reports each effect's own latency (0 for the vocal
// remover): the framework asks the host to restart the plug-in when it
// changes. The VST3 build reports 8192 frames for every effect and delays
// the vocal remover by as much: the framework's VST3 wrapper tells the host
// of a new latency only through an output parameter that hosts need not
// pass back (Ardour 7 does not), and a host that keeps the latency it read
// at activation would misplace the track by 8192 frames after a change or
// after loading a project saved with the vocal remover.
#include <algorithm>
#include <atomic>
#include <string_view>

#include "DistrhoPlugin.hpp"
#include "daw/bypass.h"
#include "daw/parameters.h"
#include "ladspa_lv2/common/effect_instance.h"
#include "effects/presets.h"

static_assert(mixEffectIndex() >= 0, "the table has the Mix effect");

START_NAMESPACE_DISTRHO

namespace {

// The LV2 unit names of the ports' table as hosts display them.
const char* unitName(const char* lv2Unit) {
    if (!lv2Unit) return "";
    if (std::string_view(lv2Unit) == "db") return "dB";
    if (std::string_view(lv2Unit) == "hz") return "Hz";
    if (std::string_view(lv2Unit) == "pc") return "%";
    return lv2Unit;
}

// The latency reported for an effect (see above).
int reportedLatency(const EffectInfo& effect) {
#ifdef MIDSPLIT_DAW_CONSTANT_LATENCY
    (void)effect;
    return kExtractionLatency;
#else
    return effectLatency(effect);
#endif
}

float defaultValue(int parameter) {
    if (parameter == ParamEffect) return float(kDefaultEffect);
    if (parameter == ParamBypass) return 0.0f;
    return kPorts[controlPort(parameter)].range.defaultValue;
}

}  // namespace

class MidsplitPlugin : public Plugin {
public:
    MidsplitPlugin() : Plugin(kDawParameterCount, 1 + kMixPresetCount, 0) {
        for (int i = 0; i < kDawParameterCount; ++i) values[i].store(defaultValue(i));
        makeInstance();
    }
    ~MidsplitPlugin() override { destroyEffectInstance(instance); }

protected:
    const char* getLabel() const override { return "midsplit"; }
    const char* getDescription() const override {
        return "The center (what both channels share) and the sides of a stereo mix, apart or at their own "
               "levels, or the classic vocal remover.";
    }
    const char* getMaker() const override { return "Midsplit"; }
    const char* getLicense() const override { return "None"; }
    uint32_t getVersion() const override {
        return d_version(MIDSPLIT_VERSION_MAJOR, MIDSPLIT_VERSION_MINOR, MIDSPLIT_VERSION_PATCH);
    }
    int64_t getUniqueId() const override { return d_cconst('M', 's', 'p', 'l'); }

    void initAudioPort(bool input, uint32_t index, AudioPort& port) override {
        Plugin::initAudioPort(input, index, port);
        port.groupId = kPortGroupStereo;  // stereo only: no mono or other layout is offered
    }

    void initParameter(uint32_t index, Parameter& parameter) override {
        const int p = int(index);
        parameter.ranges.def = defaultValue(p);
        if (p == ParamEffect) {
            // Automatable, as hosts show only such parameters (Ardour); a new
            // effect restarts the stream and may change the latency.
            parameter.hints = kParameterIsAutomatable | kParameterIsInteger;
            parameter.name = "Effect";
            parameter.symbol = "effect";
            parameter.ranges.min = 0.0f;
            parameter.ranges.max = float(kEffectCount - 1);
            auto* names = new ParameterEnumerationValue[kEffectCount];
            for (int i = 0; i < kEffectCount; ++i) names[i] = ParameterEnumerationValue(float(i), kEffects[i].name);
            parameter.enumValues.count = kEffectCount;
            parameter.enumValues.restrictedMode = true;
            parameter.enumValues.values = names;
            return;
        }
        if (p == ParamBypass) {
            parameter.initDesignation(kParameterDesignationBypass);
            return;
        }
        const PortInfo& port = kPorts[controlPort(p)];
        parameter.hints = kParameterIsAutomatable;
        if (port.range.toggled) parameter.hints |= kParameterIsBoolean | kParameterIsInteger;
        if (port.range.logarithmic) parameter.hints |= kParameterIsLogarithmic;
        parameter.name = port.name;
        parameter.symbol = port.symbol;
        parameter.unit = unitName(port.range.unit);
        parameter.ranges.min = port.range.minimum;
        parameter.ranges.max = port.range.maximum;
    }

    // Program 0 is every default; the others are the Mix effect's presets.
    void initProgramName(uint32_t index, String& name) override {
        name = index == 0 ? "Default" : kMixPresets[index - 1].label;
    }
    void loadProgram(uint32_t index) override {
        if (index == 0) {
            for (int i = 0; i < kDawParameterCount; ++i) setParameterValue(uint32_t(i), defaultValue(i));
            return;
        }
        const MixPreset& preset = kMixPresets[index - 1];
        setParameterValue(ParamEffect, float(mixEffectIndex()));
        PresetControl controls[kMaxPresetControls];
        const int count = presetControls(preset, controls);
        for (int i = 0; i < count; ++i) setParameterValue(ParamFirstControl + controls[i].id, controls[i].value);
    }

    float getParameterValue(uint32_t index) const override {
        return index < uint32_t(kDawParameterCount) ? values[index].load(std::memory_order_relaxed) : 0.0f;
    }
    void setParameterValue(uint32_t index, float value) override {
        if (index >= uint32_t(kDawParameterCount)) return;
        value = heldValue(int(index), value);
        values[index].store(value, std::memory_order_relaxed);
        if (index != ParamEffect) return;
        // Outside processing the new effect is taken at once; while
        // processing, run() takes it at the next block, but the latency is
        // the new one from now on, for hosts that ask it after loading a
        // state without hearing of a change (Ardour).
        if (!active) {
            startEffect(selectedEffect(value));
        } else {
            setLatency(uint32_t(reportedLatency(kEffects[selectedEffect(value)])));
        }
    }

    void activate() override {
        startEffect(selectedEffect(values[ParamEffect].load(std::memory_order_relaxed)));
        active = true;
    }
    void deactivate() override {
        active = false;
        if (instance) deactivateEffect(*instance);
    }
    void sampleRateChanged(double) override {
        destroyEffectInstance(instance);
        makeInstance();
    }

    void run(const float** inputs, float** outputs, uint32_t frames) override {
        if (!instance) {
            for (int c = 0; c < 2; ++c) std::fill_n(outputs[c], frames, 0.0f);
            return;
        }
        const int wanted = selectedEffect(values[ParamEffect].load(std::memory_order_relaxed));
        if (wanted != effect) startEffect(wanted);
        setBypass(bypass, values[ParamBypass].load(std::memory_order_relaxed) > 0.5f);
        for (int p = ParamFirstControl; p < kDawParameterCount; ++p)
            controls[controlPort(p)] = values[p].load(std::memory_order_relaxed);
        for (uint32_t done = 0; done < frames;) {
            const int n = frames - done < uint32_t(kBypassChunkFrames) ? int(frames - done) : kBypassChunkFrames;
            const float* inLeft = inputs[0] + done;
            const float* inRight = inputs[1] + done;
            float* outLeft = outputs[0] + done;
            float* outRight = outputs[1] + done;
            takeDry(bypass, inLeft, inRight, n);
            // An effect with less delay than reported runs on the delayed input
            // (only the vocal remover, which has none).
            const bool late = bypass.delay != effectLatency(kEffects[effect]);
            connectEffectPort(*instance, PortInputLeft, late ? bypass.dry[0] : const_cast<float*>(inLeft));
            connectEffectPort(*instance, PortInputRight, late ? bypass.dry[1] : const_cast<float*>(inRight));
            connectEffectPort(*instance, PortOutputLeft, outLeft);
            connectEffectPort(*instance, PortOutputRight, outRight);
            runEffect(*instance, unsigned(n));
            blendDry(bypass, outLeft, outRight, n);
            done += uint32_t(n);
        }
    }

private:
    // An instance of the Mix effect, which holds what every effect needs;
    // startEffect points it at the selected one. Null when memory ran out
    // (the output is then silence).
    void makeInstance() {
        instance = createEffectInstance(kEffects[mixEffectIndex()], getSampleRate());
        if (!instance) return;
        for (int port = PortCount; port < MixPortCount; ++port) connectEffectPort(*instance, port, &controls[port]);
        connectEffectPort(*instance, PortLatency, &latencyPort);
        effect = -1;
        startEffect(selectedEffect(values[ParamEffect].load(std::memory_order_relaxed)));
    }

    // A new stream of effect `index`: activation allocates nothing once the
    // instance has been activated before (the engine keeps its blocks).
    void startEffect(int index) {
        effect = index;
        const int latency = reportedLatency(kEffects[index]);
        setLatency(uint32_t(latency));
        if (!instance) return;
        instance->effect = &kEffects[index];
        activateEffect(*instance);
        resetBypass(bypass, latency, values[ParamBypass].load(std::memory_order_relaxed) > 0.5f,
                    levelRampFrames(instance->sampleRate));
    }

    std::atomic<float> values[kDawParameterCount];
    EffectInstance* instance = nullptr;
    int effect = -1;      // the instance's effect, index into kEffects
    std::atomic<bool> active{false};  // between activate and deactivate: run() switches effects
    float controls[MixPortCount] = {};
    float latencyPort = 0.0f;
    Bypass bypass;

    DISTRHO_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MidsplitPlugin)
};

Plugin* createPlugin() { return new MidsplitPlugin(); }

END_NAMESPACE_DISTRHO
