// The outputs of a run are one transaction: whatever fails or stops it, the
// folder ends with the complete new set of outputs or exactly what was there
// before, and no temporary file. Faults are injected through MIDSPLIT_FAULTS
// (the output code's test seam): a chosen rename, link, write or fsync fails,
// or a signal arrives just before it. The sides (s.flac) are committed
// first, the vocal remover (v.wav) second. "tmpfile" faults take away O_TMPFILE,
// so the named temporaries that replace it are covered too.
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "cli_fixture.h"

namespace {

constexpr int64_t kFrames = 20000;
const char* const kNamed = "tmpfile:1=EOPNOTSUPP,tmpfile:2=EOPNOTSUPP";

enum class Before { Nothing, BothExist, FirstExists };
enum class After { OldState, NewSet };

struct CommitCase {
    const char* name;
    Before before;
    std::string faults;
    After after;
    int signal;           // the run ends by this signal (0: exit status 1 or 0)
    const char* message;  // expected in the one error line ("" for none)
};

class Transaction : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        writeAudio(path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                   toWidth(mixedStereo(kFrames, 44100, 5), 16));
    }

    void prepare(Before before) {
        for (const char* name : {"v.wav", "s.flac"}) unlink(path(name).c_str());
        if (before != Before::Nothing) writeText(path("s.flac"), "old sides");
        if (before == Before::BothExist) writeText(path("v.wav"), "old vocal remover");
    }

    RunResult runWithFaults(const std::string& faults) const {
        RunSetup setup;
        setup.environment = {"MIDSPLIT_FAULTS=" + faults};
        return runMidsplitWith({"in.wav", "-v", "v.wav", "-s", "s.flac", "--force", "-q"}, dir, setup);
    }

    // Exactly the old files, or exactly the new pair, and nothing else.
    void expectState(Before before, After after, const std::string& label) const {
        std::vector<std::string> names = {"in.wav"};
        if (after == After::NewSet || before != Before::Nothing) names.push_back("s.flac");
        if (after == After::NewSet || before == Before::BothExist) names.push_back("v.wav");
        EXPECT_EQ(folderEntries(dir), names) << label;
        if (after == After::NewSet) {
            EXPECT_EQ(readAudio(path("v.wav")).frames, kFrames) << label;
            EXPECT_EQ(readAudio(path("s.flac")).frames, kFrames) << label;
            return;
        }
        if (before != Before::Nothing) {
            EXPECT_EQ(fileBytes(path("s.flac")), "old sides") << label;
        }
        if (before == Before::BothExist) {
            EXPECT_EQ(fileBytes(path("v.wav")), "old vocal remover") << label;
        }
    }
};

TEST_F(Transaction, EveryFailureEndsWithTheOldStateOrTheNewSet) {
    // With O_TMPFILE a replacing commit makes, per output: link (keep the old
    // file), link (name the new one), rename (over the old name). A new name
    // is a single link. The named temporaries skip the middle link.
    const std::string named = kNamed;
    const CommitCase cases[] = {
        {"first rename", Before::BothExist, "rename:1=EIO", After::OldState, 0, "Input/output error; no output was changed"},
        {"second rename", Before::BothExist, "rename:2=EIO", After::OldState, 0, "cannot write 'v.wav': Input/output error"},
        {"keeping the second old file", Before::BothExist, "link:3=EIO", After::OldState, 0, "no output was changed"},
        {"naming the second new file", Before::BothExist, "link:4=ENOSPC", After::OldState, 0, "no space left on the device"},
        {"second new name", Before::Nothing, "link:2=EIO", After::OldState, 0, "cannot write 'v.wav'"},
        {"new name after a replacement", Before::FirstExists, "link:3=EIO", After::OldState, 0, "'v.wav'"},
        {"a name taken meanwhile", Before::Nothing, "link:2=EEXIST", After::OldState, 0, "'v.wav' appeared during the commit"},
        {"flushing", Before::BothExist, "fsync:2=EIO", After::OldState, 0, "cannot write 'v.wav'"},
        {"disk full while writing", Before::BothExist, "write:30=ENOSPC", After::OldState, 0, "no space left on the device"},
        {"named: second rename", Before::BothExist, named + ",rename:2=EIO", After::OldState, 0, "no output was changed"},
        {"named: second new name", Before::Nothing, named + ",link:2=EIO", After::OldState, 0, "no output was changed"},
        // No hard links on this file system: old files are moved aside instead.
        {"moved aside: second rename", Before::BothExist, "link:1=EPERM,link:3=EPERM,rename:4=EIO", After::OldState, 0,
         "no output was changed"},
        {"moved aside: success", Before::BothExist, "link:1=EPERM,link:3=EPERM", After::NewSet, 0, ""},
        {"named, moved aside: success", Before::BothExist, named + ",link:1=EPERM,link:2=EPERM", After::NewSet, 0, ""},
        {"no hard links for new names", Before::Nothing, named + ",link:1=EPERM,link:2=EPERM", After::NewSet, 0, ""},
        // Signals wait until the commit is complete.
        {"SIGINT between the renames", Before::BothExist, "rename:2=SIGINT", After::NewSet, SIGINT, ""},
        {"SIGTERM in the first replacement", Before::BothExist, "link:2=SIGTERM", After::NewSet, SIGTERM, ""},
        {"SIGHUP, named", Before::BothExist, named + ",rename:2=SIGHUP", After::NewSet, SIGHUP, ""},
        {"SIGINT before the commit", Before::BothExist, "fsync:1=SIGINT", After::OldState, SIGINT, ""},
        {"no fault", Before::BothExist, "", After::NewSet, 0, ""},
    };
    for (const CommitCase& c : cases) {
        prepare(c.before);
        const RunResult r = runWithFaults(c.faults);
        if (c.signal) {
            EXPECT_EQ(r.signal, c.signal) << c.name << ": " << r.err;
        } else if (c.after == After::NewSet) {
            EXPECT_TRUE(succeeded(r)) << c.name;
        } else {
            EXPECT_TRUE(failedWith(r, 1, c.message)) << c.name;
        }
        expectState(c.before, c.after, c.name);
    }
}

