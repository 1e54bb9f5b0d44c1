#include "tools/midsplit/run/worker.h"

#include <algorithm>

#include "audio/float_planar.h"
#include "effects/file_edges.h"
#include "effects/forming.h"
#include "audio/rounded_words.h"
#include "tools/midsplit/run/input_window.h"

namespace {

// The dither streams: the sides' center is the center output's.
enum DitherStream : uint64_t { kCenterStream = 1, kInputStream = 2, kFormedStream = 3 };

// An output rounded at its width: the sides as the input's samples minus
// the center's (so the two sum back to the input), the others as they are.
void emitRounded(Worker& w, const PassOutput& out, int64_t from, const StereoFrame* input, const StereoFrame* center,
                 const StereoFrame* frames, int n, void* to) {
    const FrameEncoding& e = out.encoding;
    const WordDither centerDither{kCenterStream, from}, inputDither{kInputStream, from}, formed{kFormedStream, from};
    if (out.kind == EffectKind::Sides) {
        roundedSteps(input, n, e.roundBps, e.dither ? &inputDither : nullptr, w.steps.data());
        roundedSteps(center, n, e.roundBps, e.dither ? &centerDither : nullptr, w.centerSteps.data());
        sidesSteps(w.steps.data(), w.centerSteps.data(), n, e.roundBps, w.steps.data());
    } else {
        const WordDither* d = !e.dither ? nullptr : out.kind == EffectKind::Center ? &centerDither : &formed;
        roundedSteps(frames, n, e.roundBps, d, w.steps.data());
    }
    stepsToSamples(w.steps.data(), n, e.roundBps, e.shorts, to);
}

// Encodes frames [from, from + n) of every output into the segment.
void emit(Worker& w, Segment& s, int64_t from, const StereoFrame* input, const StereoFrame* center, int n) {
    const int64_t at = from - s.start;
    for (std::size_t o = 0; o < w.outputs->size(); ++o) {
        const PassOutput& out = (*w.outputs)[o];
        if (out.layout) continue;  // the upmix's stream makes it
        const StereoFrame* frames = formOutput(out.kind, input, center, n, w.settings->gains, w.scratch.data());
        void* to = s.encoded[o].begin() + 2 * at * encodedSampleBytes(out.encoding);
        if (out.encoding.roundBps) {
            s.clipped[o] += clippedSamples(frames, n, out.encoding);
            emitRounded(w, out, from, input, center, frames, n, to);
        } else {
            s.clipped[o] += encodeFrames(frames, n, out.encoding, to);
        }
    }
}

// False when memory ran out: the engine would give silence for the frames
// that find no output block.
bool startStream(Worker& w, int64_t position) {
    if (!w.state) w.state.reset(new EngineState{});
    engineStart(*w.state);
    engineConfigure(*w.state, w.settings->engine);
    w.streamPosition = -1;
    if (!engineReserveBlocks(*w.state, kFloatStreamBlocks)) return false;
    w.streamPosition = position;
    return true;
}

// The segment's upmix outputs (one layout, one stream, each file in its own
// order): the stream goes on where the last segment left it, or starts
// afresh where the segment's input does (kRestartLead frames early, as the
// engine's; the upmix then gives the same bits from the segment on).
// False when memory ran out.
bool upmixSegment(Worker& w, Segment& s, const StereoFrame* input, int64_t inputFrames) {
    const PassOutput& out = *upmixOutput(*w.outputs);
    const PassSettings& settings = *w.settings;
    if (w.upmixPosition != s.start + kUpmixLatency) {
        if (!w.upmix) w.upmix.reset(upmixCreate());
        w.upmixPosition = -1;
        if (!w.upmix || !upmixStart(*w.upmix, *out.layout, settings.params, settings.upmix, settings.engine.sampleRate))
            return false;
        w.upmixPosition = s.inputStart;
    }
    const int buffer = settings.bufferFrames, channels = out.layout->channels;
    w.left.resize(std::size_t(buffer));
    w.right.resize(std::size_t(buffer));
    w.speakers.resize(std::size_t(buffer) * channels);
    float* speakers[kMaxUpmixChannels] = {};
    for (int ch = 0; ch < channels; ++ch) speakers[ch] = w.speakers.data() + std::size_t(ch) * buffer;
    // The upmix takes full scale +-1.0: the engine frames of the input
    // leave as floats as libsndfile reads them (exact for every width).
    const int64_t stop = s.end + kUpmixLatency;
    while (w.upmixPosition < stop) {
        const int n = int(std::min<int64_t>(buffer, stop - w.upmixPosition));
        const int64_t offset = w.upmixPosition - s.inputStart;
        const int available = int(std::max<int64_t>(0, std::min<int64_t>(n, inputFrames - offset)));
        for (int i = 0; i < available; ++i) {
            w.left[i] = float(input[offset + i].left * kEngineToFloat);
            w.right[i] = float(input[offset + i].right * kEngineToFloat);
        }
        std::fill(w.left.begin() + available, w.left.begin() + n, 0.0f);  // past the end: silence
        std::fill(w.right.begin() + available, w.right.begin() + n, 0.0f);
        upmixProcess(*w.upmix, w.left.data(), w.right.data(), speakers, n);
        const int64_t first = w.upmixPosition - kUpmixLatency;  // the frame speakers[.][0] belongs to
        const int64_t from = std::max(first, s.start), to = std::min(first + n, s.end);
        w.upmixPosition += n;
        if (from >= to) continue;
        const float* at[kMaxUpmixChannels] = {};
        for (int ch = 0; ch < channels; ++ch) at[ch] = speakers[ch] + (from - first);
        for (std::size_t o = 0; o < w.outputs->size(); ++o) {
            const PassOutput& file = (*w.outputs)[o];
            if (!file.layout) continue;
            if (!file.encoding.floatScale) s.clipped[o] += clippedSpeakers(at, channels, int(to - from));
            float* encoded = reinterpret_cast<float*>(s.encoded[o].begin());
            interleaveSpeakers(at, file.order, int(to - from), encoded + (from - s.start) * channels);
        }
    }
    return true;
}

}  // namespace

