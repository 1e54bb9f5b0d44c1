// The split itself: every requested output of one input, each through its
// own plug-in module, all committed together at the end.
//
// The four extraction modules share one engine inside the library, so their
// streams cannot be interleaved: the outputs are made one after another, each
// reading the input from the start. All outputs are written to temporary
// files and renamed into place only when every one of them is complete, so a
// failure leaves no output at all. Messages go to standard error (one line,
// "midsplit: ..."), the summary to standard output unless quiet.
#pragma once

#include "tools/midsplit/options.h"
#include "tools/midsplit/plugin_host.h"

// Returns the process exit code: 0 on success, 1 on any failure.
int runSplit(const CliOptions& options, const LoadedPlugin& plugin);
