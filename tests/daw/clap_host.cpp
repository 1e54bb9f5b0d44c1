// The CLAP host: loads a .clap through clap_entry and drives its one plug-in
// with the CLAP headers' structures. It offers the host extensions real hosts
// do (latency, params, state, thread check) and counts latency notices: the
// plug-in's latency.changed calls and restart requests.
#include <clap/clap.h>

#include <algorithm>
#include <cstring>

#include "daw/daw_host.h"
#include "daw/library.h"

namespace {

// Everything one open plug-in needs, held at a fixed address because the plug-in keeps a pointer
// to host and the callbacks find the session through it. library is declared first and so
// destroyed last, after the destructor body has made its final calls into the plug-in's code.
struct ClapSession {
    Library library;
    const clap_plugin_entry_t* entry = nullptr;
    clap_host_t host{};
    const clap_plugin_t* plugin = nullptr;
    const clap_plugin_params_t* params = nullptr;
    const clap_plugin_latency_t* latency = nullptr;
    const clap_plugin_state_t* state = nullptr;
    const clap_plugin_preset_load_t* presetLoad = nullptr;
    std::vector<std::string> presetKeys;             // load keys, in the provider's order
    // Filled by hosted.set and hosted.setAt, emptied once a process or flush call has delivered
    // it.
    std::vector<clap_event_param_value_t> pending;  // sent with the next process call
    int restartRequests = 0;
    int latencyNotices = 0;
    // processing is true only while active is true; each teardown path undoes them in reverse,
    // stop_processing before deactivate.
    bool active = false;
    bool processing = false;
    // Frames processed since the session opened. Reactivation does not reset it, so the plug-in
    // sees a clock that never runs backwards.
    int64_t steadyTime = 0;

