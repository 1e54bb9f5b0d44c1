// The command line: accepted spellings, and the one-line reasons for refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "effects/effect_kind.h"
#include "effects/effect_table.h"
#include "effects/parameters.h"
#include "effects/presets.h"
#include "tools/midsplit/cli/help.h"
#include "tools/midsplit/cli/options.h"
#include "tools/midsplit/cli/output_names.h"

namespace {

// Gives each test a command line as main would get it: the program name goes in front as argv[0],
// the words follow, and parseOptions fills options or error. A test lists just the words after the
// program name. Taking args by value lets the helper change its own copy, so the tables that the
// tests loop over stay as they are.
ParseResult parse(std::vector<std::string> args, CliOptions& options, std::string& error) {
    args.insert(args.begin(), "midsplit");
    // These pointers borrow the text of the strings in args, so they are gathered only after the
    // insert above, which may move the strings. They hold until this function returns.
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    return parseOptions(int(argv.size()), argv.data(), options, error);
}

// One command mixes the ways to attach a value: a separate word (--center c.wav), an equals sign
// (--buffer=577), and text joined to a short option, so -mm.wav is -m with m.wav and -j3 is -j
// with 3. -qf bundles two flags. A value may itself begin with a dash, as in --center-level=-12.
TEST(Options, AllOutputsAndSettingsInOneCommand) {
    CliOptions o;
    std::string error;
    // ASSERT rather than EXPECT: after a failed parse the field checks below would only add noise.
    // The error text is printed as the reason.
    ASSERT_EQ(parse({"in.flac", "--center", "c.wav", "-s", "s.wav", "--vocal-remover=v.wav", "-mm.wav", "-b",
                     "--bits", "24", "--buffer=577", "-j3", "--center-level=-12", "--sides-level", "3.5",
                     "--bass-cutoff", "150", "-t", "au", "-qf"},
                    o, error),
              ParseResult::Ok)
        << error;
    // A single input proves that every other word was taken as an option or as an option's value;
    // a value left over would turn up here as a second input.
    EXPECT_EQ(o.inputs, std::vector<std::string>{"in.flac"});
    EXPECT_EQ(o.centerPath, "c.wav");
    EXPECT_EQ(o.sidesPath, "s.wav");
    EXPECT_EQ(o.vocalRemoverPath, "v.wav");
    EXPECT_EQ(o.mixPath, "m.wav");
    EXPECT_TRUE(o.bassToSides);
    EXPECT_EQ(o.bassCutoffHz, 150.0);
    EXPECT_EQ(o.centerLevelDb, -12.0);
    EXPECT_EQ(o.sidesLevelDb, 3.5);
    EXPECT_EQ(o.width, SampleWidth::Bits24);
    EXPECT_EQ(o.bufferFrames, 577);
    EXPECT_EQ(o.jobs, 3);
    EXPECT_EQ(o.type, "au");
    EXPECT_TRUE(o.force);
    EXPECT_TRUE(o.quiet);
}

// Cases that parse, each with a check of what they set.
struct Accepted {
    // The words after the program name, which parse adds.
    std::vector<std::string> args;
    // Returns true if the parsed options hold what the row expects. It is called only after a
    // parse that returned Ok.
    std::function<bool(const CliOptions&)> check;
    // Names the row in a failure message, since the loop has no other label for it.
    const char* what;
};

// Each row is a command line that must parse, with a predicate over the result. Values at the ends
// of a range stand here, and those just outside stand in RefusalsSayWhy: --bass-cutoff 1000 passes
// here and 1001 is refused there, likewise --buffer 32768 and 32769.
TEST(Options, AcceptedSpellings) {
    using V = std::vector<std::string>;
    const Accepted cases[] = {
        {{"-c", "c.wav", "--", "-odd name.wav"}, [](const CliOptions& o) { return o.inputs == V{"-odd name.wav"}; },
         "-- ends the options"},
        {{"-", "-c", "-"}, [](const CliOptions& o) { return o.inputs == V{"-"} && o.centerPath == "-"; },
         "- is standard input and output"},
        {{"a.wav", "-c", "{name}.c.wav", "b.flac", "dir/c.aiff"},
         [](const CliOptions& o) { return o.inputs == V{"a.wav", "b.flac", "dir/c.aiff"}; }, "several inputs"},
        {{"in.wav", "-c", "c.wav"},
         [](const CliOptions& o) {
             // A jobs value of 0 means that no count was given. It cannot be confused with a
             // user's choice, because -j 0 is refused.
             return o.bufferFrames == 1024 && o.width == SampleWidth::Input && o.jobs == 0 && !o.bassToSides &&
                    !o.force && !o.quiet && o.bassCutoffHz == 200.0;
         },
         "defaults"},
        {{"in.wav", "--vocal", "v.wav", "--qui"},
         [](const CliOptions& o) { return o.quiet && o.vocalRemoverPath == "v.wav"; },
         "unambiguous prefixes"},
        {{"in.wav", "-m", "m.wav", "--center-level", "-inf", "--sides-level=-6dB"},
         [](const CliOptions& o) { return std::isinf(o.centerLevelDb) && o.sidesLevelDb == -6.0; }, "levels"},
        {{"in.wav", "-c", "c.wav", "--bits=float"}, [](const CliOptions& o) { return o.width == SampleWidth::Float; },
         "--bits=float"},
        {{"in.wav", "-m", "m.wav", "--center-level", "12", "--sides-level", "-90", "--bass-cutoff", "1000"},
         [](const CliOptions& o) { return o.centerLevelDb == 12.0 && o.sidesLevelDb == -90.0 && o.bassCutoffHz == 1000.0; },
         "the ends of the ranges (a level below -60 dB is silence)"},
        {{"in.wav", "-s", "s.wav", "--position", "-0.3", "--width=0.5", "--band", "150:6000"},
         [](const CliOptions& o) {
             // Comparing doubles with == works although -0.3 has no exact binary form: the text on
             // the command line and the literal here round to the same double.
             return o.position == -0.3 && o.maskWidth == 0.5 && o.bandLowHz == 150.0 && o.bandHighHz == 6000.0;
         },
         "the mask's controls"},
        {{"in.wav", "-c", "c.wav", "--band", "200:"},
         [](const CliOptions& o) { return o.bandLowHz == 200.0 && o.bandHighHz == kBandMaxHz; },
         "a band with no high cutoff"},
        {{"in.wav", "-c", "c.wav", "--band", ":6000", "--position", "1"},
         [](const CliOptions& o) { return o.bandLowHz == 0.0 && o.bandHighHz == 6000.0 && o.position == 1.0; },
         "a band with no low cutoff, a hard-right position"},
        {{"in.wav", "-c", "c.wav", "--buffer", "32768", "--jobs", "256"},
         [](const CliOptions& o) { return o.bufferFrames == 32768 && o.jobs == 256; }, "largest counts"},
        {{"--help"}, [](const CliOptions& o) { return o.help; }, "--help alone"},
        {{"-h"}, [](const CliOptions& o) { return o.help; }, "-h alone"},
        {{"--list", "--plugin", "/x/dsp.so"}, [](const CliOptions& o) { return o.list && o.pluginPath == "/x/dsp.so"; },
         "--list with --plugin"},
        {{"--about"}, [](const CliOptions& o) { return o.about; }, "--about"},
        {{"--version"}, [](const CliOptions& o) { return o.version; }, "--version"},
    };
    for (const Accepted& c : cases) {
        // Fresh options for each row, so that a value set by one command line cannot satisfy the
        // check of the next.
        CliOptions o;
        std::string error;
        // A row that does not parse ends the whole test, while a failed check below lets the
        // remaining rows run.
        ASSERT_EQ(parse(c.args, o, error), ParseResult::Ok) << c.what << ": " << error;
        EXPECT_TRUE(c.check(o)) << c.what;
    }
}

TEST(Options, WidthsAndLevels) {
    const std::pair<const char*, SampleWidth> widths[] = {{"8", SampleWidth::Bits8}, {"16", SampleWidth::Bits16},
                                                          {"24", SampleWidth::Bits24}, {"32", SampleWidth::Bits32},
                                                          {"float", SampleWidth::Float}};
    // The same options serve all the widths. Each row expects a width other than the one before
    // it, and the first differs from the default, so a parse that left the field alone would fail.
    CliOptions o;
    std::string error;
    for (const auto& [text, width] : widths) {
        ASSERT_EQ(parse({"in.wav", "-c", "c.wav", "--bits", text}, o, error), ParseResult::Ok) << text;
        EXPECT_EQ(o.width, width) << text;
    }
    // The gain is 10^(dB/20), which is exactly 1 at 0 dB, so a level left at 0 changes nothing.
    EXPECT_EQ(levelGain(0.0), 1.0);
    // The formula alone would give 0.001 at -60 dB. The expected value is exactly 0, so -60 itself
    // already counts as silence, as does minus infinity in the next line.
    EXPECT_EQ(levelGain(-60.0), 0.0);
    EXPECT_EQ(levelGain(-INFINITY), 0.0);
    // 10^(-6/20) is about 0.501187 and 10^(6/20) about 1.995262. Neither has an exact double,
    // hence the tolerance here and the plain equality above.
    EXPECT_NEAR(levelGain(-6.0), 0.501187, 1e-6);
    EXPECT_NEAR(levelGain(6.0), 1.995262, 1e-6);
}

// A command line that must be refused, for the two table tests below.
struct Refusal {
    std::vector<std::string> args;
    // Matched as a substring, so a row can give the whole wording or just enough to tell which
    // rule refused the command.
    const char* message;  // part of the error line
};

// Each row breaks one rule and must be refused for that reason and no other, which is why the text
// is checked as well as the result. Where several rows break the same rule, one usually spells out
// the message and the others give its beginning. The row with nine files counts five centers, two
// sides, one mix and one vocal remover, one above the limit of 8.
TEST(Options, RefusalsSayWhy) {
    const Refusal cases[] = {
        {{"in.wav", "--frobnicate"}, "unknown option '--frobnicate'"},
        {{"in.wav", "-x"}, "unknown option '-x'"},
        {{"in.wav", "-qx", "-c", "c.wav"}, "unknown option '-x'"},
        {{"in.wav", "--s", "s.wav"}, "ambiguous option '--s'"},
        {{"in.wav", "--center"}, "--center needs a value"},
        {{"in.wav", "-c"}, "--center needs a value"},
        {{"in.wav", "--center="}, "--center needs a file name"},
        // An effect may go to several files, each named once.
        {{"in.wav", "-c", "a.wav", "-c", "a.wav"}, "--center names 'a.wav' twice"},
        {{"in.wav", "-c", "a.wav", "-s", "b.wav", "-c", "b.wav"}, "--center and --sides both name 'b.wav'"},
        {{"in.wav", "-c", "1.wav", "-c", "2.wav", "-c", "3.wav", "-c", "4.wav", "-c", "5.wav", "-s", "6.wav", "-s",
          "7.wav", "-m", "8.wav", "-v", "9.wav"},
         "at most 8 outputs in one run, not 9"},
        {{"in.wav", "--plugin", "a.so", "--plugin", "b.so", "--list"}, "--plugin given twice"},
        {{"in.wav", "--force=yes", "-c", "a.wav"}, "--force takes no value"},
        {{"in.wav"}, "nothing to do"},
        {{"-c", "a.wav"}, "no input file"},
        {{"a.wav", "b.wav", "-c", "c.wav"}, "would be the same file for all 2 inputs; put {name} in it"},
        {{"a.wav", "b.wav", "-c", "-"}, "would be the same file"},
        {{"-", "-", "-c", "{name}.wav"}, "standard input ('-') can be read only once"},
        {{"in.wav", "-c", "-", "-s", "-"}, "only one output can go to standard output"},
        {{"in.wav", "-c", "x.wav", "-s", "x.wav"}, "--center and --sides both name 'x.wav'"},
        {{"in.wav", "-c", "{nam}.wav"}, "a brace that is not {name}, {dir} or {ext}"},
        {{"in.wav", "-v", "v.wav", "--bass-to-sides"}, "--bass-to-sides and --bass-cutoff go with --center"},
        {{"in.wav", "-v", "v.wav", "--bass-cutoff", "100"}, "go with --center, --sides or --mix"},
        {{"in.wav", "-c", "c.wav", "--center-level", "-6"}, "--center-level and --sides-level go with --mix"},
        {{"in.wav", "-m", "m.wav", "--center-level", "loud"}, "--center-level takes a level in dB"},
        {{"in.wav", "-m", "m.wav", "--sides-level", "12.5"}, "--sides-level takes a level in dB up to +12"},
        {{"in.wav", "-m", "m.wav", "--sides-level", "nan"}, "--sides-level takes"},
        {{"in.wav", "-c", "c.wav", "--bass-cutoff", "19.5"}, "--bass-cutoff takes a frequency from 20 to 1000 Hz"},
        {{"in.wav", "-c", "c.wav", "--bass-cutoff", "1001"}, "--bass-cutoff takes"},
        {{"in.wav", "-v", "v.wav", "--position", "-0.3"}, "--position, --width and --band go with --center"},
        {{"in.wav", "-c", "c.wav", "--position", "-1.01"}, "--position takes -1 (hard left) to 1 (hard right)"},
        {{"in.wav", "-c", "c.wav", "--position", "left"}, "--position takes"},
        {{"in.wav", "-c", "c.wav", "--width", "0.04"}, "--width takes 0.05 to 1.9 (a pan distance"},
        {{"in.wav", "-c", "c.wav", "--width", "2"}, "--width takes"},
        {{"in.wav", "-c", "c.wav", "--band", "150"}, "--band takes LOW:HIGH in Hz, LOW 0 to 2000, HIGH 500 to 20000"},
        {{"in.wav", "-c", "c.wav", "--band", "1500:1200"}, "--band takes"},  // LOW not below HIGH
        {{"in.wav", "-c", "c.wav", "--band", "150:30000"}, "--band takes"},
        {{"in.wav", "-c", "c.wav", "--band", "1:2:3"}, "--band takes"},
        {{"in.wav", "-c", "c.wav", "--bits", "12"}, "--bits takes 8, 16, 24, 32 or float"},
        {{"in.wav", "-c", "c.ogg", "--bits", "16"}, "--bits does not apply to the lossy output 'c.ogg'"},
        {{"in.wav", "-c", "c.wav", "--buffer", "0"}, "--buffer takes a frame count from 1 to 32768"},
        {{"in.wav", "-c", "c.wav", "--buffer", "32769"}, "--buffer takes"},
        {{"in.wav", "-c", "c.wav", "--buffer", "12k"}, "--buffer takes"},
        {{"in.wav", "-c", "c.wav", "--buffer", "-5"}, "--buffer takes"},
        {{"in.wav", "-c", "c.wav", "-j", "0"}, "--jobs takes a number of threads from 1 to 256"},
        {{"in.wav", "-c", "c.wav", "--type", "x.wav"}, "--type takes an extension"},
        {{"in.wav", "-c", "c.wav", "--plugin", "/x/dsp.so"}, "--plugin goes with --list or --about"},
    };
    for (const Refusal& c : cases) {
        CliOptions o;
        std::string error;
        // EXPECT here, so that one wrong message does not hide the rows after it.
        EXPECT_EQ(parse(c.args, o, error), ParseResult::UsageError) << c.message;
        EXPECT_NE(error.find(c.message), std::string::npos) << "'" << error << "' lacks '" << c.message << "'";
        // The error must stay a single line, without even a newline at its end.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

// Habits from sox, lame and flac, and batch patterns: the hint names the
// option the user meant or the one the pattern is for.
TEST(Options, HabitsGetHintsThatNameTheirOption) {
    // In the first rows a number follows a flag that takes no value, so it lands among the inputs;
    // the hint depends on no file called 16, 24 or 5 being in the working directory. In the batch
    // rows the suggested name keeps the extension the user typed, so c.flac gives
    // {name}.center.flac, and falls back to flac where there is none, as for out and for standard
    // output. The word for the vocal remover is karaoke, not the option's name.
    const Refusal cases[] = {
        {{"mix.wav", "-c", "c16.wav", "-b", "16"}, "'16' was taken as an input file, and there is no such file; did "
                                                   "you mean --bits 16? (-b is --bass-to-sides here"},
        {{"mix.wav", "-c", "c.wav", "24"}, "did you mean --bits 24?"},
        {{"mix.wav", "-c", "c.wav", "-f", "5"}, "'5' was taken as an input file, and there is no such file; is it the "
                                                "value of an option that takes none?"},
        {{"a.wav", "b.wav", "-c", "c.flac"}, "--center 'c.flac' would be the same file for all 2 inputs; put {name} in "
                                             "it, e.g. --center '{name}.center.flac'"},
        {{"a.wav", "b.wav", "-s", "s.wav"}, "e.g. --sides '{name}.sides.wav'"},
        {{"a.wav", "b.wav", "-m", "out"}, "e.g. --mix '{name}.mix.flac'"},
        {{"a.wav", "b.wav", "-v", "-"}, "e.g. --vocal-remover '{name}.karaoke.flac'"},
        {{"in.wav", "-c", "c.mp3", "--quality", "11"}, "--quality takes 0 to 9 for MP3 (lame -V, 0 best) or 0 to 10 "
                                                       "for Ogg Vorbis (oggenc -q, 10 best)"},
        {{"in.wav", "-c", "c.mp3", "--bitrate", "1000"}, "--bitrate takes kbit/s: 8 to 320 for MP3 (lame -b), 12 to "
                                                         "512 for Opus (opusenc --bitrate)"},
        {{"in.wav", "-c", "c.flac", "--compression", "9"}, "--compression takes a FLAC level from 0 (fastest) to 8 "
                                                           "(smallest), as flac -0 ... -8"},
    };
    for (const Refusal& c : cases) {
        CliOptions o;
        std::string error;
        EXPECT_EQ(parse(c.args, o, error), ParseResult::UsageError) << c.message;
        EXPECT_NE(error.find(c.message), std::string::npos) << "'" << error << "' lacks '" << c.message << "'";
    }
}

// The command line is an adapter of the effects' description: an option per
// kind and per parameter, with the description's defaults, in --help.
TEST(Options, EveryKindAndParameterOfTheDescriptionHasItsOption) {
    // Looping over the table means that a kind added there fails here until the command line has
    // its long option, its short option and its summary in the help text.
    for (const KindInfo& kind : kKinds) {
        SCOPED_TRACE(kind.option);
        for (const std::string& spelling : {std::string("--") + kind.option, std::string("-") + kind.shortOption}) {
            CliOptions o;
            std::string error;
            ASSERT_EQ(parse({"in.wav", spelling, "out.wav"}, o, error), ParseResult::Ok) << error;
            // outputPath looks the file up by kind, so this also catches an option wired to the
            // wrong effect.
            EXPECT_EQ(outputPath(o, kind.kind), "out.wav");
        }
        EXPECT_NE(helpText().find(kind.summary), std::string::npos);
    }
    const EffectParams defaults = defaultParams();
    CliOptions plain;
    std::string error;
    // --mix is the output used here because it accepts every mix control; --center-level, for one,
    // is refused without it.
    ASSERT_EQ(parse({"in.wav", "-m", "m.wav"}, plain, error), ParseResult::Ok) << error;
    for (int c = 0; c < kMixControls.count; ++c) {
        // The ids index kParams directly, so the table's rows must stay in the order of their ids.
        const ParamInfo& p = kParams[kMixControls.ids[c]];
        SCOPED_TRACE(p.option);
        // The tool's mask is the clean one, the row's default the plug-ins' classic one.
        EXPECT_EQ(paramsOf(plain)[p.id], p.choices ? kMaskClean : defaults[p.id]);
        EXPECT_NE(helpText().find(std::string("--") + p.option), std::string::npos);
        std::vector<std::string> args = {"in.wav", "-m", "m.wav", std::string("--") + p.option};
        // The largest value is tried because it is valid by definition. For a parameter with named
        // choices the maximum is the index of its last word. std::to_string writes six decimals,
        // 1.9 becoming 1.900000, so a maximum needing more digits would not pass the exact
        // comparison below.
        std::string value = p.choices ? p.choices[int(p.maximum)] : std::to_string(p.maximum);
        // Two rows share the option --band, one for each end. The side left out keeps its open
        // limit: a low maximum of 2000 is passed as 2000.000000: and a high one of 20000 as
        // :20000.000000.
        if (std::string(p.option) == "band") value = p.id == ParamBandLow ? value + ":" : ":" + value;  // LOW:HIGH
        // A plain toggle is given as a bare flag, and its presence alone must set the maximum. A
        // toggle with named choices still needs its word.
        if (!p.toggled || p.choices) args.push_back(value);
        CliOptions o;
        ASSERT_EQ(parse(args, o, error), ParseResult::Ok) << error;
        EXPECT_EQ(paramsOf(o)[p.id], p.maximum);
    }
}

// The manual page says what the description says.
// Every preset of the plug-ins' table by its name: the levels, the mask's
// controls and the clean mask it sets, options given as well winning
// whatever their order; the mask's words; the refusals.
TEST(Options, PresetsAndTheMaskByName) {
    for (int i = 0; i < kMixPresetCount; ++i) {
        const MixPreset& p = kMixPresets[i];
        SCOPED_TRACE(p.label);
        CliOptions o;
        std::string error;
        // --mask stands before --preset here, so the preset is read last and must still leave the
        // explicit mask alone. The second command below tests the opposite order.
        ASSERT_EQ(parse({"in.wav", "-m", "m.wav", "--mask", "classic", "--preset", presetName(i)}, o, error),
                  ParseResult::Ok)
            << error;
        const EffectParams params = paramsOf(o);
        PresetControl controls[kMaxPresetControls];
        // Fills the array with the parameters this preset sets and returns how many there are;
        // entries from count on are not to be read.
        const int count = presetControls(p, controls);
        for (int c = 0; c < count; ++c) {
            const double expected = controls[c].id == ParamMask ? kMaskClassic : double(controls[c].value);
            EXPECT_EQ(params[controls[c].id], expected) << kParams[controls[c].id].symbol;  // --mask given wins
        }
        CliOptions given;
        // Only the width and the center level are overridden, after the preset. The sides level
        // must therefore still be the preset's, and the mask clean, as no --mask is given.
        ASSERT_EQ(parse({"in.wav", "--preset", presetName(i), "-m", "m.wav", "--width", "0.3", "--center-level", "-3"},
                        given, error),
                  ParseResult::Ok);
        EXPECT_EQ(paramsOf(given)[ParamWidth], 0.3);
        EXPECT_EQ(paramsOf(given)[ParamCenterLevel], -3.0);
        EXPECT_EQ(paramsOf(given)[ParamSidesLevel], p.sidesDb);
        EXPECT_EQ(paramsOf(given)[ParamMask], kMaskClean);
    }
    // Preset names match by exact case, so Karaoke is refused although karaoke exists. The second
    // row has a valid name but only a vocal remover output, which takes no preset.
    const std::vector<std::pair<std::vector<std::string>, std::string>> refused = {
        {{"in.wav", "-m", "m.wav", "--preset", "Karaoke"}, "--preset takes karaoke, guide-vocal"},
        {{"in.wav", "-v", "v.wav", "--preset", "karaoke"}, "--preset goes with --center, --sides or --mix"},
        {{"in.wav", "-c", "c.wav", "--mask", "smooth"}, "--mask takes clean or classic, not 'smooth'"},
    };
    for (const auto& [args, message] : refused) {
        CliOptions o;
        std::string error;
        EXPECT_EQ(parse(args, o, error), ParseResult::UsageError);
        EXPECT_NE(error.find(message), std::string::npos) << error;
    }
}

TEST(Options, ManualPageShowsTheDescriptionsOptionsAndRanges) {
    std::ifstream file(MIDSPLIT_MANUAL_PAGE);
    // The extra parentheses around the first iterator keep this from being read as a function
    // declaration.
    const std::string page((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A file that cannot be opened reads as empty text, so this stops the test with the path
    // instead of letting every search below fail.
    ASSERT_FALSE(page.empty()) << MIDSPLIT_MANUAL_PAGE;
    auto roff = [](std::string text) {  // a dash is "\-" in roff
        // After the insert the dash sits at at + 1, so the search resumes at at + 2; one less
        // would find the same dash for ever. --mix becomes \-\-mix, with inserts at 0 and 2.
        for (std::size_t at = text.find('-'); at != std::string::npos; at = text.find('-', at + 2)) text.insert(at, "\\");
        return text;
    };
    for (const KindInfo& kind : kKinds) EXPECT_NE(page.find(roff(std::string("--") + kind.option)), std::string::npos);
    for (int c = 0; c < kMixControls.count; ++c)
        EXPECT_NE(page.find(roff(std::string("--") + kParams[kMixControls.ids[c]].option)), std::string::npos);
    char text[64];
    // %g drops trailing zeros, so a limit of 12.0 is looked up as "up to +12", the way a person
    // would write it in the page.
    std::snprintf(text, sizeof text, "up to +%g", kLevelMaxDb);
    EXPECT_NE(page.find(text), std::string::npos) << text;
    // The whole phrase is built from the table, for example "20 to 1000, default 200", so changing
    // a limit or the default there fails here until the page follows.
    std::snprintf(text, sizeof text, "%g to %g, default %g", kParams[ParamBassCutoff].minimum,
                  kParams[ParamBassCutoff].maximum, kParams[ParamBassCutoff].defaultValue);
    EXPECT_NE(page.find(text), std::string::npos) << text;
}

TEST(Options, HelpShowsExamplesWithin80Columns) {
    const std::string help = helpText();
    EXPECT_NE(help.find("Usage: midsplit"), std::string::npos);
    EXPECT_NE(help.find("Examples:"), std::string::npos);
    // A list kept by hand, unlike the loops over the tables: it also covers options that belong to
    // the tool and not to an effect, such as --jobs and --plugin, and the {name} placeholder.
    for (const char* option : {"--center", "--sides", "--mix", "--center-level", "--sides-level", "--bass-cutoff",
                               "--bass-to-sides", "--vocal-remover", "--bits", "--type", "--jobs", "--buffer",
                               "--plugin", "--force", "--quiet", "--list", "--about", "{name}"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
    std::size_t start = 0;
    // end - start leaves out the newline, so a line may hold at most 79 characters. The line
    // itself is printed on failure.
    for (std::size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LT(end - start, 80u) << help.substr(start, end - start);
}

// A pattern, the input it is applied to, and the output name that must result.
struct NameCase {
    const char* pattern;
    const char* input;
    const char* expected;
};

TEST(OutputNames, PlaceholdersFromTheInput) {
    // An input without a directory gives "." for {dir}, so song.flac becomes ./song-c.flac; one in
    // the root gives "/", hence the double slash in //abs.x. Only the last dot starts the
    // extension, so a.b.c.aiff has the name a.b.c. A leading dot starts none: .hidden is all name,
    // and the empty {ext} leaves two dots in a row. Doubled braces stand for single literal ones.
    const NameCase cases[] = {
        {"{name}.center.flac", "music/song.wav", "song.center.flac"},
        {"{dir}/{name}-c.{ext}", "music/song.wav", "music/song-c.wav"},
        {"{dir}/{name}-c.{ext}", "song.flac", "./song-c.flac"},
        {"{dir}/{name}.x", "/abs.wav", "//abs.x"},
        {"out/{name}.wav", "a.b.c.aiff", "out/a.b.c.wav"},
        {"{name}.{ext}.c", ".hidden", ".hidden..c"},
        {"{name}.wav", "-", "stdin.wav"},
        {"{{literal}}{name}", "x.wav", "{literal}x"},
        {"plain.wav", "x.wav", "plain.wav"},
    };
    for (const NameCase& c : cases) EXPECT_EQ(expandName(c.pattern, c.input), c.expected) << c.pattern << " " << c.input;
    std::string why;
    EXPECT_TRUE(checkPattern("{name}{dir}{ext}{{}}", why));
    // An unclosed brace, a lone closing one and an unknown word are all refused, at the end of the
    // pattern as well as in the middle.
    for (const char* bad : {"{", "}", "{x}", "{name", "a}b"}) EXPECT_FALSE(checkPattern(bad, why)) << bad;
    EXPECT_TRUE(hasPlaceholder("a{ext}"));
    // Doubled braces make this the literal text {name}, the same for every input, so it must not
    // count as a placeholder.
    EXPECT_FALSE(hasPlaceholder("a{{name}}"));
}

}  // namespace

// Every parameter row, the upmix's included, has its option in the getopt
// table (parse does not call it unknown), in --help and in the manual page;
// a toggle that is on by default is spelled --no-OPTION.
TEST(Options, EveryParameterRowHasItsOptionHelpAndManualLine) {
    std::ifstream file(MIDSPLIT_MANUAL_PAGE);
    const std::string page((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(page.empty()) << MIDSPLIT_MANUAL_PAGE;
    auto roff = [](std::string text) {
        for (std::size_t at = text.find('-'); at != std::string::npos; at = text.find('-', at + 2)) text.insert(at, "\\");
        return text;
    };
    // Goes over the whole table, where the earlier test of the description covers only the mix
    // controls.
    for (const ParamInfo& p : kParams) {
        // A toggle that starts at 0 keeps its plain name, since the option is there to move it
        // away from its default.
        const std::string option = std::string("--") + (p.toggled && p.defaultValue > 0.0 ? "no-" : "") + p.option;
        SCOPED_TRACE(option);
        EXPECT_NE(helpText().find(option), std::string::npos);
        EXPECT_NE(page.find(roff(option)), std::string::npos);
        std::vector<std::string> args = {"in.wav", "-m", "m.wav", option};
        // Both band rows can use 150: because only the option's name is under test here, not the
        // value it sets.
        if (!p.toggled) args.push_back(std::string(p.option) == "band" ? "150:" : std::to_string(p.maximum));
        CliOptions o;
        std::string error;
        // The result is ignored on purpose: a row's option may be refused for another reason, such
        // as not going with --mix. Only the words "unknown option" would show that the getopt
        // table lacks it.
        parse(args, o, error);
        EXPECT_EQ(error.find("unknown option"), std::string::npos) << error;
    }
}
