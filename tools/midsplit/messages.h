// The wording the tool's one-line messages share: how a name is quoted, and
// a system error on an output file in words that say what to do about it
// where there is something to do.
#pragma once

#include <string>

// 'path', as every message shows a file name.
std::string quoted(const std::string& path);

// "cannot write 'PATH': ..." for errno `code`.
std::string cannotWrite(const std::string& path, int code);

// `word` as a shell reads it back: as it is when it is plain, else in single quotes.
std::string shellWord(const std::string& word);
