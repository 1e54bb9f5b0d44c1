/*
 * Draws a one-line progress bar on standard error, redrawn in place by a carriage return and
 * erased at the end.
 */
#include "tools/midsplit/progress.h"

#include <cstdio>

namespace {

constexpr int kBarWidth = 40;

}  // namespace

void startProgress(ProgressBar& bar, bool enabled, const std::string& label, int64_t total) {
    // A total of zero turns the bar off, which also keeps the divisions in updateProgress defined.
    bar.enabled = enabled && total > 0;
    bar.label = label;
    bar.total = total;
    // No percentage equals -1, so the first update draws at 0%.
    bar.shownPercent = -1;
    updateProgress(bar, 0);
}

void updateProgress(ProgressBar& bar, int64_t done) {
    if (!bar.enabled) return;
    if (done > bar.total) done = bar.total;
    const int percent = int(done * 100 / bar.total);
    // Redraws only when the whole percentage changes, however often it is called.
    if (percent == bar.shownPercent) return;
    bar.shownPercent = percent;
    const int filled = int(done * kBarWidth / bar.total);
    char cells[kBarWidth + 1];
    for (int i = 0; i < kBarWidth; ++i) cells[i] = i < filled ? '#' : '.';
    cells[kBarWidth] = '\0';
    std::fprintf(stderr, "\r%-14s [%s] %3d%%", bar.label.c_str(), cells, percent);
    std::fflush(stderr);
}

void finishProgress(ProgressBar& bar) {
    if (!bar.enabled) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    bar.enabled = false;
}
