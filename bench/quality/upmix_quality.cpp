// The upmix's separation, scored on a 5.1 scene from known stems, side by
// side with ffmpeg's `surround` filter on the same stereo:
//   FC dialogue, FL plucked guitar, FR a pad, SL / SR diffuse ambience
//   (uncorrelated noise, low-passed, under a slow swell); no LFE stem (the
//   fold-back leaves the LFE out, so the stereo carries none);
//   folded to stereo with L = FL + k FC + k SL, R likewise (k = sqrt 1/2).
// Per channel: the scale-invariant SDR against its stem, and the
// ambience-to-direct ratio (the output's change when the ambience is added,
// against its output for the direct stems alone), surrounds against fronts;
// the dialogue's leak into the surrounds: the output's change when the
// dialogue is added, its energy in SL and SR against its energy in FC; and
// the ambience the surrounds carry, against the ambience stems (the leak is
// relative to FC, so a surround that is merely quieter lowers it too).
// The scene and the measures: bench/quality/upmix_scene.h.
// Needs ffmpeg on PATH for the comparison. Usage: upmix_quality [WORK_DIR]
#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/quality/stems.h"
#include "bench/quality/upmix_scene.h"
#include "effects/upmix.h"

namespace {

Channels ours(const std::vector<float>& l, const std::vector<float>& r) {
    std::unique_ptr<Upmix, void (*)(Upmix*)> upmix(upmixCreate(), upmixDestroy);
    upmixStart(*upmix, kLayouts[kDefaultLayout], defaultParams(), UpmixControls{}, kStemRate);
    const int frames = sceneFrames(), total = frames + kUpmixLatency;
    std::vector<float> il(l), ir(r);
    il.resize(total), ir.resize(total);
    Channels out(kSceneChannels, std::vector<float>(total));
    float* outs[kSceneChannels];
    for (int ch = 0; ch < kSceneChannels; ++ch) outs[ch] = out[ch].data();
    upmixProcess(*upmix, il.data(), ir.data(), outs, total);
    for (auto& c : out) c.erase(c.begin(), c.begin() + kUpmixLatency);
    return out;
}

// ffmpeg -af surround on the stereo; empty when ffmpeg failed.
Channels theirs(const std::string& dir, const std::vector<float>& l, const std::vector<float>& r) {
    const int frames = sceneFrames();
    const std::string in = dir + "/upmix_quality_in.wav", out = dir + "/upmix_quality_out.wav";
    SF_INFO info{};
    info.samplerate = kStemRate, info.channels = 2, info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(in.c_str(), SFM_WRITE, &info);
    if (!f) return {};
    std::vector<float> interleaved(2 * std::size_t(frames));
    for (int t = 0; t < frames; ++t) interleaved[2 * t] = l[t], interleaved[2 * t + 1] = r[t];
    sf_writef_float(f, interleaved.data(), frames);
    sf_close(f);
    const std::string command = "ffmpeg -y -v error -i " + in + " -af surround=chl_out=5.1 -c:a pcm_f32le " + out;
    if (std::system(command.c_str()) != 0) return {};
    SF_INFO outInfo{};
    f = sf_open(out.c_str(), SFM_READ, &outInfo);
    if (!f || outInfo.channels != kSceneChannels) return {};
    std::vector<float> all(std::size_t(outInfo.frames) * kSceneChannels);
    sf_readf_float(f, all.data(), outInfo.frames);
    sf_close(f);
    Channels c(kSceneChannels, std::vector<float>(frames, 0.0f));
    for (int t = 0; t < frames && t < outInfo.frames; ++t)
        for (int ch = 0; ch < kSceneChannels; ++ch) c[ch][t] = all[std::size_t(t) * kSceneChannels + ch];
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? argv[1] : "/tmp";
    const Channels stems = sceneStems(true), dry = sceneStems(false), mute = sceneStems(true, false);
    std::vector<float> l, r, dl, dr, ml, mr;
    sceneFold(stems, l, r), sceneFold(dry, dl, dr), sceneFold(mute, ml, mr);
    std::printf("5.1 scene folded to stereo, 15 s; SI-SDR per channel against its stem (dB), "
                "ambience-to-direct ratio (ADR)\n");
    printScores("midsplit --upmix", sceneScores(stems, ours(l, r), ours(dl, dr), ours(ml, mr)));
    const Channels full = theirs(dir, l, r), direct = theirs(dir, dl, dr), silent = theirs(dir, ml, mr);
    if (full.empty() || direct.empty() || silent.empty()) {
        std::printf("ffmpeg surround: not run (ffmpeg missing or failed)\n");
        return 0;
    }
    printScores("ffmpeg surround", sceneScores(stems, full, direct, silent));
    return 0;
}
