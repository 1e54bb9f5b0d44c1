// One-line messages for a system error on an output file, in words that say
// what to do about it where there is something to do.
#pragma once

#include <string>

// "cannot write 'PATH': ..." for errno `code`.
std::string cannotWrite(const std::string& path, int code);
