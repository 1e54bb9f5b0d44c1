#include "tools/midsplit/run_effect.h"

#include <algorithm>
#include <vector>

#include "tools/midsplit/pcm_pack.h"

namespace {

// The extraction effects hold back fewer than 8192 frames; anything still
// missing after this much silence means the module has stopped returning audio.
constexpr int64_t kMaxTailFrames = 65536;

}  // namespace

bool runEffect(const EffectRun& run, SoundReader& input, SoundWriter& output, ProgressBar& progress,
               int64_t& framesWritten, std::string& error) {
    const int frames = run.bufferFrames;
    std::vector<int32_t> words(std::size_t(frames) * 2);
    std::vector<uint8_t> pcm(std::size_t(frames) * 2 * (run.bps / 8));
    winampDSPModule* module = run.module;

    module->Init(module);
    int64_t framesRead = 0;
    int64_t silenceFed = 0;
    bool inputEnded = false;
    bool ok = true;
    framesWritten = 0;
    while (ok) {
        long count = 0;
        if (!inputEnded) {
            count = readWords(input, words.data(), frames, error);
            if (count < 0) {
                ok = false;
                break;
            }
            inputEnded = count == 0;
            framesRead += count;
        }
        if (inputEnded) {
            if (framesWritten >= framesRead) break;
            if (silenceFed >= kMaxTailFrames + frames) {
                error = "the plug-in module \"" + std::string(module->description) + "\" held back " +
                        std::to_string(framesRead - framesWritten) + " frames after the end of the input";
                ok = false;
                break;
            }
            count = frames;
            std::fill(words.begin(), words.end(), 0);
            silenceFed += count;
        }
        packPcm(words.data(), std::size_t(count) * 2, run.bps, pcm.data());
        const int returned = module->ModifySamples(module, reinterpret_cast<short*>(pcm.data()), int(count),
                                                   run.bps, 2, input.info.samplerate);
        if (returned < 0 || returned > count) {
            error = "the plug-in module \"" + std::string(module->description) + "\" returned " +
                    std::to_string(returned) + " frames for a buffer of " + std::to_string(count);
            ok = false;
            break;
        }
        // Frames past the input's length are the effect's response to the silence.
        const int keep = int(std::min<int64_t>(returned, framesRead - framesWritten));
        unpackPcm(pcm.data(), std::size_t(keep) * 2, run.bps, words.data());
        if (!writeWords(output, words.data(), keep, error)) {
            ok = false;
            break;
        }
        framesWritten += keep;
        updateProgress(progress, framesWritten);
    }
    module->Quit(module);
    return ok;
}
