// The one rule for which PCM widths are converted: 8, 16, 24 and 32 bits
// (8-bit unsigned, the wider ones signed). Every entry point that takes a
// width (audio/convert.h, the vocal remover, the engine's PCM stream, the
// player's format check) touches nothing at any other width.
#pragma once

constexpr bool isPcmWidth(int bps) { return bps == 8 || bps == 16 || bps == 24 || bps == 32; }

// Bytes of one sample of a valid width.
constexpr int pcmSampleBytes(int bps) { return bps / 8; }
