/*
 * Presents the stereo upmix as a plug-in instance whose port numbers depend on the speaker layout:
 * two inputs, the outputs, the latency, then the controls. Control values are read from the ports,
 * held in range and turned into the parameters and controls the upmix takes. Activation starts the
 * upmix with them, and each later run passes them on only if they changed. Create, connect and
 * activate an instance before running it for sound.
 */
#include "ladspa_lv2/common/upmix_plugin.h"

#include <climits>
#include <cmath>
#include <new>

// A control is known by its row here, not by its id: three rows borrow the ids of other parameters
// for the surround level, the LFE switch and the crossover. The row order must match the Upmix
// indices that upmixSettingsOf reads by.
const ParamInfo kUpmixControls[kUpmixControlCount] = {
    kParams[ParamCenterLevel],
    {ParamSidesLevel, "surround_level", "Surround level", "surround-level", kLevelFloorDb, kLevelMaxDb, 0.0, false,
     true, false, "db", "level of the surrounds"},
    {ParamBassToSides, "lfe", "LFE", "lfe", 0.0, 1.0, 1.0, true, false, false, nullptr, "the low band in the LFE"},
    {ParamBassCutoff, "crossover", "LFE crossover", "crossover", kMinCrossoverHz, kMaxCrossoverHz,
     kDefaultCrossoverHz, false, false, true, "hz", "the LFE's low pass"},
    kParams[ParamPosition],
    kParams[ParamWidth],
    kParams[ParamBandLow],
    kParams[ParamBandHigh],
};

namespace {

// Symbols are part of the interface: hosts store connections under them.
const char* const kOutputSymbols[] = {"out_fl", "out_fr", "out_fc", "out_lfe", "out_bl", "out_br", "out_sl", "out_sr"};

}  // namespace

// Maps a port index to its description. If the latency port is 8, indices 2 to 7 are order[0] to
// order[5] and index 9 is control row 0. The index is not checked, so it must be one of the
// layout's ports.
PortInfo upmixPort(const UpmixLayout& layout, int index) {
    if (index == 0) return kPorts[PortInputLeft];
    if (index == 1) return kPorts[PortInputRight];
    if (index < upmixLatencyPort(layout)) {
        const Speaker s = layout.order[index - 2];
        // The symbol is looked up by the speaker's value, so kOutputSymbols must follow the order
        // of Speaker, while layout.order decides which port the speaker gets.
        return {kOutputSymbols[int(s)], speakerInfo(s).name, true, true, {}};
    }
    if (index == upmixLatencyPort(layout)) return kPorts[PortLatency];
    return controlPort(kUpmixControls[index - upmixLatencyPort(layout) - 1]);
}

// The state behind one plug-in instance. It owns upmix, but plugin and the port buffers belong to
// others; a port is null until connected.
struct UpmixInstance {
    const UpmixPlugin* plugin;
    int sampleRate;
    Upmix* upmix;
    bool active;
    EffectParams params;      // as last configured
    UpmixControls controls;
    float* ports[kMaxUpmixPorts];
};

// Splits the values, given in row order, into what the engine side and the upmix side take.
// Parameters without a row of their own meaning, such as the sides level, stay at their defaults,
// so they never make sameControls report a change. Any LFE value above 0 switches it on.
void upmixSettingsOf(const double values[kUpmixControlCount], EffectParams& params, UpmixControls& controls) {
    params = defaultParams();
    params[ParamCenterLevel] = values[UpmixCenterLevel];
    params[ParamPosition] = values[UpmixPosition];
    params[ParamWidth] = values[UpmixWidth];
    params[ParamBandLow] = values[UpmixBandLow];
    params[ParamBandHigh] = values[UpmixBandHigh];
    controls.surroundLevelDb = values[UpmixSurroundLevel];
    controls.lfe = values[UpmixLfe] > 0.0;
    controls.crossoverHz = values[UpmixCrossover];
}

