/*
 * Turns a frame count, width and channel count into one call on the baseline kernel set. Both
 * directions go through the same check, which either yields a sample total and a table index or
 * leaves the buffers untouched.
 */
#include "audio/convert.h"

#include <cstddef>

#include "audio/pcm_kernels.h"
#include "audio/pcm_width.h"

namespace {

// Samples to convert and the width's kernel index, or false for nothing.
bool conversionOf(int count, int bps, int nch, std::ptrdiff_t& samples, int& width) {
    if (count <= 0 || nch <= 0 || !isPcmWidth(bps)) return false;
    // The kernel tables begin at one byte per sample, so 24-bit gives 24 / 8 - 1 = 2.
    width = pcmSampleBytes(bps) - 1;
    // Widened before the multiplication, so the product is not formed in int.
    samples = static_cast<std::ptrdiff_t>(count) * nch;  // a buffer this long fits the address space
    return true;
}

}  // namespace

void pcmToFrames(const void* pcm, double* values, int count, int bps, int nch) {
    std::ptrdiff_t samples;
    int width;
    if (conversionOf(count, bps, nch, samples, width)) {
        baselinePcmKernels().read[width](static_cast<const uint8_t*>(pcm), values, samples);
    }
}

void framesToPcm(const double* values, void* pcm, int count, int bps, int nch) {
    std::ptrdiff_t samples;
    int width;
    if (conversionOf(count, bps, nch, samples, width)) {
        baselinePcmKernels().write[width](values, static_cast<uint8_t*>(pcm), samples);
    }
}

void convertSamples(ConvertDirection direction, void* pcm, double* values, int count, int bps, int nch) {
    if (direction == PcmToFrames) {
        pcmToFrames(pcm, values, count, bps, nch);
    } else {
        framesToPcm(values, pcm, count, bps, nch);
    }
}
