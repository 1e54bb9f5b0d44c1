// A host program's audio output, for the tests that run real hosts.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli_support.h"

// Runs a host program in `dir` that writes the audio file `output`, and reads
// that file as floats; empty, with a test failure, when the program fails.
inline AudioData hostOutput(const std::string& program, const std::vector<std::string>& args,
                            const std::string& dir, const std::string& output) {
    const RunResult run = runProgram(program, args, dir);
    EXPECT_EQ(run.exitCode, 0) << program << ": " << run.err;
    return run.exitCode == 0 ? readAudioFloats(output) : AudioData{};
}
