/*
 * Decides which libsndfile format an output file gets, working on format integers that combine a
 * container, an encoding and a byte order. chooseOutputFormat takes the container from the path's
 * extension, or from the input when there is none, then settles the encoding from the requested
 * width or the input's own and has libsndfile confirm the result. formatForLength is a second step
 * for when the length is known: it may swap WAV for RF64 or refuse the container. Both return 0
 * with a one-line error on failure, and no state is kept between calls.
 */
#include "tools/midsplit/outputs/audio_format.h"

#include <utility>

#include <sndfile.h>

#include <algorithm>
#include <initializer_list>

#include "tools/midsplit/cli/output_names.h"

namespace {

// The container and encoding occupy separate bits of the integer, so they can be masked out here
// and joined again with |.
int majorOf(int format) { return format & SF_FORMAT_TYPEMASK; }
int subOf(int format) { return format & SF_FORMAT_SUBMASK; }

bool isLossy(int sub) {
    return sub == SF_FORMAT_VORBIS || sub == SF_FORMAT_OPUS || sub == SF_FORMAT_MPEG_LAYER_I ||
           sub == SF_FORMAT_MPEG_LAYER_II || sub == SF_FORMAT_MPEG_LAYER_III;
}

}  // namespace

bool isCompressed(int format) {
    const int sub = subOf(format);
    // FLAC is recognised by its container because its encoding field holds a plain PCM width. ALAC
    // has encodings of its own and is recognised by those.
    return majorOf(format) == SF_FORMAT_FLAC || isLossy(sub) || sub == SF_FORMAT_ALAC_16 ||
           sub == SF_FORMAT_ALAC_20 || sub == SF_FORMAT_ALAC_24 || sub == SF_FORMAT_ALAC_32;
}

namespace {

// Extensions whose container libsndfile's own table names differently, or
// whose container implies a codec.
struct ExtensionFormat {
    const char* extension;
    int format;  // major | sub, sub 0 when the width decides
};

// Searched before libsndfile's list, so an entry here wins. An entry with an encoding also settles
// the codec, and chooseOutputFormat then refuses a sample width for it.
constexpr ExtensionFormat kExtensions[] = {
    {"wav", SF_FORMAT_WAV},          {"wave", SF_FORMAT_WAV},
    {"aif", SF_FORMAT_AIFF},         {"aiff", SF_FORMAT_AIFF},
    {"aifc", SF_FORMAT_AIFF},        {"flac", SF_FORMAT_FLAC},
    {"au", SF_FORMAT_AU},            {"snd", SF_FORMAT_AU},
    {"caf", SF_FORMAT_CAF},          {"w64", SF_FORMAT_W64},
    {"rf64", SF_FORMAT_RF64},        {"mat", SF_FORMAT_MAT5},
    {"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
    {"oga", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
    {"opus", SF_FORMAT_OGG | SF_FORMAT_OPUS},
    {"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
};

// The container (and implied codec) for an extension; 0 if unknown. Falls
// back to libsndfile's own list of major formats and their extensions.
int formatForExtension(const std::string& ext) {
    for (const ExtensionFormat& entry : kExtensions)
        if (ext == entry.extension) return entry.format;
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO info{};
        // The index goes in through `format`, and libsndfile overwrites the same field with the
        // container's format value, which is what gets returned.
        info.format = i;
        if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) == 0 && info.extension &&
            ext == info.extension)
            return info.format;
    }
    return 0;
}

bool canWrite(int format, int sampleRate) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    // Every check is made for stereo, so a format that passes is only known to work with two
    // channels.
    info.channels = 2;
    info.format = format;
    return sf_format_check(&info) != 0;
}

// The first of `subs` the container can hold, or 0.
int firstWritable(int major, std::initializer_list<int> subs, int sampleRate) {
    // The order of `subs` is the order of preference.
    for (int sub : subs)
        if (canWrite(major | sub, sampleRate)) return major | sub;
    return 0;
}

std::string majorName(int format) {
    SF_FORMAT_INFO info{};
    info.format = majorOf(format);
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) != 0 || !info.name) return "audio";
    const std::string name = info.name;
    // Keeps the first word, so "WAV (Microsoft)" becomes "WAV". A name without a space is kept
    // whole, as find returns npos.
    return name.substr(0, name.find(' '));
}

