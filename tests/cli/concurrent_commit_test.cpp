// Two runs on the same outputs, and a run killed in its commit. The first
// run stops itself (SIGSTOP through the fault seam) at each step of its
// commit; the second, on the same two outputs in two folders (named in the
// other order, so that their folder locks are asked for in opposite
// orders), starts then. The folders end with one run's whole set, never a
// mix, and both succeed. A SIGKILL at each step leaves the old set or the
// new one (except between the two renames themselves), and the next run
// removes the hidden names it left.
#include <sndfile.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "cli_fixture.h"

extern char** environ;

namespace {

constexpr int64_t kFrames = 20000;

class ConcurrentCommit : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        mkdir(path("one").c_str(), 0755);
        mkdir(path("two").c_str(), 0755);
        writeAudio(path("a.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, toWidth(mixedStereo(kFrames, 44100, 7), 16));
        writeAudio(path("b.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, toWidth(mixedStereo(kFrames, 44100, 8), 16));
        // Each run's set, made alone.
        for (const char* input : {"a", "b"}) {
            const std::string in = std::string(input) + ".wav";
            EXPECT_TRUE(succeeded(run({in, "-c", std::string(input) + ".c.wav", "-s", std::string(input) + ".s.flac", "-q"})));
        }
    }
    std::vector<std::string> argsFor(const char* input, bool reversed) const {
        const std::vector<std::string> c = {"-c", "one/c.wav"}, s = {"-s", "two/s.flac"};
        std::vector<std::string> args = {std::string(input) + ".wav", "-f", "-q"};
        for (const auto& pair : reversed ? std::vector<std::vector<std::string>>{s, c} : std::vector<std::vector<std::string>>{c, s})
            args.insert(args.end(), pair.begin(), pair.end());
        return args;
    }
    // Which run's set the folders hold: "a", "b", or "mixed".
    std::string holder() const {
        const std::string c = fileBytes(path("one/c.wav")), s = fileBytes(path("two/s.flac"));
        for (const char* input : {"a", "b"})
            if (c == fileBytes(path(std::string(input) + ".c.wav")) && s == fileBytes(path(std::string(input) + ".s.flac")))
                return input;
        return "mixed";
    }
    std::vector<std::string> hiddenNames() const {
        std::vector<std::string> hidden;
        for (const char* folder : {"one", "two"})
            for (const std::string& name : folderEntries(path(folder)))
                if (name[0] == '.') hidden.push_back(std::string(folder) + "/" + name);
        return hidden;
    }
    void startWithOldFiles() {
        writeText(path("one/c.wav"), "old center");
        writeText(path("two/s.flac"), "old sides");
    }
};

pid_t spawnTool(const std::vector<std::string>& args, const std::string& cwd) {
    std::vector<std::string> storage = {midsplitPath()};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : storage) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = -1;
    posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Steps of a commit that replaces both files: link (keep the old center),
// link (name the new one), link, link (the same for the sides), rename,
// rename (the new files over the old names).
const char* const kSteps[] = {"link:1", "link:2", "link:3", "link:4", "rename:1", "rename:2"};

TEST_F(ConcurrentCommit, TwoForcedRunsNeverCommitAMixedSet) {
    for (const bool reversed : {false, true}) {
        for (const char* step : kSteps) {
            const std::string label = std::string(step) + (reversed ? ", outputs in the other order" : "");
            startWithOldFiles();
            bool secondFinishedWhileFirstStopped = false;
            int secondStatus = -1;
            pid_t second = -1;
            RunSetup setup;
            setup.environment = {std::string("MIDSPLIT_FAULTS=") + step + "=SIGSTOP"};
            setup.whileStopped = [&] {
                second = spawnTool(argsFor("b", reversed), dir);
                // Long enough for the second run's whole work and commit.
                for (int poll = 0; poll < 15 && !secondFinishedWhileFirstStopped; ++poll) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    secondFinishedWhileFirstStopped = waitpid(second, &secondStatus, WNOHANG) == second;
                }
            };
            const RunResult first = runMidsplitWith(argsFor("a", false), dir, setup);
            if (!secondFinishedWhileFirstStopped) waitpid(second, &secondStatus, 0);
            EXPECT_TRUE(succeeded(first)) << label;
            EXPECT_TRUE(WIFEXITED(secondStatus) && WEXITSTATUS(secondStatus) == 0) << label;
            EXPECT_FALSE(secondFinishedWhileFirstStopped) << label << ": the second run committed inside the first's commit";
            EXPECT_EQ(holder(), "b") << label;  // the later commit's set, whole
            EXPECT_EQ(hiddenNames(), std::vector<std::string>{}) << label;
        }
    }
}

TEST_F(ConcurrentCommit, ASigkillInTheCommitLeavesOneSetAndTheNextRunCleansUp) {
    for (const char* step : kSteps) {
        startWithOldFiles();
        RunSetup setup;
        setup.environment = {std::string("MIDSPLIT_FAULTS=") + step + "=SIGKILL"};
        const RunResult killed = runMidsplitWith(argsFor("a", false), dir, setup);
        EXPECT_EQ(killed.signal, SIGKILL) << step;
        const bool old = fileBytes(path("one/c.wav")) == "old center" && fileBytes(path("two/s.flac")) == "old sides";
        // Between the renames the first output is new, the second still old:
        // the one window no ordering closes.
        if (std::string(step) == "rename:2") {
            EXPECT_EQ(fileBytes(path("one/c.wav")), fileBytes(path("a.c.wav"))) << step;
            EXPECT_EQ(fileBytes(path("two/s.flac")), "old sides") << step;
        } else {
            EXPECT_TRUE(old) << step << ": a SIGKILL before the renames changed a target";
        }
        const RunResult next = run(argsFor("b", false));
        EXPECT_EQ(next.exitCode, 0) << step << ": " << next.err;
        EXPECT_EQ(holder(), "b") << step;
        EXPECT_EQ(hiddenNames(), std::vector<std::string>{}) << step << ": the next run left them";
    }
}

}  // namespace
