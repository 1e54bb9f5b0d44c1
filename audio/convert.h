// Conversion between interleaved little-endian integer PCM and doubles in the
// engine scale: a sample placed at the top of a signed 32-bit word, times
// 2^-15, so full scale is +-65536 for every width.
//
// pcm:    count * nch samples of bps / 8 bytes each (bps 8, 16, 24 or 32;
//         8-bit is unsigned with 128 as zero, the others signed).
// values: count * nch doubles in the same interleaved order.
// Writing PCM rounds half away from zero at 32-bit resolution, saturates
// beyond full scale, then drops the bits below the target width (rounding
// toward minus infinity there); a NaN writes the most negative sample.
// Touches exactly the bytes of count * nch samples; count <= 0 or a width
// that is not a PCM width (audio/pcm_width.h) converts nothing. No
// allocation, no state. The loops are the baseline kernel set of
// audio/pcm_kernels.h (the engine picks its own set).
#pragma once

#include <cstdint>

void pcmToFrames(const void* pcm, double* values, int count, int bps, int nch);
void framesToPcm(const double* values, void* pcm, int count, int bps, int nch);

// Both directions behind one signature.
enum ConvertDirection { PcmToFrames = 0, FramesToPcm = 1 };
void convertSamples(ConvertDirection direction, void* pcm, double* values, int count, int bps, int nch);
