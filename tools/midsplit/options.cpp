/*
 * Turns the command line into a CliOptions, or into one error message. parseOptions walks the
 * arguments once, finds each option in the kOptions table and hands it to apply, which stores the
 * value; checkCombination then judges the result as a whole. Parsing stops at the first error, and
 * the options may be partly filled by then. An empty path string stands for "not given"
 * throughout, which is why empty file names are refused.
 */
#include "tools/midsplit/options.h"

#include <cstdlib>
#include <cstring>

namespace {

// A new option needs a value here, a row in kOptions, a case in apply and its line in helpText.
enum class Key { Center, Sides, VocalRemover, BassToSides, Bits, Buffer, Plugin, Force, AcceptShort, Quiet, Help,
                 Version, List, About };

// One row per option. takesValue decides whether parseOptions consumes the next argument, so it
// must agree with what apply does for the key.
struct OptionSpec {
    const char* longName;
    char shortName;  // 0: none
    bool takesValue;
    Key key;
};

constexpr OptionSpec kOptions[] = {
    {"center", 'c', true, Key::Center},
    {"sides", 's', true, Key::Sides},
    {"vocal-remover", 'v', true, Key::VocalRemover},
    {"bass-to-sides", 'b', false, Key::BassToSides},
    {"bits", 0, true, Key::Bits},
    {"buffer", 0, true, Key::Buffer},
    {"plugin", 0, true, Key::Plugin},
    {"force", 'f', false, Key::Force},
    {"accept-short", 0, false, Key::AcceptShort},
    {"quiet", 'q', false, Key::Quiet},
    {"help", 'h', false, Key::Help},
    {"version", 0, false, Key::Version},
    {"list", 0, false, Key::List},
    {"about", 0, false, Key::About},
};

// Matches the full name without its dashes; abbreviations such as "cent" are not found.
const OptionSpec* findLong(const std::string& name) {
    for (const OptionSpec& entry : kOptions)
        if (name == entry.longName) return &entry;
    return nullptr;
}

// Rows with shortName 0 cannot match by accident, because a character taken from a C string
// argument is not the terminator.
const OptionSpec* findShort(char c) {
    for (const OptionSpec& entry : kOptions)
        if (entry.shortName == c) return &entry;
    return nullptr;
}

// Leaves width as it was when the text is not one of the five accepted words.
bool parseWidth(const std::string& text, SampleWidth& width) {
    if (text == "8") width = SampleWidth::Bits8;
    else if (text == "16") width = SampleWidth::Bits16;
    else if (text == "24") width = SampleWidth::Bits24;
    else if (text == "32") width = SampleWidth::Bits32;
    else if (text == "float") width = SampleWidth::Float;
    else return false;
    return true;
}

bool parseBufferFrames(const std::string& text, int& frames) {
    // Six digits at most keep atoi well inside int's range. Leading zeros count towards the limit:
    // "000512" gives 512, but "0001024" is refused for its seven characters.
    if (text.empty() || text.size() > 6) return false;
    // Digits alone are let through, since atoi would also take a sign, leading spaces or trailing
    // text.
    for (char c : text)
        if (c < '0' || c > '9') return false;
    const int value = std::atoi(text.c_str());
    if (value < 1 || value > kMaxBufferFrames) return false;
    frames = value;
    return true;
}

// Stores a path option, refusing a second one for the same output.
bool setPath(std::string& target, const std::string& value, const std::string& shown, std::string& error) {
    if (!target.empty()) {
        error = shown + " given twice";
        return false;
    }
    // An empty value would look like an option that was not given, and the test for a second one
    // above would miss it.
    if (value.empty()) {
        error = shown + " needs a file name";
        return false;
    }
    target = value;
    return true;
}

// Carries out one option whose value has already been fetched. On false, error holds the message,
// with shown as the option's name. Repeating a path option is an error, repeating a flag changes
// nothing, and for --bits and --buffer the last value wins.
bool apply(const OptionSpec& entry, const std::string& value, const std::string& shown, CliOptions& o,
           std::string& error) {
    switch (entry.key) {
    case Key::Center: return setPath(o.centerPath, value, shown, error);
    case Key::Sides: return setPath(o.sidesPath, value, shown, error);
    case Key::VocalRemover: return setPath(o.vocalRemoverPath, value, shown, error);
    case Key::Plugin: return setPath(o.pluginPath, value, shown, error);
    case Key::BassToSides: o.bassToSides = true; return true;
    case Key::Force: o.force = true; return true;
    case Key::AcceptShort: o.acceptShort = true; return true;
    case Key::Quiet: o.quiet = true; return true;
    case Key::Help: o.help = true; return true;
    case Key::Version: o.version = true; return true;
    case Key::List: o.list = true; return true;
    case Key::About: o.about = true; return true;
    case Key::Bits:
        if (parseWidth(value, o.width)) return true;
        error = "--bits takes 8, 16, 24, 32 or float, not '" + value + "'";
        return false;
    case Key::Buffer:
        if (parseBufferFrames(value, o.bufferFrames)) return true;
        error = "--buffer takes a frame count from 1 to " + std::to_string(kMaxBufferFrames) + ", not '" +
                value + "'";
        return false;
    }
    // Every Key now returns from its own case, so this serves only a value added without one.
    return false;
}

// The checks that need the whole command line.
bool checkCombination(const CliOptions& o, std::string& error) {
    // These four print something and need no input or output, so the checks below would refuse
    // them wrongly.
    if (o.help || o.version || o.list || o.about) return true;
    const bool extraction = !o.centerPath.empty() || !o.sidesPath.empty();
    if (o.input.empty()) {
        error = "no input file given (see --help)";
        return false;
    }
    if (!extraction && o.vocalRemoverPath.empty()) {
        error = "nothing to do: give --center, --sides or --vocal-remover (see --help)";
        return false;
    }
    // Reached with the vocal remover as the sole output, which this option does not apply to.
    if (o.bassToSides && !extraction) {
        error = "--bass-to-sides goes with --center or --sides";
        return false;
    }
    return true;
}

}  // namespace

