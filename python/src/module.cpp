// midsplit._midsplit: the native half of the Python module. It takes audio
// already checked and laid out by midsplit/__init__.py (C-contiguous
// (frames, 2) arrays of float32, float64, int16 or int32) and checks that
// again, so a direct call with anything else raises instead of reading past
// a buffer. The interpreter's lock is released while audio is processed,
// and taken back between pieces of a long call to run Ctrl-C's handler.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "effects/parameters.h"
#include "effects/effect_table.h"
#include "effects/processor.h"
#include "effects/upmix.h"
#include "midsplit_version.h"
#include "python/src/effect_run.h"
#include "python/src/interrupts.h"
#include "python/src/sample_arrays.h"
#include "python/src/upmix_run.h"

namespace py = pybind11;

namespace {

unsigned long mainThread = 0;  // the interpreter's main thread, set at import

// The callers go on to use the array's raw address and frame count, so they run this check before
// taking either. Shape is tested first, then layout, then element type; a wrong type raises a type
// error, the rest value errors.
SampleType sampleTypeOf(const py::array& a) {
    if (a.ndim() != 2 || a.shape(1) != 2)
        throw py::value_error("audio must be a C-contiguous (frames, 2) array here");
    // The address itself is tested against the element size: float64 data starting at address 20
    // leaves 20 % 8 = 4 and is refused.
    const bool aligned = reinterpret_cast<std::uintptr_t>(a.data()) % std::uintptr_t(a.itemsize()) == 0;
    if (!(a.flags() & py::array::c_style) || !aligned)
        throw py::value_error("audio must be a C-contiguous, aligned (frames, 2) array here");
    const py::dtype d = a.dtype();
    if (d.is(py::dtype::of<float>())) return SampleType::Float32;
    if (d.is(py::dtype::of<double>())) return SampleType::Float64;
    if (d.is(py::dtype::of<int16_t>())) return SampleType::Int16;
    if (d.is(py::dtype::of<int32_t>())) return SampleType::Int32;
    // is() compares identity; equal dtypes built elsewhere compare equal.
    if (d.equal(py::dtype::of<float>())) return SampleType::Float32;
    if (d.equal(py::dtype::of<double>())) return SampleType::Float64;
    if (d.equal(py::dtype::of<int16_t>())) return SampleType::Int16;
    if (d.equal(py::dtype::of<int32_t>())) return SampleType::Int32;
    // A byte-swapped dtype equals none of the native ones above, so it ends here and is not read
    // as wrong numbers.
    throw py::type_error("audio must be float32, float64, int16 or int32 in native byte order");
}

// Same dtype and frame count as the input, with the contents left uninitialised: the caller has to
// fill every frame.
py::array emptyLike(const py::array& a) { return py::array(a.dtype(), {a.shape(0), py::ssize_t(2)}); }

// The settings as midsplit/__init__.py passes them (ranges checked there);
// here only what the engine could not take is refused.
RunSettings settingsOf(int rate, const py::dict& given) {
    if (rate <= 0) throw py::value_error("rate must be a positive number of frames per second");
    RunSettings s;
    s.sampleRate = rate;
    std::vector<std::pair<const char*, double*>> numbers;
    for (int c = 0; c < kMixControls.count; ++c) {
        const ParamInfo& p = kParams[kMixControls.ids[c]];
        if (!p.toggled || p.choices) numbers.push_back({p.symbol, &s.params[p.id]});
    }
    for (const auto& [key, value] : given) {
        const std::string name = py::cast<std::string>(key);
        if (name == kParams[ParamBassToSides].symbol) {
            s.params[ParamBassToSides] = py::cast<bool>(value) ? 1.0 : 0.0;
            continue;
        }
        double* field = nullptr;
        for (const auto& [known, target] : numbers)
            if (name == known) field = target;
        if (!field) throw py::value_error("unknown setting " + name);
        *field = py::cast<double>(value);
        const bool level = name == "center_level" || name == "sides_level";
        if (std::isnan(*field) || (!level && !std::isfinite(*field)))
            throw py::value_error(name + " must be a finite number");
    }
    if (s.params[ParamBassCutoff] <= 0) throw py::value_error("bass_cutoff must be a positive frequency");
    return s;
}

EffectKind effectOf(int effect) {
    // The upper bound takes VocalRemover as the highest enumerator; a kind added after it would be
    // refused until this line changes.
    if (effect < 0 || effect > int(EffectKind::VocalRemover)) throw py::value_error("unknown effect");
    return EffectKind(effect);
}

// The whole input through a fresh run, outputs time-aligned with it:
// (output, clipped), or (center, sides, clipped) when split; int32 outputs
// `bits` wide.
py::object runWhole(EffectKind effect, const py::array& audio, const RunSettings& settings, bool split, int bits) {
    const SampleType type = sampleTypeOf(audio);
    const int64_t frames = audio.shape(0);
    py::array first = emptyLike(audio), second = split ? emptyLike(audio) : py::array();
    const void* in = audio.data();
    void* out[2] = {first.mutable_data(), split ? second.mutable_data() : nullptr};
    int64_t clipped = 0;
    // The clean mask's integer results are rounded, the sides formed from
    // the written center (so it needs the center too), as the file tool's.
    const bool rounded = usesEngine(effect) && isInteger(type) && settings.params[ParamMask] > 0.0;
    const bool sidesOnly = rounded && !split && effect == EffectKind::Sides;
    try {
        py::gil_scoped_release unlocked;
        InterruptCheck interrupts(mainThread);
        EffectRun run;
        runStart(run, effect, settings);
        std::vector<StereoFrame> input;
        runAligned(
            run, frames, split || sidesOnly,
            [&](int64_t at, int n, StereoFrame* f) { samplesToFrames(type, in, at, n, f); },
            [&](int64_t at, int n, const StereoFrame* const* outputs) {
                if (interrupts.due()) throw Interrupted{};
                if (!rounded) {
                    for (int o = 0; o < (split ? 2 : 1); ++o)
                        clipped += framesToSamples(type, outputs[o], n, out[o], at, bits);
                    return;
                }
                if (!split && !sidesOnly) {
                    clipped += roundedToSamples(type, outputs[0], n, out[0], at, bits);
                    return;
                }
                input.resize(std::size_t(n));
                samplesToFrames(type, in, at, n, input.data());
                if (split) clipped += roundedToSamples(type, outputs[0], n, out[0], at, bits);
                clipped += sidesToSamples(type, input.data(), outputs[0], n, out[split ? 1 : 0], at, bits);
            });
    } catch (const Interrupted&) {
        throw py::error_already_set();
    }
    if (split) return py::make_tuple(first, second, clipped);
    return py::make_tuple(first, clipped);
}

// The upmix's settings as midsplit/__init__.py passes them (ranges checked
// there): its rows by symbol, the rest at their defaults.
EffectParams upmixSettingsOf(const py::dict& given) {
    EffectParams params = defaultParams();
    for (const auto& [key, value] : given) {
        const std::string name = py::cast<std::string>(key);
        int c = 0;
        while (c < kUpmixControls.count && name != kParams[kUpmixControls.ids[c]].symbol) ++c;
        if (c == kUpmixControls.count) throw py::value_error("unknown setting " + name);
        const ParamInfo& row = kParams[kUpmixControls.ids[c]];
        params[row.id] = row.toggled ? (py::cast<bool>(value) ? 1.0 : 0.0) : py::cast<double>(value);
        if (!inRange(row, params[row.id])) throw py::value_error(name + " is out of its range");
    }
    return params;
}

py::array upmixWhole(const py::array& audio, int rate, int layoutIndex, const py::dict& given) {
    if (rate <= 0) throw py::value_error("rate must be a positive number of frames per second");
    if (layoutIndex < 0 || layoutIndex >= kLayoutCount) throw py::value_error("unknown layout");
    const UpmixLayout& layout = kLayouts[layoutIndex];
    const EffectParams params = upmixSettingsOf(given);
    const SampleType type = sampleTypeOf(audio);
    const int64_t frames = audio.shape(0);
    py::array_t<float> out({py::ssize_t(frames), py::ssize_t(layout.channels)});
    const void* in = audio.data();
    float* to = out.mutable_data();
    try {
        py::gil_scoped_release unlocked;
        InterruptCheck interrupts(mainThread);
        upmixAligned(layoutIndex, params, rate, type, in, frames, to, [&] {
            if (interrupts.due()) throw Interrupted{};
        });
    } catch (const Interrupted&) {
        throw py::error_already_set();
    }
    return std::move(out);
}

py::dict rowOf(const ParamInfo& p) {
    py::dict row;
    row["symbol"] = p.symbol;
    row["option"] = p.option;
    row["minimum"] = p.minimum;
    row["maximum"] = p.maximum;
    row["default"] = p.defaultValue;
    row["toggled"] = p.toggled;
    row["level"] = p.silentBelow;
    row["unit"] = p.unit ? p.unit : "";
    py::list choices;
    for (int i = 0; p.choices && i <= int(p.maximum); ++i) choices.append(p.choices[i]);
    row["choices"] = py::tuple(choices);
    return row;
}

// A stream of blocks through a processor (effects/processor.h), so that
// levels moved between blocks glide as in every other face; one thread at a
// time (a second one gets an error instead of a corrupted stream). The
// engine's kinds run on the Mix's row, the center and the sides as the Mix
// held at one part (the engine's own center or sides, bit for bit).
struct Stream {
    Processor* processor = nullptr;  // owned
    EffectKind kind = EffectKind::Center;
    int rate = 0;
    std::atomic<bool> busy{false};
    std::vector<StereoFrame> frames;
    ~Stream() { processorDestroy(processor); }
};

const EffectInfo& streamRow(EffectKind kind) {
    const EffectKind row = kind == EffectKind::VocalRemover ? kind : EffectKind::Mix;
    for (const EffectInfo& e : kEffects)
        if (e.kind == row && !e.bassToSides) return e;
    return kEffects[0];
}

// The settings into the processor: levels glide there, or are there at once.
void setStream(Stream& s, const RunSettings& settings, bool atOnce) {
    for (int c = 0; c < kMixControls.count; ++c) {
        const ParamId id = kMixControls.ids[c];
        double value = settings.params[id];
        if (s.kind == EffectKind::Center && (id == ParamCenterLevel || id == ParamSidesLevel))
            value = id == ParamCenterLevel ? 0.0 : kLevelFloorDb;
        if (s.kind == EffectKind::Sides && (id == ParamCenterLevel || id == ParamSidesLevel))
            value = id == ParamSidesLevel ? 0.0 : kLevelFloorDb;
        if (atOnce) {
            processorSetAtOnce(*s.processor, id, value);
        } else {
            processorSet(*s.processor, id, value);
        }
    }
}

void startStream(Stream& s) {
    if (!processorStart(*s.processor, s.rate)) throw std::bad_alloc();
}

// Claims a stream for the length of a scope. Needed because streamProcess gives up the
// interpreter's lock, which lets another Python thread call into the same stream.
struct Hold {
    explicit Hold(Stream& s) : stream(s) {
        // exchange sets the flag and returns its old value in one step, so of two threads arriving
        // together one gets false and goes on. When this throws, the destructor does not run, and
        // the flag stays set for the thread that owns it.
        if (stream.busy.exchange(true))
            throw std::runtime_error("this Engine is in use by another thread: use one Engine per thread");
    }
    ~Hold() { stream.busy.store(false); }
    Stream& stream;
};

// (output, clipped). Interrupted, the stream has taken the pieces before the
// signal: its output for them is lost, so the caller resets or drops it.
py::tuple streamProcess(Stream& s, const py::array& block, int bits) {
    Hold hold(s);
    const SampleType type = sampleTypeOf(block);
    const int64_t n = block.shape(0);
    py::array out = emptyLike(block);
    const void* in = block.data();
    void* to = out.mutable_data();
    int64_t clipped = 0;
    // Integer results of the clean mask rounded as runWhole's.
    const EffectKind effect = processorEffect(*s.processor).kind;
    const bool rounded = usesEngine(effect) && isInteger(type) && processorParam(*s.processor, ParamMask) > 0.0;
    try {
        py::gil_scoped_release unlocked;
        InterruptCheck interrupts(mainThread);
        for (int64_t at = 0; at < n; at += kRunPieceFrames) {
            const int piece = int(std::min<int64_t>(kRunPieceFrames, n - at));
            s.frames.resize(std::size_t(piece));
            samplesToFrames(type, in, at, piece, s.frames.data());
            processorRunFrames(*s.processor, s.frames.data(), s.frames.data(), piece);
            // A stream's sides rounded as they are: the input's samples minus
            // the center's but for a tie at half a step.
            clipped += rounded ? roundedToSamples(type, s.frames.data(), piece, to, at, bits)
                               : framesToSamples(type, s.frames.data(), piece, to, at, bits);
            if (interrupts.due()) throw Interrupted{};
        }
    } catch (const Interrupted&) {
        throw py::error_already_set();
    }
    return py::make_tuple(out, clipped);
}

// An upmix stream of blocks, one thread at a time as Stream.
struct Upmixing {
    UpmixStream stream;
    std::atomic<bool> busy{false};
};

struct UpmixHold {
    explicit UpmixHold(Upmixing& u) : upmixing(u) {
        if (upmixing.busy.exchange(true))
            throw std::runtime_error("this Engine is in use by another thread: use one Engine per thread");
    }
    ~UpmixHold() { upmixing.busy.store(false); }
    Upmixing& upmixing;
};

// The speakers of a block, float32 (frames, channels). Interrupted, the
// stream has taken the pieces before the signal (the caller resets it).
py::array upmixStreamBlock(Upmixing& u, const py::array& block) {
    UpmixHold hold(u);
    const SampleType type = sampleTypeOf(block);
    const int64_t frames = block.shape(0);
    py::array_t<float> out({py::ssize_t(frames), py::ssize_t(u.stream.channels)});
    const void* in = block.data();
    float* to = out.mutable_data();
    try {
        py::gil_scoped_release unlocked;
        InterruptCheck interrupts(mainThread);
        upmixStreamProcess(u.stream, type, in, frames, to, [&] {
            if (interrupts.due()) throw Interrupted{};
        });
    } catch (const Interrupted&) {
        throw py::error_already_set();
    }
    return std::move(out);
}

int bitsOf(int bits) {
    if (bits != 24 && bits != 32) throw py::value_error("bits must be 24 or 32");
    return bits;
}

}  // namespace

