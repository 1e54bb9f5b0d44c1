// Packing between sample words and the player's PCM buffer, written
// independently of audio/ so the tests can act as the player does.
//
// Host side: interleaved int32 samples holding the audio at the top of the
// word (the layout libsndfile's int reads and writes use), whatever the width.
// Plug-in side: interleaved little-endian PCM of bps bits (8, 16, 24 or 32),
// bps / 8 bytes per sample with no padding (24-bit is three bytes); 8-bit is
// unsigned with 128 as zero, the wider widths are signed.
//
// Packing keeps the top bps bits of each word and drops the rest; unpacking
// puts them back at the top with zeros below, so unpack(pack(w)) keeps the
// top bps bits of w exactly. count is in samples (frames * channels); the
// byte buffer holds count * bps / 8 bytes. No allocation, no state.
#pragma once

#include <cstddef>
#include <cstdint>

void packPcm(const int32_t* words, std::size_t count, int bps, uint8_t* pcm);
void unpackPcm(const uint8_t* pcm, std::size_t count, int bps, int32_t* words);

