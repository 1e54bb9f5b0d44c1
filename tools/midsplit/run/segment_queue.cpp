#include "tools/midsplit/run/segment_queue.h"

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
