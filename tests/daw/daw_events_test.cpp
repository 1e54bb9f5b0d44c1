// The block split both DAW instances run (daw/events.h), alone: where each
// event is taken among the pieces run, for events in order, at one frame, at
// and past the block's end, out of order, and blocks empty or without events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "daw/events.h"

namespace {

struct Source {
    std::vector<DawEvent> events;
    size_t at = 0;
    int callsAfterEnd = 0;
    static bool next(void* context, DawEvent& e) {
        Source& s = *static_cast<Source*>(context);
        if (s.at >= s.events.size()) {
            ++s.callsAfterEnd;
            return false;
        }
        e = s.events[s.at++];
        return true;
    }
};

// The takes (by parameter) and the pieces run, in the order they happen.
std::string traceOf(uint32_t frames, const std::vector<uint32_t>& eventFrames) {
    Source source;
    for (size_t i = 0; i < eventFrames.size(); ++i) source.events.push_back({eventFrames[i], int(i), 0.0});
    std::string trace;
    runSplitAtEvents(
        frames, {&source, &Source::next}, [&](const DawEvent& e) { trace += char('a' + e.parameter); },
        [&](uint32_t from, uint32_t to) {
            EXPECT_LT(from, to);
            trace += "[" + std::to_string(from) + "," + std::to_string(to) + ")";
        });
    EXPECT_EQ(source.at, source.events.size()) << "every event is read";
    EXPECT_EQ(source.callsAfterEnd, 1) << "next is not called again after the end";
    return trace;
}

TEST(DawEvents, EachEventActsFromItsFrame) {
    struct Case {
        const char* name;
        uint32_t frames;
        std::vector<uint32_t> events;
        const char* trace;
    } cases[] = {
        {"none", 10, {}, "[0,10)"},
        {"at_the_start", 10, {0}, "a[0,10)"},
        {"inside", 10, {3, 7}, "[0,3)a[3,7)b[7,10)"},
        {"one_frame_twice", 10, {0, 4, 4}, "a[0,4)bc[4,10)"},
        {"last_frame", 10, {9}, "[0,9)a[9,10)"},
        {"at_and_past_the_end", 10, {2, 10, 4000000000u}, "[0,2)a[2,10)bc"},
        {"out_of_order_late_never_early", 10, {6, 2, 8}, "[0,6)ab[6,8)c[8,10)"},
        {"empty_block", 0, {0, 5}, "ab"},
        {"one_frame_block", 1, {0, 0, 1}, "ab[0,1)c"},
    };
    for (const Case& c : cases) EXPECT_EQ(traceOf(c.frames, c.events), c.trace) << c.name;
}

TEST(DawEvents, NoSourceIsABlockWithoutEvents) {
    std::string trace;
    const DawEvents none{nullptr, nullptr};
    runSplitAtEvents(
        5, none, [&](const DawEvent&) { trace += "e"; },
        [&](uint32_t from, uint32_t to) { trace += std::to_string(from) + "-" + std::to_string(to); });
    takeEvents(none, [&](const DawEvent&) { trace += "e"; });
    EXPECT_EQ(trace, "0-5");

    Source source;
    source.events = {{4, 0, 1.0}, {1, 1, 2.0}};
    std::vector<int> taken;
    takeEvents({&source, &Source::next}, [&](const DawEvent& e) { taken.push_back(e.parameter); });
    EXPECT_EQ(taken, (std::vector<int>{0, 1})) << "in the order given";
    EXPECT_EQ(source.callsAfterEnd, 1);
}

}  // namespace
