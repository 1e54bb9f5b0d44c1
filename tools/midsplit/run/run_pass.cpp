#include "tools/midsplit/run/run_pass.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "tools/midsplit/outputs/audio_format.h"
#include "tools/midsplit/run/encoder_lane.h"
#include "tools/midsplit/run/input_window.h"
#include "tools/midsplit/run/segment_queue.h"
#include "tools/midsplit/run/worker.h"

namespace {

// The window's buffer goes to the segment; the window keeps what follows its
// first `from` elements, which the next segment needs again.
template <class T>
void handOver(RawBuffer<T>& window, RawBuffer<T>& segment, std::size_t from) {
    std::swap(segment, window);
    window.resize(segment.size - from);
    std::copy(segment.begin() + from, segment.end(), window.begin());
}

}  // namespace

bool runPass(const PassSettings& settings, SoundReader& input, const std::vector<PassOutput>& outputs,
             ProgressBar& progress, PassResult& result, std::string& error, PassPool& kept) {
    const bool engine = needsEngine(outputs), upmix = upmixOutput(outputs) != nullptr;
    // Input before a segment a fresh engine (or upmix) needs.
    const int64_t lead = engine || upmix ? kRestartLead : 0;
    // Input after it.
    const int64_t tail = upmix ? kUpmixLatency : engine ? kEngineLatency : 0;
    InputWindow window;
    window.reader = &input;
    window.floatInput = settings.floatInput;
    window.shortInput = !settings.floatInput && readsShorts(input);

    const int threads = settings.jobs > 1 ? settings.jobs : 0;
    SegmentQueue queue;
    std::vector<std::thread> pool;
    queue.runs.assign(std::size_t(threads), -1);
    std::deque<Worker> workers;  // [threads]: the one working here
    for (int i = 0; i <= threads; ++i) {
        Worker& w = workers.emplace_back(makeWorker(settings, outputs));
        w.shortInput = window.shortInput;
        if (!kept.engines.empty()) {
            w.state = std::move(kept.engines.back());
            kept.engines.pop_back();
        }
        if (!kept.frames.empty()) {
            w.frames = std::move(kept.frames.back());
            kept.frames.pop_back();
        }
    }
    for (int i = 0; i < threads; ++i)
        pool.emplace_back(workerThread, std::ref(queue), std::ref(workers[std::size_t(i)]), std::size_t(i));
    Worker& inlineWorker = workers.back();
    // Every output encodes and writes on a lane of its own, in the order of
    // the outputs (with no threads: all here): a file system takes one
    // file's writes one at a time, and the page cache's new pages cost as
    // much as an engine.
    std::deque<EncoderLane> lanes;
    std::vector<std::size_t> here;
    for (std::size_t o = 0; o < outputs.size(); ++o) {
        if (threads == 0) here.push_back(o);
        else lanes.emplace_back().outputs = {o};
    }
    std::vector<std::thread> laneThreads;
    for (EncoderLane& lane : lanes)
        laneThreads.emplace_back(laneThread, std::ref(queue), std::ref(lane), std::cref(outputs), settings.bufferFrames);
    std::deque<std::unique_ptr<Segment>> inFlight;
    std::vector<std::unique_ptr<Segment>>& spares = kept.segments;  // written, their buffers reused
    const int64_t run = runLength(settings.expectedFrames, threads);
    const std::size_t maxInFlight = std::size_t(threads * run) + 2 + lanes.size();

    bool ok = true;
    result.clipped.assign(outputs.size(), 0);
    auto writeOldest = [&]() {
        Segment& oldest = *inFlight.front();
        // The first lane that failed in this segment: lanes run ahead, and
        // the fault reported is the one earliest in the files, whatever
        // the threads' timing.
        std::string laneError;
        if (threads > 0) {
            std::unique_lock<std::mutex> hold(queue.lock);
            queue.finished.wait(hold, [&] { return oldest.done && oldest.written == int(lanes.size()); });
            for (const EncoderLane& lane : lanes)
                if (laneError.empty() && lane.failedAt >= 0 && lane.failedAt <= oldest.start) laneError = lane.error;
        }
        if (ok && oldest.outOfMemory) {
            error = "out of memory: the engine could not reserve its output blocks";
            ok = false;
        }
        if (ok && !laneError.empty()) {
            error = laneError;
            ok = false;
        }
        ok = ok && writeSegment(oldest, outputs, here, settings.bufferFrames, error);
        for (std::size_t o = 0; o < outputs.size(); ++o) result.clipped[o] += oldest.clipped[o];
        updateProgress(progress, oldest.end);
        spares.push_back(std::move(inFlight.front()));
        inFlight.pop_front();
    };

    for (int64_t start = 0; ok; start += kSegmentFrames) {
        int64_t end = start + kSegmentFrames;
        readUpTo(window, end + tail);
        if (window.ended) end = std::min(end, window.endFrame());
        if (start >= end) break;
        std::unique_ptr<Segment> segment;
        if (spares.empty()) {
            segment = std::make_unique<Segment>();
            segment->encoded.resize(outputs.size());
        } else {
            segment = std::move(spares.back());
            spares.pop_back();
            segment->encoded.resize(outputs.size());  // an earlier pass's may have had other outputs
        }
        segment->start = start;
        segment->run = runOf(start, settings.expectedFrames, threads);
        segment->end = end;
        segment->done = false;
        segment->written = 0;
        // The window starts where this segment's input does; it keeps only
        // what the next segment needs again.
        segment->inputStart = window.first;
        const int64_t next = std::max(end - lead, window.first);  // an input shorter than the lead
        const std::size_t kept = std::size_t(std::min(next, window.endFrame()) - window.first);
        window.first += int64_t(kept);
        if (settings.floatInput) handOver(window.frames, segment->input, kept);
        else if (window.shortInput) handOver(window.shorts, segment->shorts, 2 * kept);
        else handOver(window.words, segment->words, 2 * kept);
        Segment* handed = segment.get();
        inFlight.push_back(std::move(segment));
        if (threads == 0) {
            processSegment(inlineWorker, *handed);
        } else {
            {
                std::lock_guard<std::mutex> hold(queue.lock);
                queue.waiting.push_back(handed);
                for (EncoderLane& lane : lanes) lane.waiting.push_back(handed);
            }
            queue.work.notify_all();  // the segment may be for one worker only
        }
        while (ok && inFlight.size() >= (threads == 0 ? 1 : maxInFlight)) writeOldest();
    }
    while (ok && !inFlight.empty()) writeOldest();
    {
        std::lock_guard<std::mutex> hold(queue.lock);
        queue.closing = true;
        queue.waiting.clear();  // after a failure: nothing more to do
        for (EncoderLane& lane : lanes) lane.closing = true;
    }
    queue.work.notify_all();
    queue.finished.notify_all();
    for (std::thread& t : pool) t.join();
    for (std::thread& t : laneThreads) t.join();
    while (!inFlight.empty()) {  // after a failure
        spares.push_back(std::move(inFlight.front()));
        inFlight.pop_front();
    }
    for (Worker& w : workers) {
        if (w.state) kept.engines.push_back(std::move(w.state));
        if (w.frames.capacity > 0) kept.frames.push_back(std::move(w.frames));
    }
    result.framesRead = input.framesRead;
    result.nonFiniteSamples = window.nonFinite;
    return ok;
}