std::string widthName(SampleWidth width) {
    switch (width) {
    case SampleWidth::Bits8: return "8-bit";
    case SampleWidth::Bits16: return "16-bit";
    case SampleWidth::Bits24: return "24-bit";
    case SampleWidth::Bits32: return "32-bit";
    case SampleWidth::Float: return "floating-point";
    case SampleWidth::Input: break;
    }
    return "these";
}

int formatForWidth(int major, SampleWidth width, int sampleRate) {
    switch (width) {
    // Containers differ in which 8-bit form they hold: WAV takes only unsigned samples, so the
    // signed try fails there and the second one is used.
    case SampleWidth::Bits8: return firstWritable(major, {SF_FORMAT_PCM_S8, SF_FORMAT_PCM_U8}, sampleRate);
    case SampleWidth::Bits16: return firstWritable(major, {SF_FORMAT_PCM_16}, sampleRate);
    case SampleWidth::Bits24: return firstWritable(major, {SF_FORMAT_PCM_24}, sampleRate);
    case SampleWidth::Bits32: return firstWritable(major, {SF_FORMAT_PCM_32}, sampleRate);
    case SampleWidth::Float: return firstWritable(major, {SF_FORMAT_FLOAT}, sampleRate);
    case SampleWidth::Input: break;
    }
    // Input is not a width in itself. Callers resolve it first through inputWidthFormat or
    // inputWidth.
    return 0;
}

// The width an input keeps in another container: its own, floats as floats
// (doubles as doubles where possible); a lossy input has none, so it takes
// 16 bits where the container holds them.
SampleWidth inputWidth(int inputFormat) {
    // Uses the decoded width, so 20-bit ALAC counts as 24 bits and mu-law as 16.
    const SampleKind kind = sampleKindOf(inputFormat);
    if (kind.isFloat) return SampleWidth::Float;
    switch (kind.bps) {
    case 8: return SampleWidth::Bits8;
    case 16: return SampleWidth::Bits16;
    case 24: return SampleWidth::Bits24;
    default: return SampleWidth::Bits32;
    }
}

int inputWidthFormat(int inputFormat, int major, int sampleRate) {
    // Lossy and double inputs must be handled before the general case. sampleKindOf reports both
    // as 32-bit floats, so a Vorbis input would otherwise become a float WAV instead of a 16-bit
    // one, and a double input would always lose precision.
    const int sub = subOf(inputFormat);
    // As ffmpeg and sox decode it.
    if (isLossy(sub)) return firstWritable(major, {SF_FORMAT_PCM_16, SF_FORMAT_PCM_24, SF_FORMAT_FLOAT}, sampleRate);
    if (sub == SF_FORMAT_DOUBLE) return firstWritable(major, {SF_FORMAT_DOUBLE, SF_FORMAT_FLOAT}, sampleRate);
    return formatForWidth(major, inputWidth(inputFormat), sampleRate);
}

}  // namespace

// Gives the width a sample needs once decoded, not the width stored: 4-bit ADPCM variants decode
// to 16 bits, and odd widths round up, such as 12 to 16 and 20 to 24. An encoding not listed
// counts as float.
SampleKind sampleKindOf(int format) {
    switch (subOf(format)) {
    case SF_FORMAT_PCM_S8: case SF_FORMAT_PCM_U8: case SF_FORMAT_DPCM_8:
        return {8, false};
    case SF_FORMAT_PCM_16: case SF_FORMAT_DPCM_16: case SF_FORMAT_DWVW_12: case SF_FORMAT_DWVW_16:
    case SF_FORMAT_ALAC_16: case SF_FORMAT_ULAW: case SF_FORMAT_ALAW: case SF_FORMAT_IMA_ADPCM:
    case SF_FORMAT_MS_ADPCM: case SF_FORMAT_GSM610: case SF_FORMAT_VOX_ADPCM:
    case SF_FORMAT_NMS_ADPCM_16: case SF_FORMAT_NMS_ADPCM_24: case SF_FORMAT_NMS_ADPCM_32:
    case SF_FORMAT_G721_32: case SF_FORMAT_G723_24: case SF_FORMAT_G723_40:
        return {16, false};
    case SF_FORMAT_PCM_24: case SF_FORMAT_DWVW_24: case SF_FORMAT_ALAC_20: case SF_FORMAT_ALAC_24:
        return {24, false};
    case SF_FORMAT_PCM_32: case SF_FORMAT_ALAC_32: case SF_FORMAT_DWVW_N:
        return {32, false};
    default:  // float, double, lossy codecs: decoded as floats
        return {32, true};
    }
}

