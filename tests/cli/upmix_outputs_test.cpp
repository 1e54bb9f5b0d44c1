// midsplit --upmix as an output like the split's: batches, standard input
// and output, --manifest and --skip-existing; the speakers in their places
// in every container that can say where they go (read back by ffmpeg); the
// transaction's guarantees (signals, files that appear, links, FIFOs, long
// names, a cut input, a failing close); clipping reported; reproducible
// bytes; the options the upmix does not take refused by name.
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdlib>

#include <memory>

#include "cli_fixture.h"
#include "effects/upmix.h"
#include "tools/midsplit/run/run_pass.h"

namespace {

constexpr int kFrames = 30000;

class UpmixOutputs : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        writeAudio(path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2,
                   toWidth(mixedStereo(kFrames, 48000, 7), 16));
    }
    RunResult shell(const std::string& command) const { return runProgram("/bin/sh", {"-c", command}, dir); }
    std::vector<std::string> temporaries() const {
        std::vector<std::string> left;
        for (const std::string& name : folderEntries(dir))
            if (name.rfind(".ms-", 0) == 0 || name.find(".ms-upmix-") != std::string::npos) left.push_back(name);
        return left;
    }
};

// A file read to its end in pieces (a FLAC stream's header has no length).
AudioData readToEnd(const std::string& name) {
    SF_INFO info{};
    SNDFILE* file = sf_open(name.c_str(), SFM_READ, &info);
    AudioData data;
    if (!file) return data;
    data.channels = info.channels;
    std::vector<double> piece(std::size_t(info.channels) * 4096);
    for (sf_count_t got; (got = sf_readf_double(file, piece.data(), 4096)) > 0; data.frames += got)
        data.floats.insert(data.floats.end(), piece.begin(), piece.begin() + got * info.channels);
    sf_close(file);
    return data;
}

bool haveFfmpeg() { return std::system("command -v ffmpeg > /dev/null && command -v ffprobe > /dev/null") == 0; }

