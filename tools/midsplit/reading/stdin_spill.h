// A stream input (standard input, a named FIFO, /dev/stdin, a process
// substitution's /dev/fd/N) kept in an unnamed temporary file.
//
// libsndfile cannot decode every container from a pipe (FLAC loses sync
// after its format probe, and a streamed WAV or AU header gives no length),
// and a pipe can be read only once, so it is first copied to a file that has
// no name (O_TMPFILE, or one removed right after it is made) in TMPDIR or
// /tmp: the input is then read exactly as the same bytes in a file would be,
// and nothing is left behind.
#pragma once

#include <string>

// A readable descriptor at the start of everything read from `fd` (which
// stays the caller's), or -1 with a one-line `error` naming the input as
// `shown` ("standard input", or the quoted name).
int spillToTemporary(int fd, const std::string& shown, std::string& error);
