/*
 * Turns the command line into a CliOptions, or into one message that says what is wrong with it.
 * parseOptions lets getopt_long walk a copy of the arguments and hands each option to apply, which
 * checks its value and stores it. What depends on several options waits for checkCombination, and
 * applyPreset comes last, filling in what no option set. The first failure ends the parse with
 * UsageError. Afterwards outputPaths, upmixPaths and paramsOf hand out the file names and effect
 * parameters gathered here.
 */
#include "tools/midsplit/cli/options.h"

#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "effects/presets.h"
#include "effects/upmix.h"
#include "tools/midsplit/cli/output_names.h"

namespace {

// Values getopt_long returns for options without a short form.
enum LongOnly { kBits = 256, kBuffer, kPlugin, kAcceptShort, kVersion, kList, kAbout, kCenterLevel, kSidesLevel,
                // Counting starts at 256, above every character code, so none of these can equal a
                // short option's letter in the switch of apply.
                kBassCutoff, kPosition, kMaskWidth, kBand, kQuality, kBitrate, kCompression, kSkipExisting, kManifest,
                kUpmix, kLayout, kSurroundLevel, kCrossover, kNoLfe, kMask, kPreset, kDither };

// The leading colon makes getopt_long report a missing value as ':' instead of '?', which
// parseOptions needs to tell the two errors apart. A colon after a letter means that it takes a
// value; b, f, q and h take none.
constexpr const char* kShortOptions = ":c:s:m:v:bt:j:fqh";

// The null flag pointers make getopt_long return the last column as its result. Options with a
// short form carry that letter there, so both spellings reach the same case in apply. The row of
// zeros ends the table for getopt_long and for the loops in longName and unknownOption.
const option kLongOptions[] = {
    {"center", required_argument, nullptr, 'c'},
    {"sides", required_argument, nullptr, 's'},
    {"mix", required_argument, nullptr, 'm'},
    {"vocal-remover", required_argument, nullptr, 'v'},
    {"bass-to-sides", no_argument, nullptr, 'b'},
    {"bass-cutoff", required_argument, nullptr, kBassCutoff},
    {"center-level", required_argument, nullptr, kCenterLevel},
    {"sides-level", required_argument, nullptr, kSidesLevel},
    {"position", required_argument, nullptr, kPosition},
    {"width", required_argument, nullptr, kMaskWidth},
    {"band", required_argument, nullptr, kBand},
    {"mask", required_argument, nullptr, kMask},
    {"preset", required_argument, nullptr, kPreset},
    {"dither", no_argument, nullptr, kDither},
    {"upmix", required_argument, nullptr, kUpmix},
    {"layout", required_argument, nullptr, kLayout},
    {"surround-level", required_argument, nullptr, kSurroundLevel},
    {"crossover", required_argument, nullptr, kCrossover},
    {"no-lfe", no_argument, nullptr, kNoLfe},
    {"bits", required_argument, nullptr, kBits},
    {"type", required_argument, nullptr, 't'},
    {"quality", required_argument, nullptr, kQuality},
    {"bitrate", required_argument, nullptr, kBitrate},
    {"compression", required_argument, nullptr, kCompression},
    {"skip-existing", no_argument, nullptr, kSkipExisting},
    {"manifest", required_argument, nullptr, kManifest},
    {"jobs", required_argument, nullptr, 'j'},
    {"buffer", required_argument, nullptr, kBuffer},
    {"plugin", required_argument, nullptr, kPlugin},
    {"force", no_argument, nullptr, 'f'},
    {"accept-short", no_argument, nullptr, kAcceptShort},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {"list", no_argument, nullptr, kList},
    {"about", no_argument, nullptr, kAbout},
    {nullptr, 0, nullptr, 0},
};

// "--name" of the option getopt_long returned as `code`, for messages.
std::string longName(int code) {
    // Finds the row by its code, so a message names the long form even when the short one was
    // typed: 'c' gives "--center". A code without a row falls back to the letter itself.
    for (const option* o = kLongOptions; o->name; ++o)
        if (o->val == code) return std::string("--") + o->name;
    return std::string("-") + char(code);
}

// A range's end as --help and messages show it: "12", "1000", "0.5".
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Accepts these five spellings exactly and leaves width alone otherwise. No text yields
// SampleWidth::Input, which checkCombination reads as "--bits not given".
bool parseWidth(const std::string& text, SampleWidth& width) {
    if (text == "8") width = SampleWidth::Bits8;
    else if (text == "16") width = SampleWidth::Bits16;
    else if (text == "24") width = SampleWidth::Bits24;
    else if (text == "32") width = SampleWidth::Bits32;
    else if (text == "float") width = SampleWidth::Float;
    else return false;
    return true;
}

// Digits only, so signs, blanks and decimals are refused; leading zeros pass, "007" being 7. value
// changes only on success.
bool parseCount(const std::string& text, int low, int high, int& value) {
    // At most six digits keep the number at 999999 or less, so atoi cannot overflow.
    if (text.empty() || text.size() > 6) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    const int n = std::atoi(text.c_str());
    if (n < low || n > high) return false;
    value = n;
    return true;
}

bool parseNumber(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
    // otherwise refuse a good number.
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    // The whole text has to be used up: "12x" stops at the x and fails, and so does "abc", where
    // nothing is converted. NaN is refused because it would slip through comparisons, but "inf"
    // passes, so callers have to check the range.
    if (*end != '\0' || errno == ERANGE || std::isnan(v)) return false;
    value = v;
    return true;
}

// A level: a number of dB in its range (effects/parameters.h), or -inf / off
// for silence.
bool parseLevel(ParamId id, const std::string& text, double& db) {
    if (text == "-inf" || text == "off") {
        db = -INFINITY;
        return true;
    }
    std::string number = text;
    // Drops a "dB" suffix written without a blank: "-6dB" becomes "-6", while "-6 dB" leaves "-6 "
    // and is refused by parseNumber. The size test keeps a bare "dB" from turning into an empty
    // number.
    if (number.size() > 2 && number.compare(number.size() - 2, 2, "dB") == 0) number.resize(number.size() - 2);
    double v = 0;
    // Infinity in any other spelling, such as "inf" or "-infinity", is refused here; silence is
    // asked for only by the two words above.
    if (!parseNumber(number, v) || std::isinf(v) || !inRange(id, v)) return false;
    db = v;
    return true;
}

// A number in the parameter's range.
bool parseControl(ParamId id, const std::string& text, double& value) {
    double v = 0;
    // Goes through a local, so a refused text leaves the caller's value as it was.
    if (!parseNumber(text, v) || !inRange(id, v)) return false;
    value = v;
    return true;
}

// LOW:HIGH in Hz, either side may be empty (no cutoff there); LOW below HIGH.
bool parseBand(const std::string& text, double& low, double& high) {
    const std::size_t colon = text.find(':');
    // Exactly one colon is required; "150" and "1:2:3" are both refused.
    if (colon == std::string::npos || text.find(':', colon + 1) != std::string::npos) return false;
    const std::string lowText = text.substr(0, colon), highText = text.substr(colon + 1);
    // An empty side keeps its end of the full range: "150:" gives 150 to kBandMaxHz, ":7000" gives
    // 0 to 7000, and ":" alone gives the whole band.
    double l = 0.0, h = kBandMaxHz;
    if (!lowText.empty() && !parseControl(ParamBandLow, lowText, l)) return false;
    if (!highText.empty() && !parseControl(ParamBandHigh, highText, h)) return false;
    // Equal ends are refused as well, since "500:500" would leave no band. Both results are
    // written only after this test, so the caller never gets half a pair.
    if (!(l < h)) return false;
    low = l;
    high = h;
    return true;
}

// Stores an output name, refusing a second one for the same option.
bool setPath(std::string& target, const std::string& value, const std::string& shown, std::string& error) {
    // An empty string means "not given" throughout CliOptions, which is why an empty value has to
    // be refused below.
    if (!target.empty()) {
        error = shown + " given twice";
        return false;
    }
    if (value.empty()) {
        error = shown + " needs a file name";
        return false;
    }
    target = value;
    return true;
}

// An effect's output name: the first, or one more for the same audio.
bool addPath(std::string& first, std::vector<std::string>& more, const std::string& value, const std::string& shown,
             std::string& error) {
    // The first name goes through setPath, later ones are appended in the order given. So the list
    // of further names is filled only when the first name is set, which outputPaths and upmixPaths
    // rely on. Repeated names are caught later, in checkCombination.
    if (first.empty()) return setPath(first, value, shown, error);
    if (value.empty()) {
        error = shown + " needs a file name";
        return false;
    }
    more.push_back(value);
    return true;
}

// Checks one option without regard to the others and stores it. On false, error holds the message
// and the parse is over; some cases may already have written a refused value into o by then, so o
// is not to be used after a failure.
bool apply(int code, const std::string& value, CliOptions& o, std::string& error) {
    const std::string shown = longName(code);
    switch (code) {
    case 'c': return addPath(o.centerPath, o.moreCenterPaths, value, shown, error);
    case 's': return addPath(o.sidesPath, o.moreSidesPaths, value, shown, error);
    case 'm': return addPath(o.mixPath, o.moreMixPaths, value, shown, error);
    case 'v': return addPath(o.vocalRemoverPath, o.moreVocalRemoverPaths, value, shown, error);
    case kPlugin: return setPath(o.pluginPath, value, shown, error);
    case kManifest: return setPath(o.manifestPath, value, shown, error);
    case kUpmix: return addPath(o.upmixPath, o.moreUpmixPaths, value, shown, error);
    case kLayout:
        // Stores the index into kLayouts, not the name; checkCombination takes any index from 0 up
        // as a sign that --layout was given.
        for (int i = 0; i < kLayoutCount; ++i)
            if (value == kLayouts[i].name) {
                o.layout = i;
                return true;
            }
        error = "--layout takes 3.0, 5.1 or 7.1, not '" + value + "'";
        return false;
    case kSurroundLevel:
        // Surrounds have no parameter id of their own here, so the range of the center level is
        // borrowed.
        if (parseLevel(ParamCenterLevel, value, o.surroundLevelDb)) return true;
        error = "--surround-level takes a level in dB up to +" + number(kLevelMaxDb) + " (or -inf), not '" + value +
                "'";
        return false;
    case kCrossover:
        if (parseNumber(value, o.crossoverHz) && o.crossoverHz >= kMinCrossoverHz && o.crossoverHz <= kMaxCrossoverHz)
            return true;
        error = "--crossover takes " + number(kMinCrossoverHz) + " to " + number(kMaxCrossoverHz) + " Hz, not '" +
                value + "'";
        return false;
    case kNoLfe: o.lfe = false; return true;
    case kDither: o.dither = true; return true;
    case kSkipExisting: o.skipExisting = true; return true;
    case kQuality:
        // One range for two formats: MP3 ends at 9, Vorbis at 10. The output names may not have
        // been read yet, so the narrower MP3 limit is not applied here.
        if (parseNumber(value, o.encoder.quality) && o.encoder.quality >= 0 && o.encoder.quality <= 10) return true;
        error = "--quality takes 0 to 9 for MP3 (lame -V, 0 best) or 0 to 10 for Ogg Vorbis (oggenc -q, 10 best), "
                "not '" + value + "'";
        return false;
    case kBitrate:
        // As with --quality, this is the span of both formats together; 512 passes here although
        // the message gives MP3 only up to 320.
        if (parseCount(value, 8, 512, o.encoder.bitrateKbps)) return true;
        error = "--bitrate takes kbit/s: 8 to 320 for MP3 (lame -b), 12 to 512 for Opus (opusenc --bitrate), not '" +
                value + "'";
        return false;
    case kCompression:
        if (parseCount(value, 0, 8, o.encoder.compression)) return true;
        error = "--compression takes a FLAC level from 0 (fastest) to 8 (smallest), as flac -0 ... -8, not '" +
                value + "'";
        return false;
    case 't':
        // Takes the bare extension: "flac" passes, ".flac" and "out/flac" do not.
        if (!value.empty() && value.find_first_of("./") == std::string::npos) {
            o.type = value;
            return true;
        }
        error = "--type takes an extension such as wav, flac or au, not '" + value + "'";
        return false;
    case 'b': o.bassToSides = true; return true;
    case 'f': o.force = true; return true;
    case kAcceptShort: o.acceptShort = true; return true;
    case 'q': o.quiet = true; return true;
    case 'h': o.help = true; return true;
    case kVersion: o.version = true; return true;
    case kList: o.list = true; return true;
    case kAbout: o.about = true; return true;
    case kBits:
        if (parseWidth(value, o.width)) return true;
        error = "--bits takes 8, 16, 24, 32 or float, not '" + value + "'";
        return false;
    case kBuffer:
        if (parseCount(value, 1, kMaxBufferFrames, o.bufferFrames)) return true;
        error = "--buffer takes a frame count from 1 to " + std::to_string(kMaxBufferFrames) + ", not '" + value + "'";
        return false;
    case 'j':
        if (parseCount(value, 1, kMaxJobs, o.jobs)) return true;
        error = "--jobs takes a number of threads from 1 to " + std::to_string(kMaxJobs) + ", not '" + value + "'";
        return false;
    case kCenterLevel:
    case kSidesLevel: {
        // Both levels share this case; the id picks the range, and shown already names the option
        // that was typed.
        const ParamId id = code == kCenterLevel ? ParamCenterLevel : ParamSidesLevel;
        if (parseLevel(id, value, code == kCenterLevel ? o.centerLevelDb : o.sidesLevelDb)) return true;
        error = shown + " takes a level in dB up to +" + number(kParams[id].maximum) + " (or -inf), not '" + value +
                "'";
        return false;
    }
    case kPosition:
        if (parseControl(ParamPosition, value, o.position)) return true;
        error = "--position takes -1 (hard left) to 1 (hard right), 0 the center, not '" + value + "'";
        return false;
    case kMaskWidth: {
        if (parseControl(ParamWidth, value, o.maskWidth)) return true;
        const ParamInfo& p = kParams[ParamWidth];
        error = "--width takes " + number(p.minimum) + " to " + number(p.maximum) +
                " (a pan distance, 1 from the center to a side), not '" + value + "'";
        return false;
    }
    case kPreset: {
        std::string names;
        // Only the index is kept, since options that override the preset may still follow;
        // applyPreset does the rest. The names are collected on the way and are complete by the
        // time the loop ends without a match, ready for the message. Given twice, the last preset
        // counts.
        for (int i = 0; i < kMixPresetCount; ++i) {
            if (value == presetName(i)) {
                o.preset = i;
                return true;
            }
            names += (i ? ", " : "") + presetName(i);
        }
        error = "--preset takes " + names + ", not '" + value + "'";
        return false;
    }
    case kMask:
        // The bound makes kMaskClean the highest index looked at; a further mask would need a
        // higher bound.
        for (int i = 0; i <= int(kMaskClean); ++i)
            if (value == kMaskChoices[i]) {
                o.mask = i;
                return true;
            }
        error = "--mask takes clean or classic, not '" + value + "'";
        return false;
    case kBand:
        if (parseBand(value, o.bandLowHz, o.bandHighHz)) return true;
        error = "--band takes LOW:HIGH in Hz, LOW " + number(kParams[ParamBandLow].minimum) + " to " +
                number(kParams[ParamBandLow].maximum) + ", HIGH " + number(kParams[ParamBandHigh].minimum) + " to " +
                number(kParams[ParamBandHigh].maximum) + " and above LOW (either may be left out), not '" + value +
                "'";
        return false;
    case kBassCutoff: {
        double hz = 0;
        if (parseNumber(value, hz) && inRange(ParamBassCutoff, hz)) {
            // A cutoff switches the bass option on as well, so --bass-cutoff 120 works without -b
            // and falls under the same checks in checkCombination.
            o.bassCutoffHz = hz;
            o.bassToSides = true;
            return true;
        }
        const ParamInfo& p = kParams[ParamBassCutoff];
        error = "--bass-cutoff takes a frequency from " + number(p.minimum) + " to " + number(p.maximum) +
                " Hz, not '" + value + "'";
        return false;
    }
    // Reached only by a code without a case above. A new row in kLongOptions needs its case, or
    // parsing would end in a usage error with no message set.
    default: break;
    }
    return false;
}

// The message for what getopt_long refused as unknown.
std::string unknownOption(const std::string& given, int shortOption) {
    // One word can hold several short options, so the refused letter comes from getopt's optopt
    // and not from the word.
    if (given.rfind("--", 0) != 0) return std::string("unknown option '-") + char(shortOption) + "' (see --help)";
    const std::size_t eq = given.find('=');
    // Cuts the dashes and a "=value" part: in "--quiet=1" the sign is at 7, and the 5 characters
    // from 2 on give "quiet".
    const std::string name = given.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
    int matches = 0;
    const option* match = nullptr;
    for (const option* o = kLongOptions; o->name; ++o) {
        // An exact name settles the search, even if longer names begin with it, as "center-level"
        // does with "center".
        if (name == o->name) {
            match = o;
            matches = 1;
            break;
        }
        // getopt_long accepts unambiguous abbreviations, so beginnings are counted too. "--bas"
        // fits bass-to-sides and bass-cutoff, which makes 2 and the ambiguous message; "--li=3"
        // fits only list and is told that --list takes no value.
        if (std::strncmp(o->name, name.c_str(), name.size()) == 0) match = o, ++matches;
    }
    if (matches == 1 && match->has_arg == no_argument && eq != std::string::npos)
        return std::string("--") + match->name + " takes no value";
    if (matches > 1) return "ambiguous option '--" + name + "' (see --help)";
    return "unknown option '--" + name + "' (see --help)";
}

// Judges by the extension alone; what --type says about '-' or a name without extension plays no
// part.
bool isLossyName(const std::string& name) {
    const std::string ext = extensionOf(name);
    return ext == "ogg" || ext == "oga" || ext == "opus" || ext == "mp3";
}

// A number where an input was expected, and no such file: most likely the
// value of an option that takes none here (sox's -b 16 is --bits 16).
bool bareNumberInput(const CliOptions& o, std::string& error) {
    for (const std::string& input : o.inputs) {
        if (input.empty() || input.find_first_not_of("0123456789") != std::string::npos) continue;
        // A file that really is called "16" stays a valid input.
        if (access(input.c_str(), F_OK) == 0) continue;
        // In "-b 16" the letter takes no value, so 16 ends up among the inputs. The four sample
        // widths get the hint to --bits, other numbers the general one.
        const bool width = input == "8" || input == "16" || input == "24" || input == "32";
        error = "'" + input + "' was taken as an input file, and there is no such file; " +
                (width ? "did you mean --bits " + input + "? (-b is --bass-to-sides here, which takes no value)"
                       : std::string("is it the value of an option that takes none? (see --help)"));
        return true;
    }
    return false;
}

// The checks that need the whole command line.
bool checkCombination(const CliOptions& o, std::string& error) {
    // These options only show something, so they need neither inputs nor outputs, and nothing else
    // on the line is checked.
    if (o.help || o.version || o.list || o.about) return true;
    // outputs, names, words and the later more are parallel: index 0 is the center in all four, 4
    // the upmix. A new output needs its entry at the same place in each, and the loop over them a
    // higher bound.
    const std::string* outputs[] = {&o.centerPath, &o.sidesPath, &o.mixPath, &o.vocalRemoverPath, &o.upmixPath};
    const char* names[] = {"--center", "--sides", "--mix", "--vocal-remover", "--upmix"};
    const char* words[] = {"center", "sides", "mix", "karaoke", "5.1"};
    const bool extraction = !o.centerPath.empty() || !o.sidesPath.empty() || !o.mixPath.empty();
    if (o.inputs.empty()) {
        error = "no input file given (see --help)";
        return false;
    }
    // Apart from --layout, an option counts as given when its value differs from the default, so
    // --surround-level 0 without --upmix passes unnoticed. The layout is marked by its index, so
    // even the default 5.1 is refused there when named.
    const bool upmixOptions = o.layout >= 0 || o.surroundLevelDb != 0.0 || o.crossoverHz != kDefaultCrossoverHz || !o.lfe;
    if (o.upmixPath.empty() && upmixOptions) {
        error = "--layout, --surround-level, --crossover and --no-lfe go with --upmix";
        return false;
    }
    const bool upmix = !o.upmixPath.empty();
    if (upmix && (extraction || !o.vocalRemoverPath.empty())) {
        error = "--upmix runs alone: its passes are not the stereo effects' (give --center, --sides, --mix or "
                "--vocal-remover in another run)";
        return false;
    }
    if (upmix && o.bassToSides) {
        error = "--bass-to-sides and --bass-cutoff do not apply to --upmix (its bass goes to the LFE: --crossover, "
                "--no-lfe)";
        return false;
    }
    if (upmix && o.sidesLevelDb != 0.0) {
        error = "--sides-level does not apply to --upmix (its surrounds take --surround-level)";
        return false;
    }
    // The mask seen here is the one from the options. A preset applied later can only turn it to
    // clean, so it cannot bring this conflict back.
    if (o.dither && o.mask == kMaskClassic) {
        error = "--dither goes with the clean mask (--mask classic writes the player's words)";
        return false;
    }
    if (o.preset >= 0 && !extraction) {
        error = "--preset goes with --center, --sides or --mix";
        return false;
    }
    if (!extraction && !upmix && o.vocalRemoverPath.empty()) {
        error = "nothing to do: give --center, --sides, --mix or --vocal-remover (see --help)";
        return false;
    }
    if (o.bassToSides && !extraction) {
        error = "--bass-to-sides and --bass-cutoff go with --center, --sides or --mix";
        return false;
    }
    // Compares with the defaults exactly; the values are copied and not computed, so an untouched
    // one is equal. An option that repeats its default passes.
    const EffectParams mask = paramsOf(o), defaults = defaultParams();
    for (ParamId id : {ParamPosition, ParamWidth, ParamBandLow, ParamBandHigh}) {
        if (mask[id] != defaults[id] && !extraction && !upmix) {
            error = "--position, --width and --band go with --center, --sides, --mix or --upmix";
            return false;
        }
    }
    // The sides level with --upmix has been refused above, so only the center level needs the
    // exception. Levels that come from a preset are not in o yet and do not count here.
    if (((o.centerLevelDb != 0.0 && !upmix) || o.sidesLevelDb != 0.0) && o.mixPath.empty()) {
        error = "--center-level and --sides-level go with --mix (--center-level with --upmix too)";
        return false;
    }
    if (!o.pluginPath.empty()) {
        error = "--plugin goes with --list or --about (midsplit runs the effects itself)";
        return false;
    }
    if (bareNumberInput(o, error)) return false;
    int stdinInputs = 0;
    // Each comparison adds 0 or 1.
    for (const std::string& input : o.inputs) stdinInputs += input == "-";
    if (stdinInputs > 1) {
        error = "standard input ('-') can be read only once";
        return false;
    }
    // Every output name with its option, the further names of an effect after its first.
    struct Named {
        int option;
        // Points into o, which stays unchanged for the whole check, so no name is copied.
        const std::string* name;
    };
    std::vector<Named> all;
    const std::vector<std::string>* more[] = {&o.moreCenterPaths, &o.moreSidesPaths, &o.moreMixPaths,
                                              &o.moreVocalRemoverPaths, &o.moreUpmixPaths};
    // Lists the names option by option, the first one ahead of the further ones. The index i is
    // stored with each, so messages can look up names and words.
    for (int i = 0; i < 5; ++i) {
        if (!outputs[i]->empty()) all.push_back({i, outputs[i]});
        for (const std::string& name : *more[i]) all.push_back({i, &name});
    }
    // Counts names, not effects: -c a.wav -c b.mp3 -s c.wav makes three.
    if (all.size() > std::size_t(kMaxOutputsPerRun)) {
        error = "at most " + std::to_string(kMaxOutputsPerRun) + " outputs in one run, not " +
                std::to_string(all.size()) + " (split the outputs over two runs)";
        return false;
    }
    int stdoutOutputs = 0;
    for (std::size_t k = 0; k < all.size(); ++k) {
        const int i = all[k].option;
        const std::string& name = *all[k].name;
        if (name == "-") ++stdoutOutputs;
        std::string why;
        if (!checkPattern(name, why)) {
            error = std::string(names[i]) + " '" + name + "': " + why;
            return false;
        }
        // Several inputs would overwrite each other in a fixed name. With three inputs, -c out.wav
        // is refused and the message suggests --center '{name}.center.wav'; '-' and names without
        // an extension get flac in the suggestion.
        if (o.inputs.size() > 1 && (name == "-" || !hasPlaceholder(name))) {
            const std::string ext = name == "-" || extensionOf(name).empty() ? "flac" : extensionOf(name);
            error = std::string(names[i]) + " '" + name + "' would be the same file for all " +
                    std::to_string(o.inputs.size()) + " inputs; put {name} in it, e.g. " + names[i] + " '{name}." +
                    words[i] + "." + ext + "'";
            return false;
        }
        if (o.width != SampleWidth::Input && isLossyName(name)) {
            error = "--bits does not apply to the lossy output '" + name + "' (Ogg, Opus and MP3 have no sample width)";
            return false;
        }
        // Compares each name with those before it, as written. '-' is left out because
        // stdoutOutputs counts it and has its own message.
        for (std::size_t j = 0; j < k; ++j)
            if (name != "-" && name == *all[j].name) {
                const int other = all[j].option;
                error = other == i ? std::string(names[i]) + " names '" + name + "' twice"
                                   : std::string(names[other]) + " and " + names[i] + " both name '" + name + "'";
                return false;
            }
    }
    if (stdoutOutputs > 1) {
        error = "only one output can go to standard output ('-')";
        return false;
    }
    return true;
}

}  // namespace

