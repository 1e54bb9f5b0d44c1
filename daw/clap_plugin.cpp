// The CLAP face: clap_entry with the stereo plug-in (midsplit.effects), the
// upmix plug-ins (daw/clap_upmix.cpp) and a
// preset provider, each call handed to the DAW instance (daw/instance.h).
// Extensions: audio ports (one stereo pair each way), parameters (IDs are
// the parameters' indices), state (daw/state.h), latency, preset load.
// Latency follows the format's rule: the value read at activation holds
// until the host restarts the plug-in, which it is asked to do from the
// audio thread once a new effect has another latency.
#include <clap/clap.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "daw/clap_support.h"
#include "daw/clap_upmix.h"
#include "daw/instance.h"
#include "midsplit_version.h"

namespace {

// The one id a host uses for the stereo plug-in: the descriptor shows it, createPlugin compares
// against it, and the preset metadata names it so that presets find their plug-in. A change in one
// place has to reach all three, hence the shared constant.
constexpr const char* kPluginId = "midsplit.effects";
constexpr const char* kPresetProviderId = "midsplit.effects.presets";
constexpr const char* kDefaultPresetKey = "urn:midsplit:default";

// Hosts walk this list up to the null pointer, so nullptr stays the last entry.
const char* const kFeatures[] = {CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_UTILITY,
                                 CLAP_PLUGIN_FEATURE_MIXING, CLAP_PLUGIN_FEATURE_STEREO, nullptr};

const clap_plugin_descriptor_t kDescriptor = {
    CLAP_VERSION_INIT,
    kPluginId,
    "Midsplit",
    MIDSPLIT_VENDOR,
    MIDSPLIT_URL,
    MIDSPLIT_URL,
    MIDSPLIT_URL,
    MIDSPLIT_VERSION,
    "The center (what both channels share) and the sides of a stereo mix, apart or at their own levels, or the "
    "classic vocal remover.",
    kFeatures,
};

// One heap object per plug-in instance. The host holds only the address of the plugin member,
// whose plugin_data points back to the whole object. The host extension pointers are filled by
// init and stay null where the host lacks the extension, so they are tested before each use.
struct ClapPlugin {
    clap_plugin_t plugin;
    const clap_host_t* host;
    const clap_host_params_t* hostParams = nullptr;
    const clap_host_preset_load_t* hostPresets = nullptr;
    const clap_host_latency_t* hostLatency = nullptr;
    DawInstance* instance = nullptr;
    int activatedLatency = -1;  // the latency of the last activation (none yet: -1)
};

ClapPlugin& self(const clap_plugin_t* plugin) { return *static_cast<ClapPlugin*>(plugin->plugin_data); }
DawInstance& dawOf(const clap_plugin_t* plugin) { return *self(plugin).instance; }


// The host's list of values is stale after a state or a preset.
void valuesChanged(ClapPlugin& p) {
    // Asks for values and their text only: names, ranges and flags are the same after any state or
    // preset.
    if (p.hostParams) p.hostParams->rescan(p.host, CLAP_PARAM_RESCAN_VALUES | CLAP_PARAM_RESCAN_TEXT);
}

// --- plug-in ---

bool init(const clap_plugin_t* plugin) {
    ClapPlugin& p = self(plugin);
    // The DAW instance is made here and not in createPlugin, next to the extension queries, which
    // CLAP forbids before init.
    p.instance = dawCreate();
    if (!p.instance) return false;
    p.hostParams = static_cast<const clap_host_params_t*>(p.host->get_extension(p.host, CLAP_EXT_PARAMS));
    p.hostLatency = static_cast<const clap_host_latency_t*>(p.host->get_extension(p.host, CLAP_EXT_LATENCY));
    p.hostPresets = static_cast<const clap_host_preset_load_t*>(p.host->get_extension(p.host, CLAP_EXT_PRESET_LOAD));
    // Hosts from before the extension was final know it by its draft id only; both ids give the
    // same struct.
    if (!p.hostPresets)
        p.hostPresets =
            static_cast<const clap_host_preset_load_t*>(p.host->get_extension(p.host, CLAP_EXT_PRESET_LOAD_COMPAT));
    return true;
}

void destroy(const clap_plugin_t* plugin) {
    ClapPlugin* p = &self(plugin);
    // The instance goes first, while p can still be read; deleting p also ends the plugin struct
    // the host was holding.
    dawDestroy(p->instance);
    delete p;
}

// A latency other than the last activation's is told while activating, as
// the format has it.
bool activate(const clap_plugin_t* plugin, double sampleRate, uint32_t, uint32_t) {
    ClapPlugin& p = self(plugin);
    if (!dawActivate(*p.instance, sampleRate)) return false;
    const int latency = dawLatency(*p.instance);
    // The first activation finds -1 and tells nothing, since the host has yet to read a latency.
    // If one activation stored 100 and the next gets 0, the host is told once and 0 becomes the
    // new reference. A failed dawActivate returns earlier and leaves the old reference standing.
    if (p.activatedLatency >= 0 && latency != p.activatedLatency && p.hostLatency) p.hostLatency->changed(p.host);
    p.activatedLatency = latency;
    return true;
}
void deactivate(const clap_plugin_t* plugin) { dawDeactivate(dawOf(plugin)); }
bool startProcessing(const clap_plugin_t*) { return true; }
void stopProcessing(const clap_plugin_t*) {}
void reset(const clap_plugin_t* plugin) { dawReset(dawOf(plugin)); }

clap_process_status process(const clap_plugin_t* plugin, const clap_process_t* process) {
    ClapPlugin& p = self(plugin);
    // The status is tested first, so a block that ends otherwise leaves restartWanted set for a
    // later one. The exchange clears the flag as it reads it, which makes one request per wish.
    // Relaxed order is enough because nothing else is read on the strength of the flag. The
    // restart brings the host back through deactivate and activate, where the new latency is taken
    // up.
    const clap_process_status status =
        clapProcess<dawProcess, dawApplyEvents>(*p.instance, 2, kDawParameterCount, process);
    // From the audio thread, after a block (a new effect taken in a flush asks at the next one).
    if (status == CLAP_PROCESS_CONTINUE && p.instance->restartWanted.exchange(false, std::memory_order_relaxed))
        p.host->request_restart(p.host);
    return status;
}

void onMainThread(const clap_plugin_t*) {}

// --- audio ports ---

uint32_t portCount(const clap_plugin_t*, bool) { return 1; }
bool portInfo(const clap_plugin_t*, uint32_t index, bool input, clap_audio_port_info_t* info) {
    if (index != 0) return false;
    info->id = 0;
    std::snprintf(info->name, sizeof info->name, "%s", input ? "Stereo in" : "Stereo out");
    info->flags = CLAP_AUDIO_PORT_IS_MAIN;
    info->channel_count = 2;
    info->port_type = CLAP_PORT_STEREO;
    // Names port 0 of the other direction as the partner, so the host may hand over the same
    // buffers for input and output; processing has to cope with that.
    info->in_place_pair = 0;
    return true;
}
const clap_plugin_audio_ports_t kAudioPorts = {portCount, portInfo};

// --- parameters ---

uint32_t paramCount(const clap_plugin_t*) { return kDawParameterCount; }
bool paramInfo(const clap_plugin_t*, uint32_t index, clap_param_info_t* info) {
    if (index >= uint32_t(kDawParameterCount)) return false;
    const DawParameterInfo p = dawParameterInfo(int(index));
    std::memset(info, 0, sizeof *info);
    // The id is the index itself, and hosts store automation under it, so reordering the
    // parameters would attach saved automation to the wrong ones.
    info->id = index;
    info->flags = CLAP_PARAM_IS_AUTOMATABLE;
    if (p.steps) info->flags |= CLAP_PARAM_IS_STEPPED;
    // CLAP wants an enum parameter to be stepped too, which rests on p.steps being nonzero for
    // ParamEffect. The second flag tells the host to send changes through process while the
    // plug-in is active, not through a flush.
    if (index == ParamEffect) info->flags |= CLAP_PARAM_IS_ENUM | CLAP_PARAM_REQUIRES_PROCESS;
    if (p.bypass) info->flags |= CLAP_PARAM_IS_BYPASS;
    std::snprintf(info->name, sizeof info->name, "%s", p.name);
    info->module[0] = '\0';
    info->min_value = p.minimum;
    info->max_value = p.maximum;
    info->default_value = p.defaultValue;
    return true;
}
bool paramValue(const clap_plugin_t* plugin, clap_id id, double* value) {
    // Compared unsigned, before the cast: CLAP_INVALID_ID, the largest 32-bit value, is refused
    // here, where as an int it would turn into -1 and pass a plain upper bound.
    if (id >= uint32_t(kDawParameterCount)) return false;
    *value = dawGet(dawOf(plugin), int(id));
    return true;
}
bool paramText(const clap_plugin_t*, clap_id id, double value, char* text, uint32_t size) {
    // With size 0 there is no room even for the terminating zero.
    if (id >= uint32_t(kDawParameterCount) || size == 0) return false;
    valueText(int(id), value, text, size);
    return true;
}
bool paramFromText(const clap_plugin_t*, clap_id id, const char* text, double* value) {
    return id < uint32_t(kDawParameterCount) && valueFromText(int(id), text, *value);
}
void paramFlush(const clap_plugin_t* plugin, const clap_input_events_t* in, const clap_output_events_t*) {
    ClapEventReader reader;
    // Takes the same dawApplyEvents that process hands to clapProcess, so a change is applied by
    // the same code with or without audio running.
    dawApplyEvents(dawOf(plugin), clapEventsOf(reader, in, kDawParameterCount));
}
const clap_plugin_params_t kParams = {paramCount, paramInfo, paramValue, paramText, paramFromText, paramFlush};

// --- state ---

bool stateSave(const clap_plugin_t* plugin, const clap_ostream_t* stream) {
    return writeBytes(stream, writeState(dawState(dawOf(plugin))));
}
bool stateLoad(const clap_plugin_t* plugin, const clap_istream_t* stream) {
    std::string bytes;
    // The stream is read and parsed into locals first; the instance is touched only once both
    // steps succeed, so a short or malformed state leaves the current settings as they were.
    if (!readBytes(stream, bytes, kMaxStateBytes)) return false;
    DawState state;
    if (!readState(bytes.data(), bytes.size(), state)) return false;
    dawLoadState(dawOf(plugin), state);
    // After the load, because the host may read the values back from within the rescan.
    valuesChanged(self(plugin));
    return true;
}
const clap_plugin_state_t kState = {stateSave, stateLoad};

// --- latency ---

uint32_t latency(const clap_plugin_t* plugin) { return uint32_t(dawLatency(dawOf(plugin))); }
const clap_plugin_latency_t kLatency = {latency};

// --- presets: the programs, each named by its URI ---

const char* presetKey(int program) { return program == 0 ? kDefaultPresetKey : kMixPresets[program - 1].uri; }

bool presetFromLocation(const clap_plugin_t* plugin, uint32_t kind, const char* location, const char* key) {
    ClapPlugin& p = self(plugin);
    // Kind and key are tested in the loop condition: a preset from another kind of location, or a
    // null key, skips the loop and ends in on_error like an unknown key.
    for (int program = 0; kind == CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN && key && program < kDawProgramCount;
         ++program) {
        if (std::strcmp(key, presetKey(program)) != 0) continue;
        dawLoadProgram(*p.instance, program);
        valuesChanged(p);
        // The host gets back the kind, location and key it sent, so it can mark that preset as the
        // current one.
        if (p.hostPresets) p.hostPresets->loaded(p.host, kind, location, key);
        return true;
    }
    if (p.hostPresets) p.hostPresets->on_error(p.host, kind, location, key, 0, "no such preset");
    return false;
}
const clap_plugin_preset_load_t kPresetLoad = {presetFromLocation};

const void* extension(const clap_plugin_t*, const char* id) {
    if (!std::strcmp(id, CLAP_EXT_AUDIO_PORTS)) return &kAudioPorts;
    if (!std::strcmp(id, CLAP_EXT_PARAMS)) return &kParams;
    if (!std::strcmp(id, CLAP_EXT_STATE)) return &kState;
    if (!std::strcmp(id, CLAP_EXT_LATENCY)) return &kLatency;
    if (!std::strcmp(id, CLAP_EXT_PRESET_LOAD) || !std::strcmp(id, CLAP_EXT_PRESET_LOAD_COMPAT)) return &kPresetLoad;
    return nullptr;
}

// --- factories ---

// The stereo plug-in first, then the upmix plug-ins (daw/clap_upmix.h).
uint32_t pluginCount(const clap_plugin_factory_t*) { return 1 + kClapUpmixCount; }
const clap_plugin_descriptor_t* pluginDescriptor(const clap_plugin_factory_t*, uint32_t index) {
    // Index 0 is the stereo plug-in and the upmix descriptors follow shifted by one: index 1 asks
    // for clapUpmixDescriptor(0), and index kClapUpmixCount + 1 gives null.
    return index == 0 ? &kDescriptor : index <= uint32_t(kClapUpmixCount) ? clapUpmixDescriptor(int(index) - 1) : nullptr;
}
const clap_plugin_t* createPlugin(const clap_plugin_factory_t*, const clap_host_t* host, const char* id) {
    if (!host || !id || !clap_version_is_compatible(host->clap_version)) return nullptr;
    if (std::strcmp(id, kPluginId) != 0) return clapUpmixCreate(host, id);
    // Allocation must not throw, as no exception may cross the C interface; the host sees a null
    // plug-in instead. It owns the object from here until it calls destroy.
    ClapPlugin* p = new (std::nothrow) ClapPlugin();
    if (!p) return nullptr;
    p->host = host;
    // Filled by position, so the order has to follow clap_plugin_t's fields.
    p->plugin = {&kDescriptor, p,          init,    destroy,   activate,  deactivate, startProcessing,
                 stopProcessing, reset,    process, extension, onMainThread};
    return &p->plugin;
}
const clap_plugin_factory_t kPluginFactory = {pluginCount, pluginDescriptor, createPlugin};

const clap_preset_discovery_provider_descriptor_t kProviderDescriptor = {CLAP_VERSION_INIT, kPresetProviderId,
                                                                         "Midsplit presets", MIDSPLIT_VENDOR};

// Built like ClapPlugin: provider_data leads from the struct the host holds back to this object,
// which providerDestroy deletes.
struct PresetProvider {
    clap_preset_discovery_provider_t provider;
    const clap_preset_discovery_indexer_t* indexer;
};

bool providerInit(const clap_preset_discovery_provider_t* provider) {
    const auto* indexer = static_cast<const PresetProvider*>(provider->provider_data)->indexer;
    // The presets live inside the plug-in and not in files, so the location has no path and is
    // null.
    const clap_preset_discovery_location_t location = {CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT, "Midsplit",
                                                       CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr};
    return indexer->declare_location(indexer, &location);
}
void providerDestroy(const clap_preset_discovery_provider_t* provider) {
    delete static_cast<const PresetProvider*>(provider->provider_data);
}
bool providerMetadata(const clap_preset_discovery_provider_t*, uint32_t kind, const char*,
                      const clap_preset_discovery_metadata_receiver_t* receiver) {
    if (kind != CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN) return false;
    const clap_universal_plugin_id_t id = {"clap", kPluginId};
    for (int program = 0; program < kDawProgramCount; ++program) {
        // begin_preset opens an entry and the calls below add to it, so it comes first. The key is
        // the one presetFromLocation looks up. When the receiver declines, the listing stops early
        // but still counts as success.
        if (!receiver->begin_preset(receiver, dawProgramName(program), presetKey(program))) break;
        receiver->add_plugin_id(receiver, &id);
        receiver->set_flags(receiver, CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT);
        receiver->add_creator(receiver, MIDSPLIT_VENDOR);
    }
    return true;
}
const void* providerExtension(const clap_preset_discovery_provider_t*, const char*) { return nullptr; }

uint32_t providerCount(const clap_preset_discovery_factory_t*) { return 1; }
const clap_preset_discovery_provider_descriptor_t* providerDescriptor(const clap_preset_discovery_factory_t*,
                                                                      uint32_t index) {
    return index == 0 ? &kProviderDescriptor : nullptr;
}
const clap_preset_discovery_provider_t* createProvider(const clap_preset_discovery_factory_t*,
                                                       const clap_preset_discovery_indexer_t* indexer,
                                                       const char* id) {
    if (!indexer || !id || std::strcmp(id, kPresetProviderId) != 0) return nullptr;
    PresetProvider* p = new (std::nothrow) PresetProvider();
    if (!p) return nullptr;
    p->indexer = indexer;
    p->provider = {&kProviderDescriptor, p, providerInit, providerDestroy, providerMetadata, providerExtension};
    return &p->provider;
}
const clap_preset_discovery_factory_t kPresetFactory = {providerCount, providerDescriptor, createProvider};

bool entryInit(const char*) { return true; }
void entryDeinit() {}
const void* factory(const char* id) {
    if (!std::strcmp(id, CLAP_PLUGIN_FACTORY_ID)) return &kPluginFactory;
    if (!std::strcmp(id, CLAP_PRESET_DISCOVERY_FACTORY_ID) || !std::strcmp(id, CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT))
        return &kPresetFactory;
    return nullptr;
}

}  // namespace

// Hosts look this symbol up by name in the loaded library, so it needs C linkage and has to stay
// outside the unnamed namespace.
extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry = {CLAP_VERSION_INIT, entryInit, entryDeinit, factory};
