// No input is ever an output, across a batch and through standard input,
// and no two inputs write one output: refused before any work, with or
// without --force, the folder left as it was.
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli_fixture.h"

namespace {

class BatchTargets : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        for (const char* folder : {"d1", "d2", "out"}) mkdir(path(folder).c_str(), 0755);
        const std::vector<int32_t> music = toWidth(mixedStereo(20000, 44100, 4), 16);
        for (const char* name : {"a.wav", "ax.wav", "in.wav", "d1/s.wav", "d2/s.wav"})
            writeAudio(path(name), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, music);
        symlink("in.wav", path("link.wav").c_str());
        symlink("ax.wav", path("l.wav").c_str());
        before = snapshot();
    }
    // Every file's bytes, by name.
    std::vector<std::pair<std::string, std::string>> snapshot() const {
        std::vector<std::pair<std::string, std::string>> files;
        for (const std::string& folder : {std::string(), std::string("d1/"), std::string("d2/"), std::string("out/")})
            for (const std::string& name : folderEntries(path(folder)))
                if (name != "d1" && name != "d2" && name != "out") files.push_back({folder + name, fileBytes(path(folder + name))});
        return files;
    }
    std::vector<std::pair<std::string, std::string>> before;
};

TEST_F(BatchTargets, AreRefusedBeforeAnyWork) {
    const struct {
        const char* name;
        std::string script;  // $M is the tool
        int exitCode;
        const char* message;
    } cases[] = {
        {"a later input written by an earlier one (input missing at first)",
         "$M -f a.wav ay.wav -c '{name}y.wav'", 2, "refusing to write 'ay.wav', an output of 'a.wav': it is the input 'ay.wav'"},
        {"a later input through a link", "$M -f a.wav l.wav -c '{name}x.wav' -q", 2,
         "refusing to write 'ax.wav', an output of 'a.wav': it is the input 'l.wav'"},
        {"an earlier input through a link", "$M -f l.wav in.wav -s '{dir}/ax.wav' -q", 2, "it is the input 'l.wav'"},
        {"standard input's file", "$M -f - -c in.wav -q < in.wav", 1, "refusing to write over the input file 'in.wav'"},
        {"standard input's file through a link", "$M -f - -c link.wav -q < in.wav", 1, "refusing to write over the input file"},
        {"standard input's file, a named input's output", "$M -f - a.wav -c '{dir}/in.wav' -q < in.wav", 2,
         "it is the file on standard input"},
        {"two inputs, one output, with --force", "$M -f d1/s.wav d2/s.wav -c 'out/{name}.c.wav' -q", 2,
         "'d1/s.wav' and 'd2/s.wav' would both write 'out/s.c.wav'"},
        {"two inputs, one output, without --force", "$M d1/s.wav d2/s.wav -s 'out/{name}.wav' -q", 2, "would both write"},
        {"two spellings of one input folder", "$M d1/s.wav d1/../d2/s.wav -c 'out/{name}.wav' -q", 2, "would both write"},
    };
    for (const auto& c : cases) {
        const RunResult r =
            runProgram("/bin/sh", {"-c", "M='" + midsplitPath() + "'; " + c.script}, dir);
        EXPECT_TRUE(failedWith(r, c.exitCode, c.message)) << c.name;
        EXPECT_TRUE(snapshot() == before) << c.name << ": the folder changed";
    }
}

// The manifest is an output like the others: never an input (named, through
// a link, on standard input), never another output, never a FIFO (which
// would hang the run): refused with the usage errors' status before any work.
TEST_F(BatchTargets, TheManifestIsRefusedWhereItWouldBeAnInputOrAnotherOutput) {
    const struct {
        const char* name;
        const char* script;
        const char* message;
    } cases[] = {
        {"the input", "$M a.wav -c a.c.wav --manifest a.wav", "refusing to write the manifest 'a.wav': it is the input 'a.wav'"},
        {"a later input", "$M in.wav a.wav -c '{name}.c.wav' --manifest a.wav -f", "it is the input 'a.wav'"},
        {"the input through a link", "$M link.wav -c c.wav --manifest in.wav", "it is the input 'link.wav'"},
        {"the input's link", "$M in.wav -c c.wav --manifest link.wav", "it is the input 'in.wav'"},
        {"standard input's file", "$M - -c c.wav --manifest in.wav < in.wav",
         "refusing to write the manifest 'in.wav': it is the file on standard input"},
        {"an output", "$M in.wav -c c.wav -s s.wav --manifest s.wav", "--manifest 's.wav' is also the output 's.wav' of 'in.wav'"},
        {"an existing output, with --force", "$M in.wav -c d1/s.wav --manifest d1/../d1/s.wav -f",
         "is also the output 'd1/s.wav'"},
        {"a FIFO", "mkfifo m.fifo; trap 'rm m.fifo' EXIT; timeout 20 $M in.wav -c c.wav --manifest m.fifo",
         "--manifest 'm.fifo' is a FIFO"},
        {"a folder", "$M in.wav -c c.wav --manifest out", "--manifest 'out' is a folder"},
    };
    for (const auto& c : cases) {
        const RunResult r = runProgram("/bin/sh", {"-c", "M='" + midsplitPath() + "'; " + std::string(c.script) + " -q"}, dir);
        EXPECT_TRUE(failedWith(r, 2, c.message)) << c.name;
        EXPECT_TRUE(snapshot() == before) << c.name << ": the folder changed";
    }
}

// Different names for different inputs still work, and a batch's own
// earlier outputs may be replaced with --force when they are not read.
TEST_F(BatchTargets, DistinctOutputsStillWork) {
    const RunResult r = runProgram(
        "/bin/sh", {"-c", "M='" + midsplitPath() + "'; $M -f d1/s.wav d2/s.wav -c 'out/{dir}-{name}.wav' -q"}, dir);
    EXPECT_TRUE(succeeded(r));
    EXPECT_EQ(folderEntries(path("out")), (std::vector<std::string>{"d1-s.wav", "d2-s.wav"}));
}

}  // namespace
