/*
 * Runs programs as child processes, collecting their output and how they ended, and gives tests
 * scratch folders, files, audio and signals. Runs with pipes share one fork-and-exec routine, and
 * the two midsplit entries first pick the executable from the environment; the terminal run has
 * its own path through forkpty. A program's failure comes back in RunResult, while a failed pipe,
 * mkdtemp or sf_open throws. Audio files are opened by small helpers that hand the libsndfile
 * handle to the caller, who closes it.
 */
#include "cli_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// The returned pointers point into storage, so storage must outlive them and stay unchanged. They
// are taken only once it is complete, as growing it could move the strings.
std::vector<char*> argumentVector(const std::string& program, const std::vector<std::string>& args,
                                  std::vector<std::string>& storage) {
    storage.clear();
    storage.push_back(program);
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : storage) argv.push_back(s.data());
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    return argv;
}

// Blocks until the child ends, so call it after its output has been read. For a child killed by a
// signal, exitCode keeps its -1.
void finishRun(pid_t pid, RunResult& result) {
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
}

// Limits the value before the cast, since converting an out-of-range double to int32 is undefined.
// 0.5 becomes 1073741824, and 1.0, one step too high, becomes 2147483647.
int32_t clampWord(double x) {
    const double y = std::lrint(x * 2147483648.0);
    return int32_t(std::max(-2147483648.0, std::min(2147483647.0, y)));
}

RunResult runProgramWith(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                         const RunSetup& setup) {
    std::vector<std::string> storage;
    std::vector<char*> argv = argumentVector(program, args, storage);
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) throw std::runtime_error("pipe");
    const pid_t pid = fork();
    if (pid == 0) {
        // The file is opened without O_CREAT, so it must exist, and before chdir, so a relative
        // name is resolved from the test's own folder. The output pipe then just ends and
        // result.out stays empty.
        const int out = setup.standardOutput.empty() ? outPipe[1] : open(setup.standardOutput.c_str(), O_WRONLY);
        dup2(out, STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        // A program that reads its input gets end of file instead of waiting on the tests'
        // terminal.
        const int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, STDIN_FILENO);
        // Spare copies of the write ends would survive exec and hold the pipes open after the
        // program closed its own output.
        close(outPipe[0]), close(outPipe[1]), close(errPipe[0]), close(errPipe[1]);
        // putenv keeps the pointer, which stays valid until exec; only the child's environment
        // changes.
        for (const std::string& variable : setup.environment) putenv(const_cast<char*>(variable.c_str()));
        if (setup.fileSizeLimit >= 0) {
            // Setting the hard limit as well keeps an unprivileged program from raising it again.
            const rlimit limit{rlim_t(setup.fileSizeLimit), rlim_t(setup.fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        // _exit skips the exit handlers and buffered output copied from the test process. 126
        // means the folder could not be entered, 127 that the program could not be started.
        if (chdir(cwd.c_str()) != 0) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // While the parent holds a write end, read would never report the end and the loop below would
    // not finish.
    close(outPipe[1]);
    close(errPipe[1]);
    RunResult result;
    // Both pipes are drained together; reading one to its end first could block a program that has
    // filled the other.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    bool exited = false;
    int status = 0;
    while (open > 0) {
        // A stopped program makes no pipe ready, so with a callback the wait ends every 20 ms to
        // look for the stop.
        poll(fds, 2, setup.whileStopped ? 20 : -1);
        for (int i = 0; i < 2; ++i) {
            // A closed pipe may report POLLHUP without POLLIN, and must still be read to see its
            // end.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, std::size_t(n));
            } else {
                close(fds[i].fd);
                // poll ignores negative descriptors, so the other pipe can go on alone.
                fds[i].fd = -1;
                --open;
            }
        }
        // WUNTRACED reports stops as well as ends, and WNOHANG returns at once if neither
        // happened. After an end the child is gone and must not be waited for again, so exited
        // guards this call and the one after the loop.
        if (setup.whileStopped && !exited && waitpid(pid, &status, WUNTRACED | WNOHANG) == pid) {
            if (WIFSTOPPED(status)) {
                // The callback finishes before the program continues; its pipes are not read
                // meanwhile.
                setup.whileStopped();
                kill(pid, SIGCONT);
            } else {
                exited = true;
            }
        }
    }
    if (!exited) waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

}  // namespace

std::string midsplitPath() { return MIDSPLIT_EXE; }

namespace {

// A run given faults runs the tool's test build, which has the seam.
std::string programFor(const RunSetup& setup) {
    // In this process the variable counts even when empty. In the setup the "=" is part of the
    // match, so a longer name with the same beginning does not count.
    bool faults = std::getenv("MIDSPLIT_FAULTS") != nullptr;
    for (const std::string& variable : setup.environment) faults = faults || variable.rfind("MIDSPLIT_FAULTS=", 0) == 0;
    return faults ? MIDSPLIT_FAULTS_EXE : midsplitPath();
}

}  // namespace

RunResult runMidsplit(const std::vector<std::string>& args, const std::string& cwd) {
    return runProgramWith(programFor(RunSetup{}), args, cwd, RunSetup{});
}

RunResult runProgram(const std::string& program, const std::vector<std::string>& args, const std::string& cwd) {
    return runProgramWith(program, args, cwd, RunSetup{});
}

RunResult runMidsplitWith(const std::vector<std::string>& args, const std::string& cwd, const RunSetup& setup) {
    return runProgramWith(programFor(setup), args, cwd, setup);
}

// The terminal merges both output streams, so everything lands in err and out stays empty.
RunResult runMidsplitOnTerminal(const std::vector<std::string>& args, const std::string& cwd, int columns) {
    std::vector<std::string> storage;
    std::vector<char*> argv = argumentVector(midsplitPath(), args, storage);
    winsize size{};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(columns);
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) throw std::runtime_error("forkpty");
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    RunResult result;
    char buffer[4096];
    ssize_t n;
    // Reading the terminal ends with an error once the program has closed it.
    while ((n = read(master, buffer, sizeof buffer)) > 0) result.err.append(buffer, std::size_t(n));
    close(master);
    // Waiting comes after reading, since a program blocked on a full terminal would never exit.
    finishRun(pid, result);
    return result;
}

// An empty TMPDIR counts as unset. mkdtemp replaces the X's in place, so pattern ends up as the
// real path, which the caller removes with removeTree.
std::string makeScratchFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/midsplit-cli-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    return pattern;
}

