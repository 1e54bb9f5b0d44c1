// One piece of the pass: its input frames (integer input comes as words,
// which its worker turns into frames) and, once processed, every output's
// frames in that output's encoding.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/stereo_frame.h"
#include "tools/midsplit/run/raw_buffer.h"

struct Segment {
    int64_t start = 0, end = 0;  // output frames [start, end)
    int64_t inputStart = 0;      // the input frame input[0] holds
    int64_t run = 0;             // segments of a run go to one worker (run/segment_queue.h)
    RawBuffer<int32_t> words;                  // integer input: two words a frame
    RawBuffer<int16_t> shorts;                 // or two 16-bit samples (InputWindow::shortInput)
    RawBuffer<StereoFrame> input;              // float input; zeros beyond its end
    std::vector<RawBuffer<uint8_t>> encoded;   // per output, in its encoding, its channels per frame
    std::vector<int64_t> clipped;              // per output: samples saturated at full scale
    bool outOfMemory = false;  // the engine could not reserve its blocks: encoded is not the output
    bool done = false;
    int written = 0;  // by how many encoder lanes
};
