// The VST3 upmix classes: one object that is its own edit controller, over
// daw/upmix_instance.h. Buses: stereo in, the layout out (5.1: L R C LFE Ls
// Rs, k51; 7.1: L R C LFE Ls Rs Sl Sr, k71 "music", Ls/Rs the back pair), in
// the layout rows' channel order. Parameter IDs are the controls' indices in
// kUpmixControls; the latency is fixed, so no restart is ever asked for.
#include "daw/vst3_upmix.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "daw/parameters.h"
#include "daw/upmix_instance.h"
#include "daw/vst3_support.h"
#include "travesty/audio_processor.h"
#include "travesty/component.h"
#include "travesty/edit_controller.h"

namespace {

// Exposes the upmix engine to a VST3 host as one object per class, seen through three faces:
// component, audio processor and edit controller. Creation matches the class ID, builds the object
// for that layout, fills the faces and then answers the host's interface query. Each face call
// finds its way back to the shared object and its single upmix instance. Parameter values cross
// the interface normalized and are turned into plain values by one pair of conversion functions,
// for the process call's queue as well as for the controller.
const char* const kLayoutOf[kVst3UpmixCount] = {"5.1", "7.1"};
// Parallel to kLayoutOf and to the index vst3UpmixClassId takes: 0 is 5.1, 1 is 7.1. The order of
// the two arrays must stay the same.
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
    // A speaker without a case adds no bit to the arrangement.
    return 0;
}
// 5.1's surrounds are VST3's Ls Rs (k51), 7.1's sides its Sl Sr (k71).
v3_speaker_arrangement arrangementOf(const UpmixLayout& layout) {
    v3_speaker_arrangement a = 0;
    // Whether the layout has a back pair decides what its side pair is called. With no BackLeft,
    // SideLeft becomes V3_SPEAKER_LS; with one, BackLeft takes V3_SPEAKER_LS and SideLeft becomes
    // V3_SPEAKER_SL, so the two pairs never share a bit.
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

struct Vst3Upmix;
template <class Table>
using Face = Vst3Face<Vst3Upmix, Table>;

// A host holds a pointer to one of the three faces, not to this struct. Each face pairs its
// function table with a pointer to the owner, which is how ownerOf gets back here from any of
// them.
struct Vst3Upmix {
    Face<v3_component_cpp> component;
    Face<v3_audio_processor_cpp> processor;
    Face<v3_edit_controller_cpp> controller;
    // One count for all three faces, starting at 1 for the reference vst3UpmixCreate holds while
    // it builds the object.
    std::atomic<uint32_t> references{1};
    DawUpmix* instance = nullptr;
    v3_component_handler** handler = nullptr;
};

Vst3Upmix& ownerOf(void* self) { return vst3Owner<Vst3Upmix>(self); }
// Needs an effect row with a layout; vst3UpmixCreate builds instances only from what upmixRow
// returns.
const UpmixLayout& layoutOf(void* self) { return *ownerOf(self).instance->effect->layout; }

// Compares unsigned before narrowing, so an ID such as 0xFFFFFFFF gives -1 instead of passing as a
// negative index.
int parameterOf(v3_param_id id) { return id < uint32_t(kUpmixParameterCount) ? int(id) : -1; }
double toNormalized(int parameter, double plain) {
    const ParamInfo& row = upmixParameterRow(parameter);
    return normalizedInRange(row.minimum, row.maximum, row.logarithmic, heldInRange(row, plain));
}
double fromNormalized(int parameter, double normalized) {
    const ParamInfo& row = upmixParameterRow(parameter);
    // NaN is caught first: it fails every comparison, so a toggle would otherwise fall to its
    // minimum.
    if (std::isnan(normalized)) return row.defaultValue;
    // A toggle has no values between its ends: 0.5 gives the maximum, 0.49 the minimum.
    if (row.toggled) return normalized >= 0.5 ? row.maximum : row.minimum;
    return heldInRange(row, plainInRange(row.minimum, row.maximum, row.logarithmic, normalized));
}

// The same three functions open every table, so a reference taken through one face can be released
// through another.
#define V3_UNKNOWN vst3Query<Vst3Upmix>, vst3AddReference<Vst3Upmix>, vst3Release<Vst3Upmix, dawUpmixDestroy>

// --- component ---

v3_result V3_API busInfo(void* self, int32_t media, int32_t direction, int32_t index, v3_bus_info* info) {
    if (direction == V3_INPUT) return vst3BusInfo(media, direction, index, info, 2, "Stereo in");
    const int channels = layoutOf(self).channels;
    // Any channel count but 6 is named 7.1, which holds while kLayoutOf lists just these two
    // layouts.
    return vst3BusInfo(media, direction, index, info, channels, channels == 6 ? "5.1 out" : "7.1 out");
}
v3_result V3_API componentSetState(void* self, v3_bstream** stream) {
    std::string bytes;
    // Reads at most 4096 bytes; if reading fails, the instance keeps its current state.
    const v3_result result = readBytes(stream, bytes, 4096);
    if (result != V3_OK) return result;
    return dawUpmixLoadState(*ownerOf(self).instance, bytes.data(), bytes.size()) ? V3_OK
                                                                                              : V3_INVALID_ARG;
}
v3_result V3_API componentGetState(void* self, v3_bstream** stream) {
    return writeBytes(stream, dawUpmixState(*ownerOf(self).instance));
}
// The entries are positional and must follow the interface's order. componentSetState and
// componentGetState have the same signature, so the compiler would accept them swapped.
const v3_component_cpp kComponent = {
    {V3_UNKNOWN},
    {vst3Initialize, vst3Terminate<Vst3Upmix>},
    {vst3ControllerClassId, vst3SetIoMode, vst3BusCount, busInfo, vst3RoutingInfo, vst3ActivateBus,
     vst3SetActive<Vst3Upmix, dawUpmixActivate, dawUpmixDeactivate>, componentSetState, componentGetState}};

// --- audio processor ---

v3_result V3_API setArrangements(void* self, v3_speaker_arrangement* in, int32_t ins, v3_speaker_arrangement* out,
                                 int32_t outs) {
    return vst3Arrangements(in, ins, out, outs, arrangementOf(layoutOf(self)));
}
v3_result V3_API getArrangement(void* self, int32_t direction, int32_t index, v3_speaker_arrangement* arrangement) {
    // Each direction has one bus, so only index 0 is valid.
    if (index != 0 || !arrangement) return V3_INVALID_ARG;
    *arrangement = direction == V3_INPUT ? kVst3Stereo : arrangementOf(layoutOf(self));
    return V3_OK;
}
uint32_t V3_API latencySamples(void* self) { return uint32_t(dawUpmixLatency(*ownerOf(self).instance)); }

// Translates parameterOf's -1 into the queue's own marker for an unknown ID. Sharing
// fromNormalized gives automation the same plain value as setNormalized.
const Vst3Parameters kQueueParameters = {[](v3_param_id id) {
                                             const int parameter = parameterOf(id);
                                             return parameter < 0 ? kNoParameter : parameter;
                                         },
                                         fromNormalized};

v3_result V3_API process(void* self, v3_process_data* data) {
    DawUpmix& u = *ownerOf(self).instance;
    return vst3Process<dawUpmixProcess, dawUpmixApplyEvents>(u, dawUpmixOutputs(u), kQueueParameters, data);
}
const v3_audio_processor_cpp kProcessor = {{V3_UNKNOWN},
                                           {setArrangements, getArrangement, vst3CanProcess, latencySamples,
                                            vst3SetupProcessing<Vst3Upmix>, vst3SetProcessing, process,
                                            vst3TailSamples}};

// --- edit controller ---

int32_t V3_API parameterCount(void*) { return kUpmixParameterCount; }
v3_result V3_API parameterInfo(void*, int32_t index, v3_param_info* info) {
    if (index < 0 || index >= kUpmixParameterCount || !info) return V3_INVALID_ARG;
    const ParamInfo& row = upmixParameterRow(index);
    // Fields not set below are left zero.
    std::memset(info, 0, sizeof *info);
    // The ID is the index, which is what parameterOf relies on to turn it back.
    info->param_id = uint32_t(index);
    copyText(info->title, row.name);
    copyText(info->short_title, row.name);
    copyText(info->units, unitText(row.unit));
    // One step means two states, matching the 0.5 threshold in fromNormalized; 0 means continuous.
    info->step_count = row.toggled ? 1 : 0;
    info->default_normalised_value = toNormalized(index, row.defaultValue);
    info->flags = V3_PARAM_CAN_AUTOMATE;
    return V3_OK;
}
v3_result V3_API stringForValue(void*, v3_param_id id, double normalized, v3_str_128 text) {
    const int parameter = parameterOf(id);
    if (parameter < 0) return V3_INVALID_ARG;
    char out[128];
    // Formats the converted value, not the raw position: a toggle at 0.7 shows as its maximum.
    rowValueText(upmixParameterRow(parameter), fromNormalized(parameter, normalized), out, sizeof out);
    copyText(text, out);
    return V3_OK;
}
v3_result V3_API valueForString(void*, v3_param_id, int16_t*, double*) { return V3_NOT_IMPLEMENTED; }
double V3_API normalizedToPlain(void*, v3_param_id id, double normalized) {
    const int parameter = parameterOf(id);
    // There is no result code to return here, so an unknown ID reads as 0.
    return parameter < 0 ? 0.0 : fromNormalized(parameter, normalized);
}
double V3_API plainToNormalized(void*, v3_param_id id, double plain) {
    const int parameter = parameterOf(id);
    return parameter < 0 ? 0.0 : toNormalized(parameter, plain);
}
double V3_API getNormalized(void* self, v3_param_id id) {
    const int parameter = parameterOf(id);
    return parameter < 0 ? 0.0 : toNormalized(parameter, dawUpmixGet(*ownerOf(self).instance, parameter));
}
// While inactive the value at once (a state saved next holds it); while
// active it reaches the audio side in the process call's queue.
v3_result V3_API setNormalized(void* self, v3_param_id id, double normalized) {
    const int parameter = parameterOf(id);
    if (parameter < 0) return V3_INVALID_ARG;
    DawUpmix& u = *ownerOf(self).instance;
    if (!u.active) dawUpmixSet(u, parameter, fromNormalized(parameter, normalized));
    return V3_OK;
}
v3_result V3_API setHandler(void* self, v3_component_handler** handler) {
    vst3TakeHandler(ownerOf(self), handler);
    return V3_OK;
}
// The component's state is its own already: the controller's state calls
// take and give nothing.
const v3_edit_controller_cpp kController = {
    {V3_UNKNOWN},
    {vst3Initialize, vst3Terminate<Vst3Upmix>},
    {vst3ControllerState, vst3ControllerState, vst3ControllerState, parameterCount, parameterInfo, stringForValue,
     valueForString, normalizedToPlain, plainToNormalized, getNormalized, setNormalized, setHandler,
     vst3CreateView}};

}  // namespace

