// The VST3 upmix classes: one object that is its own edit controller, over
// daw/upmix_instance.h. Buses: stereo in, the layout out (5.1: L R C LFE Ls
// Rs, k51; 7.1: L R C LFE Ls Rs Sl Sr, k71 "music", Ls/Rs the back pair), in
// the layout rows' channel order. Parameter IDs are the controls' indices in
// kUpmixControls; the latency is fixed, so no restart is ever asked for.
#include "daw/vst3_upmix.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "daw/upmix_instance.h"
#include "daw/vst3_support.h"
#include "travesty/audio_processor.h"
#include "travesty/component.h"
#include "travesty/edit_controller.h"

namespace {

const char* const kLayoutOf[kVst3UpmixCount] = {"5.1", "7.1"};
const char* const kNames[kVst3UpmixCount] = {"Midsplit Upmix 5.1", "Midsplit Upmix 7.1"};

v3_speaker_arrangement speakerBit(Speaker s) {
    switch (s) {
        case Speaker::FrontLeft: return V3_SPEAKER_L;
        case Speaker::FrontRight: return V3_SPEAKER_R;
        case Speaker::Center: return V3_SPEAKER_C;
        case Speaker::Lfe: return V3_SPEAKER_LFE;
        case Speaker::BackLeft: return V3_SPEAKER_LS;
        case Speaker::BackRight: return V3_SPEAKER_RS;
        case Speaker::SideLeft: return V3_SPEAKER_SL;
        case Speaker::SideRight: return V3_SPEAKER_SR;
    }
    return 0;
}
// 5.1's surrounds are VST3's Ls Rs (k51), 7.1's sides its Sl Sr (k71).
v3_speaker_arrangement arrangementOf(const UpmixLayout& layout) {
    v3_speaker_arrangement a = 0;
    const bool hasBack = [&] {
        for (int i = 0; i < layout.channels; ++i)
            if (layout.order[i] == Speaker::BackLeft) return true;
        return false;
    }();
    for (int i = 0; i < layout.channels; ++i) {
        const Speaker s = layout.order[i];
        if (!hasBack && s == Speaker::SideLeft) a |= V3_SPEAKER_LS;
        else if (!hasBack && s == Speaker::SideRight) a |= V3_SPEAKER_RS;
        else a |= speakerBit(s);
    }
    return a;
}
constexpr v3_speaker_arrangement kStereo = V3_SPEAKER_L | V3_SPEAKER_R;


struct Vst3Upmix;
template <class Table>
struct Face {
    const Table* table;
    Vst3Upmix* owner;
};

struct Vst3Upmix {
    Face<v3_component_cpp> component;
    Face<v3_audio_processor_cpp> processor;
    Face<v3_edit_controller_cpp> controller;
    std::atomic<uint32_t> references{1};
    DawUpmix* instance = nullptr;
    v3_component_handler** handler = nullptr;
};

template <class Table>
Vst3Upmix& ownerOf(void* self) {
    return *static_cast<Face<Table>*>(self)->owner;
}
const UpmixLayout& layoutOf(void* self) { return *ownerOf<v3_funknown>(self).instance->effect->layout; }

int parameterOf(v3_param_id id) { return id < uint32_t(kUpmixParameterCount) ? int(id) : -1; }
double toNormalized(int parameter, double plain) {
    const ParamInfo& row = upmixParameterRow(parameter);
    const double held = heldInRange(row, plain);
    if (row.logarithmic) return std::log(held / row.minimum) / std::log(row.maximum / row.minimum);
    return (held - row.minimum) / (row.maximum - row.minimum);
}
double fromNormalized(int parameter, double normalized) {
    const ParamInfo& row = upmixParameterRow(parameter);
    if (std::isnan(normalized)) return row.defaultValue;
    const double n = normalized < 0.0 ? 0.0 : normalized > 1.0 ? 1.0 : normalized;
    if (row.toggled) return n >= 0.5 ? row.maximum : row.minimum;
    if (row.logarithmic) return heldInRange(row, row.minimum * std::pow(row.maximum / row.minimum, n));
    return heldInRange(row, row.minimum + n * (row.maximum - row.minimum));
}

// --- FUnknown ---

v3_result V3_API queryInterface(void* self, const v3_tuid iid, void** object);
uint32_t V3_API addReference(void* self) { return ++static_cast<Face<v3_funknown>*>(self)->owner->references; }
uint32_t V3_API release(void* self) {
    Vst3Upmix* p = static_cast<Face<v3_funknown>*>(self)->owner;
    const uint32_t left = --p->references;
    if (left == 0) {
        if (p->handler) v3_cpp_obj_unref(p->handler);
        dawUpmixDestroy(p->instance);
        delete p;
    }
    return left;
}
#define V3_UNKNOWN queryInterface, addReference, release

v3_result V3_API initialize(void*, v3_funknown**) { return V3_OK; }
v3_result V3_API terminate(void* self) {
    Vst3Upmix& p = ownerOf<v3_funknown>(self);
    if (p.handler) {
        v3_cpp_obj_unref(p.handler);
        p.handler = nullptr;
    }
    return V3_OK;
}

// --- component ---

v3_result V3_API controllerClassId(void*, v3_tuid) { return V3_NOT_IMPLEMENTED; }
v3_result V3_API setIoMode(void*, int32_t) { return V3_OK; }
int32_t V3_API busCount(void*, int32_t media, int32_t) { return media == V3_AUDIO ? 1 : 0; }
v3_result V3_API busInfo(void* self, int32_t media, int32_t direction, int32_t index, v3_bus_info* info) {
    if (media != V3_AUDIO || index != 0 || !info) return V3_INVALID_ARG;
    std::memset(info, 0, sizeof *info);
    info->media_type = V3_AUDIO;
    info->direction = direction;
    info->channel_count = direction == V3_INPUT ? 2 : layoutOf(self).channels;
    copyText(info->bus_name, direction == V3_INPUT ? "Stereo in" : layoutOf(self).channels == 6 ? "5.1 out" : "7.1 out");
    info->bus_type = V3_MAIN;
    info->flags = V3_DEFAULT_ACTIVE;
    return V3_OK;
}
v3_result V3_API routingInfo(void*, v3_routing_info*, v3_routing_info*) { return V3_NOT_IMPLEMENTED; }
v3_result V3_API activateBus(void*, int32_t media, int32_t, int32_t index, v3_bool) {
    return media == V3_AUDIO && index == 0 ? V3_OK : V3_INVALID_ARG;
}
v3_result V3_API setActive(void* self, v3_bool on) {
    Vst3Upmix& p = ownerOf<v3_funknown>(self);
    if (on) {
        if (!dawUpmixActivate(*p.instance, p.instance->sampleRate)) return V3_NOMEM;
    } else {
        dawUpmixDeactivate(*p.instance);
    }
    return V3_OK;
}
v3_result V3_API componentSetState(void* self, v3_bstream** stream) {
    std::string bytes;
    const v3_result result = readBytes(stream, bytes, 4096);
    if (result != V3_OK) return result;
    return dawUpmixLoadState(*ownerOf<v3_funknown>(self).instance, bytes.data(), bytes.size()) ? V3_OK
                                                                                              : V3_INVALID_ARG;
}
v3_result V3_API componentGetState(void* self, v3_bstream** stream) {
    return writeBytes(stream, dawUpmixState(*ownerOf<v3_funknown>(self).instance));
}
const v3_component_cpp kComponent = {{V3_UNKNOWN},
                                     {initialize, terminate},
                                     {controllerClassId, setIoMode, busCount, busInfo, routingInfo, activateBus,
                                      setActive, componentSetState, componentGetState}};

// --- audio processor ---

v3_result V3_API setArrangements(void* self, v3_speaker_arrangement* in, int32_t ins, v3_speaker_arrangement* out,
                                 int32_t outs) {
    return ins == 1 && outs == 1 && in && out && in[0] == kStereo && out[0] == arrangementOf(layoutOf(self))
               ? V3_TRUE
               : V3_FALSE;
}
v3_result V3_API getArrangement(void* self, int32_t direction, int32_t index, v3_speaker_arrangement* arrangement) {
    if (index != 0 || !arrangement) return V3_INVALID_ARG;
    *arrangement = direction == V3_INPUT ? kStereo : arrangementOf(layoutOf(self));
    return V3_OK;
}
v3_result V3_API canProcess(void*, int32_t size) { return size == V3_SAMPLE_32 ? V3_OK : V3_NOT_IMPLEMENTED; }
uint32_t V3_API latencySamples(void* self) { return uint32_t(dawUpmixLatency(*ownerOf<v3_funknown>(self).instance)); }
v3_result V3_API setupProcessing(void* self, v3_process_setup* setup) {
    if (!setup || setup->symbolic_sample_size != V3_SAMPLE_32) return V3_INVALID_ARG;
    DawUpmix& u = *ownerOf<v3_funknown>(self).instance;
    if (u.active) return V3_FALSE;
    u.sampleRate = setup->sample_rate >= 1.0 && setup->sample_rate < 1e9 ? int(setup->sample_rate + 0.5) : 0;
    return V3_OK;
}
v3_result V3_API setProcessing(void*, v3_bool) { return V3_OK; }

const Vst3Parameters kQueueParameters = {[](v3_param_id id) {
                                             const int parameter = parameterOf(id);
                                             return parameter < 0 ? kNoParameter : parameter;
                                         },
                                         fromNormalized};

v3_result V3_API process(void* self, v3_process_data* data) {
    DawUpmix& u = *ownerOf<v3_funknown>(self).instance;
    if (!data) return V3_INVALID_ARG;
    QueueReader reader;
    const DawEvents events = readQueues(reader, kQueueParameters, data->input_params);
    const bool audio = data->nframes > 0 && data->num_input_buses >= 1 && data->num_output_buses >= 1 &&
                       data->inputs && data->outputs && data->inputs[0].num_channels >= 2 &&
                       data->outputs[0].num_channels >= dawUpmixOutputs(u) && data->inputs[0].channel_buffers_32 &&
                       data->outputs[0].channel_buffers_32 && data->symbolic_sample_size == V3_SAMPLE_32;
    if (!audio) {
        dawUpmixApplyEvents(u, events);
        return V3_OK;
    }
    dawUpmixProcess(u, data->inputs[0].channel_buffers_32, data->outputs[0].channel_buffers_32,
                    uint32_t(data->nframes), events);
    data->outputs[0].channel_silence_bitset = 0;
    return V3_OK;
}
uint32_t V3_API tailSamples(void*) { return 0; }
const v3_audio_processor_cpp kProcessor = {{V3_UNKNOWN},
                                           {setArrangements, getArrangement, canProcess, latencySamples,
                                            setupProcessing, setProcessing, process, tailSamples}};

// --- edit controller ---

v3_result V3_API controllerSetComponentState(void*, v3_bstream**) { return V3_OK; }  // its own state already
v3_result V3_API controllerSetState(void*, v3_bstream**) { return V3_OK; }
v3_result V3_API controllerGetState(void*, v3_bstream**) { return V3_OK; }
int32_t V3_API parameterCount(void*) { return kUpmixParameterCount; }
v3_result V3_API parameterInfo(void*, int32_t index, v3_param_info* info) {
    if (index < 0 || index >= kUpmixParameterCount || !info) return V3_INVALID_ARG;
    const ParamInfo& row = upmixParameterRow(index);
    std::memset(info, 0, sizeof *info);
    info->param_id = uint32_t(index);
    copyText(info->title, row.name);
    copyText(info->short_title, row.name);
    copyText(info->units, !row.unit ? "" : !std::strcmp(row.unit, "db") ? "dB" : !std::strcmp(row.unit, "hz") ? "Hz" : "");
    info->step_count = row.toggled ? 1 : 0;
    info->default_normalised_value = toNormalized(index, row.defaultValue);
    info->flags = V3_PARAM_CAN_AUTOMATE;
    return V3_OK;
}
v3_result V3_API stringForValue(void*, v3_param_id id, double normalized, v3_str_128 text) {
    const int parameter = parameterOf(id);
    if (parameter < 0) return V3_INVALID_ARG;
    const ParamInfo& row = upmixParameterRow(parameter);
    const double held = fromNormalized(parameter, normalized);
    const bool db = row.unit && !std::strcmp(row.unit, "db"), hz = row.unit && !std::strcmp(row.unit, "hz");
    char out[128];
    if (row.toggled)
        std::snprintf(out, sizeof out, "%s", held > 0.5 ? "On" : "Off");
    else if (row.silentBelow && held <= row.minimum)
        std::snprintf(out, sizeof out, "-inf%s", db ? " dB" : "");
    else
        std::snprintf(out, sizeof out, "%.*f%s", hz ? 0 : db ? 1 : 2, held, db ? " dB" : hz ? " Hz" : "");
    copyText(text, out);
    return V3_OK;
}
v3_result V3_API valueForString(void*, v3_param_id, int16_t*, double*) { return V3_NOT_IMPLEMENTED; }
double V3_API normalizedToPlain(void*, v3_param_id id, double normalized) {
    const int parameter = parameterOf(id);
    return parameter < 0 ? 0.0 : fromNormalized(parameter, normalized);
}
double V3_API plainToNormalized(void*, v3_param_id id, double plain) {
    const int parameter = parameterOf(id);
    return parameter < 0 ? 0.0 : toNormalized(parameter, plain);
}
double V3_API getNormalized(void* self, v3_param_id id) {
    const int parameter = parameterOf(id);
    return parameter < 0 ? 0.0 : toNormalized(parameter, dawUpmixGet(*ownerOf<v3_funknown>(self).instance, parameter));
}
// While inactive the value at once (a state saved next holds it); while
// active it reaches the audio side in the process call's queue.
v3_result V3_API setNormalized(void* self, v3_param_id id, double normalized) {
    const int parameter = parameterOf(id);
    if (parameter < 0) return V3_INVALID_ARG;
    DawUpmix& u = *ownerOf<v3_funknown>(self).instance;
    if (!u.active) dawUpmixSet(u, parameter, fromNormalized(parameter, normalized));
    return V3_OK;
}
v3_result V3_API setHandler(void* self, v3_component_handler** handler) {
    Vst3Upmix& p = ownerOf<v3_funknown>(self);
    if (handler) v3_cpp_obj_ref(handler);
    if (p.handler) v3_cpp_obj_unref(p.handler);
    p.handler = handler;
    return V3_OK;
}
v3_plugin_view** V3_API createView(void*, const char*) { return nullptr; }
const v3_edit_controller_cpp kController = {
    {V3_UNKNOWN},
    {initialize, terminate},
    {controllerSetComponentState, controllerSetState, controllerGetState, parameterCount, parameterInfo,
     stringForValue, valueForString, normalizedToPlain, plainToNormalized, getNormalized, setNormalized, setHandler,
     createView}};

v3_result V3_API queryInterface(void* self, const v3_tuid iid, void** object) {
    Vst3Upmix& p = *static_cast<Face<v3_funknown>*>(self)->owner;
    void* face = nullptr;
    if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_plugin_base_iid) ||
        v3_tuid_match(iid, v3_component_iid))
        face = &p.component;
    else if (v3_tuid_match(iid, v3_audio_processor_iid))
        face = &p.processor;
    else if (v3_tuid_match(iid, v3_edit_controller_iid))
        face = &p.controller;
    if (object) *object = face;
    if (!face) return V3_NO_INTERFACE;
    ++p.references;
    return V3_OK;
}

}  // namespace

