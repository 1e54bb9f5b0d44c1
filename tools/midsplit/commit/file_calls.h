// The file-system calls of the commit whose failure it must survive, each
// setting errno and returning -1 on failure as the system calls do. They sit
// in a file of their own so that a test build can put faults in front of
// them at link time (tests/cli/fault_seam.cpp); the tool calls them plainly.
#pragma once

#include <sys/types.h>

// A file with no name in folder `dir` (O_TMPFILE), open for reading and
// writing; -1 with EOPNOTSUPP where the system has no such files.
int openUnnamed(const char* dir, mode_t mode);
// Gives the unnamed file open on `fd` the name `to`.
int linkUnnamed(int fd, const char* to);
int linkName(const char* from, const char* to);
int renameName(const char* from, const char* to);
// The file's contents on the disk.
int flushFile(int fd);
