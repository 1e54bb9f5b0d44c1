#include "tools/midsplit/cli/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

namespace {

constexpr int kDefaultColumns = 80;
constexpr int kMinBarCells = 10;
constexpr int kMaxBarCells = 50;

// The terminal's width now (it may have been resized since the last call).
int terminalColumns() {
    winsize size {};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return kDefaultColumns;
}

}  // namespace

void startProgress(ProgressBar& bar, bool enabled, const std::string& label, int64_t total) {
    bar.enabled = enabled && total > 0;
    bar.label = label;
    bar.total = total;
    bar.shownPercent = -1;
    updateProgress(bar, 0);
}

void updateProgress(ProgressBar& bar, int64_t done) {
    if (!bar.enabled) return;
    if (done > bar.total) done = bar.total;
    const int percent = int(done * 100 / bar.total);
    if (percent == bar.shownPercent) return;
    bar.shownPercent = percent;
    // "label [####....] 100%" within the line, one column spare so that the
    // cursor never wraps; a long label is cut from the left.
    const int columns = terminalColumns() - 1;
    int cells = columns - 8 - int(bar.label.size()) - 1;
    if (cells > kMaxBarCells) cells = kMaxBarCells;
    if (cells < kMinBarCells) cells = kMinBarCells;
    std::string label = bar.label;
    const int room = columns - 8 - cells - 1;
    if (room < 4) label.clear();
    else if (int(label.size()) > room) label = "..." + label.substr(label.size() - std::size_t(room - 3));
    std::string line = "\r" + label + (label.empty() ? "" : " ") + "[";
    const int filled = int(done * cells / bar.total);
    line.append(std::size_t(filled), '#');
    line.append(std::size_t(cells - filled), '.');
    char tail[16];
    std::snprintf(tail, sizeof tail, "] %3d%%", percent);
    line += tail;
    line += "\033[K";  // clear what a longer earlier line left
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

void finishProgress(ProgressBar& bar) {
    if (!bar.enabled) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    bar.enabled = false;
}
