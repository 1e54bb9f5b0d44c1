#include "tools/midsplit/commit/batch_targets.h"

#include <map>
#include <unordered_map>
#include <utility>

#include "tools/midsplit/commit/file_names.h"
#include "tools/midsplit/messages.h"

namespace {

std::string shown(const std::string& path) { return path == "-" ? "standard input" : quoted(path); }

FileIdentity inputIdentity(const std::string& path) {
    if (path != "-") return identify(path);
    FileIdentity id = identify("/dev/stdin");  // the file (or pipe) descriptor 0 reads
    id.name.clear();
    return id;
}

// Files by inode (those that exist) and by name, each with the input it
// belongs to: a batch of thousands is looked up, not compared pairwise.
struct FileIndex {
    std::map<std::pair<dev_t, ino_t>, std::size_t> byInode;
    std::unordered_map<std::string, std::size_t> byName;

    void add(const FileIdentity& file, std::size_t input) {
        if (file.exists) byInode.emplace(std::make_pair(file.device, file.inode), input);
        if (!file.name.empty()) byName.emplace(file.name, input);
    }
    // The input a file of the index that is `file` belongs to (sameFile's rule), or -1.
    long find(const FileIdentity& file) const {
        if (file.exists) {
            const auto it = byInode.find({file.device, file.inode});
            if (it != byInode.end()) return long(it->second);
        }
        const auto it = byName.find(file.name);
        return file.name.empty() || it == byName.end() ? -1 : long(it->second);
    }
};

}  // namespace

bool checkBatchTargets(const std::vector<BatchInput>& inputs, std::string& error) {
    FileIndex read;
    for (std::size_t i = 0; i < inputs.size(); ++i)
        if (inputs[i].read) read.add(inputIdentity(inputs[i].path), i);
    FileIndex written;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (!inputs[i].read) continue;
        for (const std::string& output : inputs[i].outputs) {
            if (output == "-") continue;
            const FileIdentity file = identify(output);
            // An input's own outputs are checked when they are opened (output_set.h).
            const long j = read.find(file);
            if (j >= 0 && std::size_t(j) != i) {
                error = "refusing to write " + quoted(output) + ", an output of " + shown(inputs[i].path) + ": it is " +
                        (inputs[j].path == "-" ? "the file on standard input" : "the input " + quoted(inputs[j].path)) +
                        " (an input is never written over)";
                return false;
            }
            const long earlier = written.find(file);
            if (earlier >= 0 && std::size_t(earlier) != i) {
                error = shown(inputs[earlier].path) + " and " + shown(inputs[i].path) + " would both write " +
                        quoted(output) + "; give the name pattern {dir} or another part that tells them apart";
                return false;
            }
            written.add(file, i);
        }
    }
    return true;
}
