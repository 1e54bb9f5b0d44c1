// A one-line progress bar on standard error, redrawn in place with '\r',
// sized to the terminal's width at every redraw.
//
// Drawn only when enabled (the caller decides: a terminal, a long file, not
// --quiet), and only when the shown percentage changes, so it costs nothing
// per buffer. finishProgress erases the line. Single-threaded.
#pragma once

#include <cstdint>
#include <string>

struct ProgressBar {
    bool enabled = false;
    std::string label;
    int64_t total = 0;  // frames; 0 or less: unknown, nothing is drawn
    int shownPercent = -1;
};

void startProgress(ProgressBar& bar, bool enabled, const std::string& label, int64_t total);
void updateProgress(ProgressBar& bar, int64_t done);
void finishProgress(ProgressBar& bar);
