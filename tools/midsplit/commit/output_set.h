// The outputs of one input, written as one transaction.
//
//   OutputSet set;
//   if (!openOutputs(requests, input, force, set, error)) ...   // checks, temporaries
//   write each output through set.outputs[i].fd ...
//   if (!commitOutputs(set, error)) ...   // all new files, or all old ones
//   (or abandonOutputs(set) on any failure before the commit)
//
// Each file is first written to a temporary in its target's folder, so the
// final rename stays on one file system. On Linux the temporary has no name
// (O_TMPFILE) until the commit, so no signal, not even SIGKILL, can leave it
// behind; elsewhere it has a short hidden name (".ms-XXXXXX") that a signal
// handler removes on every catchable signal (commit/signal_cleanup.h). The
// commit holds its folders (commit/folder_locks.h), keeps each replaced file
// under a second name and names each new one, then renames all new files
// into place in a row, then drops the second names; if any step fails,
// every target is put back as it was. Signals are held off for the commit;
// what a SIGKILL leaves there, the next commit in the folder removes.
//
// Only regular files are replaced, and only with `force`; the input is never
// a target; a replaced file's mode and owner pass to its successor. A stream
// output (standard output) is written directly: nothing to commit or undo.
// Single-threaded; at most kMaxOutputs outputs at once.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

constexpr int kMaxOutputs = 8;
// Inputs of a batch started and not yet committed or dropped, at most: the
// sets whose temporaries exist at once.
constexpr int kMaxInputsInFlight = 4;

struct OutputRequest {
    std::string path;     // as the user gave it; messages quote it
    bool stream = false;  // write to standard output instead of `path`
};

struct Output {
    std::string path;       // as requested
    bool stream = false;
    int fd = -1;            // write the file's bytes here; owned by the set
    int replacedFd = -1;    // the file at the target when opened, read-only (or -1); owned by the set

    // The set's own bookkeeping.
    std::string target;     // the file to replace, links resolved
    std::string tempPath;   // named temporary (empty with O_TMPFILE, or once placed)
    std::string asidePath;  // the replaced file, kept during the commit
    bool asideIsLink = false;  // aside is a second link (else the target was renamed)
    bool replacing = false;    // a file was at `target` when the commit began
    bool placed = false;       // the new file is at `target`
};

struct OutputSet {
    std::vector<Output> outputs;
    bool force = false;
};

// Refuses targets that are the input `input` (even with `force`), that name one
// file twice, that are anything but a regular file, that exist without
// `force`, or whose names are too long; then creates a temporary for each.
// On failure nothing is left and `error` is one line.
bool openOutputs(const std::vector<OutputRequest>& requests, const std::string& input, bool force,
                 OutputSet& set, std::string& error);

// Flushes every temporary to disk, then moves all of them into place, or, if
// any step fails, none (the targets as they were before). Closes the
// descriptors either way.
bool commitOutputs(OutputSet& set, std::string& error);

// Drops every temporary; the targets stay untouched.
void abandonOutputs(OutputSet& set);

// Drops the page cache of a file that an output replaces (Output::replacedFd;
// -1: nothing): its contents stay. Otherwise the commit's removal of a
// large replaced file frees its cached pages, tens of milliseconds for a
// few hundred megabytes that nothing else overlaps; any thread may do it
// early.
void dropCachedPages(int replacedFd);
