// The upmix plug-ins (effects/upmix.h), one per layout, the part shared by
// the LADSPA and LV2 entry points: their identities, their ports and an
// instance's lifecycle (the same rules as effect_instance.h: allocation only
// in createUpmixInstance, none in activate or run).
//
// Ports: the stereo input, one output per speaker in the layout's order,
// the latency (control output, kUpmixLatency), then the controls of
// kUpmixControls.
#pragma once

#include "effects/upmix.h"
#include "ladspa_lv2/common/ports.h"

struct UpmixPlugin {
    const UpmixLayout* layout;
    const char* name;
    const char* label;  // LADSPA label
    const char* uri;    // LV2 URI
    unsigned long ladspaId;
};

inline constexpr UpmixPlugin kUpmixPlugins[kLayoutCount] = {
    {&kLayouts[0], "Midsplit - Upmix 3.0", "midsplit_upmix_3_0", "urn:midsplit:upmix-3.0", 0x4D5310},
    {&kLayouts[1], "Midsplit - Upmix 5.1", "midsplit_upmix_5_1", "urn:midsplit:upmix-5.1", 0x4D5311},
    {&kLayouts[2], "Midsplit - Upmix 7.1", "midsplit_upmix_7_1", "urn:midsplit:upmix-7.1", 0x4D5312},
};

enum UpmixControlId {
    UpmixCenterLevel, UpmixSurroundLevel, UpmixLfe, UpmixCrossover,
    UpmixPosition, UpmixWidth, UpmixBandLow, UpmixBandHigh,
    kUpmixControlCount
};

// The controls' rows: the effects' own parameters where they are the same
// control (center level, the mask's), the upmix's own beside them.
extern const ParamInfo kUpmixControls[kUpmixControlCount];

// The upmix's settings from one value per control (in range), as every face
// that has these controls (the plug-ins, the Python module) applies them.
void upmixSettingsOf(const double values[kUpmixControlCount], EffectParams& params, UpmixControls& controls);

constexpr int kMaxUpmixPorts = 2 + kMaxUpmixChannels + 1 + kUpmixControlCount;

constexpr int upmixOutputPort(int channel) { return 2 + channel; }
constexpr int upmixLatencyPort(const UpmixLayout& layout) { return 2 + layout.channels; }
constexpr int upmixControlPort(const UpmixLayout& layout, int control) { return 3 + layout.channels + control; }
constexpr int upmixPortCount(const UpmixLayout& layout) { return 3 + layout.channels + kUpmixControlCount; }

// Port `index` of the plug-in for `layout` (index < upmixPortCount).
PortInfo upmixPort(const UpmixLayout& layout, int index);

struct UpmixInstance;

UpmixInstance* createUpmixInstance(const UpmixPlugin& plugin, double sampleRate);
void destroyUpmixInstance(UpmixInstance* instance);
void connectUpmixPort(UpmixInstance& instance, unsigned long port, void* data);
void activateUpmix(UpmixInstance& instance);
void deactivateUpmix(UpmixInstance& instance);
// Exactly `frames` frames on every output, kUpmixLatency late; silence when
// not active. Unconnected controls read as their defaults.
void runUpmix(UpmixInstance& instance, unsigned long frames);
