// What the tool inherits from its parent: descriptors 0-2 closed (daemons,
// cron), signals set to be ignored (nohup, background jobs), and standard
// output on a pipe whose reader goes away or on something it cannot write.
// Each case runs the tool through /bin/sh, which sets that state up.
#include <sndfile.h>

#include "cli_fixture.h"

namespace {

class ProcessState : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        writeAudio(path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, toWidth(mixedStereo(30000, 44100, 3), 16));
    }
    // `script` runs with $M the tool and $F its build with the fault seam.
    RunResult shell(const std::string& script) const {
        const std::string tool = midsplitPath();
        const std::string faults = tool.substr(0, tool.rfind('/') + 1) + "midsplit_faults";
        return runProgram("/bin/sh", {"-c", "M='" + tool + "'; F='" + faults + "'; " + script}, dir);
    }
};

TEST_F(ProcessState, ClosedStandardDescriptorsAreFilledBeforeAnythingIsOpened) {
    const struct {
        const char* closing;
        std::vector<std::string> args;
    } cases[] = {
        {"2>&-", {"-c", "z.wav"}},
        {"1>&-", {"-c", "z.wav"}},
        {"0<&-", {"-c", "z.wav"}},
        {"0<&- 1>&- 2>&-", {"-c", "z.wav", "-s", "s.wav"}},
        {"1>&- 2>&-", {"-c", "z.wav", "-m", "m.flac"}},
    };
    for (const auto& c : cases) {
        std::string command = "$M in.wav";
        for (const std::string& a : c.args) command += " " + a;
        const RunResult r = shell(command + " " + c.closing + "; echo $? > status");
        EXPECT_EQ(fileBytes(path("status")), "0\n") << c.closing << ": " << r.err;
        for (std::size_t i = 1; i < c.args.size(); i += 2) {
            EXPECT_EQ(readAudio(path(c.args[i])).frames, 30000) << c.closing << " " << c.args[i];
            unlink(path(c.args[i]).c_str());
        }
    }
}

// The seam raises the signal during the writes: ignored on entry, it must
// not end the run, which completes its outputs.
TEST_F(ProcessState, SignalsIgnoredOnEntryStayIgnored) {
    for (const char* signal : {"HUP", "INT", "TERM", "QUIT", "USR1", "PIPE", "ALRM"}) {
        const RunResult r = shell(std::string("trap '' ") + signal + "; MIDSPLIT_FAULTS=write:3=SIG" + signal +
                                  " exec $F in.wav -c c.wav -s s.flac -q");
        EXPECT_TRUE(succeeded(r)) << signal;
        EXPECT_EQ(readAudio(path("c.wav")).frames, 30000) << signal;
        EXPECT_EQ(readAudio(path("s.flac")).frames, 30000) << signal;
        unlink(path("c.wav").c_str());
        unlink(path("s.flac").c_str());
    }
    // Not ignored, the same signal still ends the run and leaves nothing.
    const RunResult r = shell("MIDSPLIT_FAULTS=write:3=SIGHUP exec $F in.wav -c c.wav -q");
    EXPECT_EQ(r.signal, SIGHUP);
    EXPECT_EQ(folderEntries(dir), std::vector<std::string>{"in.wav"});
}

// Standard output that cannot take the audio: one line naming the cause.
TEST_F(ProcessState, StandardOutputFailuresNameTheirCause) {
    const struct {
        const char* name;
        std::string script;
        const char* message;
    } cases[] = {
        {"a pipe whose reader leaves", "($M in.wav -c - -t au 2> err; echo $? > status) | head -c 100 > /dev/null",
         "cannot write '-': the pipe's reader has gone (EPIPE"},
        {"the same with SIGPIPE ignored", "trap '' PIPE; ($M in.wav -c - -t au 2> err; echo $? > status) | head -c 1 > /dev/null",
         "(EPIPE"},
        {"read-only standard output", "$M in.wav -c - -t au 1< in.wav 2> err; echo $? > status",
         "cannot write '-': the descriptor is not open for writing (EBADF)"},
        {"a full device", "$M in.wav -c - -t au > /dev/full 2> err; echo $? > status",
         "cannot write '-': no space left on the device"},
        {"/dev/stdout on a pipe", "($M in.wav -c /dev/stdout 2> err; echo $? > status) | cat > /dev/null",
         "refusing to replace '/dev/stdout': it is a FIFO, and only regular files are replaced ('-' writes to"},
    };
    for (const auto& c : cases) {
        shell(c.script);
        EXPECT_NE(fileBytes(path("status")), "0\n") << c.name;
        const std::string err = fileBytes(path("err"));
        EXPECT_NE(err.find(c.message), std::string::npos) << c.name << ": " << err;
        EXPECT_EQ(err.find('\n'), err.size() - 1) << c.name << ": one line";
    }
}

}  // namespace