namespace {

// The controls' values, held in range; unconnected ones at their defaults.
void readControls(const UpmixInstance& in, EffectParams& params, UpmixControls& controls) {
    const UpmixLayout& layout = *in.plugin->layout;
    double v[kUpmixControlCount];
    for (int c = 0; c < kUpmixControlCount; ++c) {
        const float* port = in.ports[upmixControlPort(layout, c)];
        // The index c counts rows of kUpmixControls, and upmixControlPort turns it into this
        // layout's port number.
        v[c] = heldInRange(kUpmixControls[c], port ? *port : kUpmixControls[c].defaultValue);
    }
    upmixSettingsOf(v, params, controls);
}

// Compares exactly, with no tolerance, so even the smallest movement of a control counts as a
// change.
bool sameControls(const EffectParams& a, const UpmixControls& ac, const EffectParams& b, const UpmixControls& bc) {
    for (int i = 0; i < kParamCount; ++i)
        if (a.value[i] != b.value[i]) return false;
    return ac.surroundLevelDb == bc.surroundLevelDb && ac.lfe == bc.lfe && ac.crossoverHz == bc.crossoverHz;
}

}  // namespace

UpmixInstance* createUpmixInstance(const UpmixPlugin& plugin, double sampleRate) {
    UpmixInstance* instance = new (std::nothrow) UpmixInstance();
    if (!instance) return nullptr;
    instance->plugin = &plugin;
    instance->sampleRate = wholeFrameRate(sampleRate);
    instance->upmix = upmixCreate();
    // An instance without its upmix is never handed out, so the other functions use the pointer
    // unchecked.
    if (!instance->upmix) {
        delete instance;
        return nullptr;
    }
    return instance;
}

void destroyUpmixInstance(UpmixInstance* instance) {
    if (!instance) return;
    upmixDestroy(instance->upmix);
    delete instance;
}

void connectUpmixPort(UpmixInstance& instance, unsigned long port, void* data) {
    // Ports beyond this layout's count are ignored, even where the array has room for them.
    if (port < (unsigned long)upmixPortCount(*instance.plugin->layout)) instance.ports[port] = static_cast<float*>(data);
}

void activateUpmix(UpmixInstance& instance) {
    // Stored in the instance, so that a first run with unmoved controls finds nothing to
    // configure.
    readControls(instance, instance.params, instance.controls);
    // A failed start leaves active false, and runUpmix then writes silence.
    instance.active = upmixStart(*instance.upmix, *instance.plugin->layout, instance.params, instance.controls,
                                 instance.sampleRate);
    if (float* latency = instance.ports[upmixLatencyPort(*instance.plugin->layout)]) *latency = float(kUpmixLatency);
}

void deactivateUpmix(UpmixInstance& instance) { instance.active = false; }

void runUpmix(UpmixInstance& instance, unsigned long frames) {
    const UpmixLayout& layout = *instance.plugin->layout;
    float* const* ports = instance.ports;
    if (float* latency = ports[upmixLatencyPort(layout)]) *latency = float(kUpmixLatency);
    float* outs[kMaxUpmixChannels] = {};
    // One unconnected output ends the call before anything is written to the others; only the
    // latency has been reported by then.
    for (int ch = 0; ch < layout.channels; ++ch)
        if (!(outs[ch] = ports[upmixOutputPort(ch)])) return;
    if (!ports[0] || !ports[1]) return;
    EffectParams params;
    UpmixControls controls;
    readControls(instance, params, controls);
    // Configuring only on a change spares the upmix that work in each block. The new values are
    // kept for the next comparison.
    if (!sameControls(params, controls, instance.params, instance.controls)) {
        upmixConfigure(*instance.upmix, params, controls);
        instance.params = params;
        instance.controls = controls;
    }
    for (unsigned long done = 0; done < frames;) {
        const int n = frames - done < (unsigned long)INT_MAX ? int(frames - done) : INT_MAX;
        float* part[kMaxUpmixChannels] = {};
        // The buffers are advanced by the frames already done; entries past the layout's channels
        // stay null.
        for (int ch = 0; ch < layout.channels; ++ch) part[ch] = outs[ch] + done;
        if (instance.active) {
            upmixProcess(*instance.upmix, ports[0] + done, ports[1] + done, part, n);
        } else {
            for (int ch = 0; ch < layout.channels; ++ch)
                for (int i = 0; i < n; ++i) part[ch][i] = 0.0f;
        }
        done += (unsigned long)n;
    }
}
