/*
 * Builds the text of --help as one string and prints nothing itself. helpText joins a fixed usage
 * text with two generated sections: the effects' outputs, drawn from kKinds, and the settings,
 * drawn from kMixControls, kParams and kMixPresets, so the ranges and defaults shown there follow
 * the tables the parser checks against. Generated entries go through optionLine, which sets the
 * description column, and their second lines are indented to that same column. The fixed sections
 * carry their numbers as plain text and do not follow the constants.
 */
#include "tools/midsplit/cli/help.h"

#include <cstdio>

#include "effects/effect_kind.h"
#include "effects/effect_table.h"
#include "effects/parameters.h"
#include "effects/presets.h"
#include "tools/midsplit/cli/options.h"

namespace {

// "  -c, --center FILE" and the like, the description from column 28.
std::string optionLine(char shortOption, const std::string& option, const std::string& text) {
    // With shortOption 0, four blanks take the place of "-c, ", so the long names line up whether
    // or not there is a letter.
    std::string line = std::string("  ") + (shortOption ? std::string("-") + shortOption + ", " : "    ") + option;
    // Pads to 28 characters, or adds one blank when the option already fills them, so the
    // description cannot run into the option. "  -c, --center FILE" has 19 characters and gets 9
    // blanks; an entry of 30 characters grows to 31.
    line.resize(line.size() < 28 ? 28 : line.size() + 1, ' ');
    return line + text + "\n";
}

// %g keeps six significant digits and drops trailing zeros: 120.0 reads "120" and 0.5 reads "0.5".
// From 1000000 on it would switch to an exponent, "1e+06".
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The outputs, one per effect kind.
std::string outputsHelp() {
    std::string text = "Outputs (FILE may be '-' for standard output):\n";
    // A kind added to kKinds shows up here by itself, but the parser knows it only once
    // kLongOptions and apply in options.cpp have their own entry for it.
    for (const KindInfo& kind : kKinds)
        text += optionLine(kind.shortOption, std::string("--") + kind.option + " FILE", kind.summary);
    // The 8 is plain text, while checkCombination enforces kMaxOutputsPerRun; change the two
    // together.
    return text + "  An output option given again writes the same audio to another file in\n"
                  "  the same pass (-c v.flac -c v.mp3), up to 8 files.\n";
}

// The parameters, with their ranges and defaults.
std::string settingsHelp() {
    std::string text = "Settings:\n";
    // As wide as optionLine's description column, so a second line continues right under the
    // first.
    const std::string indent(28, ' ');
    // The order of kMixControls is the order on the screen. The branches test a parameter's
    // properties before its id and the first match wins; a control that fits none prints nothing.
    // The high band edge has no branch of its own, since the entry of ParamBandLow describes both
    // ends.
    for (int c = 0; c < kMixControls.count; ++c) {
        const ParamInfo& p = kParams[kMixControls.ids[c]];
        const std::string option = std::string("--") + p.option;
        // Built for every control, but used only by the cutoff, width and band entries.
        const std::string range = number(p.minimum) + " to " + number(p.maximum);
        if (p.choices) {
            // kMaskClean and kMaskClassic serve as indexes into choices, so the order of the names
            // in the parameter table has to agree with these two values.
            text += optionLine(0, option + " M", std::string(p.choices[int(kMaskClean)]) +
                                                      " (default: never below 0, steadied over");
            text += indent + "neighbouring bins and windows) or " + p.choices[int(kMaskClassic)] + "\n";
        } else if (p.toggled) {
            // The switch itself holds no frequency; the number shown is the default of the
            // separate cutoff parameter.
            text += optionLine('b', option, std::string("keep everything below ") +
                                                number(kParams[ParamBassCutoff].defaultValue) + " Hz in the sides");
        } else if (p.silentBelow) {
            // %g prints no plus sign, so the text supplies it; this reads properly only while the
            // maximum of a level is not negative.
            text += optionLine(0, option + " DB", std::string(p.help) + " (--mix), up to +" + number(p.maximum));
            text += indent + "(default " + number(p.defaultValue) + "; " + number(p.minimum) +
                    " or below, or -inf: none of it)\n";
        } else if (p.id == ParamBassCutoff) {
            // The wording continues the entry of -b ("... below HZ instead"), so the cutoff has to
            // come after that switch in kMixControls.
            text += optionLine(0, option + " HZ", "... below HZ instead, " + range + " (implies -b)");
        } else if (p.id == ParamPosition) {
            // The ends are spelled out with their meaning rather than taken from range, so new
            // limits for the position need a change here by hand.
            text += optionLine(0, option + " P", "take what is panned at P instead of the center:");
            text += indent + "-1 (hard left) to 1 (hard right), default 0\n";
        } else if (p.id == ParamWidth) {
            text += optionLine(0, option + " W", "how far from P the extraction reaches, " + range + ",");
            text += indent + "in pan distance (default 1: hard-panned is out)\n";
        } else if (p.id == ParamBandLow) {
            // One option sets two parameters: its name comes from the low edge's row, and the high
            // edge adds only its limits.
            const ParamInfo& high = kParams[ParamBandHigh];
            text += optionLine(0, option + " LOW:HIGH", "extract only from LOW to HIGH Hz (LOW " + range + ",");
            text += indent + "HIGH " + number(high.minimum) + " to " + number(high.maximum) +
                    "; either may be left out)\n";
        }
    }
    // The presets: the plug-ins' table, named as on the command line.
    text += optionLine(0, "--preset NAME", "the levels (--mix), width and band of a use:");
    // The 28 blanks of the indent leave 50 characters of names before the limit of 78.
    std::string line = indent;
    for (int i = 0; i < kMixPresetCount; ++i) {
        // The separator belongs to the name before it, so its width counts towards the limit and a
        // broken line ends in a comma.
        const std::string name = presetName(i) + (i + 1 < kMixPresetCount ? ", " : "");
        // Breaks before the name that would pass 78 characters. With 70 on the line, "dialogue, "
        // adds 10 and makes 80, so the line is closed and the name opens the next one; with 68 it
        // comes to exactly 78 and stays.
        if (line.size() + name.size() > 78) {
            text += line + "\n";
            line = indent;
        }
        line += name;
    }
    // The loop closes a line only when another name follows, so the last one is added here.
    text += line + "\n" + indent + "(options given as well win over the preset's)\n";
    return text;
}

}  // namespace

