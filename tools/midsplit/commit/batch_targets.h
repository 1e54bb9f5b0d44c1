// The outputs of a whole run against its inputs, before any work: no
// output of one input is another input (named, or the file behind standard
// input), and no two inputs write the same output, with or without --force.
// An input's own outputs against itself are openOutputs' check.
#pragma once

#include <string>
#include <vector>

struct BatchInput {
    std::string path;                  // "-": standard input
    bool read = true;                  // false: skipped, neither read nor written for
    std::vector<std::string> outputs;  // its output names ("-": standard output)
};

// False with a one-line `error` naming both sides when a rule is broken.
bool checkBatchTargets(const std::vector<BatchInput>& inputs, std::string& error);