TEST_F(UpmixOutputs, BatchesStandardStreamsManifestAndSkipExisting) {
    // libsndfile scales floats to 16 bits for WAV by 32767, for FLAC by 32768.
    ASSERT_TRUE(succeeded(run({"in.wav", "--upmix", "ref.wav", "-q"})));
    ASSERT_TRUE(succeeded(run({"in.wav", "--upmix", "ref.flac", "-q"})));
    const AudioData refWav = readAudioFloats(path("ref.wav")), refFlac = readAudioFloats(path("ref.flac"));
    ASSERT_EQ(refWav.channels, 6);
    ASSERT_EQ(refWav.frames, kFrames);
    ASSERT_EQ(link(path("in.wav").c_str(), path("b.wav").c_str()), 0);
    struct Case {
        const char* command;  // $F: the tool
        std::vector<const char*> outputs;  // each the speakers of in.wav
    };
    const Case cases[] = {
        {"$F in.wav b.wav --upmix '{name}.5.1.wav' -q", {"in.5.1.wav", "b.5.1.wav"}},
        {"$F - --upmix std.wav -q < in.wav", {"std.wav"}},
        {"$F in.wav --upmix - -q | cat > piped.flac", {"piped.flac"}},  // a pipe: FLAC
        {"$F in.wav --upmix - -q > out.wav", {"out.wav"}},             // a file: the input's WAV
        {"$F in.wav b.wav --upmix '{name}.u.flac' -j 3 --manifest m.jsonl -q", {"in.u.flac", "b.u.flac"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const RunResult r = shell(std::string("F=") + midsplitPath() + "; " + c.command);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        for (const char* name : c.outputs) {
            const AudioData out = readToEnd(path(name));
            ASSERT_EQ(out.channels, 6) << name;
            ASSERT_EQ(out.frames, kFrames) << name;
            const bool flac = std::string(name).find(".flac") != std::string::npos;
            EXPECT_EQ(out.floats, (flac ? refFlac : refWav).floats) << name;
        }
    }
    const std::string manifest = fileBytes(path("m.jsonl"));
    EXPECT_NE(manifest.find("\"upmix\""), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("in.u.flac"), std::string::npos) << manifest;
    // A rerun over the same inputs and its own outputs finds nothing to do.
    const RunResult again = shell(std::string("F=") + midsplitPath() +
                                  "; $F in.wav b.wav in.u.flac --upmix '{name}.u.flac' --skip-existing");
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_NE(again.err.find("skipping 'in.wav': its outputs are all there and complete"), std::string::npos)
        << again.err;
    EXPECT_NE(again.err.find("skipping 'in.u.flac': it is an output of midsplit (its name fits --upmix"),
              std::string::npos)
        << again.err;
    // And replaced with -f while it is an input of the same batch (not read).
    const RunResult replace =
        shell(std::string("F=") + midsplitPath() + "; $F in.wav in.u.flac --upmix '{name}.u.flac' -f -q");
    EXPECT_EQ(replace.exitCode, 0) << replace.err;
    EXPECT_EQ(readToEnd(path("in.u.flac")).floats, refFlac.floats);
}

TEST_F(UpmixOutputs, OneStreamOverEverySegmentIntoEveryFile) {
    // Two and a half of the pass's segments, against the upmix itself fed
    // the same floats in one run: the same bits in both files, on one
    // thread and on several.
    const int frames = 2 * kSegmentFrames + 60000;
    std::vector<double> in;
    for (int32_t w : mixedStereo(frames, 44100, 3)) in.push_back(float(w / 2147483648.0 * 0.7));
    writeAudioFloats(path("long.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, in);
    const UpmixLayout& layout = kLayouts[kDefaultLayout];
    const int channels = layout.channels;
    std::vector<double> expected(std::size_t(frames) * channels);
    {
        std::unique_ptr<Upmix, void (*)(Upmix*)> upmix(upmixCreate(), upmixDestroy);
        ASSERT_TRUE(upmix && upmixStart(*upmix, layout, defaultParams(), UpmixControls{}, 44100));
        constexpr int kBlock = 4096;
        std::vector<float> left(kBlock), right(kBlock), out(std::size_t(kBlock) * channels);
        float* outs[kMaxUpmixChannels] = {};
        for (int ch = 0; ch < channels; ++ch) outs[ch] = out.data() + std::size_t(ch) * kBlock;
        for (int64_t fed = 0; fed < frames + kUpmixLatency; fed += kBlock) {
            const int n = int(std::min<int64_t>(kBlock, frames + kUpmixLatency - fed));
            for (int i = 0; i < n; ++i) {
                const bool real = fed + i < frames;
                left[i] = real ? float(in[2 * (fed + i)]) : 0.0f;
                right[i] = real ? float(in[2 * (fed + i) + 1]) : 0.0f;
            }
            upmixProcess(*upmix, left.data(), right.data(), outs, n);
            for (int i = 0; i < n; ++i)
                if (fed + i >= kUpmixLatency)
                    for (int ch = 0; ch < channels; ++ch)
                        expected[std::size_t(fed + i - kUpmixLatency) * channels + ch] = outs[ch][i];
        }
    }
    for (const char* jobs : {"1", "4"}) {
        SCOPED_TRACE(std::string("--jobs ") + jobs);
        ASSERT_TRUE(succeeded(run({"long.wav", "--upmix", "a.wav", "--upmix", "b.rf64", "--bits", "float", "-j", jobs,
                                   "-f", "-q"})));
        for (const char* name : {"a.wav", "b.rf64"}) {
            const AudioData out = readAudioFloats(path(name));
            ASSERT_EQ(out.frames, frames) << name;
            int64_t differing = 0;
            for (std::size_t i = 0; i < expected.size(); ++i) differing += out.floats[i] != expected[i];
            EXPECT_EQ(differing, 0) << name;
        }
    }
}

TEST_F(UpmixOutputs, EveryContainerSaysWhereEachSpeakerIs) {
    if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed: run scripts/setup.sh";
    struct Case {
        const char* layout;
        const char* file;
        const char* ffprobeLayout;
    };
    const Case cases[] = {
        {"5.1", "u.wav", "5.1(side)"}, {"7.1", "u.rf64", "7.1"}, {"5.1", "u.flac", "5.1(side)"},
        {"3.0", "u.ogg", "3.0"},       {"5.1", "u.ogg", "5.1"},  {"7.1", "u.ogg", "7.1"},
        {"5.1", "u.opus", "5.1"},      {"7.1", "u.opus", "7.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + " " + c.file);
        const std::string ref = std::string("ref") + c.layout + ".wav";
        ASSERT_TRUE(succeeded(run({"in.wav", "--upmix", ref, "--layout", c.layout, "--bits", "float", "-f", "-q"})));
        ASSERT_TRUE(succeeded(run({"in.wav", "--upmix", c.file, "--layout", c.layout, "-f", "-q"})));
        const RunResult probe =
            shell(std::string("ffprobe -v error -show_entries stream=channel_layout -of csv=p=0 ") + c.file);
        EXPECT_EQ(probe.out, std::string(c.ffprobeLayout) + "\n");
        // ffmpeg decodes every layout into WAV's order, the reference's.
        ASSERT_EQ(shell(std::string("ffmpeg -v error -y -i ") + c.file + " -c:a pcm_f32le back.wav").exitCode, 0);
        const AudioData a = readAudioFloats(path(ref)), b = readAudioFloats(path("back.wav"));
        ASSERT_EQ(a.channels, b.channels);
        const int n = a.channels;
        const int64_t frames = std::min(a.frames, b.frames);
        // Each decoded channel is most like the reference's channel of its own
        // speaker (7.1's back and side pairs carry the same: either will do).
        auto correlation = [&](int ra, int rb) {
            double ab = 0, aa = 0, bb = 0;
            for (int64_t t = 20000; t < frames; ++t) {
                const double x = a.floats[t * n + ra], y = b.floats[t * n + rb];
                ab += x * y, aa += x * x, bb += y * y;
            }
            return ab / std::sqrt(aa * bb + 1e-30);
        };
        for (int ch = 0; ch < n; ++ch) {
            const double own = correlation(ch, ch);
            EXPECT_GT(own, 0.1) << "decoded channel " << ch;  // Vorbis codes the LFE coarsely
            for (int other = 0; other < n; ++other)
                EXPECT_GE(own, correlation(other, ch) - 1e-3) << "decoded channel " << ch << " is more like " << other;
        }
    }
}

TEST_F(UpmixOutputs, TheTransactionHoldsForTheUpmix) {
    // Signals stop the run at the output's third write: nothing is left.
    for (const bool named : {false, true})
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            const std::string faults = std::string(named ? "tmpfile:1=EOPNOTSUPP," : "") + "write:3=SIG" +
                                       sigabbrev_np(signal);
            RunSetup setup;
            setup.environment = {"MIDSPLIT_FAULTS=" + faults};
            const RunResult r = runMidsplitWith({"in.wav", "--upmix", "u.wav", "-q"}, dir, setup);
            EXPECT_EQ(r.signal, signal) << faults << ": " << r.err;
            EXPECT_EQ(folderEntries(dir), (std::vector<std::string>{"in.wav"})) << faults;
        }
    // A file that appears at the name during the run is kept without --force.
    RunSetup appear;
    appear.environment = {"MIDSPLIT_FAULTS=fsync:1=SIGSTOP"};
    appear.whileStopped = [this] { writeText(path("u.wav"), "theirs"); };
    EXPECT_TRUE(failedWith(runMidsplitWith({"in.wav", "--upmix", "u.wav"}, dir, appear), 1,
                           "'u.wav' already exists; use --force to replace it"));
    EXPECT_EQ(fileBytes(path("u.wav")), "theirs");
    // --force follows a link and keeps the file's mode; it never replaces a FIFO.
    ASSERT_EQ(symlink("u.wav", path("link.wav").c_str()), 0);
    ASSERT_EQ(chmod(path("u.wav").c_str(), 0604), 0);
    ASSERT_TRUE(succeeded(run({"in.wav", "--upmix", "link.wav", "--force", "-q"})));
    struct stat st {};
    ASSERT_EQ(lstat(path("link.wav").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(path("u.wav").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(readAudioFloats(path("u.wav")).channels, 6);
    ASSERT_EQ(mkfifo(path("fifo.wav").c_str(), 0644), 0);
    EXPECT_TRUE(failedWith(run({"in.wav", "--upmix", "fifo.wav", "--force"}), 1, "it is a FIFO"));
    // Names as long as -c takes.
    const long limit = pathconf(dir.c_str(), _PC_NAME_MAX);
    const std::string longest = std::string(std::size_t(limit - 4), 'n') + ".wav";
    EXPECT_TRUE(succeeded(run({"in.wav", "--upmix", longest, "-q"})));
    EXPECT_EQ(readAudioFloats(path(longest)).frames, kFrames);
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

TEST_F(UpmixOutputs, FailuresAndRefusalsLeaveNothing) {
    // The header promises more frames than the file holds.
    const std::string whole = fileBytes(path("in.wav"));
    writeText(path("cut.wav"), whole.substr(0, whole.size() - 40000));
    writeAudio(path("hot.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2,
               toWidth(centerTone(kFrames, 440.0, 48000, 0.95), 16));
    struct Case {
        std::vector<std::string> args;
        std::string faults;
        int exitCode;
        const char* message;
    };
    const Case cases[] = {
        {{"cut.wav", "--upmix", "u.wav"}, "", 1, "ended after"},
        {{"in.wav", "--upmix", "u.wav"}, "write:2=ENOSPC", 1, "cannot write 'u.wav': no space left on the device"},
        {{"in.wav", "--upmix", "u.flac"}, "reserve:1=ENOMEM", 1, "out of memory"},
        {{"in.wav", "--upmix", "u.wav", "--sides-level", "-6"}, "", 2, "--sides-level does not apply to --upmix"},
        {{"in.wav", "--upmix", "u.wav", "--bass-cutoff", "90"}, "", 2, "do not apply to --upmix"},
        {{"in.wav", "--upmix", "u.wav", "--compression", "8"}, "", 2, "--compression applies to FLAC outputs"},
        {{"in.wav", "--upmix", "u.flac", "--quality", "5"}, "", 2, "--quality applies to MP3"},
        {{"in.wav", "--upmix", "u.opus", "--bitrate", "128"}, "", 2, "--bitrate is not kept for Opus with more than two"},
        {{"in.wav", "--upmix", "u.au"}, "", 2, "'u.au' cannot say which speaker"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        RunSetup setup;
        if (!c.faults.empty()) setup.environment = {"MIDSPLIT_FAULTS=" + c.faults};
        EXPECT_TRUE(failedWith(runMidsplitWith(c.args, dir, setup), c.exitCode, c.message));
        EXPECT_EQ(folderEntries(dir), (std::vector<std::string>{"cut.wav", "hot.wav", "in.wav"}));
    }
    // Clipping is counted and reported as the split reports it; floats hold it.
    const RunResult hot = run({"hot.wav", "--upmix", "hot.flac", "-q"});
    EXPECT_EQ(hot.exitCode, 0);
    EXPECT_NE(hot.err.find("midsplit: warning: the upmix 'hot.flac' has "), std::string::npos) << hot.err;
    EXPECT_NE(hot.err.find(" samples clipped at full scale"), std::string::npos) << hot.err;
    EXPECT_TRUE(succeeded(run({"hot.wav", "--upmix", "hot.wav.wav", "--bits", "float", "-q"})));
}

TEST_F(UpmixOutputs, AFailedCloseFailsTheRunAndIsNotClosedAgain) {
    // Each of the run's first closes fails in turn (the output's among them).
    bool outputFailed = false;
    for (int call = 1; call <= 6; ++call) {
        SCOPED_TRACE(call);
        unlink(path("u.wav").c_str());
        RunSetup setup;
        setup.environment = {"MIDSPLIT_FAULTS=close:" + std::to_string(call) + "=EIO"};
        const RunResult r = runMidsplitWith({"in.wav", "--upmix", "u.wav", "-q"}, dir, setup);
        ASSERT_EQ(r.signal, 0) << r.err;
        EXPECT_TRUE(r.exitCode == 0 || r.err.find('\n') == r.err.size() - 1) << r.err;
        if (r.exitCode != 0) {
            EXPECT_FALSE(fileExists(path("u.wav")));
        }
        outputFailed = outputFailed || r.err.find("cannot write 'u.wav'") != std::string::npos;
        EXPECT_EQ(temporaries(), std::vector<std::string>{});
    }
    EXPECT_TRUE(outputFailed);
}

TEST_F(UpmixOutputs, FloatOutputIsTheSameBytesEveryRun) {
    ASSERT_TRUE(succeeded(run({"in.wav", "--upmix", "a.wav", "--bits", "float", "-q"})));
    sleep(1);  // a time in the file would differ
    ASSERT_TRUE(succeeded(run({"in.wav", "--upmix", "b.wav", "--bits", "float", "-q"})));
    const std::string a = fileBytes(path("a.wav"));
    EXPECT_EQ(a, fileBytes(path("b.wav")));
    EXPECT_EQ(a.find("PEAK"), std::string::npos);
}

}  // namespace