// The reference points into o and lives no longer than it. Kinds that break out of the switch get
// the vocal remover's name, Upmix among them, so ask upmixPaths for that one.
const std::string& outputPath(const CliOptions& o, EffectKind kind) {
    switch (kind) {
    case EffectKind::Center: return o.centerPath;
    case EffectKind::Sides: return o.sidesPath;
    case EffectKind::Mix: return o.mixPath;
    case EffectKind::VocalRemover:
    case EffectKind::Upmix: break;
    }
    return o.vocalRemoverPath;
}

std::vector<std::string> outputPaths(const CliOptions& o, EffectKind kind) {
    const std::string& first = outputPath(o, kind);
    // No first name means no names at all, since addPath fills the further ones only after it.
    if (first.empty()) return {};
    std::vector<std::string> paths = {first};
    // The last arm takes every kind not named before it, matching the fallback of outputPath.
    const std::vector<std::string>& more = kind == EffectKind::Center  ? o.moreCenterPaths
                                           : kind == EffectKind::Sides ? o.moreSidesPaths
                                           : kind == EffectKind::Mix   ? o.moreMixPaths
                                                                       : o.moreVocalRemoverPaths;
    paths.insert(paths.end(), more.begin(), more.end());
    return paths;
}

std::vector<std::string> upmixPaths(const CliOptions& o) {
    if (o.upmixPath.empty()) return {};
    std::vector<std::string> paths = {o.upmixPath};
    paths.insert(paths.end(), o.moreUpmixPaths.begin(), o.moreUpmixPaths.end());
    return paths;
}

