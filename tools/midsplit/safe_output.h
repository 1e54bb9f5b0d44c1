// Output files that appear only when complete.
//
// Each output is first written to a hidden temporary file in its own folder
// (so the final rename stays on one file system and is atomic), then renamed
// over the final name. Until then the temporary name is registered with a
// signal handler that removes it on SIGINT, SIGTERM or SIGHUP, so an
// interrupted run leaves nothing behind. Without `force` the final name is
// claimed with link(), which fails instead of replacing a file that has
// appeared in the meantime. Single-threaded; at most kMaxPendingOutputs at once.
#pragma once

#include <string>
#include <vector>

constexpr int kMaxPendingOutputs = 8;

struct PendingOutput {
    std::string path;      // the final name
    std::string tempPath;  // empty once committed or discarded
    int fd = -1;           // open on tempPath until handed to a writer
};

// Refuses outputs that are the input (even with `force`), that name the same
// file twice, that are directories, or that exist when `force` is false.
bool checkOutputPaths(const std::string& input, const std::vector<std::string>& outputs, bool force,
                      std::string& error);

// Removes registered temporary files when the process is told to stop.
void installSignalCleanup();

// Creates the temporary file for `path`, with the mode the final file is to
// have (that of the file it replaces, else 0666 less the umask).
bool createPending(const std::string& path, PendingOutput& out, std::string& error);

// Moves the finished temporary file to its final name.
bool commitPending(PendingOutput& out, bool force, std::string& error);

// Removes the temporary file (and closes its descriptor if still held).
void discardPending(PendingOutput& out);
