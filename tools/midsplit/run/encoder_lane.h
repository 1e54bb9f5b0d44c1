// Outputs written on threads of their own: the segments come in order, and
// each is written once its worker is done, so that the outputs encode and
// write side by side, each on its lane, while the main thread reads. The
// lane shares the segment queue's lock; `finished` wakes it.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "tools/midsplit/run/run_pass.h"
#include "tools/midsplit/run/segment_queue.h"

struct EncoderLane {
    std::vector<std::size_t> outputs;  // indices in the pass's outputs
    std::deque<Segment*> waiting;  // in order, under the queue's lock
    bool closing = false;
    std::string error;             // the first write fault; nothing is written after it
    int64_t failedAt = -1;         // the start of the segment it happened in
};

// Writes frames of the segment's outputs `which` (indices) in pieces of
// `piece` frames, output after output within each piece, then starts their
// disk writes. False with `error` on a write fault.
bool writeSegment(const Segment& s, const std::vector<PassOutput>& outputs, const std::vector<std::size_t>& which,
                  int piece, std::string& error);

// The lane's loop until it closes: writes each segment and counts it in
// Segment::written.
void laneThread(SegmentQueue& queue, EncoderLane& lane, const std::vector<PassOutput>& outputs, int piece);
