// What the tests need of a loaded VST3 or CLAP plug-in, the same for both
// formats: each host (vst3_host.cpp, clap_host.cpp) fills this record with
// calls into the plug-in through its format's own headers. Values are plain
// (dB, Hz, index), as the plug-in's parameter ranges give them. Parameters
// set reach the plug-in with the next process call, as a host's automation
// does (and at once through the CLAP flush while inactive: the VST3 plug-in,
// its own controller, takes values only while processing or from a state).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct HostParameter {
    uint32_t id;
    std::string name;
    double minimum;
    double maximum;
    double defaultValue;
    bool automatable;
    bool bypass;
    int steps;  // 0: continuous; else the number of steps (values minimum .. maximum)
};

struct HostedPlugin {
    std::string error;  // empty once loaded; else why it could not be
    std::string name;
    std::string vendor, version, url, category;  // VST3: sub-categories; CLAP: features joined by '|'
    std::string classId;                           // VST3: the class ID as moduleinfo.json writes it
    std::vector<HostParameter> parameters;
    std::vector<std::string> presets;  // program or preset names, in order
    int inputChannels = 0;             // of the main buses (ports)
    int outputChannels = 0;
    bool acceptsMono = false;          // a mono layout was offered and taken
    std::string outputPortType;        // CLAP: the main output port's type
    std::vector<int> outputSpeakers;   // CLAP: the surround channel map; VST3: the arrangement's speaker bits

    std::function<bool(double sampleRate, int maxFrames)> activate;
    std::function<void()> deactivate;
    std::function<void(uint32_t id, double value)> set;  // sent with the next process call
    // As set, but the value goes to the plug-in as it is, unchecked (VST3: as
    // the normalized value), as a corrupted project or a careless host sends it.
    std::function<void(uint32_t id, double value)> setRaw;
    // Automation: the value at that frame of the next process call.
    std::function<void(uint32_t id, double value, int offset)> setAt;
    std::function<double(uint32_t id)> get;
    std::function<std::string(uint32_t id, double value)> text;
    // Planar stereo in, outputChannels out (stereo plug-ins: in and out may be the same buffers),
    // frames <= the activation's maxFrames.
    std::function<void(float* const* in, float* const* out, int frames)> process;
    std::function<uint32_t()> latency;
    std::function<int()> latencyNotices;  // how often the plug-in told the host its latency changed
    std::function<std::vector<uint8_t>()> save;
    std::function<bool(const std::vector<uint8_t>&)> load;
    std::function<void(int preset)> loadPreset;

    std::shared_ptr<void> keep;  // the library and the instance, released last
};

// The plug-in of that id (CLAP) or class name (VST3); empty: the first.
HostedPlugin openClap(const std::string& path, const std::string& id = "");
HostedPlugin openVst3(const std::string& bundle, const std::string& name = "");

// The parameter of that name, or null.
const HostParameter* findParameter(const HostedPlugin& plugin, const std::string& name);
