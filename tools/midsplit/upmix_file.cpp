/*
 * Turns one stereo file into a multichannel one, a block at a time, through the upmix engine.
 * runUpmixFile makes its checks first (existing output, stereo input, output not the input, a
 * writable format), so a refusal there leaves nothing on disk. It then starts the engine, and
 * upmixFrames carries samples from the input through planar buffers to a temporary file, dropping
 * the engine's delay. Only a finished file is renamed to the requested path. Helpers hand an error
 * text back through a string, and runUpmixFile prints it and returns the exit code.
 */
#include "tools/midsplit/upmix_file.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "effects/upmix.h"

namespace {

// Frames handled per round; every buffer in upmixFrames is sized from it, so no round may exceed
// it.
constexpr int kBlock = 8192;

// Returns the code it is given, so a caller can report and leave in one statement.
int fail(const std::string& message, int code = 1) {
    std::fprintf(stderr, "midsplit: %s\n", message.c_str());
    return code;
}

// A dot counts only after the last slash: "a.b/c" has its dot at 1 and its slash at 3, so the
// result is empty. Only ASCII letters are lowered, whatever the locale.
std::string lowerExtension(const std::string& path) {
    const std::size_t slash = path.rfind('/'), dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext;
}

// The output's libsndfile format: the container from the extension, the
// sample width from --bits, else the input's (float where FLAC has none).
int outputFormat(const std::string& path, int inputFormat, SampleWidth width, std::string& error) {
    const std::string ext = lowerExtension(path);
    const int major = ext == "wav" ? SF_FORMAT_WAVEX : ext == "flac" ? SF_FORMAT_FLAC : 0;
    if (!major) {
        error = "--upmix writes WAV or FLAC (.wav, .flac), not '" + path + "'";
        return 0;
    }
    const int in = inputFormat & SF_FORMAT_SUBMASK;
    // Only 16, 24 and 32-bit PCM carry over from the input; any other encoding, 8-bit included,
    // starts out as float.
    int sub = in == SF_FORMAT_PCM_16 || in == SF_FORMAT_PCM_24 || in == SF_FORMAT_PCM_32 ? in : SF_FORMAT_FLOAT;
    switch (width) {
    case SampleWidth::Input: break;
    // FLAC stores 8-bit samples signed, WAV unsigned.
    case SampleWidth::Bits8: sub = major == SF_FORMAT_FLAC ? SF_FORMAT_PCM_S8 : SF_FORMAT_PCM_U8; break;
    case SampleWidth::Bits16: sub = SF_FORMAT_PCM_16; break;
    case SampleWidth::Bits24: sub = SF_FORMAT_PCM_24; break;
    case SampleWidth::Bits32: sub = SF_FORMAT_PCM_32; break;
    case SampleWidth::Float: sub = SF_FORMAT_FLOAT; break;
    }
    // A width the user asked for is refused rather than changed, while an inherited one falls back
    // to 24 bits: a float WAV going to .flac becomes 24-bit, but with --bits 32 it is an error.
    if (major == SF_FORMAT_FLAC && (sub == SF_FORMAT_PCM_32 || sub == SF_FORMAT_FLOAT)) {
        if (width != SampleWidth::Input) {
            error = "FLAC holds up to 24 bits: choose --bits 8, 16 or 24 for '" + path + "'";
            return 0;
        }
        sub = SF_FORMAT_PCM_24;
    }
    return major | sub;
}

// The switch has no default, so a compiler can warn when a new Speaker lacks a case.
int channelMapOf(Speaker s) {
    switch (s) {
    case Speaker::FrontLeft: return SF_CHANNEL_MAP_LEFT;
    case Speaker::FrontRight: return SF_CHANNEL_MAP_RIGHT;
    case Speaker::Center: return SF_CHANNEL_MAP_CENTER;
    case Speaker::Lfe: return SF_CHANNEL_MAP_LFE;
    case Speaker::BackLeft: return SF_CHANNEL_MAP_REAR_LEFT;
    case Speaker::BackRight: return SF_CHANNEL_MAP_REAR_RIGHT;
    case Speaker::SideLeft: return SF_CHANNEL_MAP_SIDE_LEFT;
    case Speaker::SideRight: return SF_CHANNEL_MAP_SIDE_RIGHT;
    }
    return SF_CHANNEL_MAP_INVALID;
}

// Owns the handle and closes it on every return path. Don't copy one: both copies would close the
// same handle.
struct SoundFile {
    SNDFILE* file = nullptr;
    ~SoundFile() {
        if (file) sf_close(file);
    }
};

// Feeds the input, then kUpmixLatency frames of silence, and writes the
// output from kUpmixLatency frames on: as long as the input, aligned.
bool upmixFrames(SNDFILE* in, SNDFILE* out, Upmix& upmix, const UpmixLayout& layout, sf_count_t frames,
                 std::string& error) {
    // Two samples per frame: the input must be stereo, which runUpmixFile checks before calling.
    std::vector<float> interleaved(2 * kBlock), left(kBlock), right(kBlock);
    std::vector<std::vector<float>> speakers(layout.channels, std::vector<float>(kBlock));
    std::vector<float> outFrames(std::size_t(layout.channels) * kBlock);
    float* outs[kMaxUpmixChannels] = {};
    for (int ch = 0; ch < layout.channels; ++ch) outs[ch] = speakers[ch].data();
    // skip is what remains of the engine's delay to discard; written, not read, ends the loop, so
    // rounds go on after the input is used up.
    sf_count_t read = 0, skip = kUpmixLatency, written = 0;
    while (written < frames) {
        sf_count_t n = kBlock;
        if (read < frames) {
            n = sf_readf_float(in, interleaved.data(), kBlock);
            if (n <= 0) {
                error = "the input ended after " + std::to_string(read) + " of its " + std::to_string(frames) +
                        " frames";
                return false;
            }
            read += n;
        } else {
            // The silence pushes out the tail still held in the engine. These rounds are always
            // whole blocks.
            std::fill(interleaved.begin(), interleaved.end(), 0.0f);
        }
        for (sf_count_t i = 0; i < n; ++i) left[i] = interleaved[2 * i], right[i] = interleaved[2 * i + 1];
        upmixProcess(upmix, left.data(), right.data(), outs, int(n));
        // The delay may span several rounds. Were it 10000 frames, the first full block would be
        // dropped whole, and the second would lose 1808 and keep 6384.
        const sf_count_t from = skip < n ? skip : n;
        skip -= from;
        sf_count_t count = n - from;
        // Cuts the surplus that the last block of silence brings, so the output never outgrows the
        // input.
        if (count > frames - written) count = frames - written;
        for (sf_count_t i = 0; i < count; ++i)
            for (int ch = 0; ch < layout.channels; ++ch)
                outFrames[std::size_t(i) * layout.channels + ch] = speakers[ch][from + i];
        if (count > 0 && sf_writef_float(out, outFrames.data(), count) != count) {
            error = std::string("cannot write the upmix: ") + sf_strerror(out);
            return false;
        }
        written += count;
    }
    return true;
}

}  // namespace

