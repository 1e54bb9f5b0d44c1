// The commit's hold on the folders it changes. Runs that share a folder
// commit one after the other: each takes an exclusive flock on every target
// folder (in one order, so two runs never wait for each other in a circle)
// before its first link and keeps it past its last rename. Holding them, it
// removes what a killed run left there (its hidden .ms- names), and once its
// names are in place it flushes the folders, so the names survive a power
// cut. A file system without flock (some network mounts), or a folder this
// user may write but not read, commits without the hold.
#pragma once

#include <string>
#include <vector>

struct FolderLock {
    std::string folder;  // resolved through links
    int fd = -1;         // open on the folder, holding its lock
};

// Waits for the folders of `targets` (paths of files) and takes them.
// False with `error` if one cannot be opened.
bool lockFolders(const std::vector<std::string>& targets, std::vector<FolderLock>& locks, std::string& error);
// Removes the .ms- names in the held folders that no live run holds (see
// holdTemporary); returns how many it removed.
int removeLeftovers(const std::vector<FolderLock>& locks);
// fsync on every held folder; false (errno set) if one failed.
bool syncFolders(const std::vector<FolderLock>& locks);
void unlockFolders(std::vector<FolderLock>& locks);

// Marks the temporary open on `fd` as a live run's: a run that finds its
// name in a folder it holds leaves it alone while this process lives.
void holdTemporary(int fd);
// Whether a hidden name is one of the commit's (".ms-" and six characters).
bool isCommitName(const std::string& base);
