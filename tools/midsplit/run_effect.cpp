#include "tools/midsplit/run_effect.h"

#include <fcntl.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "audio/vocal_remover.h"

namespace {

constexpr int kReadFrames = 16384;

// A growable array that leaves new elements uninitialised: every element is
// written before it is read, and zeroing hundreds of megabytes a pass would
// cost as much as the sample conversion.
template <class T>
struct RawBuffer {
    std::unique_ptr<T[]> data;
    std::size_t size = 0, capacity = 0;

    void resize(std::size_t n) {
        if (n > capacity) {
            std::unique_ptr<T[]> bigger(new T[n]);
            std::copy(data.get(), data.get() + size, bigger.get());
            data = std::move(bigger);
            capacity = n;
        }
        size = n;
    }
    T* begin() const { return data.get(); }
    T* end() const { return data.get() + size; }
};

struct Segment {
    int64_t start = 0, end = 0;  // output frames [start, end)
    int64_t inputStart = 0;      // the input frame input[0] holds
    RawBuffer<StereoFrame> input;              // zeros beyond its end
    std::vector<RawBuffer<uint8_t>> encoded;   // per output, in its encoding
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
        encodeFrames(frames, n, out.encoding,
                     s.encoded[o].begin() + 2 * at * encodedSampleBytes(out.encoding));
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
        // A recycled segment keeps its buffers: resizing to the same size costs nothing.
        s.encoded[o].resize(std::size_t(s.end - s.start) * 2 * encodedSampleBytes((*w.outputs)[o].encoding));
    }
    if (!w.engine) {
        for (int64_t from = s.start; from < s.end; from += buffer) {
            const int n = int(std::min<int64_t>(buffer, s.end - from));
            emit(w, s, from, s.input.begin() + (from - s.inputStart), nullptr, n);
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
        const int64_t available = std::max<int64_t>(0, std::min<int64_t>(n, int64_t(s.input.size) - offset));
        const StereoFrame* in = s.input.begin() + offset;
        if (available < n) {  // past the end of the input: silence
            std::copy(in, in + available, w.in.begin());
            std::fill(w.in.begin() + available, w.in.begin() + n, StereoFrame{0.0, 0.0});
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
            if (queue.waiting.empty()) break;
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
    RawBuffer<StereoFrame> frames;  // input frames [first, first + size)
    int64_t first = 0;
    bool ended = false;
    std::vector<int32_t> words;
    std::vector<double> samples;
    int64_t nonFinite = 0;

    int64_t endFrame() const { return first + int64_t(frames.size); }

    void readUpTo(int64_t frame) {
        while (!ended && endFrame() < frame) {
            const int want = int(std::min<int64_t>(kReadFrames, frame - endFrame()));
            std::string unused;
            long got;
            const std::size_t old = frames.size;
            if (floatInput) {
                samples.resize(std::size_t(want) * 2);
                got = readDoubles(*reader, samples.data(), want);
                frames.resize(old + std::size_t(got));
                nonFinite += framesFromFloats(samples.data(), int(got), frames.begin() + old);
            } else {
                words.resize(std::size_t(want) * 2);
                got = readWords(*reader, words.data(), want, unused);
                frames.resize(old + std::size_t(got));
                framesFromWords(words.data(), int(got), frames.begin() + old);
            }
            if (got <= 0) ended = true;
        }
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
            const uint8_t* samples = s.encoded[o].begin() + 2 * at * encodedSampleBytes(out.encoding);
            const bool ok =
                out.encoding.floatScale ? writeDoubles(*out.writer, reinterpret_cast<const double*>(samples), n, error)
                : out.encoding.shorts   ? writeShorts(*out.writer, reinterpret_cast<const int16_t*>(samples), n, error)
                                        : writeWords(*out.writer, reinterpret_cast<const int32_t*>(samples), n, error);
            if (!ok) return false;
        }
    }
    // Start the disk writes now, without waiting for them, so that the
    // commit's flush finds little left to do.
    for (const PassOutput& out : outputs)
        if (out.writer->channel && out.writer->channel->fd >= 0)
            sync_file_range(out.writer->channel->fd, 0, 0, SYNC_FILE_RANGE_WRITE);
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
    std::vector<std::unique_ptr<Segment>> spares;  // written, their buffers reused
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
        spares.push_back(std::move(inFlight.front()));
        inFlight.pop_front();
    };

    for (int64_t start = 0; ok; start += kSegmentFrames) {
        int64_t end = start + kSegmentFrames;
        window.readUpTo(end + tail);
        if (window.ended) end = std::min(end, window.endFrame());
        if (start >= end) break;
        std::unique_ptr<Segment> segment;
        if (spares.empty()) {
            segment = std::make_unique<Segment>();
            segment->encoded.resize(outputs.size());
        } else {
            segment = std::move(spares.back());
            spares.pop_back();
        }
        segment->start = start;
        segment->end = end;
        segment->done = false;
        // The window starts where this segment's input does; it keeps only
        // what the next segment needs again.
        segment->inputStart = window.first;
        std::swap(segment->input, window.frames);
        const int64_t next = std::max(end - lead, segment->inputStart);  // an input shorter than the lead
        window.first = std::min(next, segment->inputStart + int64_t(segment->input.size));
        StereoFrame* kept = segment->input.begin() + (window.first - segment->inputStart);
        window.frames.resize(std::size_t(segment->input.end() - kept));
        std::copy(kept, segment->input.end(), window.frames.begin());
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