int runUpmixFile(const CliOptions& o) {
    const UpmixLayout& layout = kLayouts[o.layout >= 0 ? o.layout : kDefaultLayout];
    const std::string& inPath = o.inputs[0];
    const std::string& outPath = o.upmixPath;
    struct stat st;
    // lstat also sees a symbolic link whose target is missing, which stat would report as absent.
    if (!o.force && lstat(outPath.c_str(), &st) == 0)
        return fail("'" + outPath + "' exists: give --force to replace it");
    SF_INFO inInfo{};
    SoundFile in;
    in.file = sf_open(inPath.c_str(), SFM_READ, &inInfo);
    // With no handle to ask, a null argument gets the error of the failed open.
    if (!in.file) return fail("cannot read '" + inPath + "': " + sf_strerror(nullptr));
    if (inInfo.channels != 2)
        return fail("'" + inPath + "' has " + std::to_string(inInfo.channels) + " channels; the upmix takes stereo");
    struct stat inStat, outStat;
    // Device and inode are compared because two different paths can name one file, through a link
    // for instance. This holds even with --force; an output that does not exist yet fails stat and
    // passes.
    if (stat(inPath.c_str(), &inStat) == 0 && stat(outPath.c_str(), &outStat) == 0 && inStat.st_dev == outStat.st_dev &&
        inStat.st_ino == outStat.st_ino)
        return fail("'" + outPath + "' is the input: the input is never written over");
    std::string error;
    SF_INFO outInfo{};
    outInfo.samplerate = inInfo.samplerate;
    outInfo.channels = layout.channels;
    outInfo.format = outputFormat(outPath, inInfo.format, o.width, error);
    if (!outInfo.format) return fail(error, 2);
    // Beside the output, so the rename stays within one directory; the process id keeps
    // simultaneous runs apart. The odd ending does no harm, as the format comes from outInfo.
    const std::string temporary = outPath + ".ms-upmix-" + std::to_string(getpid());
    std::unique_ptr<Upmix, void (*)(Upmix*)> upmix(upmixCreate(), upmixDestroy);
    if (!upmix) return fail("out of memory");
    EffectParams params = paramsOf(o);
    UpmixControls controls;
    controls.surroundLevelDb = o.surroundLevelDb;
    controls.crossoverHz = o.crossoverHz;
    controls.lfe = o.lfe;
    if (!upmixStart(*upmix, layout, params, controls, inInfo.samplerate)) return fail("out of memory");
    bool ok = false;
    {
        SoundFile out;
        out.file = sf_open(temporary.c_str(), SFM_WRITE, &outInfo);
        if (!out.file) return fail("cannot write '" + outPath + "': " + sf_strerror(nullptr));
        int map[kMaxUpmixChannels];
        for (int ch = 0; ch < layout.channels; ++ch) map[ch] = channelMapOf(layout.order[ch]);
        // Set before any frames are written, because the map goes into the header. The map lists
        // speakers in the layout's order, the order upmixFrames interleaves them in. The result is
        // not checked, so a container that takes no map is still written.
        sf_command(out.file, SFC_SET_CHANNEL_MAP_INFO, map, int(sizeof(int)) * layout.channels);
        // Without clipping, samples beyond full scale could wrap around when converted to
        // integers.
        sf_command(out.file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
        // An input of zero frames succeeds at once and yields an output with no audio.
        ok = upmixFrames(in.file, out.file, *upmix, layout, inInfo.frames, error);
        if (ok && sf_close(out.file) != 0) {
            ok = false;
            error = "cannot finish '" + outPath + "'";
        }
        if (ok) out.file = nullptr;
    }
    // The rename replaces an existing output in one step, so other programs see the old file or
    // the complete new one.
    if (ok && std::rename(temporary.c_str(), outPath.c_str()) != 0) {
        ok = false;
        error = "cannot put '" + outPath + "' in place: " + std::strerror(errno);
    }
    if (!ok) {
        // Only the temporary file is removed; an earlier output at the requested path stays as it
        // was.
        unlink(temporary.c_str());
        return fail(error);
    }
    if (!o.quiet)
        std::printf("%s: %s upmix, %lld frames -> %s\n", inPath.c_str(), layout.name, (long long)inInfo.frames,
                    outPath.c_str());
    return 0;
}
