// The CLAP upmix plug-ins: stereo in, one surround port out with the
// surround extension's channel map, the row's controls as parameters (IDs
// their indices in kUpmixControls), state and the processor's latency. Each
// call is handed to daw/upmix_instance.h.
#include "daw/clap_upmix.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "daw/clap_support.h"
#include "daw/parameters.h"
#include "daw/upmix_instance.h"
#include "midsplit_version.h"

namespace {

// The closing nullptr ends the list for the host, which gets no count.
const char* const kFeatures[] = {CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_UTILITY,
                                 CLAP_PLUGIN_FEATURE_SURROUND, nullptr};

#define MIDSPLIT_UPMIX_DESCRIPTOR(id, name, description) \
    {CLAP_VERSION_INIT, id, name, MIDSPLIT_VENDOR, MIDSPLIT_URL, MIDSPLIT_URL, MIDSPLIT_URL, MIDSPLIT_VERSION, \
     description, kFeatures}
// Ids are stored in projects: never changed.
const clap_plugin_descriptor_t kDescriptors[kClapUpmixCount] = {
    MIDSPLIT_UPMIX_DESCRIPTOR("midsplit.upmix-5.1", "Midsplit Upmix 5.1",
                              "Stereo to 5.1: the center to the center speaker, the direct sound to the fronts, "
                              "the ambience to the surrounds, the low band to the LFE."),
    MIDSPLIT_UPMIX_DESCRIPTOR("midsplit.upmix-7.1", "Midsplit Upmix 7.1",
                              "Stereo to 7.1: the center to the center speaker, the direct sound to the fronts, "
                              "the ambience to the surrounds, the low band to the LFE."),
};
#undef MIDSPLIT_UPMIX_DESCRIPTOR
// Same order as kDescriptors: clapUpmixCreate uses one index for both, so id "midsplit.upmix-7.1"
// at index 1 looks up the row "7.1".
const char* const kLayoutOf[kClapUpmixCount] = {"5.1", "7.1"};

// Used by both layoutMask and channelMap, so the mask and the map agree on each speaker.
uint8_t clapSpeaker(Speaker s) {
    switch (s) {
        case Speaker::FrontLeft: return CLAP_SURROUND_FL;
        case Speaker::FrontRight: return CLAP_SURROUND_FR;
        case Speaker::Center: return CLAP_SURROUND_FC;
        case Speaker::Lfe: return CLAP_SURROUND_LFE;
        case Speaker::BackLeft: return CLAP_SURROUND_BL;
        case Speaker::BackRight: return CLAP_SURROUND_BR;
        case Speaker::SideLeft: return CLAP_SURROUND_SL;
        case Speaker::SideRight: return CLAP_SURROUND_SR;
    }
    return CLAP_SURROUND_FL;
}

// One plug-in as the host holds it: the host keeps a pointer to the plugin member, whose
// plugin_data leads back to this struct. clapUpmixCreate allocates it and destroy frees it;
// instance stays null until init.
struct ClapUpmix {
    clap_plugin_t plugin;
    const clap_host_t* host;
    const clap_host_params_t* hostParams = nullptr;
    const EffectInfo* effect;
    DawUpmix* instance = nullptr;
};

ClapUpmix& self(const clap_plugin_t* plugin) { return *static_cast<ClapUpmix*>(plugin->plugin_data); }
// Dereferences instance unchecked, so it is for calls after a successful init.
DawUpmix& upmixOf(const clap_plugin_t* plugin) { return *self(plugin).instance; }
int outputsOf(const clap_plugin_t* plugin) { return self(plugin).effect->layout->channels; }


// The processor and the host's extension are fetched here, not in clapUpmixCreate: CLAP allows no
// host callbacks while the factory creates a plug-in.
bool init(const clap_plugin_t* plugin) {
    ClapUpmix& p = self(plugin);
    p.instance = dawUpmixCreate(*p.effect);
    if (!p.instance) return false;
    // Null when the host has no parameter extension; stateLoad checks for that.
    p.hostParams = static_cast<const clap_host_params_t*>(p.host->get_extension(p.host, CLAP_EXT_PARAMS));
    return true;
}
// The clap_plugin_t lies inside the deleted struct, so the host's pointer ends here too. The
// instance goes first, as only p leads to it.
void destroy(const clap_plugin_t* plugin) {
    ClapUpmix* p = &self(plugin);
    dawUpmixDestroy(p->instance);
    delete p;
}
// The host's smallest and largest block sizes go unused; only the rate is passed on.
bool activate(const clap_plugin_t* plugin, double sampleRate, uint32_t, uint32_t) {
    return dawUpmixActivate(upmixOf(plugin), sampleRate);
}
void deactivate(const clap_plugin_t* plugin) { dawUpmixDeactivate(upmixOf(plugin)); }
bool startProcessing(const clap_plugin_t*) { return true; }
void stopProcessing(const clap_plugin_t*) {}
void reset(const clap_plugin_t* plugin) { dawUpmixReset(upmixOf(plugin)); }

// The layout's channel count is the least the output port must have: with fewer, clapProcess
// applies the events, runs no audio and returns an error.
clap_process_status process(const clap_plugin_t* plugin, const clap_process_t* process) {
    return clapProcess<dawUpmixProcess, dawUpmixApplyEvents>(upmixOf(plugin), outputsOf(plugin), kUpmixParameterCount,
                                                             process);
}
void onMainThread(const clap_plugin_t*) {}

// --- audio ports: stereo in, the layout out ---

uint32_t portCount(const clap_plugin_t*, bool) { return 1; }
bool portInfo(const clap_plugin_t* plugin, uint32_t index, bool input, clap_audio_port_info_t* info) {
    // portCount gives one port in each direction, so only index 0 exists.
    if (index != 0) return false;
    // Both directions use 0: CLAP lets input and output port IDs overlap.
    info->id = 0;
    if (input)
        std::snprintf(info->name, sizeof info->name, "Stereo in");
    else
        std::snprintf(info->name, sizeof info->name, "%s out", self(plugin).effect->layout->name);
    info->flags = CLAP_AUDIO_PORT_IS_MAIN;
    info->channel_count = input ? 2 : uint32_t(outputsOf(plugin));
    info->port_type = input ? CLAP_PORT_STEREO : CLAP_PORT_SURROUND;
    // No in-place pair: the host is not offered one buffer for input and output.
    info->in_place_pair = CLAP_INVALID_ID;
    return true;
}
const clap_plugin_audio_ports_t kAudioPorts = {portCount, portInfo};

// One bit per speaker, at its CLAP position: front left, front right, center and LFE (0 to 3) give
// 0xF. The mask loses the channel order, which channelMap supplies.
uint64_t layoutMask(const UpmixLayout& layout) {
    uint64_t mask = 0;
    for (int i = 0; i < layout.channels; ++i) mask |= uint64_t(1) << clapSpeaker(layout.order[i]);
    return mask;
}
// Only the exact set of speakers passes; a subset or superset is refused.
bool maskSupported(const clap_plugin_t* plugin, uint64_t mask) {
    return mask == layoutMask(*self(plugin).effect->layout);
}
// Entry i names the speaker of output channel i, in the layout's order. Returns the entries
// written, 0 for the stereo input, an unknown port or a null map.
uint32_t channelMap(const clap_plugin_t* plugin, bool input, uint32_t port, uint8_t* map, uint32_t capacity) {
    if (input || port != 0 || !map) return 0;
    const UpmixLayout& layout = *self(plugin).effect->layout;
    // A map too short for the whole layout gets nothing rather than a part of it.
    if (capacity < uint32_t(layout.channels)) return 0;
    for (int i = 0; i < layout.channels; ++i) map[i] = clapSpeaker(layout.order[i]);
    return uint32_t(layout.channels);
}
const clap_plugin_surround_t kSurround = {maskSupported, channelMap};

// --- parameters ---

uint32_t paramCount(const clap_plugin_t*) { return kUpmixParameterCount; }
bool paramInfo(const clap_plugin_t*, uint32_t index, clap_param_info_t* info) {
    if (index >= uint32_t(kUpmixParameterCount)) return false;
    const ParamInfo& row = upmixParameterRow(int(index));
    // Clears the fields not set below, so the cookie is null and the module path empty.
    std::memset(info, 0, sizeof *info);
    info->id = index;
    // Stepped limits a toggled row to whole values.
    info->flags = CLAP_PARAM_IS_AUTOMATABLE | (row.toggled ? CLAP_PARAM_IS_STEPPED : 0);
    std::snprintf(info->name, sizeof info->name, "%s", row.name);
    info->min_value = row.minimum;
    info->max_value = row.maximum;
    info->default_value = row.defaultValue;
    return true;
}
bool paramValue(const clap_plugin_t* plugin, clap_id id, double* value) {
    if (id >= uint32_t(kUpmixParameterCount)) return false;
    *value = dawUpmixGet(upmixOf(plugin), int(id));
    return true;
}
// A size of 0 is refused, as not even the terminator would fit. The text comes from the value
// after heldInRange, not from the host's raw number.
bool paramText(const clap_plugin_t*, clap_id id, double value, char* text, uint32_t size) {
    if (id >= uint32_t(kUpmixParameterCount) || size == 0) return false;
    const ParamInfo& row = upmixParameterRow(int(id));
    rowValueText(row, heldInRange(row, value), text, size);
    return true;
}
// Refuses every text and leaves the output value untouched.
bool paramFromText(const clap_plugin_t*, clap_id, const char*, double*) { return false; }
// Parameter changes without audio. The reader must outlive the call, since the events point into
// it; a null list reads as empty. Nothing is sent back to the host.
void paramFlush(const clap_plugin_t* plugin, const clap_input_events_t* in, const clap_output_events_t*) {
    ClapEventReader reader;
    dawUpmixApplyEvents(upmixOf(plugin), clapEventsOf(reader, in, kUpmixParameterCount));
}
const clap_plugin_params_t kParams = {paramCount, paramInfo, paramValue, paramText, paramFromText, paramFlush};

// --- state ---

constexpr std::size_t kMaxUpmixStateBytes = 1 << 12;

bool stateSave(const clap_plugin_t* plugin, const clap_ostream_t* stream) {
    return writeBytes(stream, dawUpmixState(upmixOf(plugin)));
}
// The whole stream is read before the instance is touched, so a read error or an oversized state
// changes nothing. Exactly 4096 bytes still pass; 4097 fail.
bool stateLoad(const clap_plugin_t* plugin, const clap_istream_t* stream) {
    std::string bytes;
    if (!readBytes(stream, bytes, kMaxUpmixStateBytes)) return false;
    if (!dawUpmixLoadState(upmixOf(plugin), bytes.data(), bytes.size())) return false;
    ClapUpmix& p = self(plugin);
    // The load changed values without any event, so the host is told to read them and their texts
    // again.
    if (p.hostParams) p.hostParams->rescan(p.host, CLAP_PARAM_RESCAN_VALUES | CLAP_PARAM_RESCAN_TEXT);
    return true;
}
const clap_plugin_state_t kState = {stateSave, stateLoad};

uint32_t latency(const clap_plugin_t* plugin) { return uint32_t(dawUpmixLatency(upmixOf(plugin))); }
const clap_plugin_latency_t kLatency = {latency};

// The tables are static, so the pointers stay valid whatever happens to the instance. Null tells
// the host an extension is not supported.
const void* extension(const clap_plugin_t*, const char* id) {
    if (!std::strcmp(id, CLAP_EXT_AUDIO_PORTS)) return &kAudioPorts;
    // Hosts asking by the compatibility ID get the same table.
    if (!std::strcmp(id, CLAP_EXT_SURROUND) || !std::strcmp(id, CLAP_EXT_SURROUND_COMPAT)) return &kSurround;
    if (!std::strcmp(id, CLAP_EXT_PARAMS)) return &kParams;
    if (!std::strcmp(id, CLAP_EXT_STATE)) return &kState;
    if (!std::strcmp(id, CLAP_EXT_LATENCY)) return &kLatency;
    return nullptr;
}

}  // namespace

const clap_plugin_descriptor_t* clapUpmixDescriptor(int index) {
    return index >= 0 && index < kClapUpmixCount ? &kDescriptors[index] : nullptr;
}

// Also null when no row matches the layout's name. The result still needs init before use, and the
// host frees it through destroy.
const clap_plugin_t* clapUpmixCreate(const clap_host_t* host, const char* id) {
    for (int i = 0; i < kClapUpmixCount; ++i) {
        if (std::strcmp(id, kDescriptors[i].id) != 0) continue;
        const EffectInfo* effect = upmixRow(kLayoutOf[i]);
        if (!effect) return nullptr;
        // Without nothrow, running out of memory would throw through the host's C interface.
        ClapUpmix* p = new (std::nothrow) ClapUpmix();
        if (!p) return nullptr;
        p->host = host;
        p->effect = effect;
        // Filled by position, so the order must stay that of clap_plugin_t's fields; p becomes the
        // plugin_data that self reads.
        p->plugin = {&kDescriptors[i], p,       init,    destroy,   activate,  deactivate, startProcessing,
                     stopProcessing,   reset,   process, extension, onMainThread};
        return &p->plugin;
    }
    return nullptr;
}
