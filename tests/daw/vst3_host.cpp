// The VST3 host: loads a .vst3 bundle's binary and drives its audio effect
// class through Steinberg's own interface headers (pluginterfaces): the
// component, its audio processor and edit controller, parameter changes as
// process-time queues, state through a memory stream, programs through the
// program-change parameter. Latency notices are the component handler's
// restartComponent(kLatencyChanged) calls.
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "daw/daw_host.h"
#include "daw/library.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Reference counting and interface lookup for the host's own objects, which
// live as long as the session that owns them (release never deletes).
#define HOST_OBJECT(Interface)                                                                   \
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {                   \
        if (FUnknownPrivate::iidEqual(iid, Interface::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) { \
            *obj = this;                                                                          \
            return kResultOk;                                                                     \
        }                                                                                         \
        *obj = nullptr;                                                                           \
        return kNoInterface;                                                                      \
    }                                                                                             \
    uint32 PLUGIN_API addRef() override { return 1; }                                           \
    uint32 PLUGIN_API release() override { return 1; }

// Narrows a UTF-16 string to plain ASCII, stopping at the terminator or after 128 units. Each unit
// of 128 or above becomes one '?', so the degree sign (176) turns into '?'.
std::string ascii(const String128 text) {
    std::string s;
    for (int i = 0; i < 128 && text[i]; ++i) s += char(text[i] < 128 ? text[i] : '?');
    return s;
}

// The host context passed to the component's initialize. It gives a name and refuses to create
// objects for the plug-in.
struct HostApplication : IHostApplication {
    tresult PLUGIN_API getName(String128 name) override {
        const char* mine = "midsplit test host";
        // The terminator is copied before the test that ends the loop, so the name arrives
        // null-terminated.
        for (int i = 0;; ++i) {
            name[i] = char16(mine[i]);
            if (!mine[i]) break;
        }
        return kResultOk;
    }
    // The out pointer is cleared as well as the call refused, so a plug-in that looks at the
    // pointer alone also sees that it got nothing.
    tresult PLUGIN_API createInstance(TUID, TUID, void** obj) override {
        *obj = nullptr;
        return kNotImplemented;
    }
    HOST_OBJECT(IHostApplication)
};

// Accepts edit notifications without acting on them and counts the restart requests that carry the
// latency flag. A call with several flags set still counts once, and the other flags are ignored.
struct ComponentHandler : IComponentHandler {
    int latencyNotices = 0;
    tresult PLUGIN_API beginEdit(ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit(ParamID, ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit(ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent(int32 flags) override {
        if (flags & kLatencyChanged) ++latencyNotices;
        return kResultOk;
    }
    HOST_OBJECT(IComponentHandler)
};

// A growable byte buffer with one position shared by reading and writing. Whoever reads after a
// write, or reads twice, has to move the position back first.
struct MemoryStream : IBStream {
    std::vector<uint8_t> bytes;
    int64 at = 0;
    tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) override {
        // Clamps the read to what is left: with 10 bytes stored and the position at 8, a request
        // for 4 returns 2. At the end it returns 0 bytes and still kResultOk, so a reader has to
        // check numBytesRead.
        const int32 n = int32(std::max<int64>(0, std::min<int64>(numBytes, int64(bytes.size()) - at)));
        std::memcpy(buffer, bytes.data() + at, size_t(n));
        at += n;
        if (numBytesRead) *numBytesRead = n;
        return kResultOk;
    }
    tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten) override {
        // Grows only when the write passes the end; a write inside the stored bytes overwrites
        // them and leaves the size alone.
        if (at + numBytes > int64(bytes.size())) bytes.resize(size_t(at + numBytes));
        std::memcpy(bytes.data() + at, buffer, size_t(numBytes));
        at += numBytes;
        if (numBytesWritten) *numBytesWritten = numBytes;
        return kResultOk;
    }
    tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result) override {
        // The remaining mode counts from the end, so pos is normally negative there: -4 in a
        // stream of 10 bytes gives position 6.
        at = mode == kIBSeekSet ? pos : mode == kIBSeekCur ? at + pos : int64(bytes.size()) + pos;
        if (result) *result = at;
        return kResultOk;
    }
    tresult PLUGIN_API tell(int64* pos) override {
        *pos = at;
        return kResultOk;
    }
    HOST_OBJECT(IBStream)
};

// One parameter's changes in a block: points at their sample offsets, in
// order (room for 16, reserved up front: queuing allocates nothing).
struct ValueQueue : IParamValueQueue {
    ParamID id = 0;
    struct Point {
        int32 offset;
        ParamValue value;
    };
    Point points[16];
    int32 count = 0;
    ParamValue value = 0.0;  // the last point's
    ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return count; }
    tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset, ParamValue& v) override {
        if (index < 0 || index >= count) return kResultFalse;
        sampleOffset = points[index].offset;
        v = points[index].value;
        return kResultOk;
    }
    // Appends without sorting, so points must be added in rising offset order. The 17th point is
    // refused. The latest value is also kept in value, which the host hands to the controller
    // after a process call.
    tresult PLUGIN_API addPoint(int32 offset, ParamValue v, int32& index) override {
        if (count == 16) return kResultFalse;
        index = count;
        points[count++] = {offset, v};
        value = v;
        return kResultOk;
    }
    HOST_OBJECT(IParamValueQueue)
};

