/*
 * Runs one upmix processor for a host and keeps its parameters in two copies. The atomic values
 * hold what was last set, and applied holds what the processor was last given. dawUpmixSet and
 * dawUpmixLoadState write the first copy alone; activation, the next block or dawUpmixApplyEvents
 * carries it over to the second. Events write both while the instance is active. Activation has to
 * come before processing, which otherwise gives silence.
 */
#include "daw/upmix_instance.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>
#include <string_view>

namespace {

constexpr std::string_view kStateHeader = "midsplit-upmix 1\n";

ParamId idOf(int parameter) { return kUpmixControls.ids[parameter]; }

void apply(DawUpmix& u, int parameter, float value) {
    // applied mirrors the processor, so an unchanged value costs no call. This makes it cheap to
    // go through the whole set at each block.
    if (u.applied[parameter] == value) return;
    u.applied[parameter] = value;
    // Before the first frame of a stream there is no sound to change under, so the value is set at
    // once; later it goes through processorSet.
    if (u.fresh)
        processorSetAtOnce(*u.processor, idOf(parameter), value);
    else
        processorSet(*u.processor, idOf(parameter), value);
}

void applyStored(DawUpmix& u) {
    for (int p = 0; p < kUpmixParameterCount; ++p) apply(u, p, u.values[p].load(std::memory_order_relaxed));
}

void take(DawUpmix& u, const DawEvent& e) {
    if (e.parameter < 0 || e.parameter >= kUpmixParameterCount) return;
    const float value = float(heldInRange(idOf(e.parameter), e.value));
    // Stored even while inactive, so that the next activation picks the value up.
    u.values[e.parameter].store(value, std::memory_order_relaxed);
    if (u.active) apply(u, e.parameter, value);
}

void start(DawUpmix& u) {
    // Works from applied, so it must be filled before the first start. On a reset, values stored
    // since the last block are not in it yet; applyStored brings them in at the next block, still
    // at once because fresh is set.
    for (int p = 0; p < kUpmixParameterCount; ++p) processorSetAtOnce(*u.processor, idOf(p), u.applied[p]);
    u.active = processorStart(*u.processor, u.sampleRate);
    u.fresh = true;
}

}  // namespace

// Rows without a layout are passed over before the name is compared. The result points into
// kEffects, or is null when no layout has that name.
const EffectInfo* upmixRow(const char* layout) {
    for (const EffectInfo& e : kEffects)
        if (e.layout && !std::strcmp(e.layout->name, layout)) return &e;
    return nullptr;
}

DawUpmix* dawUpmixCreate(const EffectInfo& effect) {
    DawUpmix* u = new (std::nothrow) DawUpmix();
    if (!u) return nullptr;
    // Keeps the address, not a copy, so the row must outlive the instance; those from upmixRow do.
    u->effect = &effect;
    u->processor = processorCreate(effect);
    if (!u->processor) {
        delete u;
        return nullptr;
    }
    for (int p = 0; p < kUpmixParameterCount; ++p) u->values[p].store(float(upmixParameterRow(p).defaultValue));
    u->sampleRate = 44100;
    return u;
}

void dawUpmixDestroy(DawUpmix* u) {
    if (!u) return;
    processorDestroy(u->processor);
    delete u;
}

const ParamInfo& upmixParameterRow(int parameter) { return kParams[idOf(parameter)]; }

void dawUpmixSet(DawUpmix& u, int parameter, double value) {
    if (parameter < 0 || parameter >= kUpmixParameterCount) return;
    u.values[parameter].store(float(heldInRange(idOf(parameter), value)), std::memory_order_relaxed);
}

float dawUpmixGet(const DawUpmix& u, int parameter) {
    return parameter >= 0 && parameter < kUpmixParameterCount ? u.values[parameter].load(std::memory_order_relaxed)
                                                               : 0.0f;
}

bool dawUpmixActivate(DawUpmix& u, double sampleRate) {
    // A rate below 1, from 1e9 up, or NaN becomes 0, which also keeps lround's result within int.
    // Others are rounded: 44099.6 gives 44100.
    u.sampleRate = sampleRate >= 1.0 && sampleRate < 1e9 ? int(std::lround(sampleRate)) : 0;
    for (int p = 0; p < kUpmixParameterCount; ++p) u.applied[p] = u.values[p].load(std::memory_order_relaxed);
    start(u);
    return u.active;
}

