#include "tools/midsplit/commit/folder_locks.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "tools/midsplit/commit/file_names.h"
#include "tools/midsplit/messages.h"

namespace {

int lockWaiting(int fd, int how) {
    int result;
    while ((result = flock(fd, how)) != 0 && errno == EINTR) {
    }
    return result;
}

}  // namespace

bool lockFolders(const std::vector<std::string>& targets, std::vector<FolderLock>& locks, std::string& error) {
    std::vector<std::string> folders;
    for (const std::string& target : targets) {
        const std::string name = canonicalName(target);
        folders.push_back(name.empty() ? folderOf(target) : folderOf(name));
    }
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    for (const std::string& folder : folders) {
        // A folder that may be written but not read (a drop box, mode 0733)
        // cannot be opened to hold: its commit goes on without the hold.
        const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0 && errno == EACCES) continue;
        if (fd < 0) {
            error = cannotWrite(folder, errno);
            unlockFolders(locks);
            return false;
        }
        // No flock here (EOPNOTSUPP, ENOLCK, EBADF on some network file
        // systems): the commit goes on unserialised, as it did before.
        lockWaiting(fd, LOCK_EX);
        locks.push_back({folder, fd});
    }
    return true;
}

int removeLeftovers(const std::vector<FolderLock>& locks) {
    int removed = 0;
    for (const FolderLock& lock : locks) {
        DIR* dir = fdopendir(dup(lock.fd));
        if (!dir) continue;
        std::vector<std::string> found;
        while (const dirent* entry = readdir(dir))
            if (isCommitName(entry->d_name)) found.push_back(entry->d_name);
        closedir(dir);
        for (const std::string& name : found) {
            // A live run's temporary is held; a killed run's is not, nor are
            // the second names of a commit, which exist only under this lock.
            const int fd = openat(lock.fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
            if (fd < 0) continue;
            struct stat st {};
            const bool stale = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0;
            close(fd);
            if (stale && unlinkat(lock.fd, name.c_str(), 0) == 0) ++removed;
        }
    }
    return removed;
}

bool syncFolders(const std::vector<FolderLock>& locks) {
    for (const FolderLock& lock : locks)
        if (fsync(lock.fd) != 0 && errno != EINVAL) return false;  // EINVAL: folders cannot be synced there
    return true;
}

void unlockFolders(std::vector<FolderLock>& locks) {
    for (FolderLock& lock : locks) close(lock.fd);  // the lock goes with the last descriptor
    locks.clear();
}

void holdTemporary(int fd) { flock(fd, LOCK_EX | LOCK_NB); }

bool isCommitName(const std::string& base) { return base.size() == 10 && base.compare(0, 4, ".ms-") == 0; }