// The upmix, format, batch and other options are typed by hand: a new entry in kLongOptions, or a
// changed limit such as that of --crossover or --buffer, needs its line here too. Keep lines
// within 79 columns and the final newline, as the header promises.
std::string helpText() {
    return "Usage: midsplit [options] INPUT...\n"
           "\n"
           "Splits a stereo recording into its center (what both channels share,\n"
           "typically the lead vocal, bass and kick) and its sides (everything else),\n"
           "mixes the two at chosen levels, or removes the vocal. All outputs of an\n"
           "input come from one pass over it, on every processor; each output is as\n"
           "long as the input and lines up with it frame for frame.\n"
           "\n" +
           outputsHelp() + "\n" + settingsHelp() + "\n" +
           "Upmix (an output like the others, without the stereo ones; WAV, RF64,\n"
           "FLAC, Ogg Vorbis or Opus, each saying which speaker a channel feeds):\n"
           "      --upmix FILE          the speakers of --layout: FL FR FC (3.0), + LFE\n"
           "                            SL SR (5.1), + BL BR before SL SR (7.1)\n"
           "      --layout L            3.0, 5.1 or 7.1 (default 5.1)\n"
           "      --center-level DB     the center speaker's level (default 0)\n"
           "      --surround-level DB   the surrounds' level (default 0)\n"
           "      --crossover HZ        the LFE's low pass, 40 to 250 (default 120)\n"
           "      --no-lfe              a silent LFE channel\n"
           "  The mask's --position, --width and --band move the center speaker's\n"
           "  part. Folded back (L = FL + 0.7071 (FC + SL + BL)) it is the input.\n"
           "\n"
           "Format:\n"
           "  An output's container follows its extension (.wav .flac .aiff .ogg .mp3\n"
           "  ...; none: as the input), with the input's sample width (lossy input:\n"
           "  16 bits) and rate. Integer outputs count the samples they clip.\n"
           "      --bits N              output sample width: 8, 16, 24, 32 or float\n"
           "      --dither              TPDF dither for an integer output narrower\n"
           "                            than the input (samples are rounded; the sides\n"
           "                            are the input minus the written center)\n"
           "  -t, --type EXT            container for '-' and names without extension\n"
           "      --quality Q           MP3: variable bitrate 0 (best) to 9, as lame -V;\n"
           "                            Ogg Vorbis: 0 to 10 (best), as oggenc -q\n"
           "      --bitrate KBPS        MP3: constant, 32 to 320, as lame -b; Opus: 12\n"
           "                            to 512 for both channels, as opusenc --bitrate\n"
           "      --compression N       FLAC: 0 (fastest) to 8 (smallest), as flac -N\n"
           "\n"
           "Several inputs:\n"
           "  Output names are patterns: {name} is the input's name without folder\n"
           "  and extension, {dir} its folder, {ext} its extension. An input that\n"
           "  fails is reported and the others are still done; inputs that are\n"
           "  midsplit's own outputs (by the patterns or their tags) are skipped.\n"
           "      --skip-existing       skip inputs whose outputs are all there and\n"
           "                            complete, made with these settings after the\n"
           "                            input last changed; the others are redone,\n"
           "                            saying why (AU, W64, MP3 keep no record: redone)\n"
           "      --manifest FILE       add a JSON line per input to FILE: status,\n"
           "                            frames, each output's size and sha256, the\n"
           "                            settings, the input's size and times, or the\n"
           "                            failure (never an input, output or FIFO)\n"
           "\n"
           "Other options:\n"
           "  -j, --jobs N              threads (default: one per processor)\n"
           "      --buffer FRAMES       frames per engine call, 1 to 32768 (default\n"
           "                            1024); the output does not depend on it\n"
           "  -f, --force               replace output files that already exist\n"
           "      --accept-short        accept an input that ends before its header\n"
           "                            says (with a warning)\n"
           "  -q, --quiet               no progress bar and no summary\n"
           "      --list                list the player's modules and their options\n"
           "      --about               show the plug-in's About text\n"
           "      --plugin PATH         the plug-in library --list names, --about reads\n"
           "      --version             show the version\n"
           "  -h, --help                show this help\n"
           "\n"
           "Examples:\n"
           "  midsplit song.flac -c vocal.flac -s band.flac\n"
           "  midsplit song.wav -m guide.wav --preset guide-vocal  # karaoke guide\n"
           "  midsplit film.wav -m clear.wav --preset dialogue     # dialogue\n"
           "  midsplit song.wav -s band.wav --bass-cutoff 120\n"
           "  midsplit song.wav -s band.wav --band 150:7000   # karaoke, keep bass, drums\n"
           "  midsplit song.wav -s band.wav --position -0.3  # the voice panned 30 % left\n"
           "  midsplit *.flac -c 'out/{name}.center.flac' -s 'out/{name}.sides.flac'\n"
           "  midsplit song.mp3 -s band.mp3 --quality 2\n"
           "  midsplit song.wav -c vocal.flac -c vocal.mp3   # one effect, two files\n"
           "  ffmpeg -i film.mkv -f wav - | midsplit - -m dialogue.flac --preset dialogue\n"
           "  cat song.wav | midsplit - -c - -t au | play -t au -\n"
           "  midsplit film.wav --upmix film.5.1.flac\n"
           "\n"
           "The input must have exactly two channels; '-', a FIFO, /dev/stdin or\n"
           "<(...) is read to its end first, an MP3 to its last frame. A format\n"
           "libsndfile does not know gets the ffmpeg command that feeds it in.\n"
           "Outputs are written to temporary files and put in place together when\n"
           "all are complete; the input is never overwritten.\n"
           "Exit status: 0 on success, 1 if any input failed, 2 on a usage error\n"
           "or a format that cannot be written (found before any work).\n";
}
