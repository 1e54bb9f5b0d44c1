#include "tools/midsplit/split.h"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "effects/effect_table.h"
#include "tools/midsplit/run_effect.h"
#include "tools/midsplit/output_set.h"

namespace {

// A file shorter than this finishes before a progress bar would be read.
constexpr double kProgressMinSeconds = 30.0;

struct OutputJob {
    const char* label = "";
    int moduleIndex = 0;  // the plug-in's module i is the effect table's entry i
    std::string path;
    int format = 0;
    int requestedFormat = 0;   // before formatForLength
    bool shrinkToWav = false;  // RF64 chosen for a WAV name: WAV again if it fits
    winampDSPModule* module = nullptr;
    int64_t framesWritten = 0;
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
    if (!o.centerPath.empty()) jobs.push_back(job("center", extractionEffectIndex(true, o.bassToSides), o.centerPath));
    if (!o.sidesPath.empty()) jobs.push_back(job("sides", extractionEffectIndex(false, o.bassToSides), o.sidesPath));
    if (!o.vocalRemoverPath.empty()) jobs.push_back(job("vocal remover", vocalRemoverEffectIndex(), o.vocalRemoverPath));
    return jobs;
}

// The format of each output, checked against what libsndfile can encode.
bool planFormat(const CliOptions& o, const SoundReader& input, OutputJob& job, std::string& error) {
    const int rate = input.info.samplerate;
    const int requested = chooseOutputFormat(input.info.format, job.path, o.width, rate, error);
    if (requested == 0) return false;
    job.requestedFormat = requested;
    job.format = formatForLength(requested, input.lengthKnown ? input.info.frames : -1, job.path, error);
    if (job.format == 0) return false;
    job.shrinkToWav = rf64MayShrink(job.format, requested);
    return canEncode(job.format, rate, job.path, error);
}

// Runs one job from the input's first frame into `output`.
bool makeOutput(const CliOptions& o, SoundReader& input, const Output& output, OutputJob& job, int index,
                int count, std::string& error) {
    if (index > 0 && !rewindReader(input, error)) return false;
    SoundWriter writer;
    if (!openWriter(output.fd, output.stream, job.path, job.format, input.info.samplerate, writer, error,
                    job.shrinkToWav))
        return false;
    EffectRun run;
    run.module = job.module;
    run.bps = processingBps(input.kind, writer.kind);
    run.bufferFrames = o.bufferFrames;

    const double seconds = double(input.info.frames) / input.info.samplerate;
    const bool showProgress = !o.quiet && input.lengthKnown && isatty(STDERR_FILENO) && seconds >= kProgressMinSeconds;
    ProgressBar bar;
    std::string label = job.label;
    if (count > 1) label += " (" + std::to_string(index + 1) + "/" + std::to_string(count) + ")";
    startProgress(bar, showProgress, label, input.info.frames);

    int64_t written = 0;
    bool ok = runEffect(run, input, writer, bar, written, error);
    finishProgress(bar);
    std::string closeError;
    if (!closeWriter(writer, closeError) && ok) {
        error = closeError;
        ok = false;
    }
    job.framesWritten = writer.framesWritten;
    return ok && finishReading(input, o.acceptShort, error);
}

void printSummary(const OutputJob& job, int sampleRate) {
    const double seconds = double(job.framesWritten) / sampleRate;
    std::string unused;
    const int written = job.shrinkToWav ? formatForLength(job.requestedFormat, job.framesWritten, job.path, unused)
                                        : job.format;
    std::printf("%-13s %s  (%s, %d Hz, %.1f s, %lld frames)\n", job.label, job.path.c_str(),
                describeFormat(written).c_str(), sampleRate, seconds, (long long)job.framesWritten);
}

// Everything after the input is open; the caller closes it.
int splitOpenInput(const CliOptions& o, const LoadedPlugin& plugin, SoundReader& input) {
    std::string error;
    if (!checkInput(input, error)) return fail(error);

    std::vector<OutputJob> jobs = plannedJobs(o);
    std::vector<OutputRequest> requests;
    for (const OutputJob& job : jobs) requests.push_back({job.path, false});
    installSignalCleanup();
    OutputSet outputs;
    if (!openOutputs(requests, o.input, o.force, outputs, error)) return fail(error);
    for (OutputJob& job : jobs) {
        job.module = moduleAt(plugin, job.moduleIndex);
        if (!job.module)
            error = "the plug-in '" + plugin.path + "' has no module " + std::to_string(job.moduleIndex);
        if (!job.module || !planFormat(o, input, job, error)) {
            abandonOutputs(outputs);
            return fail(error);
        }
    }
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (!makeOutput(o, input, outputs.outputs[i], jobs[i], int(i), int(jobs.size()), error) ||
            !inputUnchanged(input, error)) {
            abandonOutputs(outputs);
            return fail(error);
        }
    }
    if (!commitOutputs(outputs, error)) return fail(error);
    if (!o.quiet)
        for (const OutputJob& job : jobs) printSummary(job, input.info.samplerate);
    return 0;
}

}  // namespace

int runSplit(const CliOptions& o, const LoadedPlugin& plugin) {
    std::string error;
    SoundReader input;
    if (!openReader(o.input, input, error)) return fail(error);
    const int code = splitOpenInput(o, plugin, input);
    closeReader(input);
    return code;
}
