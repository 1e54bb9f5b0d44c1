// Which format an output is written in, and which width the plug-in gets.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <string>

#include "tools/midsplit/outputs/audio_format.h"

namespace {

// One row of the table: an input format, an output path and a requested width, with the format
// they should give. The message is a fragment to look for in the error and is read only for
// refusals, so accepted rows leave it empty.
struct FormatCase {
    int input;
    const char* path;
    SampleWidth width;
    int expected;  // 0: refused
    const char* message;
};

TEST(AudioFormat, OutputFollowsExtensionAndKeepsWidth) {
    // The paths matter as much as the formats. "o.FLAC" shows that the extension's case is
    // ignored, "out" that a path without an extension keeps the input's container, and "dir.d/o"
    // that a dot in a folder name is not taken for an extension. The 8-bit rows change sign with
    // the container: WAV holds them unsigned, AIFF signed.
    const FormatCase cases[] = {
        // Same container: the input's own encoding, whatever it is.
        {SF_FORMAT_WAV | SF_FORMAT_PCM_U8, "o.wav", SampleWidth::Input, SF_FORMAT_WAV | SF_FORMAT_PCM_U8, ""},
        {SF_FORMAT_WAV | SF_FORMAT_ULAW, "o.wav", SampleWidth::Input, SF_FORMAT_WAV | SF_FORMAT_ULAW, ""},
        {SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "o.FLAC", SampleWidth::Input, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, ""},
        {SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, "out", SampleWidth::Input, SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, ""},
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, "dir.d/o", SampleWidth::Input, SF_FORMAT_WAV | SF_FORMAT_FLOAT, ""},
        {SF_FORMAT_OGG | SF_FORMAT_VORBIS, "o.ogg", SampleWidth::Input, SF_FORMAT_OGG | SF_FORMAT_VORBIS, ""},
        // Another container: the same width in it.
        {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "o.wav", SampleWidth::Input, SF_FORMAT_WAV | SF_FORMAT_PCM_16, ""},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_U8, "o.aiff", SampleWidth::Input, SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, ""},
        {SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, "o.wav", SampleWidth::Input, SF_FORMAT_WAV | SF_FORMAT_PCM_U8, ""},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_24, "o.aif", SampleWidth::Input, SF_FORMAT_AIFF | SF_FORMAT_PCM_24, ""},
        {SF_FORMAT_WAV | SF_FORMAT_DOUBLE, "o.caf", SampleWidth::Input, SF_FORMAT_CAF | SF_FORMAT_DOUBLE, ""},
        // Lossy input has no width: 16 bits, as ffmpeg and sox decode it.
        {SF_FORMAT_OGG | SF_FORMAT_VORBIS, "o.wav", SampleWidth::Input, SF_FORMAT_WAV | SF_FORMAT_PCM_16, ""},
        {SF_FORMAT_OGG | SF_FORMAT_VORBIS, "o.flac", SampleWidth::Input, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, ""},
        {SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, "o.wav", SampleWidth::Float, SF_FORMAT_WAV | SF_FORMAT_FLOAT, ""},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, "o.ogg", SampleWidth::Input, SF_FORMAT_OGG | SF_FORMAT_VORBIS, ""},
        {SF_FORMAT_WAV | SF_FORMAT_ULAW, "o.flac", SampleWidth::Input, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, ""},
        // An explicit width.
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, "o.wav", SampleWidth::Bits24, SF_FORMAT_WAV | SF_FORMAT_PCM_24, ""},
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, "o.flac", SampleWidth::Bits16, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, ""},
        {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "o.wav", SampleWidth::Float, SF_FORMAT_WAV | SF_FORMAT_FLOAT, ""},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, "o.wav", SampleWidth::Bits8, SF_FORMAT_WAV | SF_FORMAT_PCM_U8, ""},
        // Refusals.
        {SF_FORMAT_WAV | SF_FORMAT_PCM_32, "o.flac", SampleWidth::Input, 0, "FLAC cannot hold 32-bit samples"},
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, "o.flac", SampleWidth::Input, 0, "FLAC cannot hold floating-point"},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, "o.flac", SampleWidth::Float, 0, "FLAC cannot hold floating-point"},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, "o.xyz", SampleWidth::Input, 0, "extension '.xyz'"},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, "o.mp3", SampleWidth::Bits24, 0, "--bits does not apply"},
    };
    for (const FormatCase& c : cases) {
        // A fresh string for each row, so a message left by an earlier refusal cannot satisfy a
        // later one.
        std::string error;
        const int format = chooseOutputFormat(c.input, c.path, c.width, 44100, error);
        // Hex keeps the two halves of a libsndfile format readable: WAV with PCM_16 prints as
        // 10002, container first and encoding last.
        EXPECT_EQ(format, c.expected) << std::hex << c.input << " -> " << c.path << ": " << error;
        if (c.expected == 0) {
            EXPECT_NE(error.find(c.message), std::string::npos) << error;
        }
    }
}

