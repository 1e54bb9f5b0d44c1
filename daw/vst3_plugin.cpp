// The VST3 face on the VST3 interface definitions DPF ships ("travesty",
// ISC; Steinberg's own headers are GPL-3.0 or Steinberg's licence in the
// versions Debian and the mirrors carry): one stereo audio effect class that
// is its own edit controller, every call handed to the DAW instance
// (daw/instance.h), and the upmix classes of daw/vst3_upmix.cpp. The class ID, the parameter IDs and the state are those
// of the releases before, so projects keep their plug-in, automation and
// settings.
//
// Parameter changes arrive as the process call's queues: every point is an
// event at its sample offset. The edit controller's values are the
// instance's, so a state saved before any audio holds what was set. Latency:
// fixed while active; when a new effect's own differs the host hears of it
// through restartComponent(kLatencyChanged) from the edit controller's
// thread (never the audio thread), and the new latency holds from the next
// activation.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>

#include "daw/instance.h"
#include "daw/vst3_support.h"
#include "daw/vst3_upmix.h"
#include "midsplit_version.h"
#include "travesty/audio_processor.h"
#include "travesty/component.h"
#include "travesty/edit_controller.h"
#include "travesty/factory.h"
#include "travesty/unit.h"

namespace {

// The class ID as the releases before built it: four native words.
void classId(v3_tuid id) {
    const uint32_t words[4] = {fourCc('D', 'P', 'F', ' '), fourCc('c', 'l', 'a', 's'), fourCc('M', 's', 'p', 'l'), 0};
    std::memcpy(id, words, sizeof words);
}

constexpr int32_t kProgramListId = 1;
std::string asciiOf(const int16_t* text) {
    std::string s;
    for (int i = 0; i < 128 && text[i]; ++i) s += text[i] > 0 && text[i] < 128 ? char(text[i]) : '?';
    return s;
}

// The parameter a VST3 ID names, or -1.
int parameterOf(v3_param_id id) {
    return id >= kVst3FirstParameterId && id < kVst3FirstParameterId + kDawParameterCount
               ? int(id - kVst3FirstParameterId)
               : -1;
}

struct Vst3Plugin;
template <class Table>
using Face = Vst3Face<Vst3Plugin, Table>;

struct Vst3Plugin {
    Face<v3_component_cpp> component;
    Face<v3_audio_processor_cpp> processor;
    Face<v3_edit_controller_cpp> controller;
    Face<v3_unit_information_cpp> units;
    Face<v3_process_context_requirements_cpp> context;
    std::atomic<uint32_t> references{1};
    DawInstance* instance = nullptr;
    v3_component_handler** handler = nullptr;
    uint32_t toldLatency = 0;  // the latency the host last read or heard of
};

Vst3Plugin& ownerOf(void* self) { return vst3Owner<Vst3Plugin>(self); }

// The latency the host reads has changed since it last heard: tell it (the
// edit controller's thread).
void noticeLatency(Vst3Plugin& p) {
    const uint32_t now = uint32_t(dawLatency(*p.instance));
    if (now == p.toldLatency && !p.instance->restartWanted.load(std::memory_order_relaxed)) return;
    p.instance->restartWanted.store(false, std::memory_order_relaxed);
    const bool wanted = now != p.toldLatency || p.instance->active;
    p.toldLatency = now;
    if (wanted && p.handler) v3_cpp_obj(p.handler)->restart_component(p.handler, V3_RESTART_LATENCY_CHANGED);
}

// A new effect chosen from the edit controller while active: its latency
// waits for the restart the host is asked for.
void noticeEffect(Vst3Plugin& p) {
    DawInstance& d = *p.instance;
    if (d.active) {
        const int wanted = processorLatency(*d.processors[selectedEffect(dawGet(d, ParamEffect))]);
        if (uint32_t(wanted) != uint32_t(d.latency) && p.handler)
            v3_cpp_obj(p.handler)->restart_component(p.handler, V3_RESTART_LATENCY_CHANGED);
        return;
    }
    noticeLatency(p);
}

// The units and the context requirements, besides the shared faces.
void* moreFaces(Vst3Plugin& p, const uint8_t* iid) {
    if (v3_tuid_match(iid, v3_unit_information_iid)) return &p.units;
    if (v3_tuid_match(iid, v3_process_context_requirements_iid)) return &p.context;
    return nullptr;
}
#define V3_UNKNOWN \
    vst3Query<Vst3Plugin, moreFaces>, vst3AddReference<Vst3Plugin>, vst3Release<Vst3Plugin, dawDestroy>
#define V3_PLUGIN_BASE vst3Initialize, vst3Terminate<Vst3Plugin>

// --- state, both ways ---

v3_result readStream(v3_bstream** stream, DawState& state) {
    std::string bytes;
    const v3_result result = readBytes(stream, bytes, kMaxStateBytes);
    if (result != V3_OK) return result;
    return readState(bytes.data(), bytes.size(), state) ? V3_OK : V3_INVALID_ARG;
}

// Every value may have changed (a state, a program): hosts read them again.
void noticeValues(Vst3Plugin& p) {
    if (p.handler) v3_cpp_obj(p.handler)->restart_component(p.handler, V3_RESTART_PARAM_VALUES_CHANGED);
}

// A state loaded: hosts load states from within their own session loading
// (Ardour holds its locks there, and a restart request from inside it never
// returned), and read the values and the latency afterwards. So the host is
// asked for nothing, unless the state's effect is later than the latency it
// was told while active (an extraction effect into a playing vocal remover),
// which only a restart can put right.
v3_result loadStream(Vst3Plugin& p, v3_bstream** stream) {
    DawState state;
    const v3_result result = readStream(stream, state);
    if (result != V3_OK) return result;
    dawLoadState(*p.instance, state);
    DawInstance& d = *p.instance;
    if (d.active && processorLatency(*d.processors[selectedEffect(dawGet(d, ParamEffect))]) > d.latency && p.handler)
        v3_cpp_obj(p.handler)->restart_component(p.handler, V3_RESTART_LATENCY_CHANGED);
    return V3_OK;
}

v3_result saveStream(Vst3Plugin& p, v3_bstream** stream) { return writeBytes(stream, writeState(dawState(*p.instance))); }

// --- component ---

v3_result V3_API busInfo(void*, int32_t media, int32_t direction, int32_t index, v3_bus_info* info) {
    return vst3BusInfo(media, direction, index, info, 2, direction == V3_INPUT ? "Stereo in" : "Stereo out");
}
v3_result V3_API componentSetState(void* self, v3_bstream** stream) {
    return loadStream(ownerOf(self), stream);
}
v3_result V3_API componentGetState(void* self, v3_bstream** stream) {
    return saveStream(ownerOf(self), stream);
}

const v3_component_cpp kComponent = {{V3_UNKNOWN},
                                     {V3_PLUGIN_BASE},
                                     {vst3ControllerClassId, vst3SetIoMode, vst3BusCount, busInfo, vst3RoutingInfo,
                                      vst3ActivateBus, vst3SetActive<Vst3Plugin, dawActivate, dawDeactivate>,
                                      componentSetState, componentGetState}};

// --- audio processor ---

v3_result V3_API setArrangements(void*, v3_speaker_arrangement* in, int32_t ins, v3_speaker_arrangement* out,
                                 int32_t outs) {
    return vst3Arrangements(in, ins, out, outs, kVst3Stereo);
}
v3_result V3_API getArrangement(void*, int32_t, int32_t index, v3_speaker_arrangement* arrangement) {
    if (index != 0 || !arrangement) return V3_INVALID_ARG;
    *arrangement = kVst3Stereo;
    return V3_OK;
}
uint32_t V3_API latencySamples(void* self) {
    Vst3Plugin& p = ownerOf(self);
    p.toldLatency = uint32_t(dawLatency(*p.instance));
    return p.toldLatency;
}

// The program's normalized value as its index.
double fromNormalizedProgram(double normalized) {
    if (!(normalized >= 0.0)) return 0.0;
    return normalized >= 1.0 ? kDawProgramCount - 1 : double(int(normalized * (kDawProgramCount - 1) + 0.5));
}

// The queues' parameters: the program, then the DAW parameters.
const Vst3Parameters kQueueParameters = {
    [](v3_param_id id) {
        if (id == kVst3ProgramParameterId) return kProgramEvent;
        const int parameter = parameterOf(id);
        return parameter < 0 ? kNoParameter : parameter;
    },
    [](int parameter, double normalized) {
        return parameter == kProgramEvent ? fromNormalizedProgram(normalized) : fromNormalized(parameter, normalized);
    }};

v3_result V3_API process(void* self, v3_process_data* data) {
    return vst3Process<dawProcess, dawApplyEvents>(*ownerOf(self).instance, 2, kQueueParameters, data);
}
const v3_audio_processor_cpp kProcessor = {{V3_UNKNOWN},
                                           {setArrangements, getArrangement, vst3CanProcess, latencySamples,
                                            vst3SetupProcessing<Vst3Plugin>, vst3SetProcessing, process,
                                            vst3TailSamples}};

// --- edit controller ---

// The component's state, which this object already holds: only checked.
v3_result V3_API controllerSetComponentState(void*, v3_bstream** stream) {
    DawState state;
    return readStream(stream, state);
}
int32_t V3_API parameterCount(void*) { return 1 + kDawParameterCount; }
v3_result V3_API parameterInfo(void*, int32_t index, v3_param_info* info) {
    if (index < 0 || index > kDawParameterCount || !info) return V3_INVALID_ARG;
    std::memset(info, 0, sizeof *info);
    if (index == 0) {
        info->param_id = kVst3ProgramParameterId;
        copyText(info->title, "Program");
        copyText(info->short_title, "Program");
        info->step_count = kDawProgramCount - 1;
        info->unit_id = 0;
        info->flags = V3_PARAM_PROGRAM_CHANGE | V3_PARAM_IS_LIST | V3_PARAM_CAN_AUTOMATE;
        return V3_OK;
    }
    const int parameter = index - 1;
    const DawParameterInfo p = dawParameterInfo(parameter);
    info->param_id = kVst3FirstParameterId + uint32_t(parameter);
    copyText(info->title, p.name);
    copyText(info->short_title, p.name);
    copyText(info->units, p.unit);
    info->step_count = p.steps;
    info->default_normalised_value = toNormalized(parameter, p.defaultValue);
    info->unit_id = 0;
    info->flags = V3_PARAM_CAN_AUTOMATE;
    if (parameter == ParamEffect) info->flags |= V3_PARAM_IS_LIST;
    if (p.bypass) info->flags |= V3_PARAM_IS_BYPASS;
    return V3_OK;
}
v3_result V3_API stringForValue(void*, v3_param_id id, double normalized, v3_str_128 text) {
    if (id == kVst3ProgramParameterId) {
        copyText(text, dawProgramName(int(fromNormalizedProgram(normalized))));
        return V3_OK;
    }
    const int parameter = parameterOf(id);
    if (parameter < 0) return V3_INVALID_ARG;
    char out[128];
    valueText(parameter, fromNormalized(parameter, normalized), out, sizeof out);
    copyText(text, out);
    return V3_OK;
}
v3_result V3_API valueForString(void*, v3_param_id id, int16_t* text, double* normalized) {
    const int parameter = parameterOf(id);
    double plain = 0.0;
    if (parameter < 0 || !text || !normalized || !valueFromText(parameter, asciiOf(text).c_str(), plain))
        return V3_INVALID_ARG;
    *normalized = toNormalized(parameter, plain);
    return V3_OK;
}
double V3_API normalizedToPlain(void*, v3_param_id id, double normalized) {
    if (id == kVst3ProgramParameterId) return fromNormalizedProgram(normalized);
    const int parameter = parameterOf(id);
    return parameter < 0 ? 0.0 : fromNormalized(parameter, normalized);
}
double V3_API plainToNormalized(void*, v3_param_id id, double plain) {
    if (id == kVst3ProgramParameterId)
        return !(plain > 0.0) ? 0.0 : plain >= kDawProgramCount - 1 ? 1.0 : plain / (kDawProgramCount - 1);
    const int parameter = parameterOf(id);
    return parameter < 0 ? 0.0 : toNormalized(parameter, plain);
}
double V3_API getNormalized(void* self, v3_param_id id) {
    Vst3Plugin& p = ownerOf(self);
    if (id == kVst3ProgramParameterId)
        return plainToNormalized(self, id, p.instance->program.load(std::memory_order_relaxed));
    const int parameter = parameterOf(id);
    return parameter < 0 ? 0.0 : toNormalized(parameter, dawGet(*p.instance, parameter));
}
// The host's edit: while inactive it is the value at once (a state saved
// next holds it); while active the same value reaches the audio side in
// the process call's queue as well.
v3_result V3_API setNormalized(void* self, v3_param_id id, double normalized) {
    Vst3Plugin& p = ownerOf(self);
    if (id == kVst3ProgramParameterId) {  // a user's choice: its values at once, whether active or not
        const int program = int(fromNormalizedProgram(normalized));
        const bool changed = program != p.instance->program.load(std::memory_order_relaxed);
        dawLoadProgram(*p.instance, program);
        if (changed) noticeValues(p);
        noticeEffect(p);
        return V3_OK;
    }
    const int parameter = parameterOf(id);
    if (parameter < 0) return V3_INVALID_ARG;
    if (!p.instance->active) dawSet(*p.instance, parameter, fromNormalized(parameter, normalized));
    if (parameter == ParamEffect) {
        if (p.instance->active) {
            const int wanted = processorLatency(*p.instance->processors[selectedEffect(float(fromNormalized(parameter, normalized)))]);
            if (wanted != p.instance->latency && p.handler)
                v3_cpp_obj(p.handler)->restart_component(p.handler, V3_RESTART_LATENCY_CHANGED);
        } else {
            noticeLatency(p);
        }
    }
    return V3_OK;
}
v3_result V3_API setHandler(void* self, v3_component_handler** handler) {
    Vst3Plugin& p = ownerOf(self);
    vst3TakeHandler(p, handler);
    p.toldLatency = uint32_t(dawLatency(*p.instance));
    return V3_OK;
}

const v3_edit_controller_cpp kController = {
    {V3_UNKNOWN},
    {V3_PLUGIN_BASE},
    {controllerSetComponentState, vst3ControllerState, vst3ControllerState, parameterCount, parameterInfo,
     stringForValue, valueForString, normalizedToPlain, plainToNormalized, getNormalized, setNormalized, setHandler,
     vst3CreateView}};

// --- units: one, with the program list ---

int32_t V3_API unitCount(void*) { return 1; }
v3_result V3_API unitInfo(void*, int32_t index, v3_unit_info* info) {
    if (index != 0 || !info) return V3_INVALID_ARG;
    info->id = 0;
    info->parent_unit_id = -1;
    copyText(info->name, "Midsplit");
    info->program_list_id = kProgramListId;
    return V3_OK;
}
int32_t V3_API programListCount(void*) { return 1; }
v3_result V3_API programListInfo(void*, int32_t index, v3_program_list_info* info) {
    if (index != 0 || !info) return V3_INVALID_ARG;
    info->id = kProgramListId;
    copyText(info->name, "Presets");
    info->programCount = kDawProgramCount;
    return V3_OK;
}
v3_result V3_API programName(void*, int32_t list, int32_t index, v3_str_128 name) {
    if (list != kProgramListId || index < 0 || index >= kDawProgramCount) return V3_INVALID_ARG;
    copyText(name, dawProgramName(index));
    return V3_OK;
}
v3_result V3_API programInfo(void*, int32_t, int32_t, const char*, v3_str_128) { return V3_NOT_IMPLEMENTED; }
v3_result V3_API pitchNames(void*, int32_t, int32_t) { return V3_FALSE; }
v3_result V3_API pitchName(void*, int32_t, int32_t, int16_t, v3_str_128) { return V3_NOT_IMPLEMENTED; }
int32_t V3_API selectedUnit(void*) { return 0; }
v3_result V3_API selectUnit(void*, int32_t) { return V3_OK; }
v3_result V3_API unitByBus(void*, int32_t, int32_t, int32_t, int32_t, int32_t* unit) {
    if (unit) *unit = 0;
    return V3_OK;
}
v3_result V3_API unitProgramData(void*, int32_t, int32_t, v3_bstream**) { return V3_NOT_IMPLEMENTED; }

const v3_unit_information_cpp kUnits = {{V3_UNKNOWN},
                                        {unitCount, unitInfo, programListCount, programListInfo, programName,
                                         programInfo, pitchNames, pitchName, selectedUnit, selectUnit, unitByBus,
                                         unitProgramData}};

uint32_t V3_API contextRequirements(void*) { return 0; }  // needs no transport
const v3_process_context_requirements_cpp kContext = {{V3_UNKNOWN}, {contextRequirements}};

Vst3Plugin* createPlugin() {
    Vst3Plugin* p = vst3NewOwner<Vst3Plugin, dawCreate>();
    if (!p) return nullptr;
    p->component = {&kComponent, p};
    p->processor = {&kProcessor, p};
    p->controller = {&kController, p};
    p->units = {&kUnits, p};
    p->context = {&kContext, p};
    p->toldLatency = uint32_t(dawLatency(*p->instance));
    return p;
}

// --- factory ---

v3_result V3_API factoryQuery(void* self, const v3_tuid iid, void** object) {
    if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_plugin_factory_iid) ||
        v3_tuid_match(iid, v3_plugin_factory_2_iid) || v3_tuid_match(iid, v3_plugin_factory_3_iid)) {
        *object = self;
        return V3_OK;
    }
    *object = nullptr;
    return V3_NO_INTERFACE;
}
uint32_t V3_API factoryReference(void*) { return 1; }  // static, lives as long as the library
v3_result V3_API factoryInfo(void*, v3_factory_info* info) {
    std::memset(info, 0, sizeof *info);
    std::strncpy(info->vendor, MIDSPLIT_VENDOR, sizeof info->vendor - 1);
    std::strncpy(info->url, MIDSPLIT_URL, sizeof info->url - 1);
    std::strncpy(info->email, "mailto:" MIDSPLIT_CONTACT, sizeof info->email - 1);
    info->flags = 0x10;  // unicode
    return V3_OK;
}
// The stereo class first, then the upmix classes (daw/vst3_upmix.h).
int32_t V3_API classCount(void*) { return 1 + kVst3UpmixCount; }

