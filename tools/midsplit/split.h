// The split of every input of the command line: each input's outputs from
// one pass (run/run_pass.h), written as one transaction (commit/output_set.h).
//
// Inputs are done one after another; one that fails is reported (one line,
// "midsplit: ...") and the others are still done. The summary goes to
// standard output unless quiet (to standard error when standard output
// carries audio); warnings and errors to standard error.
#pragma once

#include "tools/midsplit/cli/options.h"

// Returns the process exit code: 0 when every input succeeded, else 1.
int runSplit(const CliOptions& options);