void dawUpmixDeactivate(DawUpmix& u) { u.active = false; }

void dawUpmixReset(DawUpmix& u) {
    // A start that fails here clears active, and the blocks that follow are silent.
    if (u.active) start(u);
}

int dawUpmixLatency(const DawUpmix& u) { return processorLatency(*u.processor); }
int dawUpmixOutputs(const DawUpmix& u) { return processorOutputs(*u.processor); }

void dawUpmixProcess(DawUpmix& u, const float* const* in, float* const* out, uint32_t frames, const DawEvents& events) {
    const int outputs = dawUpmixOutputs(u);
    const auto takeOne = [&u](const DawEvent& e) { take(u, e); };
    if (!u.active) {
        // The events are still taken, so changes sent while inactive are kept for the next
        // activation.
        takeEvents(events, takeOne);
        for (int c = 0; c < outputs; ++c) std::fill_n(out[c], frames, 0.0f);
        return;
    }
    // Comes before the split so that values stored between blocks hold from frame 0 and this
    // block's events override them.
    applyStored(u);
    runSplitAtEvents(frames, events, takeOne, [&](uint32_t from, uint32_t to) {
        // Each piece gets pointers moved to its first frame: for 100 to 256 they move by 100 and
        // 156 frames run.
        const float* input[2] = {in[0] + from, in[1] + from};
        float* output[kMaxUpmixChannels];
        for (int c = 0; c < outputs; ++c) output[c] = out[c] + from;
        processorRun(*u.processor, input, output, int64_t(to - from));
        // Cleared after a piece has run, so events taken ahead of the first piece still apply at
        // once.
        u.fresh = false;
    });
}

void dawUpmixApplyEvents(DawUpmix& u, const DawEvents& events) {
    // Stored values go in first, so an event for the same parameter has the last word.
    if (u.active) applyStored(u);
    takeEvents(events, [&u](const DawEvent& e) { take(u, e); });
}

std::string dawUpmixState(const DawUpmix& u) {
    std::string out(kStateHeader);
    for (int p = 0; p < kUpmixParameterCount; ++p) {
        char number[64];
        // The float's shortest exact spelling, independent of the locale, so loading gives back
        // the same number.
        const auto written = std::to_chars(number, number + sizeof number, u.values[p].load(std::memory_order_relaxed));
        out += upmixParameterRow(p).symbol;
        out += ' ';
        out.append(number, written.ptr);
        out += '\n';
    }
    return out;
}

bool dawUpmixLoadState(DawUpmix& u, const char* bytes, std::size_t size) {
    // Null bytes become an empty text, which fails the header test below.
    std::string_view text(bytes ? bytes : "", bytes ? size : 0);
    if (text.substr(0, kStateHeader.size()) != kStateHeader) return false;
    text.remove_prefix(kStateHeader.size());
    // Collected here first: a bad line further down returns false with the instance's values
    // untouched, and symbols the text lacks end up at their defaults.
    float values[kUpmixParameterCount];
    for (int p = 0; p < kUpmixParameterCount; ++p) values[p] = float(upmixParameterRow(p).defaultValue);
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) return false;  // cut
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        const std::size_t space = line.find(' ');
        // An empty line has no space either and refuses the state.
        if (space == std::string_view::npos) return false;
        const std::string_view symbol = line.substr(0, space), number = line.substr(space + 1);
        double value = 0.0;
        const auto parsed = std::from_chars(number.data(), number.data() + number.size(), value);
        if (parsed.ec != std::errc() || parsed.ptr != number.data() + number.size() || !std::isfinite(value))
            return false;
        // A symbol that matches no parameter is ignored, and of two lines with the same symbol the
        // later counts.
        for (int p = 0; p < kUpmixParameterCount; ++p)
            if (symbol == upmixParameterRow(p).symbol) values[p] = float(heldInRange(idOf(p), value));
    }
    // Just the stored copy is written; a running processor gets the values at its next block or
    // flush.
    for (int p = 0; p < kUpmixParameterCount; ++p) u.values[p].store(values[p], std::memory_order_relaxed);
    return true;
}