ParseResult parseOptions(int argc, const char* const* argv, CliOptions& options, std::string& error) {
    // Starts from the defaults, because a path left from an earlier parse would be reported as
    // given twice.
    options = CliOptions{};
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A lone "-" counts as an input name, not an option. So does an empty argument, but it
        // leaves the input empty, and checkCombination reports it as missing unless another name
        // follows.
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            if (!options.input.empty()) {
                error = "one input file at a time ('" + options.input + "' and '" + arg + "')";
                return ParseResult::UsageError;
            }
            options.input = arg;
            continue;
        }
        if (arg == "--") {
            // Everything after this is an input name, so "midsplit ... -- -take.wav" can read a
            // file whose name starts with a dash.
            optionsEnded = true;
            continue;
        }
        const OptionSpec* entry = nullptr;
        std::string shown = arg;
        std::string value;
        bool hasInlineValue = false;
        if (arg.compare(0, 2, "--") == 0) {
            // Splits at the first equals sign, so a value may contain more: "--center=a=b.wav"
            // gives the path "a=b.wav". With none, eq is npos and substr keeps the whole argument.
            const std::size_t eq = arg.find('=');
            shown = arg.substr(0, eq);
            entry = findLong(shown.substr(2));
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
                // Recorded apart from the value so that "--center=" is seen as an empty name and
                // does not swallow the next argument.
                hasInlineValue = true;
            }
        } else if (arg.size() == 2) {
            // Short options stand alone: "-fq" or "-cout.wav" is longer than two characters, stays
            // without an entry and is reported as unknown.
            entry = findShort(arg[1]);
        }
        if (!entry) {
            error = "unknown option '" + shown + "' (see --help)";
            return ParseResult::UsageError;
        }
        shown = std::string("--") + entry->longName;  // messages name the long form
        if (entry->takesValue && !hasInlineValue) {
            if (i + 1 >= argc) {
                error = shown + " needs a value";
                return ParseResult::UsageError;
            }
            // The next argument is taken whatever it looks like, so "--center --force" names a
            // file "--force".
            value = argv[++i];
        } else if (!entry->takesValue && hasInlineValue) {
            error = shown + " takes no value";
            return ParseResult::UsageError;
        }
        // apply has already written the message, so it is passed on as it is.
        if (!apply(*entry, value, shown, options, error)) return ParseResult::UsageError;
    }
    return checkCombination(options, error) ? ParseResult::Ok : ParseResult::UsageError;
}

// Written by hand, not built from kOptions: option names, the default of 1024 and the range up to
// 32768 must be changed here along with the code.
std::string helpText() {
    return "Usage: midsplit [options] INPUT\n"
           "\n"
           "Splits a stereo recording into its center (what both channels share, typically the\n"
           "lead vocal, bass and kick) and its sides (everything else), or removes the vocal,\n"
           "by running the Midsplit DSP plug-in on the file. Any combination of outputs can be\n"
           "asked for at once; each output is a complete, time-aligned file as long as the input.\n"
           "\n"
           "Outputs:\n"
           "  -c, --center FILE          write the center\n"
           "  -s, --sides FILE           write the sides (the input minus the center)\n"
           "  -b, --bass-to-sides        keep everything below 200 Hz in the sides\n"
           "  -v, --vocal-remover FILE   write the classic vocal remover (half the channel difference)\n"
           "\n"
           "Format:\n"
           "  The output's container follows its extension (.wav .flac .aiff .ogg .mp3 ...; none:\n"
           "  as the input) and keeps the input's sample width and rate.\n"
           "      --bits N               output sample width: 8, 16, 24, 32 or float\n"
           "\n"
           "Other options:\n"
           "      --buffer FRAMES        frames per plug-in call, 1 to 32768 (default 1024);\n"
           "                             the output does not depend on it\n"
           "      --plugin PATH          the plug-in library (default: dsp_midsplit.so beside midsplit)\n"
           "  -f, --force                replace output files that already exist\n"
           "      --accept-short         accept an input that ends before its header says\n"
           "  -q, --quiet                no progress bar and no summary\n"
           "      --list                 list the plug-in's effects\n"
           "      --about                show the plug-in's About text\n"
           "      --version              show the version\n"
           "  -h, --help                 show this help\n"
           "\n"
           "Examples:\n"
           "  midsplit song.flac --center vocal.flac --sides band.flac\n"
           "  midsplit song.wav --center center.wav --sides sides.wav --bass-to-sides\n"
           "  midsplit song.flac --vocal-remover karaoke.wav --bits 16\n"
           "  midsplit --list\n"
           "\n"
           "The input must have exactly two channels. Outputs are written to a temporary file\n"
           "beside them and renamed when complete; the input is never overwritten.\n"
           "Exit status: 0 on success, 1 on an error, 2 on a usage error.\n";
}
