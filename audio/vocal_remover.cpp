#include "audio/vocal_remover.h"

#include <memory>
#include <new>

#include "audio/convert.h"
#include "audio/stereo_frame.h"

bool removeVocals(void* pcm, int frames, int bps) {
    if (frames <= 0) return true;
    std::unique_ptr<StereoFrame[]> scratch(new (std::nothrow) StereoFrame[frames]);
    if (!scratch) return false;
    double* values = &scratch[0].left;
    convertSamples(PcmToFrames, pcm, values, frames, bps, 2);
    for (int i = 0; i < frames; ++i) {
        const double x = (scratch[i].left - scratch[i].right) * 0.5;
        scratch[i].left = x;
        scratch[i].right = x;
    }
    convertSamples(FramesToPcm, pcm, values, frames, bps, 2);
    return true;
}