TEST_F(Transaction, NoSignalLeavesATemporaryBehind) {
    const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGXCPU, SIGKILL};
    for (const bool unnamed : {true, false}) {
        for (const int signal : signals) {
            prepare(Before::FirstExists);
            const std::string faults =
                (unnamed ? std::string() : std::string(kNamed) + ",") + "write:30=SIG" + sigabbrev_np(signal);
            const RunResult r = runWithFaults(faults);
            EXPECT_EQ(r.signal, signal) << faults << ": " << r.err;
            if (signal == SIGKILL && !unnamed) {
                // Nothing can remove a named temporary on SIGKILL: the one
                // being written stays (the README says so).
                std::vector<std::string> left;
                for (const std::string& name : folderEntries(dir))
                    if (name.rfind(".ms-", 0) == 0) left.push_back(name);
                EXPECT_EQ(left.size(), 2u) << "both outputs' temporaries exist while the first is written";
                for (const std::string& name : left) unlink(path(name).c_str());
            }
            expectState(Before::FirstExists, After::OldState, faults);
        }
    }
}

TEST_F(Transaction, AFolderAppearingAtATargetRestoresTheOthers) {
    prepare(Before::BothExist);
    RunSetup setup;
    setup.environment = {"MIDSPLIT_FAULTS=fsync:1=SIGSTOP"};
    setup.whileStopped = [this] {
        unlink(path("v.wav").c_str());
        mkdir(path("v.wav").c_str(), 0755);
    };
    const RunResult r = runMidsplitWith({"in.wav", "-v", "v.wav", "-s", "s.flac", "--force"}, dir, setup);
    EXPECT_TRUE(failedWith(r, 1, "cannot write 'v.wav': it is a directory; no output was changed"));
    EXPECT_EQ(fileBytes(path("s.flac")), "old sides");
    EXPECT_EQ(folderEntries(dir), (std::vector<std::string>{"in.wav", "s.flac", "v.wav"}));
}

}  // namespace

namespace {

// One effect to several files (formats) in one pass: each file holds what
// the effect alone gives, and all of them are one set: a fault in any
// leaves none. The same name twice for one effect is refused.
TEST_F(Transaction, OneEffectToSeveralFilesIsOnePassAndOneSet) {
    ASSERT_TRUE(succeeded(run({"in.wav", "-c", "ref.wav", "-q"})));
    const AudioData reference = readAudio(path("ref.wav"));
    const std::vector<std::string> many = {"in.wav", "-c", "a.flac", "-c", "a.wav", "-s", "s.wav", "-c", "a.mp3", "-q"};
    ASSERT_TRUE(succeeded(run(many)));
    EXPECT_TRUE(readAudio(path("a.flac")).words == reference.words);
    EXPECT_TRUE(readAudio(path("a.wav")).words == reference.words);
    EXPECT_EQ(readAudio(path("a.mp3")).frames, kFrames);
    EXPECT_EQ(readAudio(path("s.wav")).frames, kFrames);
    for (const char* name : {"a.flac", "a.wav", "s.wav", "a.mp3"}) unlink(path(name).c_str());
    for (const char* faults : {"write:2=ENOSPC", "write:9=ENOSPC", "link:4=EIO"}) {
        RunSetup setup;
        setup.environment = {std::string("MIDSPLIT_FAULTS=") + faults};
        const RunResult r = runMidsplitWith(many, dir, setup);
        EXPECT_EQ(r.exitCode, 1) << faults << ": " << r.err;
        EXPECT_EQ(folderEntries(dir), (std::vector<std::string>{"in.wav", "ref.wav"})) << faults;
    }
}

}  // namespace
