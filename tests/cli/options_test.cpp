// The command line: accepted spellings, and the one-line reasons for refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/midsplit/options.h"

namespace {

ParseResult parse(std::vector<std::string> args, CliOptions& options, std::string& error) {
    args.insert(args.begin(), "midsplit");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    return parseOptions(int(argv.size()), argv.data(), options, error);
}

TEST(Options, AllOutputsAndSettingsInOneCommand) {
    CliOptions o;
    std::string error;
    ASSERT_EQ(parse({"in.flac", "--center", "c.wav", "-s", "s.wav", "--vocal-remover=v.wav", "-b", "--bits", "24",
                     "--buffer=577", "--plugin", "/x/dsp.so", "-f", "-q"},
                    o, error),
              ParseResult::Ok)
        << error;
    EXPECT_EQ(o.input, "in.flac");
    EXPECT_EQ(o.centerPath, "c.wav");
    EXPECT_EQ(o.sidesPath, "s.wav");
    EXPECT_EQ(o.vocalRemoverPath, "v.wav");
    EXPECT_TRUE(o.bassToSides);
    EXPECT_EQ(o.width, SampleWidth::Bits24);
    EXPECT_EQ(o.bufferFrames, 577);
    EXPECT_EQ(o.pluginPath, "/x/dsp.so");
    EXPECT_TRUE(o.force);
    EXPECT_TRUE(o.quiet);
}

TEST(Options, DefaultsAndOptionEnd) {
    CliOptions o;
    std::string error;
    ASSERT_EQ(parse({"-c", "c.wav", "--", "-odd name.wav"}, o, error), ParseResult::Ok) << error;
    EXPECT_EQ(o.input, "-odd name.wav");
    EXPECT_EQ(o.bufferFrames, 1024);
    EXPECT_EQ(o.width, SampleWidth::Input);
    EXPECT_FALSE(o.bassToSides || o.force || o.quiet);
    // Informational options need no input.
    for (const char* flag : {"--help", "-h", "--list", "--about", "--version"})
        EXPECT_EQ(parse({flag}, o, error), ParseResult::Ok) << flag << ": " << error;
}

TEST(Options, WidthsAndBufferBounds) {
    const std::pair<const char*, SampleWidth> widths[] = {{"8", SampleWidth::Bits8}, {"16", SampleWidth::Bits16},
                                                          {"24", SampleWidth::Bits24}, {"32", SampleWidth::Bits32},
                                                          {"float", SampleWidth::Float}};
    CliOptions o;
    std::string error;
    for (const auto& [text, width] : widths) {
        ASSERT_EQ(parse({"in.wav", "-c", "c.wav", "--bits", text}, o, error), ParseResult::Ok) << text;
        EXPECT_EQ(o.width, width) << text;
    }
    for (const char* frames : {"1", "32768"}) {
        ASSERT_EQ(parse({"in.wav", "-c", "c.wav", "--buffer", frames}, o, error), ParseResult::Ok) << frames;
        EXPECT_EQ(o.bufferFrames, std::atoi(frames));
    }
}

struct Refusal {
    std::vector<std::string> args;
    const char* message;  // part of the error line
};

TEST(Options, RefusalsSayWhy) {
    const Refusal cases[] = {
        {{"in.wav", "--frobnicate"}, "unknown option '--frobnicate'"},
        {{"in.wav", "-x"}, "unknown option '-x'"},
        {{"in.wav", "--center"}, "--center needs a value"},
        {{"in.wav", "--center="}, "--center needs a file name"},
        {{"in.wav", "-c", "a.wav", "-c", "b.wav"}, "--center given twice" },
        {{"in.wav", "--force=yes", "-c", "a.wav"}, "--force takes no value"},
        {{"in.wav"}, "nothing to do"},
        {{"-c", "a.wav"}, "no input file"},
        {{"a.wav", "b.wav", "-c", "c.wav"}, "one input file at a time"},
        {{"in.wav", "-v", "v.wav", "--bass-to-sides"}, "--bass-to-sides goes with --center or --sides"},
        {{"in.wav", "-c", "c.wav", "--bits", "12"}, "--bits takes 8, 16, 24, 32 or float"},
        {{"in.wav", "-c", "c.wav", "--buffer", "0"}, "--buffer takes a frame count from 1 to 32768"},
        {{"in.wav", "-c", "c.wav", "--buffer", "32769"}, "--buffer takes"},
        {{"in.wav", "-c", "c.wav", "--buffer", "12k"}, "--buffer takes"},
        {{"in.wav", "-c", "c.wav", "--buffer", "-5"}, "--buffer takes"},
    };
    for (const Refusal& c : cases) {
        CliOptions o;
        std::string error;
        EXPECT_EQ(parse(c.args, o, error), ParseResult::UsageError) << c.message;
        EXPECT_NE(error.find(c.message), std::string::npos) << "'" << error << "' lacks '" << c.message << "'";
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

TEST(Options, HelpShowsExamples) {
    const std::string help = helpText();
    EXPECT_NE(help.find("Usage: midsplit"), std::string::npos);
    EXPECT_NE(help.find("Examples:"), std::string::npos);
    for (const char* option : {"--center", "--sides", "--bass-to-sides", "--vocal-remover", "--bits", "--buffer",
                               "--plugin", "--force", "--quiet", "--list", "--about"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

}  // namespace
