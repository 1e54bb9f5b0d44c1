#include "tools/midsplit/run/encoder_lane.h"

#include <fcntl.h>

#include <algorithm>
#include <mutex>

#include "tools/midsplit/commit/output_set.h"

bool writeSegment(const Segment& s, const std::vector<PassOutput>& outputs, const std::vector<std::size_t>& which,
                  int piece, std::string& error) {
    // Written in pieces of the engine's call size, as a player's host writes
    // what every call returns (what reaches the files does not depend on it).
    const int64_t frames = s.end - s.start;
    for (int64_t at = 0; at < frames; at += piece) {
        const int n = int(std::min<int64_t>(piece, frames - at));
        for (const std::size_t o : which) {
            const PassOutput& out = outputs[o];
            const uint8_t* samples = s.encoded[o].begin() + out.channels() * at * encodedSampleBytes(out.encoding);
            const bool ok =
                out.encoding.floats     ? writeFloats(*out.writer, reinterpret_cast<const float*>(samples), n, error)
                : out.encoding.floatScale ? writeDoubles(*out.writer, reinterpret_cast<const double*>(samples), n, error)
                : out.encoding.shorts   ? writeShorts(*out.writer, reinterpret_cast<const int16_t*>(samples), n, error)
                                        : writeWords(*out.writer, reinterpret_cast<const int32_t*>(samples), n, error);
            if (!ok) return false;
        }
    }
    // Start the disk writes now, without waiting for them, so that the
    // commit's flush finds little left to do.
    for (const std::size_t o : which) {
        const SoundWriter& writer = *outputs[o].writer;
        if (writer.channel && writer.channel->fd >= 0) sync_file_range(writer.channel->fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    }
    return true;
}

void laneThread(SegmentQueue& queue, EncoderLane& lane, const std::vector<PassOutput>& outputs, int piece) {
    // While the first segment is still being read and processed.
    for (const std::size_t o : lane.outputs) dropCachedPages(outputs[o].replacedFd);
    bool stopped = false;  // a fault, or a segment without output: nothing more is written
    for (;;) {
        Segment* segment = nullptr;
        {
            std::unique_lock<std::mutex> hold(queue.lock);
            queue.finished.wait(hold, [&] { return lane.closing || (!lane.waiting.empty() && lane.waiting.front()->done); });
            if (lane.closing) break;
            segment = lane.waiting.front();
            lane.waiting.pop_front();
        }
        stopped = stopped || segment->outOfMemory;
        std::string error;
        if (!stopped && !writeSegment(*segment, outputs, lane.outputs, piece, error)) stopped = true;
        {
            std::lock_guard<std::mutex> hold(queue.lock);
            if (!error.empty() && lane.error.empty()) {
                lane.error = error;
                lane.failedAt = segment->start;
            }
            ++segment->written;
        }
        queue.finished.notify_all();
    }
}
