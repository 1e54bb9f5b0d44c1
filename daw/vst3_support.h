// What the VST3 classes (daw/vst3_plugin.cpp, daw/vst3_upmix.cpp) share on
// the travesty definitions: class-ID words, text, the state's bytes through
// a stream, a block's parameter queues read as events in offset order, and
// the COM plumbing both objects answer alike. The plumbing's templates take
// the class's own object record as Owner: faces component, processor and
// controller, then references, instance (with active and sampleRate) and
// handler; each class keeps its own tables.
#pragma once

#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "daw/events.h"
#include "travesty/audio_processor.h"
#include "travesty/base.h"
#include "travesty/bstream.h"
#include "travesty/component.h"
#include "travesty/edit_controller.h"

constexpr uint32_t fourCc(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) << 24 | uint32_t(uint8_t(b)) << 16 | uint32_t(uint8_t(c)) << 8 | uint32_t(uint8_t(d));
}

inline void copyText(v3_str_128 out, const char* text) {
    int i = 0;
    for (; i < 127 && text[i]; ++i) out[i] = int16_t(uint8_t(text[i]));
    out[i] = 0;
}

// A stream's bytes, at most limit of them (more: V3_INVALID_ARG).
inline v3_result readBytes(v3_bstream** stream, std::string& bytes, std::size_t limit) {
    if (!stream) return V3_INVALID_ARG;
    char chunk[4096];
    for (;;) {
        int32_t n = 0;
        if (v3_cpp_obj(stream)->read(stream, chunk, sizeof chunk, &n) != V3_OK || n < 0) return V3_INTERNAL_ERR;
        if (n == 0) return V3_OK;
        bytes.append(chunk, std::size_t(n));
        if (bytes.size() > limit) return V3_INVALID_ARG;
    }
}

inline v3_result writeBytes(v3_bstream** stream, std::string bytes) {
    if (!stream) return V3_INVALID_ARG;
    for (std::size_t done = 0; done < bytes.size();) {
        int32_t n = 0;
        if (v3_cpp_obj(stream)->write(stream, &bytes[done], int32_t(bytes.size() - done), &n) != V3_OK || n <= 0)
            return V3_INTERNAL_ERR;
        done += std::size_t(n);
    }
    return V3_OK;
}

// A class's parameters as its queues name them: the parameter of an ID
// (kNoParameter for one it does not have), and its plain value.
constexpr int kNoParameter = INT_MIN;
struct Vst3Parameters {
    int (*of)(v3_param_id id);
    double (*plain)(int parameter, double normalized);
};

// The points of a block's queues in sample-offset order (a merge over the
// queues; each queue's points are in order).
struct QueueReader {
    static constexpr int32_t kMaxQueues = 64;  // read per block; more are unknown IDs
    Vst3Parameters parameters;
    v3_param_value_queue** queues[kMaxQueues];
    int parameter[kMaxQueues];
    int32_t next[kMaxQueues];
    int32_t points[kMaxQueues];
    int count = 0;

    static bool nextEvent(void* context, DawEvent& event) {
        QueueReader& r = *static_cast<QueueReader*>(context);
        int best = -1;
        int32_t bestOffset = 0;
        double bestValue = 0.0;
        for (int q = 0; q < r.count; ++q) {
            if (r.next[q] >= r.points[q]) continue;
            int32_t offset = 0;
            double value = 0.0;
            if (v3_cpp_obj(r.queues[q])->get_point(r.queues[q], r.next[q], &offset, &value) != V3_OK) {
                r.next[q] = r.points[q];
                continue;
            }
            if (best < 0 || offset < bestOffset) {
                best = q;
                bestOffset = offset;
                bestValue = value;
            }
        }
        if (best < 0) return false;
        ++r.next[best];
        event.frame = bestOffset > 0 ? uint32_t(bestOffset) : 0;
        event.parameter = r.parameter[best];
        event.value = r.parameters.plain(r.parameter[best], bestValue);
        return true;
    }
};

