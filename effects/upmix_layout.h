// The upmix's layouts: which speakers each one feeds, in the standard
// channel order (the order of WAVE_FORMAT_EXTENSIBLE's channel mask bits,
// which is also FLAC's and SMPTE's for these counts), and how each channel
// folds back to stereo (docs/upmix.md). Plain constant data, one row per
// layout; every face (the file tool, the LADSPA and LV2 plug-ins) names and
// orders the channels from here.
#pragma once

enum class Speaker { FrontLeft, FrontRight, Center, Lfe, BackLeft, BackRight, SideLeft, SideRight };

struct SpeakerInfo {
    Speaker speaker;
    const char* symbol;     // port symbol and the name in messages: "fl", "lfe"
    const char* name;       // "Front left"
    unsigned long wavBit;   // its bit in WAVE_FORMAT_EXTENSIBLE's dwChannelMask
    const char* lv2Role;    // LV2 port-group designation (pg: namespace)
};

inline constexpr SpeakerInfo kSpeakers[] = {
    {Speaker::FrontLeft, "fl", "Front left", 0x1, "left"},
    {Speaker::FrontRight, "fr", "Front right", 0x2, "right"},
    {Speaker::Center, "fc", "Center", 0x4, "center"},
    {Speaker::Lfe, "lfe", "LFE", 0x8, "lowFrequencyEffects"},
    {Speaker::BackLeft, "bl", "Back left", 0x10, "rearLeft"},
    {Speaker::BackRight, "br", "Back right", 0x20, "rearRight"},
    {Speaker::SideLeft, "sl", "Side left", 0x200, "sideLeft"},
    {Speaker::SideRight, "sr", "Side right", 0x400, "sideRight"},
};

constexpr const SpeakerInfo& speakerInfo(Speaker speaker) { return kSpeakers[int(speaker)]; }

constexpr int kMaxUpmixChannels = 8;

struct UpmixLayout {
    const char* name;       // "5.1": the file tool's --layout, the URI's tail
    const char* lv2Group;   // the LV2 port group class (pg: namespace)
    int channels;
    Speaker order[kMaxUpmixChannels];  // channel i feeds order[i]
};

inline constexpr UpmixLayout kLayouts[] = {
    {"3.0", "ThreePointZeroGroup", 3, {Speaker::FrontLeft, Speaker::FrontRight, Speaker::Center}},
    {"5.1", "FivePointOneGroup", 6,
     {Speaker::FrontLeft, Speaker::FrontRight, Speaker::Center, Speaker::Lfe, Speaker::SideLeft,
      Speaker::SideRight}},
    {"7.1", "SevenPointOneGroup", 8,
     {Speaker::FrontLeft, Speaker::FrontRight, Speaker::Center, Speaker::Lfe, Speaker::BackLeft,
      Speaker::BackRight, Speaker::SideLeft, Speaker::SideRight}},
};

inline constexpr int kLayoutCount = int(sizeof kLayouts / sizeof kLayouts[0]);
inline constexpr int kDefaultLayout = 1;  // 5.1

constexpr unsigned long wavChannelMask(const UpmixLayout& layout) {
    unsigned long mask = 0;
    for (int i = 0; i < layout.channels; ++i) mask |= speakerInfo(layout.order[i]).wavBit;
    return mask;
}

// The fold-back to stereo: L = FL + kFold * (FC + SL + BL), R likewise,
// LFE left out. The upmix scales the center and the ambience so that this
// returns the input within float rounding (docs/upmix.md).
inline constexpr double kFold = 0.70710678118654752440;  // sqrt(1/2)
