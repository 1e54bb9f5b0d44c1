// Helpers for the command-line tests: running the real midsplit binary,
// scratch folders, and audio files written and read through libsndfile.
//
// Sample words are int32 with the audio at the top (libsndfile's int layout):
// a 16-bit sample s is the word s << 16. Paths are built by the tests under
// a fresh folder per test, removed afterwards.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct RunResult {
    int exitCode = -1;   // -1 when killed by a signal
    int signal = 0;      // the signal that ended it, or 0
    std::string out;     // standard output
    std::string err;     // standard error (with a terminal: everything it showed)
};

// Runs midsplit with `args` in folder `cwd`, with pipes for its output. With
// MIDSPLIT_FAULTS in its environment (or this process's) the run is the
// tool's test build, midsplit_faults (see fault_seam.cpp).
RunResult runMidsplit(const std::vector<std::string>& args, const std::string& cwd);

// What else a run can be given: environment variables ("NAME=value"), a
// file size limit (as ulimit -f sets), a file for standard output instead of
// the pipe, and work to do while the program is stopped (it stops itself
// with SIGSTOP through MIDSPLIT_FAULTS; it is continued afterwards).
struct RunSetup {
    std::vector<std::string> environment;
    long long fileSizeLimit = -1;
    std::string standardOutput;
    std::function<void()> whileStopped;
};
RunResult runMidsplitWith(const std::vector<std::string>& args, const std::string& cwd, const RunSetup& setup);
// The same for another copy of the executable.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args, const std::string& cwd);
// The same with a pseudo-terminal as standard input, output and error.
RunResult runMidsplitOnTerminal(const std::vector<std::string>& args, const std::string& cwd, int columns = 100);

std::string midsplitPath();

// A new empty folder, and its removal with everything in it.
std::string makeScratchFolder();
void removeTree(const std::string& path);
// The names in a folder, sorted.
std::vector<std::string> folderEntries(const std::string& path);
bool fileExists(const std::string& path);
std::string fileBytes(const std::string& path);
void writeText(const std::string& path, const std::string& text);

struct AudioData {
    int format = 0;
    int sampleRate = 0;
    int channels = 0;
    int64_t frames = 0;
    std::vector<int32_t> words;   // interleaved; filled by readAudio
    std::vector<double> floats;   // interleaved; filled by readAudioFloats
};

void writeAudio(const std::string& path, int format, int sampleRate, int channels, const std::vector<int32_t>& words);
void writeAudioFloats(const std::string& path, int format, int sampleRate, int channels,
                      const std::vector<double>& floats);
AudioData readAudio(const std::string& path);
AudioData readAudioFloats(const std::string& path);

// Test signals, interleaved stereo words at full 32-bit scale.
// A sine of `amplitude` (of full scale) on both channels from frame `start`,
// rising and falling over `ramp` frames at its ends: a tone switched on or
// off abruptly has a DC part, which the center never carries.
std::vector<int32_t> centerTone(int64_t frames, double hz, int sampleRate, double amplitude, int64_t start = 0,
                                int64_t ramp = 4096);
// Different material on the two channels: tones, a common part and noise.
std::vector<int32_t> mixedStereo(int64_t frames, int sampleRate, uint32_t seed);
// Keeps the top `bits` bits of every word, as a file of that width stores it.
std::vector<int32_t> toWidth(std::vector<int32_t> words, int bits);