const PassOutput* upmixOutput(const std::vector<PassOutput>& outputs) {
    for (const PassOutput& o : outputs)
        if (o.layout) return &o;
    return nullptr;
}

void processSegment(Worker& w, Segment& s) {
    const int buffer = w.settings->bufferFrames;
    for (std::size_t o = 0; o < w.outputs->size(); ++o) {
        // A recycled segment keeps its buffers: resizing to the same size costs nothing.
        const PassOutput& out = (*w.outputs)[o];
        s.encoded[o].resize(std::size_t(s.end - s.start) * out.channels() * encodedSampleBytes(out.encoding));
    }
    s.clipped.assign(w.outputs->size(), 0);
    s.outOfMemory = false;
    // Integer input becomes frames in the worker's own buffer, not the segment's.
    const RawBuffer<StereoFrame>* frames = &s.input;
    if (w.shortInput) {
        w.frames.resize(s.shorts.size / 2);
        shortsToFrames(s.shorts.begin(), int(w.frames.size), w.frames.begin());
        frames = &w.frames;
    } else if (!w.settings->floatInput) {
        w.frames.resize(s.words.size / 2);
        wordsToFrames(s.words.begin(), int(w.frames.size), w.frames.begin());
        frames = &w.frames;
    }
    const StereoFrame* input = frames->begin();
    const int64_t inputFrames = int64_t(frames->size);
    if (upmixOutput(*w.outputs) && !upmixSegment(w, s, input, inputFrames)) {
        s.outOfMemory = true;
        return;
    }
    bool stereo = false;
    for (const PassOutput& out : *w.outputs) stereo = stereo || !out.layout;
    if (!stereo) return;
    if (!w.engine) {
        for (int64_t from = s.start; from < s.end; from += buffer) {
            const int n = int(std::min<int64_t>(buffer, s.end - from));
            emit(w, s, from, input + (from - s.inputStart), nullptr, n);
        }
        return;
    }
    // The engine delivers the center of input frame x when frame
    // x + kEngineLatency goes in; a stream that ends where this segment
    // starts goes on, any other starts afresh kRestartLead frames early.
    // With the file's own edges a segment near its start starts kEdgeLead
    // frames early all the same, on the file's mirror image.
    const bool edges = w.settings->fileEdges;
    const int64_t streamStart = edges && s.start < kEdgeLead ? s.start - kEdgeLead : s.inputStart;
    if (w.streamPosition != s.start + kEngineLatency && !startStream(w, streamStart)) {
        s.outOfMemory = true;
        return;
    }
    const int64_t stop = s.end + kEngineLatency;
    while (w.streamPosition < stop) {
        const int n = int(std::min<int64_t>(buffer, stop - w.streamPosition));
        const int64_t offset = w.streamPosition - s.inputStart;
        const StereoFrame* in = input + offset;
        if (offset < 0 || offset + n > inputFrames) {
            // Before the file or past its end: its mirror image, or silence.
            for (int i = 0; i < n; ++i) {
                const int64_t at = offset + i;
                const bool inside = at >= 0 && at < inputFrames;
                w.in[std::size_t(i)] = inside || (edges && inputFrames > 0)
                                           ? input[inside ? at : mirroredFrame(at, inputFrames)]
                                           : StereoFrame{0.0, 0.0};
            }
            in = w.in.data();
        }
        engineProcessDelayed(*w.state, in, n, w.center.data(), w.delayed.data());
        const int64_t first = w.streamPosition - kEngineLatency;  // the frame center[0] belongs to
        const int64_t from = std::max(first, s.start), to = std::min(first + n, s.end);
        if (from < to)
            emit(w, s, from, w.delayed.data() + (from - first), w.center.data() + (from - first), int(to - from));
        w.streamPosition += n;
    }
}

bool needsEngine(const std::vector<PassOutput>& outputs) {
    for (const PassOutput& o : outputs)
        if (!o.layout && usesEngine(o.kind)) return true;
    return false;
}

Worker makeWorker(const PassSettings& settings, const std::vector<PassOutput>& outputs) {
    Worker w;
    w.settings = &settings;
    w.outputs = &outputs;
    w.engine = needsEngine(outputs);
    const std::size_t frames = std::size_t(settings.bufferFrames);
    w.in.resize(frames);
    w.center.resize(frames);
    w.delayed.resize(frames);
    w.scratch.resize(frames);
    w.steps.resize(2 * frames);
    w.centerSteps.resize(2 * frames);
    return w;
}