void removeTree(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so a link is removed itself and its target is left alone. A
    // missing path is no error.
    if (lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        // Restores access to a folder a test made read-only, whose entries could not be deleted
        // otherwise.
        chmod(path.c_str(), 0755);
        for (const std::string& name : folderEntries(path)) removeTree(path + "/" + name);
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

// Sorting by bytes makes lists comparable, as readdir promises no order. Hidden names are
// included, and a folder that cannot be opened gives an empty list.
std::vector<std::string> folderEntries(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A link counts as existing even when its target does not.
bool fileExists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// A missing file reads as an empty string, just like an empty one.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

namespace {

SNDFILE* openForWrite(const std::string& path, int format, int sampleRate, int channels) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) throw std::runtime_error("cannot write " + path + ": " + sf_strerror(nullptr));
    return file;
}

}  // namespace

void writeAudio(const std::string& path, int format, int sampleRate, int channels, const std::vector<int32_t>& words) {
    SNDFILE* file = openForWrite(path, format, sampleRate, channels);
    // libsndfile counts frames here: 40000 stereo words are 20000 frames.
    sf_writef_int(file, words.data(), sf_count_t(words.size() / channels));
    sf_close(file);
}

void writeAudioFloats(const std::string& path, int format, int sampleRate, int channels,
                      const std::vector<double>& floats) {
    SNDFILE* file = openForWrite(path, format, sampleRate, channels);
    sf_writef_double(file, floats.data(), sf_count_t(floats.size() / channels));
    sf_close(file);
}

namespace {

// The caller owns the opened file and must close it. frames is the count libsndfile reports on
// opening, not yet what can be read.
AudioData openForRead(const std::string& path, SNDFILE*& file) {
    AudioData data;
    SF_INFO info{};
    file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) throw std::runtime_error("cannot read " + path + ": " + sf_strerror(nullptr));
    data.format = info.format;
    data.sampleRate = info.samplerate;
    data.channels = info.channels;
    data.frames = info.frames;
    return data;
}

}  // namespace

AudioData readAudio(const std::string& path) {
    SNDFILE* file = nullptr;
    AudioData data = openForRead(path, file);
    data.words.resize(std::size_t(data.frames) * data.channels);
    // frames becomes the number really read; if that is fewer, the rest of words stays zero.
    data.frames = sf_readf_int(file, data.words.data(), data.frames);
    sf_close(file);
    return data;
}

AudioData readAudioFloats(const std::string& path) {
    SNDFILE* file = nullptr;
    AudioData data = openForRead(path, file);
    data.floats.resize(std::size_t(data.frames) * data.channels);
    data.frames = sf_readf_double(file, data.floats.data(), data.frames);
    sf_close(file);
    return data;
}

std::vector<int32_t> centerTone(int64_t frames, double hz, int sampleRate, double amplitude, int64_t start,
                                int64_t ramp) {
    std::vector<int32_t> words(std::size_t(frames) * 2, 0);
    for (int64_t i = start; i < frames; ++i) {
        // The distance to the nearer end drives the gain: with a ramp of 4096 it is 0 at the edge,
        // 0.5 at 2048 and 1 from 4096 on. A ramp of 0 gives full gain without dividing by it.
        const int64_t edge = std::min(i - start, frames - 1 - i);
        const double gain = edge >= ramp ? 1.0 : 0.5 - 0.5 * std::cos(M_PI * double(edge) / double(ramp));
        const double x = gain * amplitude * std::sin(2.0 * M_PI * hz * double(i - start) / sampleRate);
        words[2 * i] = words[2 * i + 1] = clampWord(x);
    }
    return words;
}

// The seed changes only the noise, which lies within 0.05 on the left and is halved and inverted
// on the right. The parts sum to at most 0.5 of full scale, so nothing clips.
std::vector<int32_t> mixedStereo(int64_t frames, int sampleRate, uint32_t seed) {
    std::vector<int32_t> words(std::size_t(frames) * 2);
    for (int64_t i = 0; i < frames; ++i) {
        const double t = double(i) / sampleRate;
        seed = seed * 1664525u + 1013904223u;
        const double noise = (double(seed >> 8) / double(1 << 24) - 0.5) * 0.1;
        const double common = 0.25 * std::sin(2 * M_PI * 330.0 * t);
        const double left = 0.2 * std::sin(2 * M_PI * 1250.0 * t + 0.3) + noise;
        const double right = 0.2 * std::sin(2 * M_PI * 523.0 * t) - 0.5 * noise;
        words[2 * i] = clampWord(common + left);
        words[2 * i + 1] = clampWord(common + right);
    }
    return words;
}

// bits must be at least 1. For 16 the mask is 0xFFFF0000, so 0x12345678 becomes 0x12340000;
// negative words round down, -1 becoming -65536.
std::vector<int32_t> toWidth(std::vector<int32_t> words, int bits) {
    const uint32_t mask = bits >= 32 ? 0xFFFFFFFFu : ~((1u << (32 - bits)) - 1u);
    for (int32_t& w : words) w = int32_t(uint32_t(w) & mask);
    return words;
}