// The wider side wins: a 16-bit input with a 24-bit output is processed at 24 bits, so the added
// precision reaches the file.
int processingBps(SampleKind input, SampleKind output) { return std::max(input.bps, output.bps); }

int chooseOutputFormat(int inputFormat, const std::string& path, SampleWidth width, int sampleRate,
                       std::string& error) {
    const std::string ext = extensionOf(path);
    // Only the container is taken from the input here. Its encoding is looked at further down,
    // where the requested width counts as well.
    int byExtension = majorOf(inputFormat);
    if (!ext.empty()) {
        byExtension = formatForExtension(ext);
        if (byExtension == 0) {
            error = "cannot tell an audio format from the extension '." + ext + "' of '" + path +
                    "' (use .wav, .flac, .aiff, .ogg, .mp3, ...)";
            return 0;
        }
    }
    const int major = majorOf(byExtension);
    const bool sameContainer = major == majorOf(inputFormat);
    // Byte order is carried over only within the same container. Another container gets its
    // default, since it may not accept the input's order.
    const int endian = sameContainer ? (inputFormat & SF_FORMAT_ENDMASK) : 0;

    int format = 0;
    if (subOf(byExtension) != 0 || (sameContainer && isLossy(subOf(inputFormat)))) {
        // A lossy codec has no sample width to choose.
        if (width != SampleWidth::Input) {
            error = "--bits does not apply to " + majorName(byExtension) + " output ('" + path + "')";
            return 0;
        }
        // A codec named by the extension comes before the input's own, so .ogg gives Vorbis for
        // any input. Otherwise the input's lossy encoding is kept.
        format = subOf(byExtension) != 0 ? byExtension : (inputFormat & ~SF_FORMAT_ENDMASK);
    } else if (width == SampleWidth::Input && sameContainer) {
        // Same container and no width asked for: the encoding is copied exactly, including ones
        // that have no --bits value, such as mu-law or double.
        format = inputFormat & ~SF_FORMAT_ENDMASK;
    } else {
        // A 24-bit WAV written to .flac becomes 24-bit FLAC. A float WAV written to .flac gives 0,
        // as FLAC holds integers only, and the block below explains that to the user.
        format = width == SampleWidth::Input ? inputWidthFormat(inputFormat, major, sampleRate)
                                              : formatForWidth(major, width, sampleRate);
        if (format == 0) {
            const SampleWidth wanted = width == SampleWidth::Input ? inputWidth(inputFormat) : width;
            // The widest width the container holds, and a container that holds this one.
            std::string widest;
            const std::pair<SampleWidth, const char*> widths[] = {{SampleWidth::Bits32, "32"},
                                                                 {SampleWidth::Bits24, "24"},
                                                                 {SampleWidth::Bits16, "16"}};
            // Goes from wide to narrow and keeps the first hit, so FLAC ends with "24". If none
            // fits, the message leaves out the --bits advice.
            for (const auto& [w, word] : widths)
                if (widest.empty() && formatForWidth(major, w, sampleRate) != 0) widest = word;
            // A dot before the last slash belongs to a folder: "v1.2/song" has no extension, so
            // the suggested name is "v1.2/song.wav" and not "v1.wav".
            const std::size_t dot = path.find_last_of('.'), slash = path.find_last_of('/');
            // A path of "-" or one that starts with "stdout." stands for standard output.
            // Suggesting another file name would not help there, so the message offers -t au.
            const bool named = path != "-" && path.rfind("stdout.", 0) != 0;
            const std::string stem = dot == std::string::npos || (slash != std::string::npos && dot < slash)
                                         ? path : path.substr(0, dot);
            error = majorName(byExtension) + " cannot hold " + widthName(wanted) + " samples ('" + path + "'); " +
                    (widest.empty() ? std::string() : "write --bits " + widest + " (its widest) or ") +
                    "give another container, " + (named ? "e.g. '" + stem + ".wav'" : "e.g. -t au");
            return 0;
        }
    }
    format |= endian;
    // Formats copied from the input or fixed by the extension have not been checked before this
    // point, and the byte order has only just been added to the others.
    if (!canWrite(format, sampleRate)) {
        error = "libsndfile cannot write " + describeFormat(format) + " at " + std::to_string(sampleRate) +
                " Hz ('" + path + "')";
        return 0;
    }
    return format;
}

