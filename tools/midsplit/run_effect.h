// Streams one input file through one plug-in module into one output file,
// in host-sized buffers, with the effect's latency taken out.
//
// The module is driven as the player drives it: Init, then ModifySamples on
// buffers of `bufferFrames` stereo frames of `bps`-bit PCM, then Quit (also
// after a failure). The plug-in returns output frame k for input frame k, in
// order, but may hold some back: the returned frames are appended as they
// come, and after the end of the input the module is fed silence until it has
// returned as many frames as the input had, so the output is as long as the
// input and aligned with it. Only the returned counts are used, so this
// holds for any latency the module has.
#pragma once

#include <cstdint>
#include <string>

#include "player_plugin/winamp_dsp.h"
#include "tools/midsplit/progress.h"
#include "tools/midsplit/sound_file.h"

struct EffectRun {
    winampDSPModule* module = nullptr;
    int bps = 16;             // 8, 16, 24 or 32
    int bufferFrames = 1024;  // frames per ModifySamples call
};

// Returns false with a one-line `error` on a read, write or plug-in fault;
// `framesWritten` then tells how far it got.
bool runEffect(const EffectRun& run, SoundReader& input, SoundWriter& output, ProgressBar& progress,
               int64_t& framesWritten, std::string& error);
