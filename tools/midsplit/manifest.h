// The run's manifest (--manifest FILE): one JSON line per input, appended
// as each input ends, so job runners (GNU parallel, Slurm arrays, a Dask
// catalog) can check and resume a batch: the input, its status ("done",
// "skipped" or "failed"), frames and rate, every output's path, size and
// sha256, or the failure's message. Several runs may append to one file:
// each line is one write(2) on a descriptor opened with O_APPEND.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct ManifestRecord {
    std::string input;
    std::string status;
    int64_t frames = -1;
    int sampleRate = 0;
    std::vector<std::pair<std::string, std::string>> outputs;  // effect, path
    std::string error;
};

// -1 with `error` when the file cannot be opened (or hashes cannot be made).
int openManifest(const std::string& path, std::string& error);
// Appends the record, each output's size and sha256 read from its file now.
void appendManifest(int fd, const ManifestRecord& record);
// The sha256 of a file's bytes in hex, or "" when it cannot be read.
std::string fileSha256(const std::string& path);
