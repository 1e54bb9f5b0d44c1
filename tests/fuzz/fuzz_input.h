// What the plug-in's fuzz targets share: reading their records from the
// fuzzer's bytes, and ending the run on a broken check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// Bytes taken from the front of an input; a take past its end fails.
struct FuzzReader {
    const uint8_t* data;
    size_t size;
    bool take(uint8_t& out) {
        if (size == 0) return false;
        out = *data++;
        --size;
        return true;
    }
    bool take32(uint32_t& out) {  // little-endian
        out = 0;
        for (int i = 0; i < 4; ++i) {
            uint8_t b;
            if (!take(b)) return false;
            out |= uint32_t(b) << (8 * i);
        }
        return true;
    }
};

// Aborts with the message, which libFuzzer saves as a crash.
[[noreturn]] inline void failInvariant(const std::string& what) {
    std::fprintf(stderr, "invariant broken: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}
