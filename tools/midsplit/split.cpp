#include "tools/midsplit/split.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "effects/settings.h"
#include "effects/upmix.h"
#include "tools/midsplit/cli/output_names.h"
#include "tools/midsplit/commit/batch_targets.h"
#include "tools/midsplit/commit/output_set.h"
#include "tools/midsplit/commit/signal_cleanup.h"
#include "tools/midsplit/manifest.h"
#include "tools/midsplit/messages.h"
#include "tools/midsplit/outputs/encoder_settings.h"
#include "tools/midsplit/outputs/made_with.h"
#include "tools/midsplit/outputs/speakers.h"
#include "tools/midsplit/outputs/tags.h"
#include "tools/midsplit/run/run_pass.h"

namespace {

// A file shorter than this finishes before a progress bar would be read.
constexpr double kProgressMinSeconds = 30.0;

struct OutputJob {
    EffectKind kind = EffectKind::Center;
    const char* label = "";
    std::string path;          // this input's output name ("-": standard output)
    int format = 0;
    int requestedFormat = 0;   // before formatForLength
    bool shrinkToWav = false;  // RF64 chosen for a WAV name: WAV again if it fits
    bool takesQuality = false, takesBitrate = false, takesCompression = false;
    const UpmixLayout* layout = nullptr;  // the upmix's speakers
    SpeakerOrder order;                   // their order in the file
    SoundWriter writer;

