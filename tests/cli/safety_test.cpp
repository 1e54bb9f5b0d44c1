// The input is never written over, existing outputs only with --force, and
// a run that fails or is stopped part-way leaves no output and no temporary
// file behind (the output code's fault seam breaks a chosen write); only regular files
// are replaced, with their owner and mode; names may be as long as the file
// system allows.
#include <sndfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "cli_fixture.h"

namespace {

// Runs the tool on a small stereo WAV in a test folder and judges each run by its exit status or
// signal, its message and what the folder holds afterwards. SetUp writes the 20000-frame input,
// the length that later checks expect of finished outputs, and then keeps its bytes, so a test can
// tell whether the input was touched. Comparing the whole folder listing, not just the expected
// names, also exposes stray temporary files. Anything a test adds to the folder must therefore be
// removed or listed in its expectation.
class Safety : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        writeAudio(path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                   toWidth(mixedStereo(20000, 44100, 2), 16));
        inputBytes = fileBytes(path("in.wav"));
    }
    std::string inputBytes;
};

TEST_F(Safety, InputIsNeverOverwrittenEvenWithForce) {
    ASSERT_EQ(symlink("in.wav", path("link.wav").c_str()), 0);
    // The same file is reached by its plain name, a "./" prefix, an absolute path and a symbolic
    // link on either side, so comparing the names as typed would not be enough to catch them.
    const std::vector<std::vector<std::string>> attempts = {
        {"in.wav", "-c", "in.wav"},
        {"in.wav", "-s", "./in.wav", "--force"},
        {"in.wav", "-c", "c.wav", "-v", dir + "/in.wav", "-f"},
        {"in.wav", "-c", "link.wav", "-f"},
        {"link.wav", "-v", "in.wav", "-f"},
    };
    for (const auto& args : attempts) {
        EXPECT_TRUE(failedWith(run(args), 1, "refusing to write over the input file")) << args[2];
        EXPECT_EQ(fileBytes(path("in.wav")), inputBytes);
        // The third attempt pairs a permitted output, c.wav, with the forbidden one: a refusal of
        // one output must stop the others too.
        EXPECT_FALSE(fileExists(path("c.wav")));
    }
    EXPECT_EQ(folderEntries(dir), (std::vector<std::string>{"in.wav", "link.wav"}));
}

