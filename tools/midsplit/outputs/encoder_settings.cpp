#include "tools/midsplit/outputs/encoder_settings.h"

#include <algorithm>

namespace {

int subOf(int format) { return format & SF_FORMAT_SUBMASK; }
bool isMp3(int format) { return subOf(format) == SF_FORMAT_MPEG_LAYER_III; }
bool isVorbis(int format) { return subOf(format) == SF_FORMAT_VORBIS; }
bool isOpus(int format) { return subOf(format) == SF_FORMAT_OPUS; }
bool isFlac(int format) { return (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC; }

// MPEG-1 at 32 kHz and above, MPEG-2 from 16 kHz, MPEG-2.5 below: lame's
// bitrate ranges, which libsndfile's scale spans.
void mp3Bitrates(int sampleRate, int& low, int& high) {
    low = sampleRate >= 32000 ? 32 : 8;
    high = sampleRate >= 32000 ? 320 : sampleRate >= 16000 ? 160 : 64;
}

// Opus: libsndfile's scale spans 6 to 256 kbit/s per channel.
constexpr int kOpusChannelLow = 6, kOpusChannelHigh = 256;

bool command(SNDFILE* file, int code, double value) { return sf_command(file, code, &value, sizeof value) == SF_TRUE; }
bool mode(SNDFILE* file, int value) { return sf_command(file, SFC_SET_BITRATE_MODE, &value, sizeof value) == SF_TRUE; }

}  // namespace

bool encoderSettingsFit(int format, int sampleRate, const EncoderSettings& s, const std::string& path,
                        bool& takesQuality, bool& takesBitrate, bool& takesCompression, std::string& error,
                        int channels) {
    takesQuality = s.quality >= 0 && (isMp3(format) || isVorbis(format));
    takesBitrate = s.bitrateKbps > 0 && (isMp3(format) || isOpus(format));
    takesCompression = s.compression >= 0 && isFlac(format);
    if (takesQuality && isMp3(format) && s.quality > 9) {
        error = "--quality for MP3 is lame's -V, 0 (best) to 9, not " + std::to_string(int(s.quality)) + " ('" +
                path + "')";
        return false;
    }
    if (takesBitrate && isOpus(format) && channels > 2) {
        // Through libsndfile, libopus's surround encoder does not hold the
        // rate: 5.1 asked for 64 kbit/s came out at 560, 7.1 at 110 at 218.
        error = "--bitrate is not kept for Opus with more than two channels ('" + path +
                "' has " + std::to_string(channels) + "): leave it out (about 300 kbit/s for 5.1)";
        return false;
    }
    if (takesQuality && takesBitrate) {
        error = "--quality (variable bitrate) and --bitrate (constant) both for the MP3 output '" + path +
                "': choose one";
        return false;
    }
    int low = channels * kOpusChannelLow, high = channels * kOpusChannelHigh;
    if (isMp3(format)) mp3Bitrates(sampleRate, low, high);
    if (takesBitrate && (s.bitrateKbps < low || s.bitrateKbps > high)) {
        error = "--bitrate " + std::to_string(s.bitrateKbps) + " is outside " + std::to_string(low) + " to " +
                std::to_string(high) + " kbit/s, what " + (isMp3(format) ? std::string("MP3") : channels == 2 ? std::string("Opus (both channels)") : "Opus (all " + std::to_string(channels) + " channels)") +
                " takes at " + std::to_string(sampleRate) + " Hz ('" + path + "')";
        return false;
    }
    return true;
}

bool applyEncoderSettings(SNDFILE* file, int format, int sampleRate, const EncoderSettings& s, std::string& error,
                          int channels) {
    bool quality = false, bitrate = false, compression = false;
    if (!encoderSettingsFit(format, sampleRate, s, "", quality, bitrate, compression, error, channels)) return false;
    bool ok = true;
    // MP3: the level first, then the mode, which takes the level again
    // (libsndfile refuses a mode while no level is set).
    if (quality && isMp3(format))
        ok = command(file, SFC_SET_COMPRESSION_LEVEL, s.quality / 10.0) && mode(file, SF_BITRATE_MODE_VARIABLE);
    if (quality && isVorbis(format)) ok = command(file, SFC_SET_COMPRESSION_LEVEL, 1.0 - s.quality / 10.0);
    if (bitrate && isMp3(format)) {
        int low = 0, high = 0;
        mp3Bitrates(sampleRate, low, high);
        // libsndfile takes high - level * (high - low), truncated: a hair below the level keeps the value whole.
        const double level = double(high - s.bitrateKbps) / double(high - low) - 1e-9;
        // In the variable mode it starts in, libsndfile hands a level to lame
        // as -V, which lame refuses from 9.999 up (the lowest bit rate's
        // level) and which still shapes the constant rate's encoding: the mode
        // is switched on the level itself where lame takes it (the bytes stay
        // as they were), else on one just under, and the level set again.
        const double wanted = level < 0 ? 0 : level, first = std::min(wanted, 0.99);
        ok = command(file, SFC_SET_COMPRESSION_LEVEL, first) && mode(file, SF_BITRATE_MODE_CONSTANT) &&
             (first == wanted || command(file, SFC_SET_COMPRESSION_LEVEL, wanted));
    }
    if (bitrate && isOpus(format)) {
        // libsndfile: (1 - level) * 250000 + 6000 bit/s per channel.
        const double perChannel = s.bitrateKbps * 1000.0 / channels;
        const double level = 1.0 - (perChannel - 6000.0) / 250000.0 - 1e-12;
        ok = command(file, SFC_SET_COMPRESSION_LEVEL, level < 0 ? 0 : level);
    }
    if (compression) ok = command(file, SFC_SET_COMPRESSION_LEVEL, s.compression / 8.0);
    if (!ok) error = std::string("libsndfile refused the encoder settings (") + sf_strerror(file) + ")";
    return ok;
}
