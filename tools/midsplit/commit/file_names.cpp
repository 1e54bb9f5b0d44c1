/*
 * Splits paths and decides whether two of them mean the same file. identify pairs a resolved name
 * with the device and inode found now. sameFile compares two such records, by name when either
 * file does not exist.
 */
#include "tools/midsplit/commit/file_names.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>

void splitPath(const std::string& path, std::string& dir, std::string& base) {
    const std::size_t slash = path.find_last_of('/');
    dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    base = slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folderOf(const std::string& path) {
    std::string dir, base;
    splitPath(path, dir, base);
    return dir;
}

std::string canonicalName(const std::string& path) {
    std::string dir, base;
    splitPath(path, dir, base);
    char resolved[PATH_MAX];
    if (!realpath(dir.c_str(), resolved)) return "";
    // Only the folder is resolved, so the file may be missing; "/a" gives "//a", which splitPath
    // takes apart into "/" and "a" again.
    return std::string(resolved) + "/" + base;
}

FileIdentity identify(const std::string& path) {
    FileIdentity id;
    id.name = canonicalName(path);
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        id.exists = true;
        id.device = st.st_dev;
        id.inode = st.st_ino;
    }
    return id;
}

bool sameFile(const FileIdentity& a, const FileIdentity& b) {
    if (a.exists && b.exists) return a.device == b.device && a.inode == b.inode;
    return !a.name.empty() && a.name == b.name;
}