EffectParams paramsOf(const CliOptions& o) {
    // Starting from the defaults keeps any parameter without an option at its normal value.
    // checkCombination calls this before the preset is applied and sees the options alone; a call
    // after parseOptions sees both.
    EffectParams params = defaultParams();
    params[ParamCenterLevel] = o.centerLevelDb;
    params[ParamSidesLevel] = o.sidesLevelDb;
    params[ParamBassToSides] = o.bassToSides ? 1.0 : 0.0;
    params[ParamBassCutoff] = o.bassCutoffHz;
    params[ParamPosition] = o.position;
    params[ParamWidth] = o.maskWidth;
    params[ParamBandLow] = o.bandLowHz;
    params[ParamBandHigh] = o.bandHighHz;
    params[ParamMask] = o.mask;
    return params;
}

std::string presetName(int index) {
    const std::string uri = kMixPresets[index].uri;
    // Takes what follows the last colon: a URI ending in ":dialogue" gives "dialogue". Without a
    // colon, npos + 1 wraps to 0 and the whole text is returned. index is not checked and has to
    // be from 0 to kMixPresetCount - 1.
    return uri.substr(uri.rfind(':') + 1);
}

namespace {

// A preset's settings for what the options did not set themselves: its
// levels for --mix, its mask for every output.
void applyPreset(CliOptions& o, const std::vector<int>& given) {
    if (o.preset < 0) return;
    const MixPreset& p = kMixPresets[o.preset];
    // Asks whether the option was typed, not whether its value differs from the default, so
    // --center-level 0 holds against a preset with another level.
    auto unset = [&given](int code) { return std::find(given.begin(), given.end(), code) == given.end(); };
    if (unset(kCenterLevel)) o.centerLevelDb = p.centerDb;
    if (unset(kSidesLevel)) o.sidesLevelDb = p.sidesDb;
    if (unset(kPosition)) o.position = p.mask.position;
    if (unset(kMaskWidth)) o.maskWidth = p.mask.width;
    // --band sets both ends at once: after --band :7000 the low end stays 0 and does not come from
    // the preset.
    if (unset(kBand)) {
        o.bandLowHz = p.mask.bandLowHz;
        o.bandHighHz = p.mask.bandHighHz;
    }
    if (unset(kMask)) o.mask = kMaskClean;
}

}  // namespace

