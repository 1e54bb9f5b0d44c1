#include "audio/vocal_remover.h"

#include "audio/convert.h"
#include "audio/pcm_width.h"

namespace {

// Frames converted at a time: a fixed scratch on the stack (4 KB), so a call
// allocates nothing whatever its length.
constexpr int kChunkFrames = 256;

}  // namespace

void removeVocalsInFrames(StereoFrame* frames, int count) {
    for (int i = 0; i < count; ++i) {
        const double x = (frames[i].left - frames[i].right) * 0.5;
        frames[i].left = x;
        frames[i].right = x;
    }
}

void removeVocals(void* pcm, int frames, int bps) {
    if (!isPcmWidth(bps)) return;
    StereoFrame scratch[kChunkFrames];
    double* values = &scratch[0].left;
    unsigned char* bytes = static_cast<unsigned char*>(pcm);
    const int frameBytes = 2 * pcmSampleBytes(bps);
    for (int done = 0; done < frames; done += kChunkFrames) {
        const int count = frames - done < kChunkFrames ? frames - done : kChunkFrames;
        unsigned char* chunk = bytes + long(done) * frameBytes;
        pcmToFrames(chunk, values, count, bps, 2);
        removeVocalsInFrames(scratch, count);
        framesToPcm(values, chunk, count, bps, 2);
    }
}
