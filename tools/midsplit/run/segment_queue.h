// Segments handed to the worker threads in order; the main thread waits for
// the oldest. With no threads the caller processes each segment itself.
// The segments come in runs of up to kRunSegments: a worker takes the next
// segment of its run when it is there, so that its engine goes on instead
// of starting afresh (run/worker.h), and runs another worker is in wait
// for that one. The first and the last segments of a known length are runs
// of one: every worker starts as soon as one more segment is read, and the
// workers end together.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "tools/midsplit/run/segment.h"
#include "tools/midsplit/run/worker.h"

struct SegmentQueue {
    std::mutex lock;
    std::condition_variable work, finished;
    std::deque<Segment*> waiting;
    std::vector<int64_t> runs;  // per worker: the run it is in (-1: none)
    bool closing = false;
};

constexpr int kRunSegments = 3;

// Segments per run for a pass over `frames` input frames (-1: not known) on
// `threads` workers: no more than gives every worker a run.
int64_t runLength(int64_t frames, int threads);

// The run of the segment that starts at frame `start` (runs are numbered in
// the order of the file).
int64_t runOf(int64_t start, int64_t frames, int threads);

// The loop of worker thread `index` (of queue.runs): the next waiting
// segment for it, until the queue closes.
void workerThread(SegmentQueue& queue, Worker& worker, std::size_t index);
