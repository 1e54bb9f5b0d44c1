// The command line of midsplit, parsed into one plain record.
//
// parseOptions never prints and never exits: it fills `options` and returns
// Ok, or returns UsageError with a one-line `error` (no program name, no
// newline). Value options accept "--name VALUE", "--name=VALUE" and, where
// they have a short form, "-x VALUE"; "--" ends the options.
#pragma once

#include <string>

enum class SampleWidth { Input, Bits8, Bits16, Bits24, Bits32, Float };

struct CliOptions {
    std::string input;
    std::string centerPath;        // --center: the center effect (with or without bass)
    std::string sidesPath;         // --sides: the sides effect (with or without bass)
    std::string vocalRemoverPath;  // --vocal-remover: the classic vocal remover
    bool bassToSides = false;      // picks the "Bass to Sides" variants
    SampleWidth width = SampleWidth::Input;
    int bufferFrames = 1024;
    std::string pluginPath;        // empty: the library beside the executable
    bool force = false;
    bool acceptShort = false;      // an input shorter than its header says is not an error
    bool quiet = false;
    bool help = false;
    bool version = false;
    bool list = false;
    bool about = false;
};

enum class ParseResult { Ok, UsageError };

// Host buffers above this size could make the plug-in complete more frames in
// one call than its output queue holds, which would drop audio.
constexpr int kMaxBufferFrames = 32768;

ParseResult parseOptions(int argc, const char* const* argv, CliOptions& options, std::string& error);

// The --help text, with examples; ends with a newline.
std::string helpText();
