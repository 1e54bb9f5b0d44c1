#include "tools/midsplit/run_effect.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "audio/vocal_remover.h"

namespace {

constexpr int kReadFrames = 16384;

struct Segment {
    int64_t start = 0, end = 0;  // output frames [start, end)
    int64_t inputStart = 0;      // the input frame input[0] holds
    std::vector<StereoFrame> input;               // zeros beyond its end
    std::vector<std::vector<int32_t>> words;      // per output: integer encodings
    std::vector<std::vector<double>> samples;     // per output: the float scale
    bool done = false;
};

bool needsEngine(const std::vector<PassOutput>& outputs) {
    for (const PassOutput& o : outputs)
        if (o.kind != OutputKind::VocalRemover) return true;
    return false;
}

// One engine and what it was last doing; a worker thread's own.
struct Worker {
    const PassSettings* settings = nullptr;
    const std::vector<PassOutput>* outputs = nullptr;
    bool engine = false;
    EngineOwner state;
    int64_t streamPosition = -1;  // the input frame fed next; -1: no stream
    std::vector<StereoFrame> in, center, delayed, scratch;
};

// Encodes frames [from, from + n) of every output into the segment.
void emit(Worker& w, Segment& s, int64_t from, const StereoFrame* input, const StereoFrame* center, int n) {
    const int64_t at = from - s.start;
    for (std::size_t o = 0; o < w.outputs->size(); ++o) {
        const PassOutput& out = (*w.outputs)[o];
        const StereoFrame* frames = w.scratch.data();
        switch (out.kind) {
        case OutputKind::Center: frames = center; break;
        case OutputKind::Sides: engineSidesFromCenter(input, center, w.scratch.data(), n); break;
        case OutputKind::Mix:
            engineMix(input, center, w.scratch.data(), n, w.settings->centerGain, w.settings->sidesGain);
            break;
        case OutputKind::VocalRemover:
            std::copy(input, input + n, w.scratch.begin());
            removeVocalsInFrames(w.scratch.data(), n);
            break;
        }
        encodeFrames(frames, n, out.encoding, out.encoding.floatScale ? nullptr : s.words[o].data() + 2 * at,
                     out.encoding.floatScale ? s.samples[o].data() + 2 * at : nullptr);
    }
}

void startStream(Worker& w, int64_t position) {
    if (!w.state) w.state.reset(new EngineState{});
    engineStart(*w.state);
    EngineSettings engineSettings = w.settings->engine;
    engineSettings.outputCenter = true;
    engineConfigure(*w.state, engineSettings);
    engineReserveBlocks(*w.state, kFloatStreamBlocks);
    w.streamPosition = position;
}

void processSegment(Worker& w, Segment& s) {
    const int buffer = w.settings->bufferFrames;
    for (std::size_t o = 0; o < w.outputs->size(); ++o) {
        const std::size_t size = std::size_t(s.end - s.start) * 2;
        if ((*w.outputs)[o].encoding.floatScale) s.samples[o].resize(size);
        else s.words[o].resize(size);
    }
    if (!w.engine) {
        for (int64_t from = s.start; from < s.end; from += buffer) {
            const int n = int(std::min<int64_t>(buffer, s.end - from));
            emit(w, s, from, s.input.data() + (from - s.inputStart), nullptr, n);
        }
        return;
    }
    // The engine delivers the center of input frame x when frame
    // x + kEngineLatency goes in; a stream that ends where this segment
    // starts goes on, any other starts afresh kRestartLead frames early.
    if (w.streamPosition != s.start + kEngineLatency) startStream(w, s.inputStart);
    const int64_t stop = s.end + kEngineLatency;
    while (w.streamPosition < stop) {
        const int n = int(std::min<int64_t>(buffer, stop - w.streamPosition));
        const int64_t offset = w.streamPosition - s.inputStart;
        for (int i = 0; i < n; ++i)
            w.in[i] = offset + i < int64_t(s.input.size()) ? s.input[std::size_t(offset + i)] : StereoFrame{0.0, 0.0};
        engineProcessDelayed(*w.state, w.in.data(), n, w.center.data(), w.delayed.data());
        const int64_t first = w.streamPosition - kEngineLatency;  // the frame center[0] belongs to
        const int64_t from = std::max(first, s.start), to = std::min(first + n, s.end);
        if (from < to)
            emit(w, s, from, w.delayed.data() + (from - first), w.center.data() + (from - first), int(to - from));
        w.streamPosition += n;
    }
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
    return w;
}

// Segments handed to the worker threads in order; the main thread waits for
// the oldest. With no threads the caller processes each segment itself.
struct SegmentQueue {
    std::mutex lock;
    std::condition_variable work, finished;
    std::deque<Segment*> waiting;
    bool closing = false;
};

void workerThread(SegmentQueue& queue, Worker worker) {
    for (;;) {
        Segment* segment = nullptr;
        {
            std::unique_lock<std::mutex> hold(queue.lock);
            queue.work.wait(hold, [&] { return queue.closing || !queue.waiting.empty(); });
            if (queue.waiting.empty()) return;
            segment = queue.waiting.front();
            queue.waiting.pop_front();
        }
        processSegment(worker, *segment);
        {
            std::lock_guard<std::mutex> hold(queue.lock);
            segment->done = true;
        }
        queue.finished.notify_all();
    }
}

// The input as engine frames, read ahead and kept from the first frame a
// segment still needs.
struct InputWindow {
    SoundReader* reader = nullptr;
    bool floatInput = false;
    std::vector<StereoFrame> frames;  // input frames [first, first + size)
    int64_t first = 0;
    bool ended = false;
    std::vector<int32_t> words;
    std::vector<double> samples;
    int64_t nonFinite = 0;