// The block's events, through reader.
inline DawEvents readQueues(QueueReader& r, Vst3Parameters parameters, v3_param_changes** changes) {
    r.parameters = parameters;
    r.count = 0;
    const int32_t n = changes ? v3_cpp_obj(changes)->get_param_count(changes) : 0;
    for (int32_t i = 0; i < n && r.count < QueueReader::kMaxQueues; ++i) {
        v3_param_value_queue** queue = v3_cpp_obj(changes)->get_param_data(changes, i);
        if (!queue) continue;
        const int parameter = parameters.of(v3_cpp_obj(queue)->get_param_id(queue));
        if (parameter == kNoParameter) continue;
        r.queues[r.count] = queue;
        r.parameter[r.count] = parameter;
        r.next[r.count] = 0;
        r.points[r.count] = v3_cpp_obj(queue)->get_point_count(queue);
        ++r.count;
    }
    return {&r, &QueueReader::nextEvent};
}

// --- the plumbing ---

// One interface of an object: its table and the object it belongs to.
template <class Owner, class Table>
struct Vst3Face {
    const Table* table;
    Owner* owner;
};

template <class Owner>
Owner& vst3Owner(void* self) {
    return *static_cast<Vst3Face<Owner, v3_funknown>*>(self)->owner;
}

template <class Owner>
uint32_t V3_API vst3AddReference(void* self) {
    return ++vst3Owner<Owner>(self).references;
}

// The last reference gone: the handler let go, the instance destroyed.
template <class Owner, auto destroy>
uint32_t V3_API vst3Release(void* self) {
    Owner* p = &vst3Owner<Owner>(self);
    const uint32_t left = --p->references;
    if (left == 0) {
        if (p->handler) v3_cpp_obj_unref(p->handler);
        destroy(p->instance);
        delete p;
    }
    return left;
}

// A new object record holding create(args...)'s instance, or null when memory
// runs out (for either); the caller points its faces at the class's tables.
template <class Owner, auto create, class... Args>
Owner* vst3NewOwner(const Args&... args) {
    Owner* p = new (std::nothrow) Owner();
    if (!p) return nullptr;
    p->instance = create(args...);
    if (!p->instance) {
        delete p;
        return nullptr;
    }
    return p;
}

template <class Owner>
void* vst3NoMoreFaces(Owner&, const uint8_t*) {
    return nullptr;
}

// FUnknown, the plug-in base and the component are the component face; the
// processor and controller theirs; more names the class's other faces.
template <class Owner, void* (*more)(Owner&, const uint8_t*) = vst3NoMoreFaces<Owner>>
v3_result V3_API vst3Query(void* self, const v3_tuid iid, void** object) {
    Owner& p = vst3Owner<Owner>(self);
    void* face = nullptr;
    if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_plugin_base_iid) ||
        v3_tuid_match(iid, v3_component_iid))
        face = &p.component;
    else if (v3_tuid_match(iid, v3_audio_processor_iid))
        face = &p.processor;
    else if (v3_tuid_match(iid, v3_edit_controller_iid))
        face = &p.controller;
    else
        face = more(p, iid);
    if (object) *object = face;
    if (!face) return V3_NO_INTERFACE;
    ++p.references;
    return V3_OK;
}

inline v3_result V3_API vst3Initialize(void*, v3_funknown**) { return V3_OK; }
template <class Owner>
v3_result V3_API vst3Terminate(void* self) {
    Owner& p = vst3Owner<Owner>(self);
    if (p.handler) {
        v3_cpp_obj_unref(p.handler);
        p.handler = nullptr;
    }
    return V3_OK;
}

