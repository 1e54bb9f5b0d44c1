#include "support/pcm_words.h"

namespace {

// 8-bit PCM is unsigned: flipping the top bit turns signed into offset-128.
uint32_t topBitFor(int bps) { return bps == 8 ? 0x80000000u : 0u; }

}  // namespace

void packPcm(const int32_t* words, std::size_t count, int bps, uint8_t* pcm) {
    const int bytes = bps / 8;
    const int shift = 32 - bps;
    const uint32_t topBit = topBitFor(bps);
    for (std::size_t i = 0; i < count; ++i, pcm += bytes) {
        const uint32_t word = (uint32_t(words[i]) ^ topBit) >> shift;
        for (int b = 0; b < bytes; ++b) pcm[b] = uint8_t(word >> (8 * b));
    }
}

namespace {

// The width is a template parameter, so the byte loop unrolls once per width.
template <int Bytes>
void unpackWidth(const uint8_t* pcm, std::size_t count, int32_t* words) {
    constexpr int shift = 32 - 8 * Bytes;
    constexpr uint32_t topBit = Bytes == 1 ? 0x80000000u : 0u;
    for (std::size_t i = 0; i < count; ++i, pcm += Bytes) {
        uint32_t word = 0;
        for (int b = 0; b < Bytes; ++b) word |= uint32_t(pcm[b]) << (8 * b);
        words[i] = int32_t((word << shift) ^ topBit);
    }
}

}  // namespace

void unpackPcm(const uint8_t* pcm, std::size_t count, int bps, int32_t* words) {
    switch (bps) {
    case 8: unpackWidth<1>(pcm, count, words); break;
    case 16: unpackWidth<2>(pcm, count, words); break;
    case 24: unpackWidth<3>(pcm, count, words); break;
    case 32: unpackWidth<4>(pcm, count, words); break;
    default: break;
    }
}