    // Also runs when openClap gives up half way, so each step checks how far the setup got. CLAP
    // requires destroy on an inactive plug-in and deinit after the last instance is gone.
    ~ClapSession() {
        if (plugin) {
            if (processing) plugin->stop_processing(plugin);
            if (active) plugin->deactivate(plugin);
            plugin->destroy(plugin);
        }
        if (entry) entry->deinit();
    }
};

// Works only once openClap has stored the session in host_data, which it does before
// create_plugin.
ClapSession& sessionOf(const clap_host_t* host) { return *static_cast<ClapSession*>(host->host_data); }

const clap_host_latency_t hostLatency{[](const clap_host_t* host) { ++sessionOf(host).latencyNotices; }};
// Rescan, clear and flush requests are ignored: hosted.get asks the plug-in afresh each time, and
// hosted.set does its own flush when the plug-in is inactive.
const clap_host_params_t hostParams{[](const clap_host_t*, clap_param_rescan_flags) {},
                                    [](const clap_host_t*, clap_id, clap_param_clear_flags) {},
                                    [](const clap_host_t*) {}};
const clap_host_state_t hostState{[](const clap_host_t*) {}};
// One thread does everything here: it is both the main and the audio thread.
const clap_host_thread_check_t hostThreads{[](const clap_host_t*) { return true; },
                                           [](const clap_host_t*) { return true; }};

// The returned tables have static storage, so the plug-in may keep the pointers. Null tells it the
// host lacks that extension.
const void* hostExtension(const clap_host_t*, const char* id) {
    if (!std::strcmp(id, CLAP_EXT_LATENCY)) return &hostLatency;
    if (!std::strcmp(id, CLAP_EXT_PARAMS)) return &hostParams;
    if (!std::strcmp(id, CLAP_EXT_STATE)) return &hostState;
    if (!std::strcmp(id, CLAP_EXT_THREAD_CHECK)) return &hostThreads;
    return nullptr;
}

// Input events from a vector of parameter values; output events are dropped.
struct EventList {
    // Borrowed, not copied: the vector must stay unchanged while the plug-in reads from the list.
    // Both ctx pointers hold this, so a copied EventList would still refer to the original.
    const std::vector<clap_event_param_value_t>* events;
    clap_input_events_t in{this, [](const clap_input_events_t* list) {
                               return uint32_t(static_cast<const EventList*>(list->ctx)->events->size());
                           },
                           [](const clap_input_events_t* list, uint32_t i) {
                               // header is the first member of the event, so the plug-in can cast
                               // the returned pointer back to the full parameter event after
                               // checking its type.
                               return &(*static_cast<const EventList*>(list->ctx)->events)[i].header;
                           }};
    // Answers true although nothing is stored, so the plug-in does not take the dropped event for
    // a full queue.
    clap_output_events_t out{this, [](const clap_output_events_t*, const clap_event_header_t*) { return true; }};
};

// The event falls on the first frame of the block (time 0) unless the caller changes header.time,
// as hosted.setAt does.
clap_event_param_value_t paramEvent(clap_id id, double value) {
    clap_event_param_value_t e{};
    e.header = {sizeof e, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    e.param_id = id;
    // -1 is CLAP's wildcard: the value applies to the whole plug-in, not to one note, port,
    // channel or key.
    e.note_id = -1;
    e.port_index = e.channel = e.key = -1;
    e.value = value;
    return e;
}

// Saving appends to bytes and leaves at alone; loading reads from at and moves it forward.
struct ByteStream {
    std::vector<uint8_t> bytes;
    size_t at = 0;
};

// Gives 0 when the plug-in has no audio-ports extension.
int audioPortChannels(const clap_plugin_t* plugin, bool input) {
    auto* ports = static_cast<const clap_plugin_audio_ports_t*>(plugin->get_extension(plugin, CLAP_EXT_AUDIO_PORTS));
    if (!ports) return 0;
    int channels = 0;
    for (uint32_t i = 0; i < ports->count(plugin, input); ++i) {
        clap_audio_port_info_t info{};
        // Only main ports count: a stereo main input beside a stereo side-chain gives 2, not 4.
        if (ports->get(plugin, i, input, &info) && (info.flags & CLAP_AUDIO_PORT_IS_MAIN))
            channels += int(info.channel_count);
    }
    return channels;
}

// The presets a plug-in's preset provider declares inside the plug-in
// (names and load keys), through the preset-discovery factory.
struct PresetList {
    // Filled in pairs, so names[i] and keys[i] belong to the same preset; hosted.loadPreset relies
    // on that index.
    std::vector<std::string> names, keys;
    bool pluginLocation = false;
};

// Asks the factory's first provider only. The provider's init declares its locations through the
// indexer, then get_metadata reports the presets through the receiver; both callbacks reach list
// through their data pointer. Without a factory or provider, list stays empty.
void discoverPresets(const clap_plugin_entry_t* entry, PresetList& list) {
    auto* factory = static_cast<const clap_preset_discovery_factory_t*>(entry->get_factory(CLAP_PRESET_DISCOVERY_FACTORY_ID));
    if (!factory || factory->count(factory) < 1) return;
    clap_preset_discovery_indexer_t indexer{CLAP_VERSION, "midsplit test host", "Midsplit", "", "1", &list,
                                            [](const clap_preset_discovery_indexer_t*, const clap_preset_discovery_filetype_t*) { return true; },
                                            [](const clap_preset_discovery_indexer_t* i, const clap_preset_discovery_location_t* l) {
                                                // Presets built into the plug-in have no path, so a
                                                // null location is part of the test. Other locations
                                                // are accepted but not searched.
                                                if (l->kind == CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN && !l->location)
                                                    static_cast<PresetList*>(i->indexer_data)->pluginLocation = true;
                                                return true;
                                            },
                                            [](const clap_preset_discovery_indexer_t*, const clap_preset_discovery_soundpack_t*) { return true; },
                                            [](const clap_preset_discovery_indexer_t*, const char*) -> const void* { return nullptr; }};
    const clap_preset_discovery_provider_t* provider =
        factory->create(factory, &indexer, factory->get_descriptor(factory, 0)->id);
    if (!provider) return;
    // init has to come first, since pluginLocation is set by the indexer callback during that
    // call.
    if (provider->init(provider) && list.pluginLocation) {
        clap_preset_discovery_metadata_receiver_t receiver{};
        receiver.receiver_data = &list;
        receiver.on_error = [](const clap_preset_discovery_metadata_receiver_t*, int32_t, const char*) {};
        receiver.begin_preset = [](const clap_preset_discovery_metadata_receiver_t* r, const char* name, const char* key) {
            auto& l = *static_cast<PresetList*>(r->receiver_data);
            l.names.push_back(name);
            l.keys.push_back(key);
            return true;
        };
        // The remaining callbacks do nothing but must be set, as the provider may call them
        // without a null check.
        receiver.add_plugin_id = [](const clap_preset_discovery_metadata_receiver_t*, const clap_universal_plugin_id_t*) {};
        receiver.set_soundpack_id = [](const clap_preset_discovery_metadata_receiver_t*, const char*) {};
        receiver.set_flags = [](const clap_preset_discovery_metadata_receiver_t*, uint32_t) {};
        receiver.add_creator = [](const clap_preset_discovery_metadata_receiver_t*, const char*) {};
        receiver.set_description = [](const clap_preset_discovery_metadata_receiver_t*, const char*) {};
        receiver.set_timestamps = [](const clap_preset_discovery_metadata_receiver_t*, clap_timestamp, clap_timestamp) {};
        receiver.add_feature = [](const clap_preset_discovery_metadata_receiver_t*, const char*) {};
        receiver.add_extra_info = [](const clap_preset_discovery_metadata_receiver_t*, const char*, const char*) {};
        // The null location matches the one declared for presets inside the plug-in.
        provider->get_metadata(provider, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, &receiver);
    }
    // Needed even when init failed, and before returning, because the provider holds a pointer to
    // the local indexer.
    provider->destroy(provider);
}

}  // namespace

// Opens the library, picks a plug-in by id, reads its description and wires up the HostedPlugin
// functions. Each failure returns early, before those functions are assigned, and releasing the
// session undoes whatever was set up so far.
HostedPlugin openClap(const std::string& path, const std::string& id) {
    HostedPlugin hosted;
    auto session = std::make_shared<ClapSession>();
    ClapSession& s = *session;
    s.library = openLibrary(path, hosted.error);
    if (!s.library) return hosted;
    s.entry = static_cast<const clap_plugin_entry_t*>(librarySymbol(s.library, "clap_entry"));
    if (!s.entry || !s.entry->init(path.c_str())) {
        // Cleared so that the destructor does not call deinit after a failed init.
        s.entry = nullptr;
        hosted.error = "no clap_entry, or its init failed";
        return hosted;
    }
    auto* factory = static_cast<const clap_plugin_factory_t*>(s.entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    if (!factory || factory->get_plugin_count(factory) < 1) {
        hosted.error = "no plug-in in the factory";
        return hosted;
    }
    const clap_plugin_descriptor_t* descriptor = nullptr;
    for (uint32_t i = 0; i < factory->get_plugin_count(factory); ++i) {
        const clap_plugin_descriptor_t* d = factory->get_plugin_descriptor(factory, i);
        // An empty id takes the first plug-in. Otherwise the loop runs to the end, so if two
        // descriptors shared an id the later one would be used.
        if (d && (id.empty() ? i == 0 : id == d->id)) descriptor = d;
    }
    if (!descriptor) {
        hosted.error = "no plug-in " + id + " in the factory";
        return hosted;
    }
    // Must be complete before create_plugin, which receives its address.
    s.host = {CLAP_VERSION, &s, "midsplit test host", "Midsplit", "", "1", hostExtension,
              [](const clap_host_t* h) {
                  // A plug-in may not change its latency while active and asks for a restart
                  // instead, so a request counts as a latency notice too. Nothing restarts here;
                  // the caller has to activate again.
                  ++sessionOf(h).latencyNotices;
                  ++sessionOf(h).restartRequests;
              },
              [](const clap_host_t*) {},
              [](const clap_host_t*) {}};
    s.plugin = factory->create_plugin(factory, &s.host, descriptor->id);
    if (!s.plugin || !s.plugin->init(s.plugin)) {
        hosted.error = "create_plugin or init failed";
        return hosted;
    }
    hosted.name = descriptor->name;
    hosted.vendor = descriptor->vendor ? descriptor->vendor : "";
    hosted.version = descriptor->version ? descriptor->version : "";
    hosted.url = descriptor->url ? descriptor->url : "";
    // features ends with a null pointer. "audio-effect" and "stereo" become "audio-effect|stereo".
    for (const char* const* feature = descriptor->features; feature && *feature; ++feature)
        hosted.category += (hosted.category.empty() ? "" : "|") + std::string(*feature);
    // CLAP allows get_extension only after init. These three are required because the functions
    // below use them without a null check.
    s.params = static_cast<const clap_plugin_params_t*>(s.plugin->get_extension(s.plugin, CLAP_EXT_PARAMS));
    s.latency = static_cast<const clap_plugin_latency_t*>(s.plugin->get_extension(s.plugin, CLAP_EXT_LATENCY));
    s.state = static_cast<const clap_plugin_state_t*>(s.plugin->get_extension(s.plugin, CLAP_EXT_STATE));
    if (!s.params || !s.latency || !s.state) {
        hosted.error = "missing the params, latency or state extension";
        return hosted;
    }
    for (uint32_t i = 0; i < s.params->count(s.plugin); ++i) {
        clap_param_info_t info{};
        s.params->get_info(s.plugin, i, &info);
        // A stepped parameter reports its number of steps, one less than its number of values: a
        // range of 0 to 3 gives 3. Continuous ones report 0.
        const bool stepped = info.flags & CLAP_PARAM_IS_STEPPED;
        hosted.parameters.push_back({info.id, info.name, info.min_value, info.max_value, info.default_value,
                                     bool(info.flags & CLAP_PARAM_IS_AUTOMATABLE),
                                     bool(info.flags & CLAP_PARAM_IS_BYPASS),
                                     stepped ? int(info.max_value - info.min_value) : 0});
    }
    // Optional: hosted.loadPreset does nothing when this is null.
    s.presetLoad = static_cast<const clap_plugin_preset_load_t*>(s.plugin->get_extension(s.plugin, CLAP_EXT_PRESET_LOAD));
    PresetList presets;
    discoverPresets(s.entry, presets);
    hosted.presets = presets.names;
    s.presetKeys = presets.keys;
    hosted.inputChannels = audioPortChannels(s.plugin, true);
    hosted.outputChannels = audioPortChannels(s.plugin, false);
    if (auto* ports = static_cast<const clap_plugin_audio_ports_t*>(s.plugin->get_extension(s.plugin, CLAP_EXT_AUDIO_PORTS))) {
        clap_audio_port_info_t info{};
        if (ports->count(s.plugin, false) >= 1 && ports->get(s.plugin, 0, false, &info) && info.port_type)
            hosted.outputPortType = info.port_type;
    }
    if (auto* surround = static_cast<const clap_plugin_surround_t*>(s.plugin->get_extension(s.plugin, CLAP_EXT_SURROUND))) {
        uint8_t map[32] = {};
        // Asks for output port 0 only; n is how many of the 32 entries the plug-in filled.
        const uint32_t n = surround->get_channel_map(s.plugin, false, 0, map, sizeof map);
        hosted.outputSpeakers.assign(map, map + n);
    }

    s.pending.reserve(64);  // parameter changes queued while processing allocate nothing
    ClapSession* p = &s;
    // Also serves as a restart: a running plug-in is stopped and deactivated first, since activate
    // is only valid on an inactive one. Blocks passed to process must then hold 1 to maxFrames
    // frames. If only start_processing fails, the result is false but the plug-in stays active
    // until deactivate.
    hosted.activate = [p](double rate, int maxFrames) {
        if (p->processing) p->plugin->stop_processing(p->plugin);
        if (p->active) p->plugin->deactivate(p->plugin);
        p->processing = false;
        p->active = p->plugin->activate(p->plugin, rate, 1, uint32_t(maxFrames));
        if (p->active) p->processing = p->plugin->start_processing(p->plugin);
        return p->active && p->processing;
    };
    hosted.deactivate = [p] {
        if (p->processing) p->plugin->stop_processing(p->plugin);
        if (p->active) p->plugin->deactivate(p->plugin);
        p->active = p->processing = false;
    };
    // While active, the value waits for the next process call, so hosted.get may still give the
    // old one until then.
    hosted.set = [p](uint32_t id, double value) {
        p->pending.push_back(paramEvent(id, value));
        // Outside processing a host hands values over through flush.
        if (!p->active) {
            EventList list{&p->pending};
            p->params->flush(p->plugin, &list.in, &list.out);
            p->pending.clear();
        }
    };
    hosted.setRaw = hosted.set;
    // offset counts frames from the start of the next block. Unlike set, this never flushes, even
    // when inactive.
    hosted.setAt = [p](uint32_t id, double value, int offset) {
        clap_event_param_value_t e = paramEvent(id, value);
        e.header.time = uint32_t(offset);
        // In time order, as the format wants them (no allocation: room is reserved).
        auto at = p->pending.end();
        while (at != p->pending.begin() && (at - 1)->header.time > e.header.time) --at;
        // The walk back stops at an equal time, so events for the same frame keep their order of
        // arrival: with 0, 64 and 128 queued, a new 64 lands between the old 64 and 128.
        p->pending.insert(at, e);
    };
    hosted.get = [p](uint32_t id) {
        // Stays -1 if the plug-in does not know the id and writes nothing.
        double value = -1.0;
        p->params->get_value(p->plugin, id, &value);
        return value;
    };
    hosted.text = [p](uint32_t id, double value) {
        char text[256] = {};
        return p->params->value_to_text(p->plugin, id, value, text, sizeof text) ? std::string(text) : std::string();
    };
    // in must hold 2 channel pointers and out at least this many, even for a plug-in that reports
    // fewer outputs.
    const uint32_t outputs = uint32_t(std::max(2, hosted.outputChannels));
    hosted.process = [p, outputs](float* const* in, float* const* out, int frames) {
        EventList list{&p->pending};
        clap_audio_buffer_t input{const_cast<float**>(in), nullptr, 2, 0, 0};
        clap_audio_buffer_t output{const_cast<float**>(out), nullptr, outputs, 0, 0};
        // The null transport marks a free-running host with no tempo or play position.
        clap_process_t process{p->steadyTime, uint32_t(frames), nullptr, &input, &output, 1, 1, &list.in, &list.out};
        p->plugin->process(p->plugin, &process);
        p->steadyTime += frames;
        // Only after process returns, because list reads straight from pending. clear keeps the
        // capacity, so the reserved room survives.
        p->pending.clear();
    };
    hosted.latency = [p] { return p->latency->get(p->plugin); };
    hosted.latencyNotices = [p] { return p->latencyNotices; };
    hosted.save = [p] {
        ByteStream stream;
        clap_ostream_t out{&stream, [](const clap_ostream_t* o, const void* data, uint64_t size) {
                               auto& bytes = static_cast<ByteStream*>(o->ctx)->bytes;
                               bytes.insert(bytes.end(), static_cast<const uint8_t*>(data),
                                            static_cast<const uint8_t*>(data) + size);
                               return int64_t(size);
                           }};
        // A failed save gives an empty vector, dropping whatever was already written.
        return p->state->save(p->plugin, &out) ? stream.bytes : std::vector<uint8_t>();
    };
    hosted.load = [p](const std::vector<uint8_t>& bytes) {
        ByteStream stream{bytes, 0};
        clap_istream_t in{&stream, [](const clap_istream_t* i, void* data, uint64_t size) {
                              auto& s = *static_cast<ByteStream*>(i->ctx);
                              // Short reads are normal and 0 marks the end: with 10 bytes stored,
                              // requests for 8 return 8, then 2, then 0.
                              const uint64_t n = std::min<uint64_t>(size, s.bytes.size() - s.at);
                              std::memcpy(data, s.bytes.data() + s.at, n);
                              s.at += n;
                              return int64_t(n);
                          }};
        return p->state->load(p->plugin, &in);
    };
    hosted.loadPreset = [p](int preset) {
        if (p->presetLoad && preset >= 0 && size_t(preset) < p->presetKeys.size())
            p->presetLoad->from_location(p->plugin, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr,
                                         p->presetKeys[size_t(preset)].c_str());
    };
    // The functions above capture a bare pointer, so this reference is what keeps the session, and
    // with it the plug-in, alive for them.
    hosted.keep = session;
    return hosted;
}
