// The portable kernel set: the plain loops, left to the compiler to
// vectorise where it can.
#include "audio/pcm_kernels.h"
#include "audio/pcm_scalar.h"

extern const PcmKernels kPcmPortable = {
    "portable",
    {readSamples<1>, readSamples<2>, readSamples<3>, readSamples<4>},
    {writeSamples<1>, writeSamples<2>, writeSamples<3>, writeSamples<4>},
};

const PcmKernels& baselinePcmKernels() {
#if defined(__SSE2__)
    return kPcmSse2;
#else
    return kPcmPortable;
#endif
}