namespace {

// Bytes a sample takes at most in `format` (compressed encodings take less).
int64_t sampleBytes(int format) {
    switch (subOf(format)) {
    case SF_FORMAT_PCM_S8: case SF_FORMAT_PCM_U8: return 1;
    case SF_FORMAT_PCM_24: return 3;
    case SF_FORMAT_PCM_32: case SF_FORMAT_FLOAT: return 4;
    case SF_FORMAT_DOUBLE: return 8;
    default: return 2;
    }
}

// Room the headers and chunks take besides the audio.
constexpr int64_t kHeaderAllowance = 1 << 20;
// The largest number a 32-bit size field can hold, one byte short of 4 GiB.
constexpr int64_t kMax32BitSize = 0xFFFFFFFFll;

bool hasWavSizes(int major) { return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX; }

// Containers missing from this list are passed by formatForLength at any length.
bool has32BitSizes(int major) {
    return hasWavSizes(major) || major == SF_FORMAT_AIFF || major == SF_FORMAT_AU || major == SF_FORMAT_SVX ||
           major == SF_FORMAT_MAT4 || major == SF_FORMAT_MAT5 || major == SF_FORMAT_VOC;
}

}  // namespace

int formatForLength(int format, int64_t frames, const std::string& path, std::string& error, int channels) {
    const int major = majorOf(format);
    if (!has32BitSizes(major) || isLossy(subOf(format))) return format;
    // Dividing the limit avoids the overflow that multiplying a huge frame count could cause. For
    // 16-bit stereo the limit is (4294967295 - 1048576) / 4 = 1073479679 frames, about 6.8 hours
    // at 44100 Hz. A negative count means the length is unknown and never fits.
    const bool fits = frames >= 0 && frames <= (kMax32BitSize - kHeaderAllowance) / (channels * sampleBytes(format));
    if (fits) return format;
    // RF64 is WAV with 64-bit sizes, so a long WAV, or one of unknown length, keeps its encoding
    // and needs no error. The other containers in the list have no such twin here and are refused.
    if (hasWavSizes(major)) return SF_FORMAT_RF64 | subOf(format);
    error = majorName(format) + " cannot hold more than 4 GiB, and '" + path + "' would be " +
            (frames < 0 ? std::string("of unknown length") : "larger") + "; use .w64, .caf, .rf64 or .flac";
    return 0;
}

bool rf64MayShrink(int chosenFormat, int requestedFormat) {
    // True only when RF64 stands in for a requested WAV. A file asked for as .rf64 gives false and
    // keeps its container.
    return majorOf(chosenFormat) == SF_FORMAT_RF64 && hasWavSizes(majorOf(requestedFormat));
}

std::string describeFormat(int format) {
    const int sub = subOf(format);
    std::string encoding;
    switch (sub) {
    case SF_FORMAT_PCM_S8: case SF_FORMAT_PCM_U8: encoding = "8-bit"; break;
    case SF_FORMAT_PCM_16: encoding = "16-bit"; break;
    case SF_FORMAT_PCM_24: encoding = "24-bit"; break;
    case SF_FORMAT_PCM_32: encoding = "32-bit"; break;
    case SF_FORMAT_FLOAT: encoding = "32-bit float"; break;
    case SF_FORMAT_DOUBLE: encoding = "64-bit float"; break;
    default: {
        SF_FORMAT_INFO info{};
        // An encoding alone, without a container, is enough for this query. If libsndfile has no
        // name for it, the text ends in "encoded", as in "WAV, encoded".
        info.format = sub;
        encoding = sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.name
                       ? info.name
                       : "encoded";
    }
    }
    return majorName(format) + ", " + encoding;
}
