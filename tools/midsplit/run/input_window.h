// The input as engine frames, read ahead and kept from the first frame a
// segment still needs.
//
// Integer input: libsndfile's int words enter the engine as 32-bit PCM does
// (word * 2^-15, wordsToFrames), as the player's PCM does at any width;
// 16-bit input comes as its int16 samples, which enter as 16-bit PCM does
// (the same values: the sample at the top of a word). Float input
// (floating-point and lossy files): x enters as x * 65536, the float scale
// of the Linux plug-ins; non-finite samples (NaN, infinity) enter as 0 and
// are counted.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/stereo_frame.h"
#include "tools/midsplit/reading/sound_reader.h"
#include "tools/midsplit/run/raw_buffer.h"

struct InputWindow {
    SoundReader* reader = nullptr;
    bool floatInput = false;
    bool shortInput = false;  // integer input read as int16 samples (readsShorts)
    // Input frames [first, first + frames()): integer input as libsndfile's
    // words or 16-bit samples (two per frame, turned into engine frames by
    // the workers), float input as engine frames.
    RawBuffer<int32_t> words;
    RawBuffer<int16_t> shorts;
    RawBuffer<StereoFrame> frames;
    int64_t first = 0;
    bool ended = false;
    std::vector<double> samples;
    int64_t nonFinite = 0;

    int64_t size() const {
        return floatInput ? int64_t(frames.size) : shortInput ? int64_t(shorts.size / 2) : int64_t(words.size / 2);
    }
    int64_t endFrame() const { return first + size(); }
};

// Reads until the window reaches input frame `frame` or the input ends.
void readUpTo(InputWindow& window, int64_t frame);

// count frames of words into engine frames.
void wordsToFrames(const int32_t* words, int count, StereoFrame* frames);
// count frames of 16-bit samples into engine frames.
void shortsToFrames(const int16_t* samples, int count, StereoFrame* frames);

