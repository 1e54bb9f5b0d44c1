// The command line of midsplit, parsed into one plain record.
//
// parseOptions never prints and never exits: it fills `options` and returns
// Ok, or returns UsageError with a one-line `error` (no program name, no
// newline). It uses getopt_long: "--name VALUE", "--name=VALUE", "-x VALUE",
// "-xVALUE", combined short flags ("-qf"), unambiguous long prefixes, "--"
// ends the options, and "-" is a file name (standard input or output).
#pragma once

#include <string>
#include <vector>

#include "effects/effect_kind.h"
#include "effects/parameters.h"

enum class SampleWidth { Input, Bits8, Bits16, Bits24, Bits32, Float };

// Encoder settings as lame, oggenc, opusenc and flac users give them; each
// unset until given.
struct EncoderSettings {
    double quality = -1;  // --quality: MP3 VBR 0 (best) to 9 as lame -V; Ogg Vorbis 0 to 10 as oggenc -q
    int bitrateKbps = 0;  // --bitrate: MP3 CBR as lame -b; Opus, both channels, as opusenc --bitrate
    int compression = -1; // --compression: FLAC 0 (fastest) to 8 (smallest) as flac -0 ... -8
};

struct CliOptions {
    std::vector<std::string> inputs;  // "-": standard input
    std::vector<std::string> optionWords;  // the command line without its inputs, for hints
    // Output names, or patterns with {name}, {dir}, {ext} of each input; "-": standard output.
    std::string centerPath;        // --center: the center (with or without bass)
    std::string sidesPath;         // --sides: the sides (with or without bass)
    std::string mixPath;           // --mix: sides and center at their levels
    std::string vocalRemoverPath;  // --vocal-remover: the classic vocal remover
    std::string upmixPath;         // --upmix: the speakers of --layout (runs alone, one input)
    // Further names for an effect given again (--center a.flac --center a.mp3): the same audio in
    // another file, written in the same pass and committed with the others.
    std::vector<std::string> moreCenterPaths, moreSidesPaths, moreMixPaths, moreVocalRemoverPaths, moreUpmixPaths;
    int layout = -1;               // --layout: an index into kLayouts; -1: the default (5.1)
    double surroundLevelDb = 0.0;  // --surround-level
    double crossoverHz = 120.0;    // --crossover: the LFE's low pass
    bool lfe = true;               // --no-lfe: a silent LFE channel
    // The effects' parameters (effects/parameters.h), checked against their ranges.
    bool bassToSides = false;      // no center below bassCutoffHz
    double bassCutoffHz = kParams[ParamBassCutoff].defaultValue;
    double centerLevelDb = 0.0;    // --mix levels; kLevelFloorDb or less: silence
    double sidesLevelDb = 0.0;
    double position = 0.0;         // --position: where the extracted part is panned, -1 .. 1
    double maskWidth = 1.0;        // --width: the pan distance at which the mask closes
    double bandLowHz = 0.0;        // --band LOW:HIGH; 0 and the top: no cutoff
    double bandHighHz = kBandMaxHz;
    double mask = kMaskClean;      // --mask classic|clean (ParamMask's values)
    bool dither = false;           // --dither: TPDF dither for an integer output narrower than the input
    int preset = -1;               // --preset: an index into kMixPresets (its settings already applied)
    SampleWidth width = SampleWidth::Input;
    std::string type;              // container (an extension) for "-" and names without one
    EncoderSettings encoder;
    bool skipExisting = false;     // inputs whose outputs are all there and complete are skipped
    std::string manifestPath;      // one line per input: outputs, frames, sha256, or the failure
    int jobs = 0;                  // worker threads; 0: one per processor
    int bufferFrames = 1024;
    std::string pluginPath;        // for --list / --about; empty: the installed library
    bool force = false;
    bool acceptShort = false;      // an input shorter than its header says is not an error
    bool quiet = false;
    bool help = false;
    bool version = false;
    bool list = false;
    bool about = false;
};

enum class ParseResult { Ok, UsageError };

// Frames per engine call; the output does not depend on it.
constexpr int kMaxBufferFrames = 32768;
constexpr int kMaxJobs = 256;
// Output files one run writes for an input (the commit's kMaxOutputs).
constexpr int kMaxOutputsPerRun = 8;

ParseResult parseOptions(int argc, const char* const* argv, CliOptions& options, std::string& error);

// A preset's name on the command line: its URI's last part ("karaoke",
// "a-cappella", ...).
std::string presetName(int index);

// The output name (pattern) the options give for an effect kind; empty: none.
const std::string& outputPath(const CliOptions& options, EffectKind kind);
// Every name given for an effect kind (or the upmix), in the order given.
std::vector<std::string> outputPaths(const CliOptions& options, EffectKind kind);
std::vector<std::string> upmixPaths(const CliOptions& options);

// The parameters the options give, for the effects' description.
EffectParams paramsOf(const CliOptions& options);

