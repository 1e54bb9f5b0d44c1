// The upmix's scoring scene and its measures, shared by upmix_quality (the
// upmix itself against ffmpeg's surround filter) and upmix_model (a scalar
// model of the split searched for its ambience estimate):
//   FC dialogue, FL plucked guitar, FR a pad, SL / SR diffuse ambience
//   (uncorrelated noise, low-passed, under a slow swell); no LFE stem;
//   folded to stereo with L = FL + k FC + k SL, R likewise (k = sqrt 1/2).
#pragma once

#include <vector>

constexpr int kSceneChannels = 6;  // FL FR FC LFE SL SR
extern const char* const kSceneNames[kSceneChannels];

using Channels = std::vector<std::vector<float>>;

// The 5.1 stems, 15 s at kStemRate; without the ambience or the dialogue on request.
Channels sceneStems(bool ambience, bool dialogue = true);
int sceneFrames();

// The stems folded to stereo.
void sceneFold(const Channels& s, std::vector<float>& l, std::vector<float>& r);

struct SceneScores {
    int lag = 0;                        // frames the outputs trail the stems
    double sdr[kSceneChannels] = {};    // SI-SDR against the stem (dB), LFE unused
    double adrFronts = 0, adrSurrounds = 0;  // ambience-to-direct ratios (dB)
    double leak = 0;                    // dialogue's energy in SL+SR against FC (dB)
    double ambienceShare = 0;           // the ambience's energy in SL+SR against its stems' (dB)
};

// Scores from the outputs for the whole scene (full), without its ambience
// (direct) and without its dialogue (silent); lag < 0 finds it from FC.
SceneScores sceneScores(const Channels& stems, const Channels& full, const Channels& direct, const Channels& silent,
                        int lag = -1);
void printScores(const char* tool, const SceneScores& s);