// The changes sent with one process call, or those the plug-in sends back
// (which a host hands to the controller, as the VST3 host model has it: the
// framework reports a new latency that way). Room for 64 reserved up front,
// so the plug-in's additions allocate nothing.
struct ParameterChanges : IParameterChanges {
    // Pointers to these elements are handed out, so the vector must not reallocate while they are
    // in use. Space is reserved once in openVst3, and both ways of adding a queue stop at that
    // capacity.
    std::vector<ValueQueue> queues;
    int32 PLUGIN_API getParameterCount() override { return int32(queues.size()); }
    IParamValueQueue* PLUGIN_API getParameterData(int32 index) override {
        return index >= 0 && index < int32(queues.size()) ? &queues[size_t(index)] : nullptr;
    }
    IParamValueQueue* PLUGIN_API addParameterData(const ParamID& id, int32& index) override {
        // The out parameter is the loop counter itself: on a match it is that queue's index, and
        // otherwise it ends at the old size, which is the index of the queue added below.
        for (index = 0; index < int32(queues.size()); ++index)
            if (queues[size_t(index)].id == id) return &queues[size_t(index)];
        // Growing here would move the queues and invalidate pointers already given to the plug-in,
        // so a new parameter is refused instead.
        if (queues.size() == queues.capacity()) return nullptr;
        queues.emplace_back();
        queues.back().id = id;
        return &queues.back();
    }
    HOST_OBJECT(IParameterChanges)
};

using EntryFunction = bool (*)(void*);
using ExitFunction = bool (*)();
using FactoryFunction = IPluginFactory* (*)();

// Owns everything one loaded plug-in needs: the binary, the plug-in's interfaces, the host objects
// it calls back into and the change lists in both directions. The library is declared first, so it
// is released after the destructor body and the other members are done, and plug-in code stays
// loaded for all the calls made during teardown.
struct Vst3Session {
    Library library;
    ExitFunction exit = nullptr;
    IPluginFactory* factory = nullptr;
    IComponent* component = nullptr;
    IAudioProcessor* processor = nullptr;
    IEditController* controller = nullptr;
    HostApplication application;
    ComponentHandler handler;
    ParameterChanges pending;
    ParameterChanges outputChanges;
    // All bits set means that the plug-in has no program-change parameter.
    ParamID programParameter = ~ParamID(0);
    // The step count of that parameter, one less than the number of programs.
    int32 programSteps = 0;
    bool active = false;

