/*
 * Extends the window to a wanted frame and scales integer samples to engine frames. Each read
 * appends behind the frames already held, so endFrame() sets both the next read's size and the
 * loop's end. Float samples are converted as they are read, while words and shorts stay raw until
 * they are passed to the two conversion functions.
 */
#include "tools/midsplit/run/input_window.h"

#include <algorithm>
#include <cmath>

#include "audio/convert.h"
#include "audio/frame_encoding.h"
#include "audio/float_planar.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "PCM and host samples share their byte order");

namespace {

constexpr int kReadFrames = 16384;
// 16-bit samples go from the file straight into the window's buffer, in
// reads of a quarter of a segment.
constexpr int kShortReadFrames = 32768;

}  // namespace

void wordsToFrames(const int32_t* words, int count, StereoFrame* frames) {
    // Host int32 words are 32-bit little-endian PCM.
    if (count > 0) pcmToFrames(words, &frames[0].left, count, 32, 2);
}

void shortsToFrames(const int16_t* samples, int count, StereoFrame* frames) {
    if (count > 0) pcmToFrames(samples, &frames[0].left, count, 16, 2);
}

void readUpTo(InputWindow& w, int64_t frame) {
    // The whole reach at once: a recycled segment's buffer usually has it.
    if (!w.ended && w.endFrame() < frame) {
        // Counted from `first`, because the frames already held stay in front: with first 1000 and
        // frame 5000, that is 4000 frames or 8000 integer elements.
        const std::size_t frames = std::size_t(frame - w.first);
        if (w.floatInput) w.frames.reserve(frames);
        else if (w.shortInput) w.shorts.reserve(2 * frames);
        else w.words.reserve(2 * frames);
    }
    while (!w.ended && w.endFrame() < frame) {
        // With 40000 frames missing, full 16-bit reads take 32768 and then 7232.
        const int want = int(std::min<int64_t>(w.shortInput ? kShortReadFrames : kReadFrames, frame - w.endFrame()));
        long got;
        if (w.shortInput) {
            const std::size_t old = w.shorts.size;
            w.shorts.resize(old + std::size_t(want) * 2);
            got = readShorts(*w.reader, w.shorts.begin() + old, want);
            // Cuts off the unfilled tail; a negative result must count as 0 before the unsigned
            // cast.
            w.shorts.resize(old + 2 * std::size_t(std::max(got, 0L)));
        } else if (w.floatInput) {
            const std::size_t old = w.frames.size;
            w.samples.resize(std::size_t(want) * 2);
            got = readDoubles(*w.reader, w.samples.data(), want);
            w.frames.resize(old + std::size_t(std::max(got, 0L)));
            w.nonFinite += framesFromFloats(w.samples.data(), int(got), w.frames.begin() + old);
        } else {
            const std::size_t old = w.words.size;
            w.words.resize(old + std::size_t(want) * 2);
            got = readWords(*w.reader, w.words.begin() + old, want);
            w.words.resize(old + 2 * std::size_t(std::max(got, 0L)));
        }
        // A short read is not the end; only a read without frames is, and `ended` then stops later
        // calls too.
        if (got <= 0) w.ended = true;
    }
}