constexpr const char* kName = "Midsplit";
constexpr const char* kCategory = "Fx|Spatial|Stereo";
constexpr const char* kSdk = "VST 3.7.2";

// Class index's ID, name and sub-categories; false past the last class.
bool classOf(int32_t index, v3_tuid id, const char*& name, const char*& category) {
    if (index < 0 || index > kVst3UpmixCount) return false;
    if (index == 0) {
        classId(id);
        name = kName;
        category = kCategory;
    } else {
        vst3UpmixClassId(index - 1, id);
        name = vst3UpmixName(index - 1);
        category = kVst3UpmixCategory;
    }
    return true;
}

// What every class-info record starts with, the rest zero.
template <class Info>
bool classHead(int32_t index, Info* info, const char*& name, const char*& category) {
    std::memset(info, 0, sizeof *info);
    if (!classOf(index, info->class_id, name, category)) return false;
    info->cardinality = 0x7FFFFFFF;
    std::strncpy(info->category, "Audio Module Class", sizeof info->category - 1);
    return true;
}

v3_result V3_API classInfo(void*, int32_t index, v3_class_info* info) {
    const char *name, *category;
    if (!classHead(index, info, name, category)) return V3_INVALID_ARG;
    std::strncpy(info->name, name, sizeof info->name - 1);
    return V3_OK;
}
v3_result V3_API createInstance(void*, const v3_tuid cid, const v3_tuid iid, void** object) {
    *object = nullptr;
    v3_tuid mine;
    classId(mine);
    if (!v3_tuid_match(cid, mine)) return vst3UpmixCreate(cid, iid, object);
    Vst3Plugin* p = createPlugin();
    if (!p) return V3_NOMEM;
    const v3_result result = vst3Query<Vst3Plugin, moreFaces>(&p->component, iid, object);
    vst3Release<Vst3Plugin, dawDestroy>(&p->component);  // the query's reference is the caller's
    return result;
}
v3_result V3_API classInfo2(void*, int32_t index, v3_class_info_2* info) {
    const char *name, *category;
    if (!classHead(index, info, name, category)) return V3_INVALID_ARG;
    std::strncpy(info->name, name, sizeof info->name - 1);
    info->class_flags = V3_DISTRIBUTABLE;
    std::strncpy(info->sub_categories, category, sizeof info->sub_categories - 1);
    std::strncpy(info->vendor, MIDSPLIT_VENDOR, sizeof info->vendor - 1);
    std::strncpy(info->version, MIDSPLIT_VERSION, sizeof info->version - 1);
    std::strncpy(info->sdk_version, kSdk, sizeof info->sdk_version - 1);
    return V3_OK;
}
v3_result V3_API classInfoUtf16(void*, int32_t index, v3_class_info_3* info) {
    const char *name, *category;
    if (!classHead(index, info, name, category)) return V3_INVALID_ARG;
    copyText(info->name, name);
    info->class_flags = V3_DISTRIBUTABLE;
    std::strncpy(info->sub_categories, category, sizeof info->sub_categories - 1);
    copyText(info->vendor, MIDSPLIT_VENDOR);
    copyText(info->version, MIDSPLIT_VERSION);
    copyText(info->sdk_version, kSdk);
    return V3_OK;
}
v3_result V3_API setHostContext(void*, v3_funknown**) { return V3_OK; }

const v3_plugin_factory_cpp kFactoryTable = {{factoryQuery, factoryReference, factoryReference},
                                             {factoryInfo, classCount, classInfo, createInstance},
                                             {classInfo2},
                                             {classInfoUtf16, setHostContext}};
struct {
    const v3_plugin_factory_cpp* table;
} gFactory = {&kFactoryTable};

}  // namespace

// Exported by the lists in vst3.def and DPF's vst3.version.
#ifdef _WIN32
#define MIDSPLIT_EXPORT extern "C"
#else
#define MIDSPLIT_EXPORT extern "C" __attribute__((visibility("default")))
#endif

MIDSPLIT_EXPORT const void* GetPluginFactory() { return &gFactory; }
#ifdef _WIN32
MIDSPLIT_EXPORT bool InitDll() { return true; }
MIDSPLIT_EXPORT bool ExitDll() { return true; }
#else
MIDSPLIT_EXPORT bool ModuleEntry(void*) { return true; }
MIDSPLIT_EXPORT bool ModuleExit() { return true; }
#endif
