// What a person sees: help, the list of effects, the About text, the
// progress bar on a terminal (and only there), and the plug-in found beside
// the executable.
#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>

#include "cli_fixture.h"

namespace {

using Terminal = CliTest;

TEST_F(Terminal, HelpListAndAbout) {
    const RunResult help = run({"--help"});
    EXPECT_TRUE(succeeded(help));
    EXPECT_NE(help.out.find("Usage: midsplit [options] INPUT"), std::string::npos);
    EXPECT_NE(help.out.find("Examples:"), std::string::npos);

    const RunResult list = run({"--list"});
    EXPECT_TRUE(succeeded(list));
    const char* names[] = {"0  Midsplit - Sides", "1  Midsplit - Center", "2  Midsplit - Sides (Bass to Sides)",
                           "3  Midsplit - Center (Bass to Sides)", "4  Classic Vocal Remover"};
    for (const char* name : names) EXPECT_NE(list.out.find(name), std::string::npos) << name << " in:\n" << list.out;
    EXPECT_EQ(list.out.rfind("Midsplit v1.4.0", 0), 0u) << list.out;

    const RunResult about = run({"--about"});
    EXPECT_TRUE(succeeded(about));
    EXPECT_EQ(about.out.rfind("dsp_midsplit v1.4.0\n", 0), 0u) << about.out;
    EXPECT_GT(std::count(about.out.begin(), about.out.end(), '\n'), 2);
}

TEST_F(Terminal, ProgressBarOnlyOnATerminalForLongFiles) {
    // Forty seconds at a low rate: long to listen to, quick to process.
    writeAudio(path("long.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 2, toWidth(mixedStereo(40 * 8000, 8000, 6), 16));
    writeAudio(path("short.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 2, toWidth(mixedStereo(8000, 8000, 6), 16));

    const RunResult shown = runMidsplitOnTerminal({"long.wav", "-v", "v.wav", "-c", "c.wav"}, dir);
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    // One pass makes both outputs: one bar, named after the input.
    EXPECT_NE(shown.err.find("long.wav ["), std::string::npos) << shown.err;
    EXPECT_NE(shown.err.find("100%"), std::string::npos) << shown.err;
    EXPECT_NE(shown.err.find("\r"), std::string::npos);

    const RunResult quiet = runMidsplitOnTerminal({"long.wav", "-v", "v2.wav", "--quiet"}, dir);
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.err.find('%'), std::string::npos) << quiet.err;

    const RunResult shortFile = runMidsplitOnTerminal({"short.wav", "-v", "v3.wav"}, dir);
    EXPECT_EQ(shortFile.exitCode, 0);
    EXPECT_EQ(shortFile.err.find('%'), std::string::npos) << shortFile.err;

    EXPECT_TRUE(succeeded(run({"long.wav", "-v", "v4.wav"})));  // stderr is a pipe: no bar

    // "-" on a terminal would wait for typed audio.
    const RunResult typed = runMidsplitOnTerminal({"-", "-c", "c.wav"}, dir);
    EXPECT_EQ(typed.exitCode, 1);
    EXPECT_NE(typed.err.find("standard input ('-') is a terminal"), std::string::npos) << typed.err;

    // Every redraw fits the terminal's width, however long the name.
    ASSERT_EQ(rename(path("long.wav").c_str(), path("a-rather-long-name-for-a-recording-of-forty-seconds.wav").c_str()), 0);
    for (const int columns : {40, 72, 200}) {
        const RunResult narrow = runMidsplitOnTerminal(
            {"a-rather-long-name-for-a-recording-of-forty-seconds.wav", "-v", "v5.wav", "-f"}, dir, columns);
        EXPECT_EQ(narrow.exitCode, 0) << narrow.err;
        std::size_t draws = 0;
        for (std::size_t at = narrow.err.find('\r'); at != std::string::npos; at = narrow.err.find('\r', at + 1)) {
            std::size_t end = narrow.err.find_first_of("\r\n\033", at + 1);
            if (end == std::string::npos) end = narrow.err.size();
            if (end == at + 1) continue;  // the line cleared at the end
            EXPECT_LT(end - at - 1, std::size_t(columns)) << narrow.err.substr(at + 1, end - at - 1);
            ++draws;
        }
        EXPECT_GE(draws, 3u) << columns;  // 0 % and one per segment written
    }
}

TEST_F(Terminal, PluginIsFoundBesideTheExecutableOrByOption) {
    const std::string tool = midsplitPath();
    const std::string besideTool = tool.substr(0, tool.rfind('/')) + "/dsp_midsplit.so";
    const RunResult built = run({"--list"});
    EXPECT_TRUE(succeeded(built));
    EXPECT_NE(built.out.find("(" + besideTool + ")"), std::string::npos) << built.out;

    // A copy of the tool with no library beside it still lists the effects it
    // is built with, finds no About text, and says where it looked...
    const std::string copy = path("midsplit");
    writeText(copy, fileBytes(tool));
    chmod(copy.c_str(), 0755);
    const RunResult listed = runProgram(copy, {"--list"}, dir);
    EXPECT_TRUE(succeeded(listed));
    EXPECT_NE(listed.out.find("Classic Vocal Remover"), std::string::npos);
    EXPECT_TRUE(failedWith(runProgram(copy, {"--about"}, dir), 1, "cannot load the plug-in '" + dir + "/dsp_midsplit.so'"));
    // ...until it is told with --plugin.
    const RunResult told = runProgram(copy, {"--about", "--plugin", besideTool}, dir);
    EXPECT_TRUE(succeeded(told));
    EXPECT_EQ(told.out.rfind("dsp_midsplit v1.4.0\n", 0), 0u) << told.out;
}

}  // namespace
