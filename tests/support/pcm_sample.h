// One little-endian PCM sample of 1 to 4 bytes, as the tests read and write
// them: 8-bit unsigned (0 .. 255), wider widths signed and sign-extended.
#pragma once

#include <cstdint>

inline int64_t readPcmSample(const uint8_t* p, int bytes) {
    uint32_t word = 0;
    for (int b = 0; b < bytes; ++b) word |= uint32_t(p[b]) << (8 * b);
    if (bytes == 1) return word;
    const int shift = 32 - 8 * bytes;
    return int32_t(word << shift) >> shift;
}

inline void writePcmSample(uint8_t* p, int bytes, int64_t value) {
    for (int b = 0; b < bytes; ++b) p[b] = uint8_t(uint64_t(value) >> (8 * b));
}
