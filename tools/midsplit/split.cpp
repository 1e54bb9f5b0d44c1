#include "tools/midsplit/split.h"

#include <sched.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tools/midsplit/cli/output_names.h"
#include "tools/midsplit/commit/output_set.h"
#include "tools/midsplit/commit/signal_cleanup.h"
#include "tools/midsplit/messages.h"
#include "tools/midsplit/outputs/tags.h"
#include "tools/midsplit/run/run_pass.h"

namespace {

// A file shorter than this finishes before a progress bar would be read.
constexpr double kProgressMinSeconds = 30.0;

struct OutputJob {
    OutputKind kind = OutputKind::Center;
    const char* label = "";
    std::string path;          // this input's output name ("-": standard output)
    int format = 0;
    int requestedFormat = 0;   // before formatForLength
    bool shrinkToWav = false;  // RF64 chosen for a WAV name: WAV again if it fits
    SoundWriter writer;
};

void warn(const std::string& message) { std::fprintf(stderr, "midsplit: warning: %s\n", message.c_str()); }

bool fail(const std::string& message) {
    std::fprintf(stderr, "midsplit: %s\n", message.c_str());
    return false;
}

std::vector<OutputJob> plannedJobs(const CliOptions& o, const std::string& input) {
    const std::pair<const std::string*, std::pair<OutputKind, const char*>> wanted[] = {
        {&o.centerPath, {OutputKind::Center, "center"}},
        {&o.sidesPath, {OutputKind::Sides, "sides"}},
        {&o.mixPath, {OutputKind::Mix, "mix"}},
        {&o.vocalRemoverPath, {OutputKind::VocalRemover, "vocal remover"}},
    };
    std::vector<OutputJob> jobs;
    for (const auto& [pattern, what] : wanted) {
        if (pattern->empty()) continue;
        jobs.emplace_back();
        jobs.back().kind = what.first;
        jobs.back().label = what.second;
        jobs.back().path = *pattern == "-" ? "-" : expandName(*pattern, input);
    }
    return jobs;
}

// Containers libsndfile writes to a pipe with nothing to seek back for
// (WAV, AIFF, CAF and the like need to fill in their sizes at the end).
bool streamsToPipe(int format) {
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_AU: case SF_FORMAT_FLAC: case SF_FORMAT_OGG: case SF_FORMAT_MPEG: return true;
    default: return false;
    }
}

bool standardOutputIsPipe() { return lseek(STDOUT_FILENO, 0, SEEK_CUR) < 0; }

// The name whose extension gives the container: --type for standard output
// and for names without an extension. Standard output on a pipe takes the
// input's container if that can stream, else AU (self-describing, streams,
// holds every width).
std::string formatName(const CliOptions& o, const SoundReader& input, const std::string& path) {
    if (path == "-" && o.type.empty())
        return streamsToPipe(input.info.format) || !standardOutputIsPipe() ? path : "stdout.au";
    if (o.type.empty() || (path != "-" && !extensionOf(path).empty())) return path;
    return (path == "-" ? std::string("stdout") : path) + "." + o.type;
}

// The format of each output, checked against what libsndfile can encode.
bool planFormat(const CliOptions& o, const SoundReader& input, OutputJob& job, std::string& error) {
    const int rate = input.info.samplerate;
    const std::string name = formatName(o, input, job.path);
    const int requested = chooseOutputFormat(input.info.format, name, o.width, rate, error);
    if (requested == 0) return false;
    if (job.path == "-" && standardOutputIsPipe() && !streamsToPipe(requested)) {
        error = "standard output is a pipe, and libsndfile cannot write " + describeFormat(requested) +
                " to a pipe (it must seek back to fill in the sizes); use --type au, flac or ogg, or redirect "
                "standard output to a file";
        return false;
    }
    job.requestedFormat = requested;
    job.format = formatForLength(requested, input.lengthKnown ? input.info.frames : -1, name, error);
    if (job.format == 0) return false;
    job.shrinkToWav = rf64MayShrink(job.format, requested);
    return canEncode(job.format, rate, name, error);
}

// How the pass hands this output its frames.
FrameEncoding encodingOf(const SoundReader& input, const SoundWriter& writer) {
    FrameEncoding encoding;
    encoding.floatScale = input.kind.isFloat && writer.kind.isFloat;
    encoding.bps = processingBps(input.kind, writer.kind);
    encoding.shorts = !encoding.floatScale && encoding.bps == 16 && writer.kind.bps == 16 && !writer.kind.isFloat;
    return encoding;
}

bool openJobWriter(const Output& output, const SoundReader& input, OutputJob& job, std::string& error) {
    if (!openWriter(output.fd, output.stream, job.path, job.format, input.info.samplerate, job.writer, error,
                    job.shrinkToWav))
        return false;
    copyTags(input.file, job.writer.file, job.label);
    return true;
}