ParseResult parseOptions(int argc, const char* const* argv, CliOptions& options, std::string& error) {
    options = CliOptions{};
    // getopt_long permutes its argument vector: give it a copy.
    std::vector<std::string> storage(argv, argv + argc);
    // The pointers lead into storage, so its strings must not change or move from here on. The
    // null at the end is the terminator C gives argv and is not counted in argc.
    std::vector<char*> args;
    for (std::string& arg : storage) args.push_back(&arg[0]);
    args.push_back(nullptr);
    // Keeps getopt_long from printing, since messages go out through error. Its state is global to
    // the process, so two parses must not run at the same time.
    opterr = 0;
    optind = 0;  // glibc: start afresh (also after an earlier parse)
    std::vector<int> seen;  // the options given, in order
    for (;;) {
        int index = -1;
        const int code = getopt_long(argc, args.data(), kShortOptions, kLongOptions, &index);
        if (code == -1) break;
        // The word getopt_long has just passed, used only in messages.
        const std::string given = args[optind - 1] ? args[optind - 1] : "";
        if (code == '?') {
            error = unknownOption(given, optopt);
            return ParseResult::UsageError;
        }
        if (code == ':') {
            // optopt holds the code of the option without a value, so a lone "-c" at the end reads
            // "--center needs a value".
            error = (optopt ? longName(optopt) : given) + " needs a value";
            return ParseResult::UsageError;
        }
        // optarg is null for options that take no value, and a std::string must not be built from
        // null.
        if (!apply(code, optarg ? optarg : "", options, error)) return ParseResult::UsageError;
        seen.push_back(code);
    }
    // getopt_long has moved the options before the inputs.
    for (int i = 1; i < optind; ++i) options.optionWords.push_back(args[i]);
    // What is left after the options are the inputs, in the order typed; words after "--" end up
    // here even if they begin with a dash.
    for (int i = optind; i < argc; ++i) options.inputs.push_back(args[i]);
    // The check has to come before the preset: a preset's levels would otherwise look like
    // --center-level or --sides-level and be refused without --mix.
    if (!checkCombination(options, error)) return ParseResult::UsageError;
    applyPreset(options, seen);
    return ParseResult::Ok;
}