    // Adds a change for the next process call, reusing the parameter's queue if it has one so that
    // each parameter appears once. A change is dropped silently when 64 parameters are already
    // queued or when this parameter already has 16 points.
    void queuePoint(ParamID id, int32 offset, ParamValue value) {
        int32 index = 0;
        IParamValueQueue* queue = nullptr;
        for (ValueQueue& q : pending.queues)
            if (q.id == id) queue = &q;
        if (!queue && pending.queues.size() < pending.queues.capacity()) {
            pending.queues.emplace_back();
            pending.queues.back().id = id;
            queue = &pending.queues.back();
        }
        if (queue) queue->addPoint(offset, value, index);
    }

    // Undoes openVst3 in reverse: stop processing, deactivate, release the extra interfaces,
    // terminate and release the component, then the factory, and call the module's exit function
    // last. Null checks let it run on a session abandoned halfway through opening.
    ~Vst3Session() {
        if (active) {
            processor->setProcessing(false);
            component->setActive(false);
        }
        if (controller) controller->release();
        if (processor) processor->release();
        if (component) {
            component->terminate();
            component->release();
        }
        if (factory) factory->release();
        if (exit) exit();
    }
};

// Builds the path of the binary inside the bundle for this platform. On x86-64 Linux
// "/p/Midsplit.vst3" gives "/p/Midsplit.vst3/Contents/x86_64-linux/Midsplit.so"; on Windows the
// file keeps the bundle's full name. The path must not end in a slash, or the name would be empty.
// Without any slash, npos + 1 wraps to 0 and the whole string is the name.
std::string binaryIn(const std::string& bundle) {
    const std::string name = bundle.substr(bundle.find_last_of("/\\") + 1);
    const std::string stem = name.substr(0, name.rfind('.'));
#ifdef _WIN32
    return bundle + "/Contents/x86_64-win/" + name;
#elif defined(__aarch64__)
    return bundle + "/Contents/aarch64-linux/" + stem + ".so";
#else
    return bundle + "/Contents/x86_64-linux/" + stem + ".so";
#endif
}

// The bus arrangement the processor takes for `arrangement` on both sides.
bool takesArrangement(IAudioProcessor* processor, SpeakerArrangement arrangement) {
    // Asks for the arrangement, then reads the input bus back, since acceptance alone does not
    // show which arrangement is in force. This changes the processor's setting, so the last
    // successful probe decides what stays set.
    SpeakerArrangement in = arrangement, out = arrangement;
    if (processor->setBusArrangements(&in, 1, &out, 1) != kResultTrue) return false;
    SpeakerArrangement now = 0;
    return processor->getBusArrangement(kInput, 0, now) == kResultTrue && now == arrangement;
}

}  // namespace

