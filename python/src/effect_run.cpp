#include "python/src/effect_run.h"

#include <algorithm>
#include <new>

#include "effects/file_edges.h"
#include "effects/settings.h"

namespace {

// The sides and the mix are formed from the center: the engine runs in center mode.
EngineSettings engineSettingsOf(const RunSettings& s) {
    return engineSettingsFor(EffectKind::Center, s.params, s.sampleRate);
}

// One piece (n <= kRunPieceFrames) through the engine, if the effect has
// one: run.center and run.delayed then hold its n frames of the center and
// of the input they belong to; the vocal remover's delayed input is the
// input itself.
const StereoFrame* feed(EffectRun& run, const StereoFrame* in, int n) {
    if (!run.engine) return in;
    engineProcessDelayed(*run.engine, in, n, run.center.data(), run.delayed.data());
    return run.delayed.data();
}

MixGains gainsOf(const RunSettings& s) { return mixGains(s.params); }

}  // namespace

int runLatency(EffectKind effect) { return usesEngine(effect) ? kEngineLatency : 0; }

void runStart(EffectRun& run, EffectKind effect, const RunSettings& settings) {
    run.effect = effect;
    run.settings = settings;
    // A null engine is what marks a run without latency: feed, runConfigure and runReset all test
    // it, so an engine from an earlier start must go first.
    run.engine.reset();
    run.formed.resize(kRunPieceFrames);
    if (!usesEngine(effect)) return;
    run.engine.reset(new EngineState{});
    run.center.resize(kRunPieceFrames);
    run.delayed.resize(kRunPieceFrames);
    runReset(run);
}

void runReset(EffectRun& run) {
    if (!run.engine) return;
    engineStart(*run.engine);
    engineConfigure(*run.engine, engineSettingsOf(run.settings));
    if (!engineReserveBlocks(*run.engine, kFloatStreamBlocks)) throw std::bad_alloc();
}

void runProcess(EffectRun& run, const StereoFrame* in, int64_t count, StereoFrame* out) {
    const MixGains gains = gainsOf(run.settings);
    for (int64_t at = 0; at < count; at += kRunPieceFrames) {
        const int n = int(std::min<int64_t>(kRunPieceFrames, count - at));
        const StereoFrame* input = feed(run, in + at, n);
        const StereoFrame* formed = formOutput(run.effect, input, run.center.data(), n, gains, run.formed.data());
        // This piece of in has been consumed by now, so out may overwrite the same frames.
        std::copy(formed, formed + n, out + at);
    }
}

void runProcessSplit(EffectRun& run, const StereoFrame* in, int64_t count, StereoFrame* center,
                     StereoFrame* sides) {
    for (int64_t at = 0; at < count; at += kRunPieceFrames) {
        const int n = int(std::min<int64_t>(kRunPieceFrames, count - at));
        const StereoFrame* input = feed(run, in + at, n);
        if (sides) {
            // The sides are formed with default gains and the center is copied as the engine gave
            // it, so level settings do not change a split.
            const StereoFrame* formed =
                formOutput(EffectKind::Sides, input, run.center.data(), n, MixGains{}, run.formed.data());
            std::copy(formed, formed + n, sides + at);
        }
        if (center) std::copy(run.center.begin(), run.center.begin() + n, center + at);
    }
}

void runAligned(EffectRun& run, int64_t frames, bool split, const ReadFrames& read, const WriteFrames& write) {
    if (frames <= 0) return;
    const int64_t latency = runLatency(run.effect);
    // The clean mask sees the input's own edges (effects/file_edges.h): the
    // stream starts kEdgeLead frames early on its mirror image, and the
    // mirror image goes on past its end; the classic mask a stream's silence.
    const bool edges = latency > 0 && run.settings.params[ParamMask] > 0.0;
    const int64_t lead = edges ? kEdgeLead : 0;
    std::vector<StereoFrame> in(kRunPieceFrames), first(kRunPieceFrames), second(split ? kRunPieceFrames : 0);
    const StereoFrame* outputs[2] = {first.data(), second.data()};
    for (int64_t fed = -lead; fed < frames + latency; fed += kRunPieceFrames) {
        const int n = int(std::min<int64_t>(kRunPieceFrames, frames + latency - fed));
        // The input's own frames in bulk, the others one by one.
        const int64_t a = std::max<int64_t>(fed, 0), b = std::min<int64_t>(fed + n, frames);
        if (a < b) read(a, int(b - a), in.data() + (a - fed));
        for (int64_t at = fed; at < fed + n; ++at) {
            if (at >= a && at < b) continue;
            StereoFrame& f = in[std::size_t(at - fed)];
            if (edges) read(mirroredFrame(at, frames), 1, &f);
            else f = StereoFrame{0.0, 0.0};  // past the end: silence
        }
        if (split) runProcessSplit(run, in.data(), n, first.data(), second.data());
        else runProcess(run, in.data(), n, first.data());
        // Output frame j of this piece belongs to input frame fed + j - latency.
        const int64_t from = std::max<int64_t>(fed, latency);
        const int64_t to = std::min<int64_t>(fed + n, frames + latency);
        if (from >= to) continue;
        const int skip = int(from - fed);
        const StereoFrame* shifted[2] = {outputs[0] + skip, outputs[1] + skip};
        write(from - latency, int(to - from), shifted);
    }
}