void printSummary(const OutputJob& job, int sampleRate, FILE* to) {
    const double seconds = double(job.writer.framesWritten) / sampleRate;
    std::string unused;
    const int written = job.shrinkToWav
                            ? formatForLength(job.requestedFormat, job.writer.framesWritten, job.path, unused)
                            : job.format;
    std::fprintf(to, "%-13s %s  (%s, %d Hz, %.1f s, %lld frames)\n", job.label,
                 job.path == "-" ? "(standard output)" : job.path.c_str(), describeFormat(written).c_str(),
                 sampleRate, seconds, (long long)job.writer.framesWritten);
}

// One thread per processor this process may run on (its affinity mask, as
// taskset or a container sets it), at most kMaxJobs.
int jobCount(const CliOptions& o) {
    if (o.jobs > 0) return o.jobs;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    int cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 0;
    if (cores <= 0) cores = int(std::thread::hardware_concurrency());
    return std::max(1, std::min(cores, kMaxJobs));
}

std::string progressLabel(const std::string& input, int index, int count) {
    std::string label = input == "-" ? "(standard input)" : input;
    if (count > 1) label += " (" + std::to_string(index + 1) + "/" + std::to_string(count) + ")";
    return label;
}

// Everything after the input is open; the caller closes it.
bool splitOpenInput(const CliOptions& o, SoundReader& input, int index, int count) {
    std::string error;
    if (!checkInput(input, error)) return fail(error);
    std::vector<OutputJob> jobs = plannedJobs(o, input.path);
    std::vector<OutputRequest> requests;
    for (const OutputJob& job : jobs) requests.push_back({job.path, job.path == "-"});
    OutputSet outputs;
    if (!openOutputs(requests, input.path == "-" ? "" : input.path, o.force, outputs, error)) return fail(error);
    bool ok = true;
    for (std::size_t i = 0; ok && i < jobs.size(); ++i) ok = planFormat(o, input, jobs[i], error);
    for (std::size_t i = 0; ok && i < jobs.size(); ++i) ok = openJobWriter(outputs.outputs[i], input, jobs[i], error);

    PassSettings settings;
    settings.floatInput = input.kind.isFloat;
    settings.engine.sampleRate = input.info.samplerate;
    settings.engine.bassToSides = o.bassToSides;
    settings.engine.bassCutoffHz = o.bassCutoffHz;
    settings.gains.center = levelFactor(o.centerLevelDb);
    settings.gains.sides = levelFactor(o.sidesLevelDb);
    settings.jobs = jobCount(o);
    settings.bufferFrames = o.bufferFrames;
    std::vector<PassOutput> pass;
    for (OutputJob& job : jobs) pass.push_back({job.kind, encodingOf(input, job.writer), &job.writer});

    const double seconds = double(input.info.frames) / input.info.samplerate;
    ProgressBar bar;
    startProgress(bar, ok && !o.quiet && input.lengthKnown && isatty(STDERR_FILENO) && seconds >= kProgressMinSeconds,
                  progressLabel(input.path, index, count), input.info.frames);
    PassResult result;
    if (ok) ok = runPass(settings, input, pass, bar, result, error);
    finishProgress(bar);
    for (OutputJob& job : jobs) {
        std::string closeError;
        if (!closeWriter(job.writer, closeError) && ok) {
            error = closeError;
            ok = false;
        }
    }
    ok = ok && finishReading(input, o.acceptShort, error) && inputUnchanged(input, error);
    if (!ok) {
        abandonOutputs(outputs);
        return fail(error);
    }
    if (!commitOutputs(outputs, error)) return fail(error);
    const int64_t promised = std::max<int64_t>(input.headerFrames, input.info.frames);
    if (input.countPromised && result.framesRead < promised)
        warn(quoted(input.path) + " ended after " + std::to_string(result.framesRead) + " of the " +
             std::to_string(promised) + " frames its header gives; the outputs have " +
             std::to_string(result.framesRead) + " frames");
    if (result.nonFiniteSamples > 0)
        warn(quoted(input.path) + " has " + std::to_string(result.nonFiniteSamples) +
             " samples that are NaN or infinite; they were taken as silence (0)");
    if (!o.quiet) {
        bool audioOnStdout = false;
        for (const OutputJob& job : jobs) audioOnStdout = audioOnStdout || job.path == "-";
        for (const OutputJob& job : jobs) printSummary(job, input.info.samplerate, audioOnStdout ? stderr : stdout);
    }
    return true;
}

}  // namespace

int runSplit(const CliOptions& o) {
    installSignalCleanup();
    const int count = int(o.inputs.size());
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        std::string error;
        SoundReader input;
        bool ok = openReader(o.inputs[i], input, error);
        if (!ok) fail(error);
        else ok = splitOpenInput(o, input, i, count);
        closeReader(input);
        failed += !ok;
    }
    if (count > 1 && failed > 0)
        std::fprintf(stderr, "midsplit: %d of %d inputs failed; the others are done\n", failed, count);
    return failed > 0 ? 1 : 0;
}
