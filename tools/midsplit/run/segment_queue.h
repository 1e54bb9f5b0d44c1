// Segments handed to the worker threads in order; the main thread waits for
// the oldest. With no threads the caller processes each segment itself.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>

#include "tools/midsplit/run/segment.h"
#include "tools/midsplit/run/worker.h"

struct SegmentQueue {
    std::mutex lock;
    std::condition_variable work, finished;
    std::deque<Segment*> waiting;
    bool closing = false;
};

// A worker thread's loop: the next waiting segment, until the queue closes.
void workerThread(SegmentQueue& queue, Worker worker);
