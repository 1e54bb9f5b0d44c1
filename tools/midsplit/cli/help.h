// The --help text.
#pragma once

#include <string>

// The usage, every option and examples; ends with a newline; no line over
// 79 columns.
std::string helpText();