// Opens the plug-in in stages: binary, module entry, factory, class, interfaces, parameters,
// programs, buses, and finally the functions a test calls. An empty name takes the first audio
// effect class. On failure it returns early with error set and without storing the session, whose
// destructor then undoes the stages already reached.
HostedPlugin openVst3(const std::string& bundle, const std::string& name) {
    HostedPlugin hosted;
    auto session = std::make_shared<Vst3Session>();
    Vst3Session& s = *session;
    const std::string binary = binaryIn(bundle);
    s.library = openLibrary(binary, hosted.error);
    if (!s.library) return hosted;
#ifdef _WIN32
    // InitDll may be absent on Windows, but if it exists it must succeed.
    auto entry = reinterpret_cast<ExitFunction>(librarySymbol(s.library, "InitDll"));
    if (entry && !entry()) {
        hosted.error = "InitDll failed";
        return hosted;
    }
    s.exit = reinterpret_cast<ExitFunction>(librarySymbol(s.library, "ExitDll"));
#else
    // Here the entry function is required, and it receives the library handle.
    auto entry = reinterpret_cast<EntryFunction>(librarySymbol(s.library, "ModuleEntry"));
    if (!entry || !entry(s.library.get())) {
        hosted.error = "no ModuleEntry, or it failed";
        return hosted;
    }
    // Stored only once the entry has succeeded, so the destructor does not call the exit function
    // for a module that failed to start.
    s.exit = reinterpret_cast<ExitFunction>(librarySymbol(s.library, "ModuleExit"));
#endif
    auto getFactory = reinterpret_cast<FactoryFunction>(librarySymbol(s.library, "GetPluginFactory"));
    s.factory = getFactory ? getFactory() : nullptr;
    if (!s.factory) {
        hosted.error = "no plug-in factory";
        return hosted;
    }
    bool chosen = false;  // one class only: the first or the named one
    for (int32 i = 0; i < s.factory->countClasses() && !chosen; ++i) {
        PClassInfo info{};
        s.factory->getClassInfo(i, &info);
        // Factories can also list other kinds of class, such as separate controllers; those are
        // passed over, as are effects whose name is not the one asked for.
        if (std::strcmp(info.category, kVstAudioEffectClass) != 0 || (!name.empty() && name != info.name)) continue;
        chosen = true;
        hosted.name = info.name;
        // 32 hexadecimal digits for the 16-byte class ID, plus the terminator.
        char cid[33] = {};
        FUID::fromTUID(info.cid).toString(cid);
        hosted.classId = cid;
        // The newer factory interface is optional: without it vendor, version and category keep
        // their defaults. The successful query adds a reference, which is released below.
        IPluginFactory2* factory2 = nullptr;
        if (s.factory->queryInterface(IPluginFactory2::iid, reinterpret_cast<void**>(&factory2)) == kResultOk) {
            PClassInfo2 info2;
            if (factory2->getClassInfo2(i, &info2) == kResultOk) {
                hosted.vendor = info2.vendor;
                hosted.version = info2.version;
                hosted.category = info2.subCategories;
            }
            factory2->release();
        }
        PFactoryInfo factoryInfo;
        if (s.factory->getFactoryInfo(&factoryInfo) == kResultOk) hosted.url = factoryInfo.url;
        void* object = nullptr;
        if (s.factory->createInstance(info.cid, IComponent::iid, &object) == kResultOk)
            s.component = static_cast<IComponent*>(object);
    }
    if (!s.component || s.component->initialize(&s.application) != kResultOk) {
        hosted.error = "no audio effect class, or it did not initialise";
        s.component = nullptr;
        return hosted;
    }
    // Both interfaces are asked of the component object itself, so a plug-in whose controller is a
    // separate class is turned away. Each successful query holds a reference that the session's
    // destructor releases.
    void* object = nullptr;
    if (s.component->queryInterface(IAudioProcessor::iid, &object) == kResultOk)
        s.processor = static_cast<IAudioProcessor*>(object);
    if (s.component->queryInterface(IEditController::iid, &object) == kResultOk)
        s.controller = static_cast<IEditController*>(object);
    if (!s.processor || !s.controller) {
        hosted.error = "the component is not its own processor and controller";
        return hosted;
    }
    // Installed before the parameters are read or anything is activated, so latency notices from
    // then on are counted.
    s.controller->setComponentHandler(&s.handler);

    for (int32 i = 0; i < s.controller->getParameterCount(); ++i) {
        ParameterInfo info{};
        s.controller->getParameterInfo(i, info);
        // Tested before the hidden and read-only flags, so a program parameter is found even if it
        // is hidden. It is left out of the parameter list because programs are reached through
        // presets and loadPreset.
        if (info.flags & ParameterInfo::kIsProgramChange) {
            s.programParameter = info.id;
            s.programSteps = info.stepCount;
            continue;
        }
        if (info.flags & (ParameterInfo::kIsHidden | ParameterInfo::kIsReadOnly)) continue;
        // The range and default are stored as plain values: the minimum and maximum are what the
        // controller converts normalized 0 and 1 to.
        hosted.parameters.push_back({info.id, ascii(info.title), s.controller->normalizedParamToPlain(info.id, 0.0),
                                     s.controller->normalizedParamToPlain(info.id, 1.0),
                                     s.controller->normalizedParamToPlain(info.id, info.defaultNormalizedValue),
                                     bool(info.flags & ParameterInfo::kCanAutomate),
                                     bool(info.flags & ParameterInfo::kIsBypass), int(info.stepCount)});
    }
    // Steps count the gaps, so the loop includes the last one: 4 steps give 5 names, at 0, 0.25,
    // 0.5, 0.75 and 1. With 0 steps a single name is read at 0, which also avoids dividing by
    // zero.
    for (int32 i = 0; s.programParameter != ~ParamID(0) && i <= s.programSteps; ++i) {
        String128 name{};
        s.controller->getParamStringByValue(s.programParameter, s.programSteps ? double(i) / s.programSteps : 0.0,
                                            name);
        hosted.presets.push_back(ascii(name));
    }
    // Mono is probed first and stereo second, so a plug-in that takes both is left in stereo, the
    // layout process uses.
    hosted.acceptsMono = takesArrangement(s.processor, SpeakerArr::kMono);
    if (takesArrangement(s.processor, SpeakerArr::kStereo)) {
        hosted.inputChannels = hosted.outputChannels = 2;
    } else {
        // Stereo in and the output the plug-in proposes (a surround bus).
        SpeakerArrangement in = SpeakerArr::kStereo, out = 0;
        if (s.processor->getBusArrangement(kOutput, 0, out) == kResultTrue &&
            s.processor->setBusArrangements(&in, 1, &out, 1) == kResultTrue) {
            hosted.inputChannels = 2;
            hosted.outputChannels = SpeakerArr::getChannelCount(out);
            // Lists the set bits of the speaker mask in rising order: a mask with bits 0, 1 and 3
            // set gives 0, 1, 3.
            for (int bit = 0; bit < 64; ++bit)
                if (out & (SpeakerArrangement(1) << bit)) hosted.outputSpeakers.push_back(bit);
        }
    }
    // Without this nothing could be queued, because both lists refuse to grow past their capacity.
    // Clearing them after each block keeps the reserved space.
    s.pending.queues.reserve(64);
    s.outputChanges.queues.reserve(64);

    // The functions below capture this plain pointer; what keeps the session alive is hosted.keep.
    // A function copied out must not be called after the last copy of keep is gone.
    Vst3Session* p = &s;
    // Sets the rate and largest block, then starts processing. An active plug-in is stopped first,
    // since VST3 wants setupProcessing called while the component is inactive. The chain ends at
    // the first refusal, leaving active false and setProcessing(true) uncalled.
    hosted.activate = [p](double rate, int maxFrames) {
        if (p->active) {
            p->processor->setProcessing(false);
            p->component->setActive(false);
        }
        ProcessSetup setup{kRealtime, kSample32, maxFrames, rate};
        p->active = p->processor->setupProcessing(setup) == kResultOk &&
                    p->component->activateBus(kAudio, kInput, 0, true) == kResultOk &&
                    p->component->activateBus(kAudio, kOutput, 0, true) == kResultOk &&
                    p->component->setActive(true) == kResultOk;
        if (p->active) p->processor->setProcessing(true);
        return p->active;
    };
    hosted.deactivate = [p] {
        if (!p->active) return;
        p->processor->setProcessing(false);
        p->component->setActive(false);
        p->active = false;
    };
    // Takes a plain value and sends it both ways: the processor gets it with the next process
    // call, while the controller has it at once, so get and text agree with it before any audio
    // runs.
    hosted.set = [p](uint32_t id, double value) {
        const double normalized = p->controller->plainParamToNormalized(id, value);
        p->queuePoint(id, 0, normalized);
        p->controller->setParamNormalized(id, normalized);
    };
    // The offset counts from the start of the next block, and points for one parameter must be
    // queued in rising order.
    hosted.setAt = [p](uint32_t id, double value, int offset) {
        // Automation: the point in the queue alone, as hosts play it.
        p->queuePoint(id, offset, p->controller->plainParamToNormalized(id, value));
    };
    // For a value that is already normalized: no conversion, and the controller is not told.
    hosted.setRaw = [p](uint32_t id, double normalized) { p->queuePoint(id, 0, normalized); };
    // Reads the controller's value, which can be ahead of the processor's while a change is still
    // waiting in the queue.
    hosted.get = [p](uint32_t id) { return p->controller->normalizedParamToPlain(id, p->controller->getParamNormalized(id)); };
    // Formats a plain value as the plug-in would show it, without changing the parameter.
    hosted.text = [p](uint32_t id, double value) {
        String128 text{};
        p->controller->getParamStringByValue(id, p->controller->plainParamToNormalized(id, value), text);
        return ascii(text);
    };
    // Taken once, when the plug-in is opened. At least two channels are passed, so out needs that
    // many pointers, or as many as outputChannels if that is larger.
    const int outputs = std::max(2, hosted.outputChannels);
    // Runs one block through a single input bus and a single output bus. in must hold two channel
    // pointers, and frames must not exceed the maxFrames given to activate.
    hosted.process = [p, outputs](float* const* in, float* const* out, int frames) {
        AudioBusBuffers input{}, output{};
        input.numChannels = 2;
        output.numChannels = outputs;
        input.channelBuffers32 = const_cast<float**>(in);
        output.channelBuffers32 = const_cast<float**>(out);
        ProcessData data;
        data.processMode = kRealtime;
        data.symbolicSampleSize = kSample32;
        data.numSamples = frames;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &input;
        data.outputs = &output;
        data.inputParameterChanges = &p->pending;
        data.outputParameterChanges = &p->outputChanges;
        p->processor->process(data);
        // Cleared after the call so that each change is sent once.
        p->pending.queues.clear();
        // Each returned parameter reaches the controller with its last value; points earlier in
        // the block are not passed on.
        for (ValueQueue& change : p->outputChanges.queues) p->controller->setParamNormalized(change.id, change.value);
        p->outputChanges.queues.clear();
    };
    hosted.latency = [p] { return p->processor->getLatencySamples(); };
    // A running total since the plug-in was opened, so a test compares the count before and after
    // a step.
    hosted.latencyNotices = [p] { return p->handler.latencyNotices; };
    // Saves the component's state alone; a failure gives an empty vector.
    hosted.save = [p] {
        MemoryStream stream;
        return p->component->getState(&stream) == kResultOk ? stream.bytes : std::vector<uint8_t>();
    };
    // The component and the controller each read the same bytes from the beginning, hence the
    // rewind between them. If the component refuses the state, the controller is not given it.
    hosted.load = [p](const std::vector<uint8_t>& bytes) {
        MemoryStream stream;
        stream.bytes = bytes;
        const bool ok = p->component->setState(&stream) == kResultOk;
        stream.at = 0;
        return ok && p->controller->setComponentState(&stream) == kResultOk;
    };
    // The number is an index into presets: with 4 steps, preset 2 becomes 0.5. The controller
    // changes at once and the processor with the next process call.
    hosted.loadPreset = [p](int preset) {
        const double normalized = p->programSteps ? double(preset) / p->programSteps : 0.0;
        p->queuePoint(p->programParameter, 0, normalized);
        p->controller->setParamNormalized(p->programParameter, normalized);
    };
    hosted.keep = session;
    return hosted;
}

// Returns the first parameter with exactly this name, or null. The pointer refers into
// plugin.parameters, so it holds only while that plugin exists and its list is unchanged.
const HostParameter* findParameter(const HostedPlugin& plugin, const std::string& name) {
    for (const HostParameter& parameter : plugin.parameters)
        if (parameter.name == name) return &parameter;
    return nullptr;
}
