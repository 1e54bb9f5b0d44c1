// The first, plain sample conversion, kept unchanged as the bit-exact
// reference for the kernel sets of audio/pcm_kernels.h: one sample at a
// time, bytes assembled one by one, the rounding written with branches.
// Same contract as a kernel: `samples` samples of `bytes` bytes (1 .. 4).
#pragma once

#include <cstddef>
#include <cstdint>

void plainPcmToValues(const uint8_t* pcm, double* values, std::ptrdiff_t samples, int bytes);
void plainValuesToPcm(const double* values, uint8_t* pcm, std::ptrdiff_t samples, int bytes);
