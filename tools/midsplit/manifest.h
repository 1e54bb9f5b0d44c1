// The run's manifest (--manifest FILE): one JSON line per input, appended
// as each input ends, so job runners (GNU parallel, Slurm arrays, a Dask
// catalog) can check and resume a batch: the input, its status ("done",
// "skipped" or "failed"), frames and rate, every output's path, size and
// sha256 under its effect's name ("center"; a second file of one effect
// "center 2"), the version and settings they were made with and the input's
// size and times then, or the failure's message. Several runs may append to one file:
// each line is one write(2) on a descriptor opened with O_APPEND, begun on
// a line of its own when the file ends in a line a failed write cut short.
//
// The manifest is an output: never an input or another output of the run,
// never a FIFO, socket or folder (checkManifestTarget, before any work).
#pragma once

#include <time.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct BatchInput;

struct ManifestRecord {
    std::string input;
    std::string status;
    int64_t frames = -1;
    int sampleRate = 0;
    std::vector<std::pair<std::string, std::string>> outputs;  // effect, path
    std::string error;
    // How the outputs were made (outputs/made_with.h) and the input they were
    // made from, as it was: for job runners that check a batch themselves.
    std::string version, settings;
    int64_t inputBytes = -1;
    timespec inputModified{}, inputChanged{};
};

// False with a one-line `error` when the manifest at `path` would be one of
// the run's inputs or outputs, or is not a file that can be appended to.
bool checkManifestTarget(const std::string& path, const std::vector<BatchInput>& batch, std::string& error);
// -1 with `error` when the file cannot be opened (or hashes cannot be made).
int openManifest(const std::string& path, std::string& error);
// Appends the record, each output's size and sha256 read from its file now.
// False with a one-line `error` when the line could not be written whole.
bool appendManifest(int fd, const std::string& path, const ManifestRecord& record, std::string& error);
// The sha256 of a file's bytes in hex, or "" when it cannot be read.
std::string fileSha256(const std::string& path);
