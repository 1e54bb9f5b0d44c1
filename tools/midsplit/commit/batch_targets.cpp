#include "tools/midsplit/commit/batch_targets.h"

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

}  // namespace

bool checkBatchTargets(const std::vector<BatchInput>& inputs, std::string& error) {
    std::vector<FileIdentity> read(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i)
        if (inputs[i].read) read[i] = inputIdentity(inputs[i].path);
    struct Written {
        FileIdentity file;
        std::size_t input;
    };
    std::vector<Written> written;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (!inputs[i].read) continue;
        for (const std::string& output : inputs[i].outputs) {
            if (output == "-") continue;
            const FileIdentity file = identify(output);
            for (std::size_t j = 0; j < inputs.size(); ++j) {
                // An input's own outputs are checked when they are opened (output_set.h).
                if (j == i || !inputs[j].read || !sameFile(file, read[j])) continue;
                error = "refusing to write " + quoted(output) + ", an output of " + shown(inputs[i].path) +
                        ": it is " + (inputs[j].path == "-" ? "the file on standard input" : "the input " + quoted(inputs[j].path)) +
                        " (an input is never written over)";
                return false;
            }
            for (const Written& earlier : written) {
                if (earlier.input == i || !sameFile(file, earlier.file)) continue;
                error = shown(inputs[earlier.input].path) + " and " + shown(inputs[i].path) + " would both write " +
                        quoted(output) + "; give the name pattern {dir} or another part that tells them apart";
                return false;
            }
            written.push_back({file, i});
        }
    }
    return true;
}
