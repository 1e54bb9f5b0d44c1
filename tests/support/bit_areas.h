// Arrays of doubles compared bit for bit (signed zeros and NaN payloads
// count), for the tests that hold a kernel set's window to the plain one's.
#pragma once

#include <cstring>
#include <string>

inline bool sameBits(const double* a, const double* b, int count) {
    return std::memcmp(a, b, sizeof(double) * count) == 0;
}

// First index whose bits differ, -1 when none.
inline int firstDifference(const double* a, const double* b, int count) {
    for (int i = 0; i < count; ++i)
        if (std::memcmp(a + i, b + i, sizeof(double)) != 0) return i;
    return -1;
}

// One named area of a state, in the set under test and in the plain one.
struct BitArea {
    const char* name;
    const double* fast;
    const double* plain;
    int count;
};

// "" when every area has the same bits, else "NAME differs first at I" of
// the first area that does not.
template <int N>
std::string areaDifference(const BitArea (&areas)[N]) {
    for (const BitArea& area : areas)
        if (!sameBits(area.fast, area.plain, area.count))
            return std::string(area.name) + " differs first at " +
                   std::to_string(firstDifference(area.fast, area.plain, area.count));
    return "";
}