    int channels() const { return layout ? layout->channels : 2; }
};

// How an input ended: exit status 1 for a failure, 2 for a usage or format
// choice error (found before any work on it).
// OutputsThere: failed because its outputs exist and --force is not given.
enum class Outcome { Done, Skipped, OwnOutput, Failed, OutputsThere, Refused };

// While an earlier input of a batch is not done, what a later one says at
// its start is held here and said after the earlier one's end.
std::string* heldMessages = nullptr;

void say(const std::string& line) {
    if (heldMessages) *heldMessages += line;
    else std::fputs(line.c_str(), stderr);
}

void warn(const std::string& message) { say("midsplit: warning: " + message + "\n"); }

bool fail(const std::string& message) {
    say("midsplit: " + message + "\n");
    return false;
}

std::vector<OutputJob> plannedJobs(const CliOptions& o, const std::string& input) {
    std::vector<OutputJob> jobs;
    for (const KindInfo& kind : kKinds)
        for (const std::string& pattern : outputPaths(o, kind.kind)) {
            jobs.emplace_back();
            jobs.back().kind = kind.kind;
            jobs.back().label = kind.word;
            jobs.back().path = pattern == "-" ? "-" : expandName(pattern, input);
        }
    for (const std::string& pattern : upmixPaths(o)) {
        OutputJob& job = jobs.emplace_back();
        job.label = "upmix";
        job.layout = &kLayouts[o.layout >= 0 ? o.layout : kDefaultLayout];
        job.path = pattern == "-" ? "-" : expandName(pattern, input);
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
// holds every width), or FLAC for the upmix (AU cannot say which speaker a
// channel feeds).
std::string formatName(const CliOptions& o, const SoundReader& input, const std::string& path, bool speakers) {
    if (path == "-" && o.type.empty())
        return streamsToPipe(input.info.format) || !standardOutputIsPipe() ? path
               : speakers                                                  ? "stdout.flac"  // AU has no speakers
                                                                           : "stdout.au";
    if (o.type.empty() || (path != "-" && !extensionOf(path).empty())) return path;
    return (path == "-" ? std::string("stdout") : path) + "." + o.type;
}

// The format of each output, checked against what libsndfile can encode.
bool planFormat(const CliOptions& o, const SoundReader& input, OutputJob& job, std::string& error) {
    const int rate = input.info.samplerate;
    const std::string name = formatName(o, input, job.path, job.layout != nullptr);
    int requested = chooseOutputFormat(input.info.format, name, o.width, rate, error);
    // The upmix of floating-point input into a container without floats
    // (FLAC) takes its widest integers, as it always has.
    if (requested == 0 && job.layout && o.width == SampleWidth::Input && sampleKindOf(input.info.format).isFloat)
        requested = chooseOutputFormat(input.info.format, name, SampleWidth::Bits24, rate, error);
    if (requested == 0) return false;
    if (job.layout) {
        requested = speakerFormat(requested);
        if (!speakerOrder(*job.layout, requested, job.path == "-" ? "standard output" : job.path, job.order, error))
            return false;
    }
    if (job.path == "-" && standardOutputIsPipe() && !streamsToPipe(requested)) {
        error = "standard output is a pipe, and libsndfile cannot write " + describeFormat(requested) +
                " to a pipe (it must seek back to fill in the sizes); use --type au, flac or ogg, or redirect "
                "standard output to a file";
        return false;
    }
    job.requestedFormat = requested;
    job.format = formatForLength(requested, input.lengthKnown ? input.info.frames : -1, name, error, job.channels());
    if (job.format == 0) return false;
    job.shrinkToWav = rf64MayShrink(job.format, requested);
    return encoderSettingsFit(job.format, rate, o.encoder, job.path == "-" ? "standard output" : job.path,
                              job.takesQuality, job.takesBitrate, job.takesCompression, error, job.channels()) &&
           canEncode(job.format, rate, name, error, job.channels());
}

// Every encoder setting given must reach at least one output.
bool settingsTaken(const CliOptions& o, const std::vector<OutputJob>& jobs, std::string& error) {
    bool quality = false, bitrate = false, compression = false;
    for (const OutputJob& job : jobs) {
        quality = quality || job.takesQuality;
        bitrate = bitrate || job.takesBitrate;
        compression = compression || job.takesCompression;
    }
    if (o.encoder.quality >= 0 && !quality)
        error = "--quality applies to MP3 (lame's -V 0 to 9) and Ogg Vorbis (oggenc's -q 0 to 10) outputs; there "
                "is none (for Opus use --bitrate)";
    else if (o.encoder.bitrateKbps > 0 && !bitrate)
        error = "--bitrate applies to MP3 (constant, as lame -b) and Opus (as opusenc --bitrate) outputs; there is "
                "none (for Ogg Vorbis use --quality)";
    else if (o.encoder.compression >= 0 && !compression)
        error = "--compression applies to FLAC outputs (0 to 8, as flac -0 ... -8); there is none";
    else
        return true;
    return false;
}

// Every output's format, or the reason there is none (a usage error).
bool planFormats(const CliOptions& o, const SoundReader& input, std::vector<OutputJob>& jobs, std::string& error) {
    for (OutputJob& job : jobs)
        if (!planFormat(o, input, job, error)) return false;
    return settingsTaken(o, jobs, error);
}

// How the pass hands this output its frames.
FrameEncoding encodingOf(const SoundReader& input, const SoundWriter& writer, EffectKind kind, bool speakers,
                         const CliOptions& o) {
    FrameEncoding encoding;
    encoding.floatScale = writer.kind.isFloat;  // float outputs hold any level: nothing is clipped
    encoding.floats = speakers;  // the upmix's floats, to any file as they always went
    encoding.bps = processingBps(input.kind, writer.kind);
    encoding.shorts = !encoding.floatScale && encoding.bps == 16 && writer.kind.bps == 16 && !writer.kind.isFloat;
    // Outside the player's arithmetic the extraction's integer samples are
    // rounded at the writer's own width (libsndfile then only drops zero
    // bits); the classic vocal remover keeps the player's words.
    if (o.mask != kMaskClassic && !encoding.floatScale && !speakers && usesEngine(kind)) {
        encoding.roundBps = writer.kind.bps;
        encoding.bps = writer.kind.bps;
        encoding.shorts = writer.kind.bps == 16;
        encoding.dither = o.dither && (input.kind.isFloat || writer.kind.bps < input.kind.bps);
    }
    return encoding;
}

int64_t inputBytes(const SoundReader& input) {
    struct stat st {};
    return input.fd >= 0 && fstat(input.fd, &st) == 0 ? int64_t(st.st_size) : -1;
}

bool openJobWriter(const Output& output, const SoundReader& input, const CliOptions& o, OutputJob& job,
                   std::string& error) {
    const EncoderSettings& encoder = o.encoder;
    if (!openWriter(output.fd, output.stream, job.path, job.format, input.info.samplerate, job.writer, error,
                    job.shrinkToWav, job.channels()))
        return false;
    if (job.layout && !setSpeakerMap(job.writer.file, job.format, *job.layout, job.order)) {
        error = "libsndfile refused the speakers' channel map for " + quoted(job.path);
        return false;
    }
    if (!applyEncoderSettings(job.writer.file, job.format, input.info.samplerate, encoder, error, job.channels()))
        return false;
    copyTags(input.file, job.writer.file, job.label, madeWith(o, job.label, inputBytes(input)));
    return true;
}

std::string shownName(const std::string& path) { return path == "-" ? "(standard output)" : path; }

void printSummary(const OutputJob& job, int sampleRate, FILE* to) {
    const double seconds = double(job.writer.framesWritten) / sampleRate;
    std::string unused;
    const int written = job.shrinkToWav
                            ? formatForLength(job.requestedFormat, job.writer.framesWritten, job.path, unused, job.channels())
                            : job.format;
    const std::string label = job.layout ? std::string(job.label) + " " + job.layout->name : job.label;
    std::fprintf(to, "%-13s %s  (%s, %d Hz, %.1f s, %lld frames)\n", label.c_str(), shownName(job.path).c_str(),
                 describeFormat(written).c_str(), sampleRate, seconds, (long long)job.writer.framesWritten);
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

// What an output streamed to standard output already holds when the input
// fails after all: it cannot be taken back.
std::string streamedNote(const std::vector<OutputJob>& jobs, bool complete) {
    std::string note;
    for (const OutputJob& job : jobs)
        if (job.path == "-" && job.writer.framesWritten > 0)
            note += std::string("; the ") + job.label + " on standard output is " +
                    (complete ? "complete as far as the input could be read" : "incomplete") + ": " +
                    std::to_string(job.writer.framesWritten) + " frames written";
    return note;
}

// Why an input is one of this tool's outputs, or "": a batch rerun over a
// folder must not split its own results again.
std::string ownOutputReason(const CliOptions& o, const SoundReader& input) {
    const std::pair<std::vector<std::string>, const char*> patterns[] = {
        {outputPaths(o, EffectKind::Center), "--center"}, {outputPaths(o, EffectKind::Sides), "--sides"},
        {outputPaths(o, EffectKind::Mix), "--mix"}, {outputPaths(o, EffectKind::VocalRemover), "--vocal-remover"},
        {upmixPaths(o), "--upmix"}};
    for (const auto& [given, option] : patterns)
        for (const std::string& pattern : given)
            if (pattern != "-" && matchesPattern(pattern, input.path))
                return std::string("its name fits ") + option + " '" + pattern + "'";
    // The marks copyTags leaves ("(mix)" ends too many real titles to count).
    const char* title = sf_get_string(input.file, SF_STR_TITLE);
    const char* comment = sf_get_string(input.file, SF_STR_COMMENT);
    const std::string t = title ? title : "", c = comment ? comment : "";
    auto endsWith = [](const std::string& text, const std::string& end) {
        return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
    };
    for (const char* effect : {"center", "sides", "vocal remover", "upmix"})
        if (endsWith(t, std::string(" (") + effect + ")")) return "its title ends in '(" + std::string(effect) + ")'";
    for (const char* effect : {"center", "sides", "mix", "vocal remover", "upmix"})
        if (endsWith(c, std::string("midsplit ") + effect)) return "its comment says 'midsplit " + std::string(effect) + "'";
    return "";
}

// The frames a regular file of `channels` channels decodes to, to its end
// without a fault; -1 if it is not one or does not.
int64_t decodedFrames(const std::string& path, int sampleRate, int channels = 2) {
    struct stat st {};
    SoundReader file;
    std::string unused;
    bool ok = stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && openReader(path, file, unused) &&
              file.info.channels == channels && file.info.samplerate == sampleRate;
    std::vector<double> frames(std::size_t(channels) * 16384);
    while (ok && readDoubles(file, frames.data(), 16384) > 0) {
    }
    ok = ok && finishReading(file, false, unused);
    closeReader(file);
    return ok ? file.framesRead : -1;
}

// An output's record of how it was made (outputs/made_with.h), or "".
std::string recordOf(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    const char* text = file ? sf_get_string(file, kMadeWithField) : nullptr;
    const std::string record = text ? text : "";
    if (file) sf_close(file);
    return record;
}

bool earlier(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// For --skip-existing: whether an input is done already: every output is
// there, made after the input last changed (its change time), by this run's settings and version from an input of this size
// (its record), and decodes to as many frames as the input (whose count is
// decoded too where its header only estimates it). Else `why` says what
// is to be made again ("" for an input none of whose outputs are there).
bool inputDone(const CliOptions& o, const SoundReader& input, const std::vector<OutputJob>& jobs, std::string& why) {
    why.clear();
    if (!input.lengthKnown || input.path == "-" || input.spilled || jobs.empty()) return false;
    std::vector<struct stat> outputs(jobs.size());
    std::size_t there = 0;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (jobs[i].path == "-") return false;
        there += stat(jobs[i].path.c_str(), &outputs[i]) == 0;
    }
    if (there == 0) return false;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const std::string output = "its output " + quoted(jobs[i].path);
        if (stat(jobs[i].path.c_str(), &outputs[i]) != 0) {
            why = output + " is not there";
            return false;
        }
        const struct stat& in = input.identity;
        // The change time moves with every change to the input (a touch,
        // contents written with the old modification time put back), and
        // cannot be set: an output older than it was made from an older input.
        if (earlier(outputs[i].st_mtim, in.st_ctim)) {
            why = quoted(input.path) + " changed after " + output + " was made";
            return false;
        }
        const std::string difference =
            recordDifference(recordOf(jobs[i].path), madeWith(o, jobs[i].label, inputBytes(input)));
        if (!difference.empty()) {
            why = output + " " + difference;
            return false;
        }
    }
    const int rate = input.info.samplerate;
    const int64_t frames = input.countPromised ? input.info.frames : decodedFrames(input.path, rate);
    for (const OutputJob& job : jobs)
        if (frames <= 0 || decodedFrames(job.path, rate, job.channels()) != frames) {
            why = "its output " + quoted(job.path) + " is incomplete or damaged";
            return false;
        }
    return true;
}

void note(const std::string& message) { say("midsplit: " + message + "\n"); }

// Whether a batch's input is one of its outputs (`why` says so).
bool isOwnOutput(const CliOptions& o, const SoundReader& input, std::string& why) {
    const std::string reason = ownOutputReason(o, input);
    if (reason.empty()) return false;
    why = "skipping " + quoted(input.path) + ": it is an output of midsplit (" + reason + ")";
    return true;
}

// The checks and choices before any work: whether the input is done
// already, and every output's format.
// `redo`: why --skip-existing makes an input's outputs again, or "".
Outcome planInput(const CliOptions& o, const SoundReader& input, int count, bool skips, std::vector<OutputJob>& jobs,
                  std::string& error, std::string* redo = nullptr) {
    jobs = plannedJobs(o, input.path);
    if (skips && count > 1 && isOwnOutput(o, input, error)) return Outcome::OwnOutput;
    std::string why;
    if (skips && o.skipExisting && inputDone(o, input, jobs, why)) {
        error = "skipping " + quoted(input.path) + ": its outputs are all there and complete (--skip-existing)";
        return Outcome::Skipped;
    }
    if (redo) *redo = why;
    if (!planFormats(o, input, jobs, error)) return Outcome::Refused;
    return Outcome::Done;
}

// How to give midsplit an input libsndfile cannot read: through ffmpeg,
// with the run's own options where one command does it.
std::string converterHint(const CliOptions& o, const std::string& input) {
    std::string options;
    for (const std::string& word : o.optionWords) options += " " + shellWord(word);
    if (input == "-") return "pipe it through ffmpeg: ... | ffmpeg -i - -f wav - | midsplit -" + options;
    bool placeholders = false;
    for (const KindInfo& kind : kKinds)
        for (const std::string& pattern : outputPaths(o, kind.kind)) placeholders = placeholders || hasPlaceholder(pattern);
    for (const std::string& pattern : upmixPaths(o)) placeholders = placeholders || hasPlaceholder(pattern);
    if (o.inputs.size() == 1 && !placeholders)
        return "ffmpeg reads most audio: ffmpeg -i " + shellWord(input) + " -f wav - | midsplit -" + options;
    const std::string ext = extensionOf(input);
    std::string wav = ext.empty() ? input + ".wav" : input.substr(0, input.size() - ext.size()) + "wav";
    if (wav == input) wav = input.substr(0, input.size() - 3) + "converted.wav";
    return "convert it first, e.g. ffmpeg -i " + shellWord(input) + " " + shellWord(wav) + ", and give midsplit " +
           quoted(wav);
}

// What to do about an output's clipped samples, in the options that fit
// it: floats where its container holds them, else another container.
std::string clippingHint(const CliOptions& o, const OutputJob& job) {
    const std::string lower = job.layout ? "lower --center-level or --surround-level" : "lower its level";
    SF_INFO floats{};
    floats.samplerate = 44100;
    floats.channels = job.channels();
    floats.format = (job.format & SF_FORMAT_TYPEMASK) | SF_FORMAT_FLOAT;
    if (sf_format_check(&floats)) return lower + ", or write floats: --bits float";
    // FLAC and the like hold integers only: the same output as floats in a WAV (AU to a pipe).
    std::string option = "--upmix";
    for (const KindInfo& kind : kKinds)
        if (!job.layout && kind.kind == job.kind) option = std::string("-") + kind.shortOption;
    std::string name = "-";
    if (job.path != "-") {
        const std::string ext = extensionOf(job.path);
        name = quoted(ext.empty() ? job.path + ".wav" : job.path.substr(0, job.path.size() - ext.size()) + "wav");
    }
    const std::string container = describeFormat(job.format);
    return lower + ", or write floats, which " + container.substr(0, container.find(',')) +
           " cannot hold, to another file: " + option + " " + name + (job.path == "-" ? " -t au" : "") +
           " --bits float";
}

// The manifest's account of how an input's outputs are made, and of the input.
void noteMaking(const CliOptions& o, const SoundReader& input, ManifestRecord& record) {
    record.version = madeWithVersion();
    record.settings = madeWithSettings(o, !o.upmixPath.empty());
    struct stat st {};
    if (input.fd < 0 || fstat(input.fd, &st) != 0) return;
    record.inputBytes = st.st_size;
    // A named file's own times; a stream's copy has none worth keeping.
    const struct stat& times = input.identity.st_ino != 0 ? input.identity : st;
    record.inputModified = times.st_mtim;
    record.inputChanged = times.st_ctim;
}

// Tells the main thread that an input's pass has ended.
struct PassesEnded {
    std::mutex lock;
    std::condition_variable ended;
};

// One input of the run from its start to its end: what its pass needs and
// what its end reports. It does not move once started (the pass holds
// pointers into it).
struct InputRun {
    int index = 0;
    SoundReader input;
    ManifestRecord record;
    Outcome outcome = Outcome::Failed;
    bool started = false;  // its outputs are open and its pass is to run
    std::vector<OutputJob> jobs;
    OutputSet outputs;
    PassSettings settings;
    std::vector<PassOutput> pass;
    ProgressBar bar;
    PassResult result;
    std::string error;
    bool ok = false;
    std::unique_ptr<PassPool> pool;
    std::string messages;  // said at its start while an earlier input was not done
    std::thread thread;    // its pass, beside the earlier inputs'
    PassesEnded* signal = nullptr;
    bool passEnded = false;  // under signal->lock
};

// Everything after the input is open up to its pass: the checks, the plan
// and the outputs opened (run.started), or the outcome without a pass.
void startOpenInput(const CliOptions& o, InputRun& run, int count) {
    SoundReader& input = run.input;
    ManifestRecord& record = run.record;
    std::string& error = run.error;
    auto failWith = [&](Outcome outcome, const std::string& message) {
        record.error = message;
        fail(message);
        run.outcome = outcome;
    };
    if (!checkInput(input, error)) {
        // An upmix's output has more than two channels: still skipped as one.
        if (count < 2 || !isOwnOutput(o, input, error)) return failWith(Outcome::Failed, error);
        note(error);
        run.outcome = Outcome::OwnOutput;
        return;
    }
    std::vector<OutputJob>& jobs = run.jobs;
    std::string redo;
    const Outcome planned = planInput(o, input, count, true, jobs, error, &redo);
    if (!redo.empty()) note("redoing " + quoted(input.path) + " (--skip-existing): " + redo);
    if (planned == Outcome::Skipped || planned == Outcome::OwnOutput) {
        note(error);
        if (planned == Outcome::Skipped) {
            for (const OutputJob& job : jobs) record.outputs.push_back({job.label, job.path});
            noteMaking(o, input, record);
        }
        run.outcome = planned;
        return;
    }
    if (planned == Outcome::Refused) return failWith(Outcome::Refused, error);
    std::vector<OutputRequest> requests;
    for (const OutputJob& job : jobs) requests.push_back({job.path, job.path == "-"});
    if (!openOutputs(requests, input.path == "-" ? "/dev/stdin" : input.path, o.force, run.outputs, error)) {
        bool there = false;
        for (const OutputJob& job : jobs) there = there || (job.path != "-" && access(job.path.c_str(), F_OK) == 0);
        return failWith(there && !o.force ? Outcome::OutputsThere : Outcome::Failed, error);
    }
    bool ok = true;
    for (std::size_t i = 0; ok && i < jobs.size(); ++i)
        ok = openJobWriter(run.outputs.outputs[i], input, o, jobs[i], error);

    PassSettings& settings = run.settings;
    settings.floatInput = input.kind.isFloat;
    // One run of the engine in center mode makes every output.
    const EffectParams params = paramsOf(o);
    settings.engine = engineSettingsFor(EffectKind::Center, params, input.info.samplerate);
    settings.gains = mixGains(params);
    settings.params = params;
    settings.params[ParamMask] = kMaskClassic;  // the upmix plug-ins' mask: they have no mask row yet
    settings.upmix.surroundLevelDb = o.surroundLevelDb;
    settings.upmix.crossoverHz = o.crossoverHz;
    settings.upmix.lfe = o.lfe;
    // The whole file's edges, not a stream's fade (the player's: classic).
    settings.fileEdges = o.mask != kMaskClassic;
    settings.jobs = jobCount(o);
    settings.bufferFrames = o.bufferFrames;
    settings.expectedFrames = input.lengthKnown ? input.info.frames : -1;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        OutputJob& job = jobs[i];
        run.pass.push_back({job.kind, encodingOf(input, job.writer, job.kind, job.layout != nullptr, o), &job.writer,
                            job.layout, job.order, run.outputs.outputs[i].replacedFd});
    }

    const double seconds = double(input.info.frames) / input.info.samplerate;
    startProgress(run.bar, ok && !o.quiet && input.lengthKnown && isatty(STDERR_FILENO) && seconds >= kProgressMinSeconds,
                  progressLabel(input.path, run.index, count), input.info.frames);
    run.ok = ok;
    run.started = true;
}

// The pass and the writers' close; nothing said (on any thread).
void runInputPass(InputRun& run) {
    if (run.ok) run.ok = runPass(run.settings, run.input, run.pass, run.bar, run.result, run.error, *run.pool);
    finishProgress(run.bar);
    for (OutputJob& job : run.jobs) {
        std::string closeError;
        if (!closeWriter(job.writer, closeError) && run.ok) {
            run.error = closeError;
            run.ok = false;
        }
    }
    std::lock_guard<std::mutex> hold(run.signal->lock);
    run.passEnded = true;
    run.signal->ended.notify_all();
}

// After the pass: the input read to its end and unchanged, the commit, and
// what the run says about it.
Outcome endStartedInput(const CliOptions& o, InputRun& run) {
    SoundReader& input = run.input;
    ManifestRecord& record = run.record;
    std::string& error = run.error;
    std::vector<OutputJob>& jobs = run.jobs;
    const PassResult& result = run.result;
    auto failWith = [&](Outcome outcome, const std::string& message) {
        record.error = message;
        fail(message);
        return outcome;
    };
    bool ok = run.ok;
    const bool written = ok;
    ok = ok && finishReading(input, o.acceptShort, error) && inputUnchanged(input, error);
    if (!ok) {
        abandonOutputs(run.outputs);
        return failWith(Outcome::Failed, error + streamedNote(jobs, written));
    }
    if (!commitOutputs(run.outputs, error)) return failWith(Outcome::Failed, error);
    const int64_t promised = std::max<int64_t>(input.headerFrames, input.info.frames);
    if (input.countPromised && result.framesRead < promised)
        warn(quoted(input.path) + " ended after " + std::to_string(result.framesRead) + " of the " +
             std::to_string(promised) + " frames its header gives; the outputs have " +
             std::to_string(result.framesRead) + " frames");
    if (result.nonFiniteSamples > 0)
        warn(quoted(input.path) + " has " + std::to_string(result.nonFiniteSamples) +
             " samples that are NaN or infinite; they were taken as silence (0)");
    for (std::size_t i = 0; i < jobs.size(); ++i)
        if (result.clipped[i] > 0)
            warn("the " + std::string(jobs[i].label) + " " + quoted(shownName(jobs[i].path)) + " has " +
                 std::to_string(result.clipped[i]) + " samples clipped at full scale (" + clippingHint(o, jobs[i]) +
                 ")");
    if (!o.quiet) {
        bool audioOnStdout = false;
        for (const OutputJob& job : jobs) audioOnStdout = audioOnStdout || job.path == "-";
        for (const OutputJob& job : jobs) printSummary(job, input.info.samplerate, audioOnStdout ? stderr : stdout);
    }
    record.frames = result.framesRead;
    record.sampleRate = input.info.samplerate;
    noteMaking(o, input, record);
    for (const OutputJob& job : jobs) record.outputs.push_back({job.label, job.path});
    return Outcome::Done;
}

// Whether a batch may start this input's pass while the one before it is
// still running: every output a file (standard output takes one stream at
// a time), no progress bar (one line at a time), and the input neither
// standard input nor a name one of the outputs could have (which the
// earlier input's commit may make).
bool mayOverlap(const CliOptions& o, const std::string& input) {
    if (o.inputs.size() < 2 || input == "-" || (!o.quiet && isatty(STDERR_FILENO))) return false;
    std::vector<std::string> patterns = upmixPaths(o);
    for (const KindInfo& kind : kKinds)
        for (const std::string& pattern : outputPaths(o, kind.kind)) patterns.push_back(pattern);
    for (const std::string& pattern : patterns)
        if (pattern == "-" || matchesPattern(pattern, input)) return false;
    return true;
}

// Format choices and encoder settings of every named input, checked before
// any work: a mistake there is a usage error (exit 2) however late the
// input comes. Inputs that cannot be opened, and streams, are left to the
// run.
// The same for the outputs against the inputs (commit/batch_targets.h).
bool checkBeforeWork(const CliOptions& o, std::string& error) {
    std::vector<BatchInput> batch;
    for (const std::string& name : o.inputs) {
        batch.push_back({name, true, {}});
        for (const OutputJob& job : plannedJobs(o, name)) batch.back().outputs.push_back(job.path);
        // A stream (a FIFO, /dev/stdin, /dev/fd/N) can be read only once: by the run.
        struct stat st {};
        if (name == "-" || stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        SoundReader input;
        std::string unused;
        std::vector<OutputJob> jobs;
        Outcome planned = Outcome::Failed;
        const bool opened = openReader(name, input, unused);
        if (opened && checkInput(input, unused)) {
            // Whether it will be read, then (for one that will not) its formats.
            planned = planInput(o, input, int(o.inputs.size()), true, jobs, error);
            batch.back().read = planned != Outcome::Skipped && planned != Outcome::OwnOutput;
            if (!batch.back().read) planned = planInput(o, input, int(o.inputs.size()), false, jobs, error);
        } else if (opened && o.inputs.size() > 1 && isOwnOutput(o, input, unused)) {
            batch.back().read = false;  // an upmix's output: skipped, though not stereo
        }
        closeReader(input);
        if (planned == Outcome::Refused) return false;
    }
    return checkBatchTargets(batch, error) &&
           (o.manifestPath.empty() || checkManifestTarget(o.manifestPath, batch, error));
}

}  // namespace

int runSplit(const CliOptions& o) {
    std::string error;
    if (!checkBeforeWork(o, error)) return fail(error), 2;
    int manifest = -1;
    if (!o.manifestPath.empty() && (manifest = openManifest(o.manifestPath, error)) < 0) return fail(error), 2;
    installSignalCleanup();
    const int count = int(o.inputs.size());
    int failed = 0, skipped = 0, there = 0;
    bool refused = false;
    std::vector<std::unique_ptr<PassPool>> pools;  // one input's buffers and engines for a later one
    // Inputs started and not ended, in order: at most kMaxInputsInFlight, of
    // which kPassesAtOnce have their passes running side by side (on threads
    // that leave every signal to this one, whose commit holds them off). An
    // input ends (commits, speaks) only after those before it: one whose
    // pass is done waits for them, and a slow one does not keep the cores
    // from the inputs after it.
    constexpr int kPassesAtOnce = 2;
    std::deque<std::unique_ptr<InputRun>> pending;
    PassesEnded passes;
    // Drops a started input without a word: the batch ended before it.
    auto dropRun = [&](InputRun& run) {
        if (run.thread.joinable()) run.thread.join();
        if (run.started) abandonOutputs(run.outputs);
        closeReader(run.input);
    };
    // Ends the oldest pending input; false when the batch ends there.
    auto endOldest = [&]() {
        std::unique_ptr<InputRun> run = std::move(pending.front());
        pending.pop_front();
        if (run->thread.joinable()) run->thread.join();
        std::fputs(run->messages.c_str(), stderr);
        if (run->started) run->outcome = endStartedInput(o, *run);
        closeReader(run->input);
        if (run->pool) pools.push_back(std::move(run->pool));
        const Outcome outcome = run->outcome;
        ManifestRecord& record = run->record;
        failed += outcome == Outcome::Failed || outcome == Outcome::OutputsThere || outcome == Outcome::Refused;
        skipped += outcome == Outcome::Skipped || outcome == Outcome::OwnOutput;
        there += outcome == Outcome::OutputsThere;
        refused = refused || outcome == Outcome::Refused;
        if (manifest < 0) return true;
        record.status = outcome == Outcome::Done                                        ? "done"
                        : outcome == Outcome::Skipped || outcome == Outcome::OwnOutput ? "skipped"
                                                                                       : "failed";
        if (outcome == Outcome::Failed || outcome == Outcome::OutputsThere || outcome == Outcome::Refused)
            record.outputs.clear();
        // A batch's ledger that stops recording ends the batch.
        if (appendManifest(manifest, o.manifestPath, record, error)) return true;
        for (std::unique_ptr<InputRun>& later : pending) dropRun(*later);
        pending.clear();
        const int left = count - run->index - 1;
        fail(error + "; the record of " + quoted(o.inputs[std::size_t(run->index)]) + " is missing or cut short" +
             (left == 1 ? ", and the input after it was not started"
              : left > 1 ? ", and the " + std::to_string(left) + " inputs after it were not started" : ""));
        close(manifest);
        return false;
    };
    for (int i = 0; i < count; ++i) {
        const bool overlap = mayOverlap(o, o.inputs[std::size_t(i)]);
        // The oldest ends when its pass is done, when this input is not to
        // run beside it, or when the batch holds as many as it may; else this
        // one starts once fewer passes are running.
        while (!pending.empty()) {
            bool oldestDone = false, room = false;
            {
                std::unique_lock<std::mutex> hold(passes.lock);
                auto running = [&] {
                    int n = 0;
                    for (const std::unique_ptr<InputRun>& p : pending) n += p->started && !p->passEnded;
                    return n;
                };
                if (overlap && pending.size() < std::size_t(kMaxInputsInFlight))
                    passes.ended.wait(hold, [&] {
                        const InputRun& oldest = *pending.front();
                        return oldest.passEnded || !oldest.started || running() < kPassesAtOnce;
                    });
                oldestDone = pending.front()->passEnded || !pending.front()->started;
                room = running() < kPassesAtOnce;
                // A finished pass's buffers serve the next input.
                for (std::unique_ptr<InputRun>& p : pending)
                    if (p->passEnded && p->pool) pools.push_back(std::move(p->pool));
            }
            if (overlap && !oldestDone && room && pending.size() < std::size_t(kMaxInputsInFlight)) break;
            if (!endOldest()) return refused ? 2 : 1;
        }
        std::unique_ptr<InputRun> run = std::make_unique<InputRun>();
        run->index = i;
        run->signal = &passes;
        run->record.input = o.inputs[std::size_t(i)];
        if (pools.empty()) pools.push_back(std::make_unique<PassPool>());
        run->pool = std::move(pools.back());
        pools.pop_back();
        heldMessages = pending.empty() ? nullptr : &run->messages;
        if (!openReader(o.inputs[std::size_t(i)], run->input, error)) {
            if (run->input.unrecognised) error += "; " + converterHint(o, o.inputs[std::size_t(i)]);
            fail(run->record.error = error);
        } else {
            startOpenInput(o, *run, count);
        }
        heldMessages = nullptr;
        if (run->started && overlap) {
            sigset_t all, previous;
            sigfillset(&all);
            pthread_sigmask(SIG_BLOCK, &all, &previous);
            run->thread = std::thread(runInputPass, std::ref(*run));
            pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        } else if (run->started) {
            runInputPass(*run);
        }
        pending.push_back(std::move(run));
    }
    while (!pending.empty())
        if (!endOldest()) return refused ? 2 : 1;
    if (manifest >= 0 && close(manifest) != 0) {
        fail("cannot write the manifest " + quoted(o.manifestPath) + ": " + std::strerror(errno));
        return refused ? 2 : 1;
    }
    if (count > 1 && failed > 0) {
        std::string summary = failed == count ? "all " + std::to_string(count) + " inputs failed"
                                              : std::to_string(failed) + " of " + std::to_string(count) +
                                                    " inputs failed; " +
                                                    (count - failed == 1 ? "the other is " : "the others are ") +
                                                    (skipped > 0 ? "done or skipped" : "done");
        // A batch run again: its outputs are the ones there.
        if (there == failed)
            summary += std::string(" (") + (there == 1 ? "its" : "their") + " outputs are there already: " +
                       (o.skipExisting ? "" : "--skip-existing skips the inputs whose outputs are complete, ") +
                       "--force replaces them)";
        fail(summary);
    }
    return refused ? 2 : failed > 0 ? 1 : 0;
}