// Stored in projects: never changed. Four native words, as the stereo class's.
void vst3UpmixClassId(int index, v3_tuid id) {
    const uint32_t words[4] = {fourCc('M', 's', 'p', 'l'), fourCc('U', 'p', 'm', 'x'),
                               index == 0 ? fourCc('5', '.', '1', ' ') : fourCc('7', '.', '1', ' '), 0};
    std::memcpy(id, words, sizeof words);
}

const char* vst3UpmixName(int index) { return index >= 0 && index < kVst3UpmixCount ? kNames[index] : ""; }

v3_result vst3UpmixCreate(const v3_tuid cid, const v3_tuid iid, void** object) {
    *object = nullptr;
    for (int i = 0; i < kVst3UpmixCount; ++i) {
        v3_tuid mine;
        vst3UpmixClassId(i, mine);
        if (!v3_tuid_match(cid, mine)) continue;
        const EffectInfo* effect = upmixRow(kLayoutOf[i]);
        if (!effect) return V3_NO_INTERFACE;
        Vst3Upmix* p = new (std::nothrow) Vst3Upmix();
        if (!p) return V3_NOMEM;
        p->instance = dawUpmixCreate(*effect);
        if (!p->instance) {
            delete p;
            return V3_NOMEM;
        }
        p->component = {&kComponent, p};
        p->processor = {&kProcessor, p};
        p->controller = {&kController, p};
        const v3_result result = queryInterface(&p->component, iid, object);
        release(&p->component);
        return result;
    }
    return V3_NO_INTERFACE;
}
