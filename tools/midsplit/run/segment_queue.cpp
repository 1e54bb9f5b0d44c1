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

int64_t runOf(int64_t start, int64_t frames, int threads) {
    const int64_t segment = start / kSegmentFrames, length = runLength(frames, threads);
    if (frames < 0 || threads < 1) return segment / length;
    const int64_t segments = (frames + kSegmentFrames - 1) / kSegmentFrames;
    const int64_t head = std::min<int64_t>(threads, segments);
    const int64_t tail = std::max(head, segments - threads);  // the first of the last runs of one
    if (segment < head) return segment;
    if (segment < tail) return head + (segment - head) / length;
    return head + (tail - head + length - 1) / length + (segment - tail);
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
