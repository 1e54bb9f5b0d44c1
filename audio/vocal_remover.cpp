#include "audio/vocal_remover.h"

#include <memory>
#include <new>

#include "audio/convert.h"
#include "audio/stereo_frame.h"

void removeVocalsInFrames(StereoFrame* frames, int count) {
    for (int i = 0; i < count; ++i) {
        const double x = (frames[i].left - frames[i].right) * 0.5;
        frames[i].left = x;
        frames[i].right = x;
    }
}

bool removeVocals(void* pcm, int frames, int bps) {
    if (frames <= 0) return true;
    std::unique_ptr<StereoFrame[]> scratch(new (std::nothrow) StereoFrame[frames]);
    if (!scratch) return false;
    double* values = &scratch[0].left;
    convertSamples(PcmToFrames, pcm, values, frames, bps, 2);
    removeVocalsInFrames(scratch.get(), frames);
    convertSamples(FramesToPcm, pcm, values, frames, bps, 2);
    return true;
}