    int64_t endFrame() const { return first + int64_t(frames.size()); }

    void readUpTo(int64_t frame) {
        while (!ended && endFrame() < frame) {
            const int want = int(std::min<int64_t>(kReadFrames, frame - endFrame()));
            std::string unused;
            long got;
            const std::size_t old = frames.size();
            if (floatInput) {
                samples.resize(std::size_t(want) * 2);
                got = readDoubles(*reader, samples.data(), want);
                frames.resize(old + std::size_t(got));
                nonFinite += framesFromFloats(samples.data(), int(got), frames.data() + old);
            } else {
                words.resize(std::size_t(want) * 2);
                got = readWords(*reader, words.data(), want, unused);
                frames.resize(old + std::size_t(got));
                framesFromWords(words.data(), int(got), frames.data() + old);
            }
            if (got <= 0) ended = true;
        }
    }
    void dropBefore(int64_t frame) {
        const int64_t n = std::min<int64_t>(std::max<int64_t>(frame - first, 0), int64_t(frames.size()));
        frames.erase(frames.begin(), frames.begin() + n);
        first += n;
    }
};

// Written in pieces of the engine's call size, as a player's host writes
// what every call returns (what reaches the files does not depend on it).
bool writeSegment(const Segment& s, const std::vector<PassOutput>& outputs, int piece, std::string& error) {
    const int64_t frames = s.end - s.start;
    for (int64_t at = 0; at < frames; at += piece) {
        const int n = int(std::min<int64_t>(piece, frames - at));
        for (std::size_t o = 0; o < outputs.size(); ++o) {
            const PassOutput& out = outputs[o];
            const bool ok = out.encoding.floatScale
                                ? writeDoubles(*out.writer, s.samples[o].data() + 2 * at, n, error)
                                : writeWords(*out.writer, s.words[o].data() + 2 * at, n, error);
            if (!ok) return false;
        }
    }
    return true;
}

}  // namespace

bool runPass(const PassSettings& settings, SoundReader& input, const std::vector<PassOutput>& outputs,
             ProgressBar& progress, PassResult& result, std::string& error) {
    const bool engine = needsEngine(outputs);
    const int64_t lead = engine ? kRestartLead : 0;   // input before a segment a fresh engine needs
    const int64_t tail = engine ? kEngineLatency : 0;  // input after it
    InputWindow window;
    window.reader = &input;
    window.floatInput = settings.floatInput;

    const int threads = settings.jobs > 1 ? settings.jobs : 0;
    SegmentQueue queue;
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i) pool.emplace_back(workerThread, std::ref(queue), makeWorker(settings, outputs));
    Worker inlineWorker = makeWorker(settings, outputs);
    std::deque<std::unique_ptr<Segment>> inFlight;
    const std::size_t maxInFlight = std::size_t(threads) + 2;

    bool ok = true;
    auto writeOldest = [&]() {
        Segment& oldest = *inFlight.front();
        if (threads > 0) {
            std::unique_lock<std::mutex> hold(queue.lock);
            queue.finished.wait(hold, [&] { return oldest.done; });
        }
        ok = ok && writeSegment(oldest, outputs, settings.bufferFrames, error);
        updateProgress(progress, oldest.end);
        inFlight.pop_front();
    };

    for (int64_t start = 0; ok; start += kSegmentFrames) {
        int64_t end = start + kSegmentFrames;
        window.readUpTo(end + tail);
        if (window.ended) end = std::min(end, window.endFrame());
        if (start >= end) break;
        auto segment = std::make_unique<Segment>();
        segment->start = start;
        segment->end = end;
        segment->inputStart = start == 0 ? 0 : start - lead;
        segment->input.assign(window.frames.begin() + (segment->inputStart - window.first), window.frames.end());
        segment->words.resize(outputs.size());
        segment->samples.resize(outputs.size());
        window.dropBefore(end - lead);
        Segment* handed = segment.get();
        inFlight.push_back(std::move(segment));
        if (threads == 0) {
            processSegment(inlineWorker, *handed);
        } else {
            {
                std::lock_guard<std::mutex> hold(queue.lock);
                queue.waiting.push_back(handed);
            }
            queue.work.notify_one();
        }
        while (ok && inFlight.size() >= (threads == 0 ? 1 : maxInFlight)) writeOldest();
    }
    while (ok && !inFlight.empty()) writeOldest();
    {
        std::lock_guard<std::mutex> hold(queue.lock);
        queue.closing = true;
        queue.waiting.clear();  // after a failure: nothing more to do
    }
    queue.work.notify_all();
    for (std::thread& t : pool) t.join();
    result.framesRead = input.framesRead;
    result.nonFiniteSamples = window.nonFinite;
    return ok;
}
