// midsplit --upmix: one stereo file into the speakers of a layout
// (effects/upmix.h), as long as the input and aligned with it, written as
// WAV (WAVE_FORMAT_EXTENSIBLE with its channel mask) or FLAC (whose default
// channel assignment is the layout's order) under a temporary name and
// renamed into place when complete.
#pragma once

#include "tools/midsplit/cli/options.h"

// Returns the process exit code: 0 on success, 1 on an error (one line on
// standard error), 2 for an output format it cannot write.
int runUpmixFile(const CliOptions& options);
