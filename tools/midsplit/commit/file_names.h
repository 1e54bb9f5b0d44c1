// Paths as the commit compares them: folder and name, the folder resolved
// through links, and which file a path names now.
#pragma once

#include <sys/types.h>

#include <string>

void splitPath(const std::string& path, std::string& dir, std::string& base);
std::string folderOf(const std::string& path);

// The folder resolved through links, plus the name: two spellings of one
// output give the same string. Empty if the folder does not exist.
std::string canonicalName(const std::string& path);

// A path's file: its canonical name and, when it exists (links followed),
// its device and inode.
struct FileIdentity {
    std::string name;
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
};
FileIdentity identify(const std::string& path);
// The same file now, or the same name (a file that does not exist yet).
bool sameFile(const FileIdentity& a, const FileIdentity& b);
