/*
 * Turns names and errno values into text for one-line messages. The functions keep no state and
 * return new strings, and cannotWrite builds on quoted.
 */
#include "tools/midsplit/messages.h"

#include <cerrno>
#include <cstring>

std::string quoted(const std::string& path) { return "'" + path + "'"; }

std::string cannotWrite(const std::string& path, int code) {
    const std::string start = "cannot write " + quoted(path) + ": ";
    switch (code) {
    case EFBIG:
        return start + "file too large (over the file size limit, see ulimit -f, or over what the file system holds)";
    case ENOSPC: return start + "no space left on the device; free some and run again";
    case EDQUOT: return start + "disk quota exceeded";
    case EPIPE: return start + "the pipe's reader has gone (EPIPE, broken pipe)";
    case EBADF: return start + "the descriptor is not open for writing (EBADF)";
    default: return start + std::strerror(code);
    }
}

std::string shellWord(const std::string& word) {
    // An empty word is not plain: it must come out as two quotes, or the shell would drop the
    // argument.
    bool plain = !word.empty();
    for (char c : word)
        plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          std::strchr("-_./:=+,", c));
    if (plain) return word;
    std::string quotedWord = "'";
    // Nothing can be escaped inside single quotes, so each quote closes the string, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    for (char c : word) quotedWord += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quotedWord + "'";
}
