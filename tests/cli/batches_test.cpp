// Batches that can be run again: the documentation's batch commands run
// twice leave the same files (the tool's own outputs among the inputs are
// skipped with a note, --skip-existing skips inputs already done and
// redoes an incomplete one), and --manifest records every input for job
// runners: its outputs with their sha256, or its failure.
#include <sndfile.h>

#include <cstdlib>
#include <cstring>

#include "cli_fixture.h"

namespace {

// Each test starts with two FLAC inputs in music, two WAV inputs in album and an empty split
// folder. One name in each folder holds a space, so quoting in the commands is exercised too.
class Batches : public CliTest {
protected:
    // The base SetUp must come first because it sets dir, which path() and the mkdir run depend
    // on. The length of each name seeds its noise (18, 12, 17 and 11), so no two inputs hold the
    // same audio.
    void SetUp() override {
        CliTest::SetUp();
        ASSERT_EQ(runProgram("/bin/mkdir", {"-p", "music", "album", "split"}, dir).exitCode, 0);
        for (const char* name : {"music/Track 0.flac", "music/b.flac", "album/Track 0.wav", "album/c.wav"})
            writeAudio(path(name), std::strstr(name, ".flac") ? SF_FORMAT_FLAC | SF_FORMAT_PCM_16
                                                              : SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                       44100, 2, toWidth(mixedStereo(20000, 44100, uint32_t(std::strlen(name))), 16));
    }
    // Defines midsplit as a shell function, so the documented commands run word for word without
    // the binary being on PATH. "$@" passes a name such as 'music/Track 0.flac' as one argument,
    // and globs expand inside dir.
    RunResult shell(const std::string& command) const {
        return runProgram("/bin/sh", {"-c", "midsplit() { '" + midsplitPath() + "' \"$@\"; }; " + command}, dir);
    }
    // Lists names only, so equal lists do not prove equal contents; tests compare bytes
    // separately.
    std::vector<std::string> everything() const {
        std::vector<std::string> all;
        for (const char* folder : {"music", "album", "split"})
            for (const std::string& name : folderEntries(path(folder))) all.push_back(std::string(folder) + "/" + name);
        return all;
    }
};

// As docs/file-tool.md gives them.
const char* const kBatchCommands[] = {
    "midsplit music/*.flac -c 'split/{name}.center.flac' -s 'split/{name}.sides.flac' --skip-existing -q",
    "midsplit album/*.wav -m '{dir}/{name}-karaoke.{ext}' --center-level -inf -b --skip-existing -q",
};

TEST_F(Batches, TheDocumentedBatchCommandsRunTwiceLeaveTheSameFiles) {
    // On a first run nothing may be skipped: succeeded() also demands an empty standard error.
    for (const char* command : kBatchCommands) EXPECT_TRUE(succeeded(shell(command))) << command;
    const std::vector<std::string> once = everything();
    // Album holds two inputs and two karaoke mixes, split holds two outputs for each of two
    // inputs, and music still holds its two inputs.
    EXPECT_EQ(once.size(), 4u + 4u + 2u);
    const std::string center = fileBytes(path("split/b.center.flac"));
    // The album glob now also matches the karaoke files the first run made. Skip notes go to
    // standard error even with -q, so only the exit codes can be checked here, not succeeded().
    const RunResult music = shell(kBatchCommands[0]), album = shell(kBatchCommands[1]);
    EXPECT_EQ(music.exitCode, 0) << music.err;
    EXPECT_EQ(album.exitCode, 0) << album.err;
    EXPECT_NE(music.err.find("skipping 'music/b.flac': its outputs are all there and complete (--skip-existing)"),
              std::string::npos)
        << music.err;
    EXPECT_NE(album.err.find("skipping 'album/c.wav': its outputs are all there and complete"), std::string::npos)
        << album.err;
    EXPECT_NE(album.err.find("skipping 'album/c-karaoke.wav': it is an output of midsplit (its name fits --mix "
                             "'{dir}/{name}-karaoke.{ext}')"),
              std::string::npos)
        << album.err;
    EXPECT_EQ(everything(), once) << "nothing like 'Track 0-karaoke-karaoke.wav'";
    EXPECT_TRUE(fileBytes(path("split/b.center.flac")) == center);
    // An output cut short is not complete: that input is done again (with --force).
    const std::string sides = fileBytes(path("split/b.sides.flac"));
    // Half the bytes leave the file present but incomplete, so a check for mere existence would
    // wrongly skip this input.
    writeText(path("split/b.sides.flac"), sides.substr(0, sides.size() / 2));
    const RunResult redo = shell(std::string(kBatchCommands[0]) + " -f");
    EXPECT_EQ(redo.exitCode, 0) << redo.err;
    // Redoing the input must give back the very same bytes, not just a readable file.
    EXPECT_TRUE(fileBytes(path("split/b.sides.flac")) == sides);
}

TEST_F(Batches, TheManifestRecordsEveryInputWithItsOutputsOrItsFailure) {
    writeText(path("music/notes.flac"), "not audio");
    // The semicolon starts the second run even though the first fails on notes.flac. Both name the
    // same manifest, which must grow rather than be replaced.
    const RunResult r = shell("midsplit music/*.flac -c 'split/{name}.c.flac' -s 'split/{name}.s.wav' -q "
                              "--manifest run.jsonl; midsplit music/*.flac -c 'split/{name}.c.flac' "
                              "-s 'split/{name}.s.wav' -q --skip-existing --manifest run.jsonl");
    const std::string manifest = fileBytes(path("run.jsonl"));
    std::vector<std::string> lines;
    // Collects only lines ended by a newline; an unterminated tail would not be counted.
    for (std::size_t at = 0, end; (end = manifest.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(manifest.substr(at, end - at));
    // Three inputs in two runs: 0 to 2 belong to the first run and 3 to 5 to the second, each in
    // the order Track 0, b, notes.
    ASSERT_EQ(lines.size(), 6u) << manifest;
    // The output ends with a newline, so later checks take just the first 64 characters, the
    // length of a SHA-256 in hex.
    const std::string sum = shell("sha256sum 'split/Track 0.c.flac' | cut -d' ' -f1").out;
    // rfind with position 0 tests for a prefix. The prefix stops before the byte count, which
    // depends on the encoder.
    EXPECT_EQ(lines[0].rfind("{\"input\": \"music/Track 0.flac\", \"status\": \"done\", \"frames\": 20000, "
                             "\"rate\": 44100, \"outputs\": {\"center\": {\"path\": \"split/Track 0.c.flac\", \"bytes\": ",
                             0),
              0u)
        << lines[0];
    EXPECT_NE(lines[0].find("\"sha256\": \"" + sum.substr(0, 64) + "\""), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("\"sides\": {\"path\": \"split/Track 0.s.wav\""), std::string::npos) << lines[0];
    EXPECT_EQ(lines[2].rfind("{\"input\": \"music/notes.flac\", \"status\": \"failed\", \"error\": \"'music/notes.flac' "
                             "is not an audio file libsndfile can read",
                             0),
              0u)
        << lines[2];
    EXPECT_EQ(lines[3].rfind("{\"input\": \"music/Track 0.flac\", \"status\": \"skipped\", \"outputs\": ", 0), 0u)
        << lines[3];
    // A skipped input still gets its outputs' checksum, the same one as when it was made.
    EXPECT_NE(lines[3].find(sum.substr(0, 64)), std::string::npos) << lines[3];
    EXPECT_EQ(r.exitCode, 1) << "the bad input fails in both runs";
}

// A manifest that cannot be written is an error of the run (exit 1, one
// line), and a line a full disk cut short is ended before the next record,
// which then parses on a line of its own.
TEST_F(Batches, AFailedManifestWriteIsAnErrorAndACutLineIsEndedBeforeTheNext) {
    const RunResult full = shell("midsplit album/c.wav music/b.flac -c 'split/{name}.c.wav' -q --manifest /dev/full");
    EXPECT_TRUE(failedWith(full, 1, "cannot write the manifest '/dev/full': No space left on device; the record of "
                                    "'album/c.wav' is missing or cut short, and the input after it was not started"));
    EXPECT_FALSE(fileExists(path("split/b.c.wav"))) << "the batch stopped";
    // The disk fills in the middle of a record (a file size limit just past what is there).
    const std::string earlier = "{\"input\": \"old.wav\", \"status\": \"done\", \"pad\": \"" +
                                std::string(120000, 'x') + "\"}\n";
    writeText(path("run.jsonl"), earlier);
    RunSetup limited;
    limited.fileSizeLimit = (long long)earlier.size() + 30;
    const RunResult cut =
        runMidsplitWith({"album/c.wav", "-c", "split/c2.wav", "-q", "--manifest", "run.jsonl"}, dir, limited);
    EXPECT_TRUE(failedWith(cut, 1, "cannot write the manifest 'run.jsonl': File too large"));
    EXPECT_EQ(fileBytes(path("run.jsonl")).size(), earlier.size() + 30);
    const RunResult next = shell("midsplit album/c.wav -c split/c3.wav -q --manifest run.jsonl");
    EXPECT_TRUE(succeeded(next));
    const std::string manifest = fileBytes(path("run.jsonl"));
    const std::size_t cutEnd = manifest.find('\n', earlier.size());
    ASSERT_EQ(cutEnd, earlier.size() + 30) << "the cut line is ended where it was cut";
    const std::string record = manifest.substr(cutEnd + 1);
    EXPECT_EQ(record.rfind("{\"input\": \"album/c.wav\", \"status\": \"done\"", 0), 0u) << record;
    EXPECT_EQ(record.find('\n'), record.size() - 1) << record;
}

// --skip-existing redoes an input whose outputs were made with other
// settings, by another version, or before the input last changed, and says
// why; outputs made with the run's settings after the input's last change
// are skipped. Each case runs twice: the redo, then a skip.
TEST_F(Batches, SkipExistingRedoesWhatOtherSettingsOrAnOlderInputMadeAndSaysWhy) {
    const std::string base = "midsplit album/c.wav -c 'split/{name}.c.flac' -s 'split/{name}.s.wav' -q --skip-existing -f";
    ASSERT_TRUE(succeeded(shell(base)));
    const struct {
        const char* what;
        std::string before;  // shell commands before the run
        std::string options;
        const char* note;
    } cases[] = {
        {"another band", "", " --band 150:7000",
         "redoing 'album/c.wav' (--skip-existing): its output 'split/c.c.flac' was made with other settings "
         "(band_low: default then, 150 now; band_high: default then, 7000 now)"},
        {"another width", "", " --band 150:7000 --bits 24", "(bits: default then, 24 now)"},
        {"the input touched", "touch -d '+1 minute' album/c.wav", " --band 150:7000 --bits 24",
         "redoing 'album/c.wav' (--skip-existing): 'album/c.wav' changed after its output 'split/c.c.flac' was made"},
        {"the input rewritten with its time put back",
         "touch -r album/c.wav t; cp 'album/Track 0.wav' album/c.wav; touch -r t album/c.wav", " --band 150:7000 --bits 24",
         "changed after its output 'split/c.c.flac' was made"},
        {"an output of an older midsplit", "sox -q split/c.s.wav split/x.wav && mv split/x.wav split/c.s.wav",
         " --band 150:7000 --bits 24", "its output 'split/c.s.wav' keeps no record of the settings it was made with"},
        {"back to the defaults", "", "", "(band_low: 150 then, default now; band_high: 7000 then, default now; bits: 24 "
                                         "then, default now)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.before.empty()) ASSERT_EQ(shell(c.before).exitCode, 0);
        const RunResult redo = shell(base + c.options);
        EXPECT_EQ(redo.exitCode, 0);
        EXPECT_NE(redo.err.find(c.note), std::string::npos) << redo.err;
        EXPECT_EQ(redo.err.find('\n'), redo.err.size() - 1) << "one line: " << redo.err;
        const RunResult again = shell(base + c.options);
        EXPECT_EQ(again.err, "midsplit: skipping 'album/c.wav': its outputs are all there and complete "
                             "(--skip-existing)\n");
    }
    // A container that keeps no record (AU) is always made again.
    const std::string au = "midsplit album/c.wav -s 'split/{name}.s.au' -q --skip-existing -f";
    ASSERT_TRUE(succeeded(shell(au)));
    EXPECT_NE(shell(au).err.find("its output 'split/c.s.au' keeps no record"), std::string::npos);
    // The manifest gives job runners the same account: version, settings, the input's size and times.
    ASSERT_EQ(shell(base + " --bits 24 --manifest m.jsonl").exitCode, 0);
    const std::string line = fileBytes(path("m.jsonl"));
    EXPECT_NE(line.find("\"settings\": \"bits=24\", \"input_bytes\": " +
                        std::to_string(fileBytes(path("album/c.wav")).size()) + ", \"input_mtime\": \""),
              std::string::npos)
        << line;
    EXPECT_NE(line.find("\"input_ctime\": \""), std::string::npos) << line;
}

// An MP3 streamed without a Xing frame only estimates its length: the
// check decodes it to know what complete outputs hold.
TEST_F(Batches, SkipExistingKnowsTheLengthOfAnMp3ThatOnlyEstimatesIt) {
    if (std::system("command -v ffmpeg > /dev/null") != 0) GTEST_SKIP() << "ffmpeg is not installed";
    // Writing to '-' gives ffmpeg a stream it cannot seek back in to record the final length.
    ASSERT_EQ(shell("ffmpeg -v error -i album/c.wav -f mp3 - > music/p.mp3").exitCode, 0);
    const std::string command = "midsplit music/p.mp3 music/b.flac -s 'split/{name}.s.flac' --skip-existing -q";
    ASSERT_TRUE(succeeded(shell(command)));
    const RunResult again = shell(command);
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_NE(again.err.find("skipping 'music/p.mp3': its outputs are all there and complete"), std::string::npos)
        << again.err;
}

}  // namespace

namespace {

// The next input starts while the one before it is still running: what
// each says comes in the batch's order all the same (a warning at the end
// of the first before the failure found at the start of the second), and
// every output is that of a run of its own.
TEST_F(Batches, InputsInFlightTogetherSpeakAndWriteInTheBatchsOrder) {
    const std::vector<int32_t> loud = mixedStereo(600000, 44100, 9);
    std::vector<double> hot(loud.size());
    for (std::size_t i = 0; i < loud.size(); ++i) hot[i] = loud[i] * (6.0 / 2147483648.0);
    writeAudioFloats(path("a.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, hot);
    writeAudio(path("b.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, toWidth(mixedStereo(5000, 44100, 3), 16));
    writeAudio(path("c.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, toWidth(mixedStereo(300000, 44100, 4), 16));
    const RunResult r =
        run({"a.wav", "b.wav", "c.wav", "-c", "{name}-c.flac", "-s", "{name}-s.wav", "--manifest", "m.jsonl", "--bits", "24", "-j", "3"});
    EXPECT_EQ(r.exitCode, 1);
    const std::size_t warning = r.err.find("warning: the center 'a-c.flac' has"), mono = r.err.find("'b.wav' has 1 channel"),
                      summary = r.err.find("1 of 3 inputs failed");
    EXPECT_TRUE(warning != std::string::npos && mono != std::string::npos && summary != std::string::npos) << r.err;
    EXPECT_LT(warning, mono) << r.err;
    EXPECT_LT(mono, summary) << r.err;
    EXPECT_LT(r.out.find("a-c.flac"), r.out.find("c-c.flac")) << r.out;
    const std::string manifest = fileBytes(path("m.jsonl"));
    EXPECT_LT(manifest.find("\"a.wav\""), manifest.find("\"b.wav\"")) << manifest;
    EXPECT_LT(manifest.find("\"b.wav\""), manifest.find("\"c.wav\"")) << manifest;
    for (const char* input : {"a", "c"}) {
        const std::string name = input;
        const RunResult alone = run({name + ".wav", "-c", "alone-c.flac", "-s", "alone-s.wav", "-f", "--bits", "24", "-j", "3"});
        EXPECT_EQ(alone.exitCode, 0) << alone.err;
        EXPECT_TRUE(fileBytes(path("alone-c.flac")) == fileBytes(path(name + "-c.flac"))) << name;
        EXPECT_TRUE(fileBytes(path("alone-s.wav")) == fileBytes(path(name + "-s.wav"))) << name;
    }
}

// A long input followed by short ones, which finish while it still runs:
// they wait for it, and what each says, its record and its outputs come in
// the batch's order (the mono one fails at its start, each other short one
// warns at its end).
TEST_F(Batches, ShortInputsAfterALongOneEndInTheBatchsOrder) {
    auto hotFile = [&](const std::string& name, int frames, uint32_t seed) {
        const std::vector<int32_t> loud = mixedStereo(frames, 44100, seed);
        std::vector<double> hot(loud.size());
        for (std::size_t i = 0; i < loud.size(); ++i) hot[i] = loud[i] * (6.0 / 2147483648.0);
        writeAudioFloats(path(name), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, hot);
    };
    hotFile("a.wav", 1000000, 9);
    const std::vector<std::string> shorts = {"b", "c", "d", "f", "g"};
    for (std::size_t i = 0; i < shorts.size(); ++i) hotFile(shorts[i] + ".wav", 5000, 20 + uint32_t(i));
    writeAudio(path("e.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, toWidth(mixedStereo(5000, 44100, 3), 16));
    const std::vector<std::string> order = {"a", "e", "b", "c", "d", "f", "g"};
    std::vector<std::string> args;
    for (const std::string& name : order) args.push_back(name + ".wav");
    for (const char* more : {"-c", "{name}-c.flac", "-s", "{name}-s.wav", "--manifest", "m.jsonl", "--bits", "24", "-j", "3"})
        args.push_back(more);
    const RunResult r = run(args);
    EXPECT_EQ(r.exitCode, 1);
    std::size_t said = 0, recorded = 0;
    const std::string manifest = fileBytes(path("m.jsonl"));
    for (const std::string& name : order) {
        const std::string message =
            name == "e" ? "'e.wav' has 1 channel" : "warning: the center '" + name + "-c.flac' has";
        const std::size_t at = r.err.find(message), record = manifest.find("\"" + name + ".wav\"");
        ASSERT_NE(at, std::string::npos) << name << ": " << r.err;
        ASSERT_NE(record, std::string::npos) << name << ": " << manifest;
        EXPECT_GE(at, said) << name << ": " << r.err;
        EXPECT_GE(record, recorded) << name << ": " << manifest;
        said = at;
        recorded = record;
    }
    EXPECT_NE(r.err.find("1 of 7 inputs failed"), std::string::npos) << r.err;
    const RunResult alone = run({"d.wav", "-c", "alone-c.flac", "-s", "alone-s.wav", "--bits", "24", "-j", "3"});
    EXPECT_EQ(alone.exitCode, 0) << alone.err;
    EXPECT_TRUE(fileBytes(path("alone-c.flac")) == fileBytes(path("d-c.flac")));
    EXPECT_TRUE(fileBytes(path("alone-s.wav")) == fileBytes(path("d-s.wav")));
}

}  // namespace