// The component's calls: one audio bus each way, its own controller.
inline v3_result V3_API vst3ControllerClassId(void*, v3_tuid) { return V3_NOT_IMPLEMENTED; }
inline v3_result V3_API vst3SetIoMode(void*, int32_t) { return V3_OK; }
inline int32_t V3_API vst3BusCount(void*, int32_t media, int32_t) { return media == V3_AUDIO ? 1 : 0; }
inline v3_result vst3BusInfo(int32_t media, int32_t direction, int32_t index, v3_bus_info* info, int32_t channels,
                             const char* name) {
    if (media != V3_AUDIO || index != 0 || !info) return V3_INVALID_ARG;
    std::memset(info, 0, sizeof *info);
    info->media_type = V3_AUDIO;
    info->direction = direction;
    info->channel_count = channels;
    copyText(info->bus_name, name);
    info->bus_type = V3_MAIN;
    info->flags = V3_DEFAULT_ACTIVE;
    return V3_OK;
}
inline v3_result V3_API vst3RoutingInfo(void*, v3_routing_info*, v3_routing_info*) { return V3_NOT_IMPLEMENTED; }
inline v3_result V3_API vst3ActivateBus(void*, int32_t media, int32_t, int32_t index, v3_bool) {
    return media == V3_AUDIO && index == 0 ? V3_OK : V3_INVALID_ARG;
}
template <class Owner, auto activate, auto deactivate>
v3_result V3_API vst3SetActive(void* self, v3_bool on) {
    Owner& p = vst3Owner<Owner>(self);
    if (on) {
        if (!activate(*p.instance, p.instance->sampleRate)) return V3_NOMEM;
    } else {
        deactivate(*p.instance);
    }
    return V3_OK;
}

// The processor's calls: 32-bit samples, the rate taken while inactive.
constexpr v3_speaker_arrangement kVst3Stereo = V3_SPEAKER_L | V3_SPEAKER_R;
inline v3_result vst3Arrangements(const v3_speaker_arrangement* in, int32_t ins, const v3_speaker_arrangement* out,
                                  int32_t outs, v3_speaker_arrangement output) {
    return ins == 1 && outs == 1 && in && out && in[0] == kVst3Stereo && out[0] == output ? V3_TRUE : V3_FALSE;
}
inline v3_result V3_API vst3CanProcess(void*, int32_t size) {
    return size == V3_SAMPLE_32 ? V3_OK : V3_NOT_IMPLEMENTED;
}
template <class Owner>
v3_result V3_API vst3SetupProcessing(void* self, v3_process_setup* setup) {
    if (!setup || setup->symbolic_sample_size != V3_SAMPLE_32) return V3_INVALID_ARG;
    auto& instance = *vst3Owner<Owner>(self).instance;
    if (instance.active) return V3_FALSE;
    instance.sampleRate = setup->sample_rate >= 1.0 && setup->sample_rate < 1e9 ? int(setup->sample_rate + 0.5) : 0;
    return V3_OK;
}
inline v3_result V3_API vst3SetProcessing(void*, v3_bool) { return V3_OK; }
inline uint32_t V3_API vst3TailSamples(void*) { return 0; }
// Whether a process call carries audio: stereo in, outputs channels out.
inline bool vst3HasAudio(const v3_process_data& data, int outputs) {
    return data.nframes > 0 && data.num_input_buses >= 1 && data.num_output_buses >= 1 && data.inputs &&
           data.outputs && data.inputs[0].num_channels >= 2 && data.outputs[0].num_channels >= outputs &&
           data.inputs[0].channel_buffers_32 && data.outputs[0].channel_buffers_32 &&
           data.symbolic_sample_size == V3_SAMPLE_32;
}

// A process call: the queues read through parameters, the block run (run:
// the instance's process) or, for a call without audio, the events taken
// alone (flush: a host's parameter flush).
template <auto run, auto flush, class Instance>
v3_result vst3Process(Instance& instance, int outputs, Vst3Parameters parameters, v3_process_data* data) {
    if (!data) return V3_INVALID_ARG;
    QueueReader reader;
    const DawEvents events = readQueues(reader, parameters, data->input_params);
    if (!vst3HasAudio(*data, outputs)) {
        flush(instance, events);
        return V3_OK;
    }
    run(instance, data->inputs[0].channel_buffers_32, data->outputs[0].channel_buffers_32, uint32_t(data->nframes),
        events);
    data->outputs[0].channel_silence_bitset = 0;
    return V3_OK;
}

// The controller's calls: no state of its own, no editor.
inline v3_result V3_API vst3ControllerState(void*, v3_bstream**) { return V3_OK; }
inline v3_plugin_view** V3_API vst3CreateView(void*, const char*) { return nullptr; }
template <class Owner>
void vst3TakeHandler(Owner& p, v3_component_handler** handler) {
    if (handler) v3_cpp_obj_ref(handler);
    if (p.handler) v3_cpp_obj_unref(p.handler);
    p.handler = handler;
}