PYBIND11_MODULE(_midsplit, m) {
    m.doc() = "Native part of midsplit; use the midsplit package.";
    mainThread = py::cast<unsigned long>(py::module_::import("threading").attr("main_thread")().attr("ident"));
    m.attr("__version__") = MIDSPLIT_VERSION;
    m.attr("LATENCY") = kEngineLatency;
    // The kinds by their words ("vocal remover" as vocal_remover), for Engine(rate, effect).
    py::dict kinds;
    for (const KindInfo& k : kKinds) {
        std::string word = k.word;
        std::replace(word.begin(), word.end(), ' ', '_');
        kinds[py::str(word)] = int(k.kind);
    }
    m.attr("KINDS") = kinds;
    // The parameters as the effects' description has them, for the package's
    // keywords, defaults and checks, and the description's rule for a value.
    py::list params;
    for (int c = 0; c < kMixControls.count; ++c) params.append(rowOf(kParams[kMixControls.ids[c]]));
    m.attr("PARAMS") = params;
    // The upmix's controls, the plug-ins' rows; its layouts by name with their speakers in channel order.
    py::list upmixControls;
    for (int c = 0; c < kUpmixControls.count; ++c) upmixControls.append(rowOf(kParams[kUpmixControls.ids[c]]));
    m.attr("UPMIX_CONTROLS") = upmixControls;
    py::list layouts;
    for (const UpmixLayout& l : kLayouts) {
        py::list speakers;
        for (int ch = 0; ch < l.channels; ++ch) speakers.append(speakerInfo(l.order[ch]).symbol);
        layouts.append(py::make_tuple(l.name, py::tuple(speakers)));
    }
    m.attr("UPMIX_LAYOUTS") = layouts;
    m.attr("UPMIX_LATENCY") = kUpmixLatency;
    m.def(
        "in_range",
        [](const std::string& symbol, double value) {
            for (const ParamInfo& p : kParams)
                if (symbol == p.symbol) return inRange(p, value);
            throw py::value_error("unknown parameter " + symbol);
        },
        py::arg("symbol"), py::arg("value"));
    m.attr("SILENT_LEVEL_DB") = kLevelFloorDb;

    m.def(
        "split",
        [](const py::array& audio, int rate, const py::dict& settings, int bits) {
            return runWhole(EffectKind::Center, audio, settingsOf(rate, settings), true, bitsOf(bits));
        },
        py::arg("audio"), py::arg("rate"), py::arg("settings"), py::arg("bits") = 32);
    m.def(
        "apply",
        [](int effect, const py::array& audio, int rate, const py::dict& settings, int bits) {
            return runWhole(effectOf(effect), audio, settingsOf(rate, settings), false, bitsOf(bits));
        },
        py::arg("effect"), py::arg("audio"), py::arg("rate"), py::arg("settings"), py::arg("bits") = 32);

    m.def("upmix", &upmixWhole, py::arg("audio"), py::arg("rate"), py::arg("layout"), py::arg("settings"));

    py::class_<Stream>(m, "Stream")
        .def(py::init([](int effect, int rate, const py::dict& settings) {
                 auto s = std::make_unique<Stream>();
                 const RunSettings given = settingsOf(rate, settings);
                 s->kind = effectOf(effect);
                 s->rate = given.sampleRate;
                 s->processor = processorCreate(streamRow(s->kind));
                 if (!s->processor) throw std::bad_alloc();
                 setStream(*s, given, true);
                 startStream(*s);
                 return s;
             }),
             py::arg("effect"), py::arg("rate"), py::arg("settings"))
        .def("configure",
             [](Stream& s, int rate, const py::dict& settings) {
                 Hold hold(s);
                 const RunSettings given = settingsOf(rate, settings);
                 setStream(s, given, false);
                 if (given.sampleRate != s.rate) {  // another rate: a new stream at it
                     s.rate = given.sampleRate;
                     startStream(s);
                 }
             },
             py::arg("rate"), py::arg("settings"))
        .def("process", [](Stream& s, const py::array& block, int bits) { return streamProcess(s, block, bitsOf(bits)); },
             py::arg("block"), py::arg("bits") = 32)
        .def("reset",
             [](Stream& s) {
                 Hold hold(s);
                 startStream(s);
             })
        .def_property_readonly("latency", [](const Stream& s) { return processorLatency(*s.processor); });

    py::class_<Upmixing>(m, "UpmixStream")
        .def(py::init([](int layout, int rate, const py::dict& settings) {
                 if (rate <= 0) throw py::value_error("rate must be a positive number of frames per second");
                 if (layout < 0 || layout >= kLayoutCount) throw py::value_error("unknown layout");
                 auto u = std::make_unique<Upmixing>();
                 upmixStreamStart(u->stream, layout, upmixSettingsOf(settings), rate);
                 return u;
             }),
             py::arg("layout"), py::arg("rate"), py::arg("settings"))
        .def("configure",
             [](Upmixing& u, const py::dict& settings) {
                 UpmixHold hold(u);
                 upmixStreamConfigure(u.stream, upmixSettingsOf(settings));
             },
             py::arg("settings"))
        .def("process", &upmixStreamBlock, py::arg("block"))
        .def("reset",
             [](Upmixing& u) {
                 UpmixHold hold(u);
                 upmixStreamReset(u.stream);
             })
        .def_property_readonly("channels", [](const Upmixing& u) { return u.stream.channels; })
        .def_property_readonly("latency", [](const Upmixing& u) { return processorLatency(*u.stream.processor); });
}