// The byte order is a flag of its own beside container and encoding. It survives while the
// container stays the same; a move to AIFF drops it, which leaves the new container's default
// order.
TEST(AudioFormat, BigEndianInputKeepsItsByteOrderInTheSameContainer) {
    std::string error;
    const int input = SF_FORMAT_WAV | SF_FORMAT_PCM_16 | SF_ENDIAN_BIG;
    EXPECT_EQ(chooseOutputFormat(input, "o.wav", SampleWidth::Input, 44100, error), input) << error;
    EXPECT_EQ(chooseOutputFormat(input, "o.aiff", SampleWidth::Input, 44100, error), SF_FORMAT_AIFF | SF_FORMAT_PCM_16);
}

// First checks the width and float flag read from single formats, then how an input and an output
// kind combine into one processing width.
TEST(AudioFormat, PluginGetsTheWiderOfInputAndOutput) {
    const SampleKind pcm8 = sampleKindOf(SF_FORMAT_WAV | SF_FORMAT_PCM_U8);
    const SampleKind pcm16 = sampleKindOf(SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    const SampleKind pcm24 = sampleKindOf(SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    const SampleKind floats = sampleKindOf(SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const SampleKind vorbis = sampleKindOf(SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    EXPECT_EQ(pcm8.bps, 8);
    EXPECT_FALSE(pcm8.isFloat);
    EXPECT_EQ(sampleKindOf(SF_FORMAT_AIFF | SF_FORMAT_PCM_S8).bps, 8);
    // A u-law sample is stored in 8 bits but expands to a wider range when decoded, so it counts
    // as 16.
    EXPECT_EQ(sampleKindOf(SF_FORMAT_WAV | SF_FORMAT_ULAW).bps, 16);
    // 20 bits round up to the next whole-byte width.
    EXPECT_EQ(sampleKindOf(SF_FORMAT_CAF | SF_FORMAT_ALAC_20).bps, 24);
    EXPECT_TRUE(floats.isFloat);
    EXPECT_TRUE(vorbis.isFloat);
    EXPECT_EQ(processingBps(pcm8, pcm8), 8);
    // The wider side wins in either position, so 24 and 16 give 24 both ways round. A float on
    // either side gives 32.
    EXPECT_EQ(processingBps(pcm24, pcm16), 24);
    EXPECT_EQ(processingBps(pcm16, pcm24), 24);
    EXPECT_EQ(processingBps(floats, pcm16), 32);
    EXPECT_EQ(processingBps(pcm16, floats), 32);
}

// An output too long for its container's 32-bit sizes turns from WAV or WAVEX into RF64 with the
// encoding unchanged, while AIFF and AU are refused. An unknown length is treated as too long for
// these containers, but passes where there is no such limit, as with Ogg.
TEST(AudioFormat, OutputsPastFourGibibytesBecomeRf64OrAreRefused) {
    // 16-bit stereo: 4 bytes a frame; a 32-bit size field counts 2^32 - 1 bytes.
    constexpr int64_t kFits = 1000000000;      // 4.0 GB
    // At 4 bytes a frame the limit falls just below 2^32 / 4 = 1073741824 frames, so this constant
    // and the one above lie on either side of it.
    constexpr int64_t kTooLong = 1100000000;   // 4.4 GB
    // Channels come last with a default of stereo, so only the multichannel rows name them.
    struct Case {
        int format;
        int64_t frames;  // -1: not known
        int expected;    // 0: refused
        int channels = 2;
    };
    // Size is frames x channels x bytes per sample. 8-bit stereo at 2000000000 frames is 4.0 GB
    // and stays WAV, though the same count in 16 bits would not fit. Six channels of 16 bits at
    // 350000000 frames make 4.2 GB, still under 4294967295 bytes. Eight channels of 24 bits at
    // 200000000 frames make 4.8 GB, so that row would wrongly stay WAVEX if the channel count were
    // ignored.
    const Case cases[] = {
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, kFits, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, kTooLong, SF_FORMAT_RF64 | SF_FORMAT_PCM_16},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_24, kFits, SF_FORMAT_RF64 | SF_FORMAT_PCM_24},  // 6 GB
        {SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, -1, SF_FORMAT_RF64 | SF_FORMAT_FLOAT},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 2 * kFits, SF_FORMAT_WAV | SF_FORMAT_PCM_U8},
        {SF_FORMAT_AIFF | SF_FORMAT_PCM_16, kFits, SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
        {SF_FORMAT_AIFF | SF_FORMAT_PCM_16, kTooLong, 0},
        {SF_FORMAT_AU | SF_FORMAT_FLOAT, -1, 0},
        // 64-bit sizes, or none to overflow.
        {SF_FORMAT_W64 | SF_FORMAT_PCM_32, kTooLong, SF_FORMAT_W64 | SF_FORMAT_PCM_32},
        {SF_FORMAT_CAF | SF_FORMAT_PCM_16, kTooLong, SF_FORMAT_CAF | SF_FORMAT_PCM_16},
        {SF_FORMAT_FLAC | SF_FORMAT_PCM_24, kTooLong, SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {SF_FORMAT_OGG | SF_FORMAT_VORBIS, -1, SF_FORMAT_OGG | SF_FORMAT_VORBIS},
        // The upmix's speakers: 12 and 24 bytes a frame.
        {SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 350000000, SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 6},  // 4.2 GB
        {SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 400000000, SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 6},   // 4.8 GB
        {SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 200000000, SF_FORMAT_RF64 | SF_FORMAT_PCM_24, 8},   // stereo: 1.2 GB
        {SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 400000000, 0, 6},
    };
    for (const Case& c : cases) {
        std::string error;
        const int format = formatForLength(c.format, c.frames, "o", error, c.channels);
        // std::hex stays in force on the stream, so std::dec is needed to print the frame count in
        // decimal.
        EXPECT_EQ(format, c.expected) << std::hex << c.format << std::dec << " " << c.frames;
        if (c.expected == 0) {
            EXPECT_NE(error.find("cannot hold more than 4 GiB"), std::string::npos) << error;
        }
        // No row asks for RF64, so an RF64 result here always stands in for another container, and
        // only then may it shrink back. A refusal returns 0, whose type bits are not RF64, so both
        // sides are false.
        EXPECT_EQ(rf64MayShrink(format, c.format), (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RF64);
    }
    // The table cannot cover this case: the result is RF64, but so was the request, so the
    // expected answer is the opposite.
    EXPECT_FALSE(rf64MayShrink(SF_FORMAT_RF64 | SF_FORMAT_PCM_16, SF_FORMAT_RF64 | SF_FORMAT_PCM_16))
        << "an RF64 file asked for stays RF64";
}

}  // namespace
