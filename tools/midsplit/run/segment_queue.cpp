#include "tools/midsplit/run/segment_queue.h"

#include <algorithm>

namespace {

// The waiting segment worker `index` takes next: the next one of its own
// run, else the first whose run no other worker is in; nullptr: none yet.
std::deque<Segment*>::iterator nextFor(SegmentQueue& queue, std::size_t index) {
    auto& waiting = queue.waiting;
    const int64_t mine = queue.runs[index];
    auto own = std::find_if(waiting.begin(), waiting.end(), [&](const Segment* s) { return s->run == mine; });
    if (own != waiting.end()) return own;
    return std::find_if(waiting.begin(), waiting.end(), [&](const Segment* s) {
        return std::find(queue.runs.begin(), queue.runs.end(), s->run) == queue.runs.end();
    });
}

}  // namespace

int64_t runLength(int64_t frames, int threads) {
    if (frames < 0 || threads < 1) return kRunSegments;
    const int64_t segments = (frames + kSegmentFrames - 1) / kSegmentFrames;
    return std::clamp<int64_t>(segments / threads, 1, kRunSegments);
}

void workerThread(SegmentQueue& queue, Worker& worker, std::size_t index) {
    for (;;) {
        Segment* segment = nullptr;
        bool left = false;  // this worker left a run, whose segments any worker may take now
        {
            std::unique_lock<std::mutex> hold(queue.lock);
            std::deque<Segment*>::iterator next;
            queue.work.wait(hold, [&] { return queue.closing || (next = nextFor(queue, index)) != queue.waiting.end(); });
            if (queue.closing) break;
            segment = *next;
            queue.waiting.erase(next);
            left = queue.runs[index] != segment->run && queue.runs[index] >= 0;
            queue.runs[index] = segment->run;
        }
        if (left) queue.work.notify_all();
        processSegment(worker, *segment);
        {
            std::lock_guard<std::mutex> hold(queue.lock);
            segment->done = true;
        }
        queue.finished.notify_all();
    }
}