TEST_F(Safety, ExistingOutputIsReplacedOnlyWithForce) {
    writeText(path("c.wav"), "old");
    // 0640 differs from the 0644 that a new file usually gets under umask 022, so the later check
    // can tell a kept mode from a default one.
    chmod(path("c.wav").c_str(), 0640);
    EXPECT_TRUE(failedWith(run({"in.wav", "-c", "c.wav"}), 1, "'c.wav' already exists; use --force to replace it"));
    EXPECT_EQ(fileBytes(path("c.wav")), "old");

    ASSERT_TRUE(succeeded(run({"in.wav", "-c", "c.wav", "--force", "-q"})));
    EXPECT_EQ(readAudio(path("c.wav")).frames, 20000);
    struct stat st {};
    ASSERT_EQ(stat(path("c.wav").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the replaced file's permissions are kept";
    EXPECT_EQ(folderEntries(dir), (std::vector<std::string>{"c.wav", "in.wav"}));
}

TEST_F(Safety, SummaryNamesEachOutput) {
    const RunResult r = run({"in.wav", "-c", "c.flac", "-s", "s.wav", "-v", "v.aiff"});
    ASSERT_TRUE(succeeded(r));
    // The input is 16-bit at 44100 Hz and no --bits is given, so the expected text also shows that
    // outputs take over the input's width and rate.
    for (const char* text : {"center", "c.flac", "FLAC, 16-bit", "sides", "s.wav", "WAV, 16-bit", "vocal remover",
                             "v.aiff", "AIFF, 16-bit", "44100 Hz"})
        EXPECT_NE(r.out.find(text), std::string::npos) << text << " missing from:\n" << r.out;
    EXPECT_TRUE(run({"in.wav", "-c", "c2.wav", "-q"}).out.empty());
}

// A signal of 0 means the run must exit by itself with exitCode and message. Otherwise the run
// must die of that signal, and those two fields are not read, hence the -1 and the empty text.
struct FaultCase {
    std::vector<std::string> outputs;  // options naming outputs
    const char* faults;                // MIDSPLIT_FAULTS for the run
    int exitCode;
    int signal;
    const char* message;
};

TEST_F(Safety, FailurePartWayLeavesNoOutputAtAll) {
    // The output code's fault seam fails a chosen write, or raises a signal
    // there, part-way through the one pass that makes every output.
    writeText(path("kept.wav"), "previous");
    // In the first case s.wav comes first on the command line, yet the message must name c.wav,
    // the output whose write failed. Cases that target kept.wav need -f, or the run would be
    // refused because the file exists and never reach the fault.
    const FaultCase cases[] = {
        {{"-s", "s.wav", "-c", "c.wav"}, "write:3=EIO", 1, 0, "cannot write 'c.wav': Input/output error"},
        {{"-s", "kept.wav", "-f", "-c", "c.wav"}, "write:4=ENOSPC", 1, 0, "no space left on the device"},
        {{"-c", "c.wav", "-s", "s.wav", "-b", "-j", "3"}, "write:5=EIO", 1, 0, "Input/output error"},
        {{"-v", "v.wav", "-s", "s.wav", "-b"}, "write:3=SIGTERM", -1, SIGTERM, ""},
        {{"-s", "kept.wav", "-f", "-m", "m.wav", "-j", "2"}, "write:4=SIGTERM", -1, SIGTERM, ""},
    };
    for (const FaultCase& c : cases) {
        std::vector<std::string> args = {"in.wav", "--buffer", "100"};
        args.insert(args.end(), c.outputs.begin(), c.outputs.end());
        setenv("MIDSPLIT_FAULTS", c.faults, 1);
        const RunResult r = run(args);
        // Cleared at once, so that the fault does not carry over into later runs, such as the
        // plain one that ends this test.
        unsetenv("MIDSPLIT_FAULTS");
        if (c.signal == 0) {
            EXPECT_TRUE(failedWith(r, c.exitCode, c.message)) << c.faults;
        } else {
            EXPECT_EQ(r.signal, c.signal) << c.faults;
        }
        // kept.wav must survive with its old content even where it was to be replaced, so a
        // replacement may not touch the old file before the run has succeeded.
        EXPECT_EQ(folderEntries(dir), (std::vector<std::string>{"in.wav", "kept.wav"})) << c.faults;
        EXPECT_EQ(fileBytes(path("kept.wav")), "previous");
    }
    ASSERT_TRUE(succeeded(run({"in.wav", "-s", "s.wav", "-q"})));
    EXPECT_EQ(readAudio(path("s.wav")).frames, 20000);
}

}  // namespace

namespace {

TEST_F(Safety, OnlyRegularFilesAreReplaced) {
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0644), 0);
    mkdir(path("folder").c_str(), 0755);
    ASSERT_EQ(symlink("fifo", path("link-to-fifo").c_str()), 0);
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path("socket").c_str());
    // Binding is what creates the socket's name in the folder; closing the descriptor later does
    // not remove it.
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // A device node of its own (the null device), where one may be made.
    const bool device = mknod(path("device").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;

    struct Case {
        const char* target;
        const char* message;
    };
    const Case cases[] = {
        {"fifo", "refusing to replace 'fifo': it is a FIFO, and only regular files are replaced"},
        {"link-to-fifo", "refusing to replace 'link-to-fifo': it is a FIFO"},
        {"socket", "refusing to replace 'socket': it is a socket"},
        {"device", "refusing to replace 'device': it is a character device"},
        {"folder", "cannot write 'folder': it is a directory"},
    };
    for (const Case& c : cases) {
        if (std::string(c.target) == "device" && !device) continue;
        // The message must be the same with and without --force: the kind of target is reported
        // even where a plain existing file would get the advice to use --force.
        for (const bool force : {true, false}) {
            std::vector<std::string> args = {"in.wav", "-s", "s.wav", "-v", c.target};
            if (force) args.push_back("--force");
            EXPECT_TRUE(failedWith(run(args), 1, c.message)) << c.target;
        }
        struct stat st {};
        // lstat looks at the name itself, so for link-to-fifo it sees the link and not the FIFO
        // behind it.
        ASSERT_EQ(lstat(path(c.target).c_str(), &st), 0);
        EXPECT_FALSE(S_ISREG(st.st_mode)) << c.target << " was replaced";
        EXPECT_FALSE(fileExists(path("s.wav")));
    }
    close(sock);
}

TEST_F(Safety, NamesUpToTheFileSystemsLimitWork) {
    const long limit = pathconf(dir.c_str(), _PC_NAME_MAX);
    ASSERT_GT(limit, 16);
    // With a limit of 255 the lengths are 239, 254 and 255. Names this long leave little or no
    // room for a suffix, which matters to any temporary name derived from them.
    for (const long length : {limit - 16, limit - 1, limit}) {
        const std::string name = std::string(std::size_t(length - 4), 'n') + ".wav";
        writeText(path(name), "old");
        ASSERT_TRUE(succeeded(run({"in.wav", "-c", name, "-f", "-q"}))) << length;
        EXPECT_EQ(readAudio(path(name)).frames, 20000) << length;
        unlink(path(name).c_str());
    }
    // Here limit - 3 letters plus the four of ".wav" make limit + 1 bytes, 256 for a limit of 255:
    // the shortest name that must be refused.
    const std::string tooLong = std::string(std::size_t(limit - 3), 'n') + ".wav";
    EXPECT_TRUE(failedWith(run({"in.wav", "-c", tooLong}), 1,
                           "the name has " + std::to_string(limit + 1) + " bytes, more than the " +
                               std::to_string(limit) + " a file name can have there"));
    EXPECT_EQ(folderEntries(dir), (std::vector<std::string>{"in.wav"}));
}

TEST_F(Safety, ReplacedFileKeepsItsOwnerAndMode) {
    if (geteuid() != 0) GTEST_SKIP() << "changing a file's owner needs root";
    writeText(path("c.wav"), "old");
    // The two ids differ from each other and from root's 0, so a lost or swapped owner and group
    // would show.
    ASSERT_EQ(chown(path("c.wav").c_str(), 1234, 5678), 0);
    ASSERT_EQ(chmod(path("c.wav").c_str(), 0604), 0);
    ASSERT_TRUE(succeeded(run({"in.wav", "-c", "c.wav", "--force", "-q"})));
    struct stat st {};
    ASSERT_EQ(stat(path("c.wav").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 5678u);
    // The mask 07777 takes in the set-id and sticky bits as well, so a replacement that gained one
    // of them would fail here.
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(readAudio(path("c.wav")).frames, 20000);
}

}  // namespace
