#include "tools/midsplit/split.h"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/midsplit/run_effect.h"
#include "tools/midsplit/safe_output.h"

namespace {

// Module indexes in the plug-in's table.
constexpr int kSidesModule = 0;
constexpr int kCenterModule = 1;
constexpr int kSidesBassModule = 2;
constexpr int kCenterBassModule = 3;
constexpr int kVocalRemoverModule = 4;

// A file shorter than this finishes before a progress bar would be read.
constexpr double kProgressMinSeconds = 30.0;

struct OutputJob {
    const char* label = "";
    int moduleIndex = 0;
    std::string path;
    int format = 0;
    winampDSPModule* module = nullptr;
    PendingOutput pending;
};

int fail(const std::string& message) {
    std::fprintf(stderr, "midsplit: %s\n", message.c_str());
    return 1;
}

OutputJob job(const char* label, int moduleIndex, const std::string& path) {
    OutputJob planned;
    planned.label = label;
    planned.moduleIndex = moduleIndex;
    planned.path = path;
    return planned;
}

std::vector<OutputJob> plannedJobs(const CliOptions& o) {
    std::vector<OutputJob> jobs;
    if (!o.centerPath.empty()) jobs.push_back(job("center", o.bassToSides ? kCenterBassModule : kCenterModule, o.centerPath));
    if (!o.sidesPath.empty()) jobs.push_back(job("sides", o.bassToSides ? kSidesBassModule : kSidesModule, o.sidesPath));
    if (!o.vocalRemoverPath.empty()) jobs.push_back(job("vocal remover", kVocalRemoverModule, o.vocalRemoverPath));
    return jobs;
}

std::string channelCount(int channels) {
    return channels == 1 ? "1 channel (mono)" : std::to_string(channels) + " channels";
}

void discardAll(std::vector<OutputJob>& jobs) {
    for (OutputJob& job : jobs) discardPending(job.pending);
}

// Runs one job into its temporary file.
bool makeOutput(const CliOptions& o, OutputJob& job, int index, int count, std::string& error) {
    SoundReader input;
    if (!openReader(o.input, input, error)) return false;
    SoundWriter output;
    const int fd = job.pending.fd;
    job.pending.fd = -1;  // the writer owns it now
    if (!openWriter(fd, job.path, job.format, input.info.samplerate, output, error)) {
        closeReader(input);
        return false;
    }
    EffectRun run;
    run.module = job.module;
    run.bps = processingBps(input.kind, output.kind);
    run.bufferFrames = o.bufferFrames;

    // Streams of unknown length (SF_COUNT_MAX) get no bar.
    const bool lengthKnown = input.info.frames > 0 && input.info.frames < SF_COUNT_MAX;
    const double seconds = double(input.info.frames) / input.info.samplerate;
    const bool showProgress = !o.quiet && lengthKnown && isatty(STDERR_FILENO) && seconds >= kProgressMinSeconds;
    ProgressBar bar;
    std::string label = job.label;
    if (count > 1) label += " (" + std::to_string(index + 1) + "/" + std::to_string(count) + ")";
    startProgress(bar, showProgress, label, input.info.frames);

    int64_t written = 0;
    bool ok = runEffect(run, input, output, bar, written, error);
    finishProgress(bar);
    std::string closeError;
    if (!closeWriter(output, closeError) && ok) {
        error = closeError;
        ok = false;
    }
    closeReader(input);
    return ok;
}

void printSummary(const OutputJob& job, const SoundReader& info) {
    const double seconds = double(info.info.frames) / info.info.samplerate;
    std::printf("%-13s %s  (%s, %d Hz, %.1f s)\n", job.label, job.path.c_str(), describeFormat(job.format).c_str(),
                info.info.samplerate, seconds);
}

}  // namespace

int runSplit(const CliOptions& o, const LoadedPlugin& plugin) {
    std::string error;
    SoundReader input;
    if (!openReader(o.input, input, error)) return fail(error);
    closeReader(input);
    if (input.info.channels != 2)
        return fail("'" + o.input + "' has " + channelCount(input.info.channels) +
                    "; the effects need exactly two channels (stereo)");

    std::vector<OutputJob> jobs = plannedJobs(o);
    std::vector<std::string> paths;
    for (const OutputJob& job : jobs) paths.push_back(job.path);
    if (!checkOutputPaths(o.input, paths, o.force, error)) return fail(error);
    for (OutputJob& job : jobs) {
        job.format = chooseOutputFormat(input.info.format, job.path, o.width, input.info.samplerate, error);
        if (job.format == 0) return fail(error);
        job.module = moduleAt(plugin, job.moduleIndex);
        if (!job.module)
            return fail("the plug-in '" + plugin.path + "' has no module " + std::to_string(job.moduleIndex));
    }

    installSignalCleanup();
    for (OutputJob& job : jobs) {
        if (!createPending(job.path, job.pending, error)) {
            discardAll(jobs);
            return fail(error);
        }
    }
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (!makeOutput(o, jobs[i], int(i), int(jobs.size()), error)) {
            discardAll(jobs);
            return fail(error);
        }
    }
    for (OutputJob& job : jobs) {
        if (!commitPending(job.pending, o.force, error)) {
            discardAll(jobs);
            return fail(error);
        }
    }
    if (!o.quiet)
        for (const OutputJob& job : jobs) printSummary(job, input);
    return 0;
}
