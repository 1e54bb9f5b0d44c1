// A test with its own scratch folder, and checks shared by the end-to-end
// tests: the outcome of a run and the comparison of sample words.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli_support.h"
#include "engine/geometry.h"

struct SplitResult {
    RunResult run;
    AudioData center, sides;
};

class CliTest : public ::testing::Test {
protected:
    void SetUp() override { dir = makeScratchFolder(); }
    void TearDown() override { removeTree(dir); }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    RunResult run(const std::vector<std::string>& args) const { return runMidsplit(args, dir); }

    // Splits `input` into "c<ext>" and "s<ext>" (replacing them) and reads
    // both back, as words or as floats; empty when the run failed.
    SplitResult split(const std::string& input, const std::string& ext = ".wav",
                      const std::vector<std::string>& extra = {}, bool floats = false) const {
        std::vector<std::string> args = {input, "-c", "c" + ext, "-s", "s" + ext, "-f", "-q"};
        args.insert(args.end(), extra.begin(), extra.end());
        SplitResult result;
        result.run = run(args);
        if (result.run.exitCode != 0) return result;
        result.center = floats ? readAudioFloats(path("c" + ext)) : readAudio(path("c" + ext));
        result.sides = floats ? readAudioFloats(path("s" + ext)) : readAudio(path("s" + ext));
        return result;
    }

    std::string dir;
};

// A run that succeeded quietly: nothing on standard error.
inline ::testing::AssertionResult succeeded(const RunResult& r) {
    if (r.exitCode == 0 && r.err.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "exit " << r.exitCode << " signal " << r.signal << ", stderr: " << r.err;
}

// A run that failed with one line "midsplit: ..." containing `message`.
inline ::testing::AssertionResult failedWith(const RunResult& r, int exitCode, const std::string& message) {
    const bool oneLine = !r.err.empty() && r.err.find('\n') == r.err.size() - 1;
    if (r.exitCode == exitCode && oneLine && r.err.rfind("midsplit: ", 0) == 0 &&
        r.err.find(message) != std::string::npos && r.out.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "exit " << r.exitCode << ", stdout '" << r.out << "', stderr '" << r.err
                                         << "', expected exit " << exitCode << " and '" << message << "'";
}

// The largest difference between two runs of words, in steps of `bits`-bit
// samples, over frames [from, to) of interleaved stereo.
inline int64_t maxStepDifference(const std::vector<int32_t>& a, const std::vector<int32_t>& b, int bits,
                                 int64_t from, int64_t to) {
    int64_t worst = 0;
    for (int64_t i = 2 * from; i < 2 * to; ++i) {
        const int64_t d = std::llabs((int64_t(a[i]) - int64_t(b[i])) >> (32 - bits));
        if (d > worst) worst = d;
    }
    return worst;
}

inline int64_t maxStep(const std::vector<int32_t>& a, int bits, int64_t from, int64_t to) {
    return maxStepDifference(a, std::vector<int32_t>(a.size(), 0), bits, from, to);
}

// The extraction effects fade in over their first kFadeInFrames output frames.