// Stored in projects: never changed. Four native words, as the stereo class's.
void vst3UpmixClassId(int index, v3_tuid id) {
    // Only the third word tells the classes apart, and every index but 0 gets the 7.1 ID.
    const uint32_t words[4] = {fourCc('M', 's', 'p', 'l'), fourCc('U', 'p', 'm', 'x'),
                               index == 0 ? fourCc('5', '.', '1', ' ') : fourCc('7', '.', '1', ' '), 0};
    // Takes the size from words, because id as an array parameter is only a pointer.
    std::memcpy(id, words, sizeof words);
}

const char* vst3UpmixName(int index) { return index >= 0 && index < kVst3UpmixCount ? kNames[index] : ""; }

v3_result vst3UpmixCreate(const v3_tuid cid, const v3_tuid iid, void** object) {
    *object = nullptr;
    for (int i = 0; i < kVst3UpmixCount; ++i) {
        v3_tuid mine;
        vst3UpmixClassId(i, mine);
        // An ID that matches neither class runs out of the loop to V3_NO_INTERFACE.
        if (!v3_tuid_match(cid, mine)) continue;
        const EffectInfo* effect = upmixRow(kLayoutOf[i]);
        if (!effect) return V3_NO_INTERFACE;
        Vst3Upmix* p = vst3NewOwner<Vst3Upmix, dawUpmixCreate>(*effect);
        if (!p) return V3_NOMEM;
        // The faces must be filled before the query, which reaches the object through the
        // component face.
        p->component = {&kComponent, p};
        p->processor = {&kProcessor, p};
        p->controller = {&kController, p};
        // The result is kept in a local because p may be gone after the release below: if the
        // query fails, that release drops the last reference.
        const v3_result result = vst3Query<Vst3Upmix>(&p->component, iid, object);
        vst3Release<Vst3Upmix, dawUpmixDestroy>(&p->component);  // the query's reference is the caller's
        return result;
    }
    return V3_NO_INTERFACE;
}
