// --quality, --bitrate and --compression, as lame, oggenc, opusenc and flac
// users know them, turned into libsndfile's encoder commands
// (SFC_SET_BITRATE_MODE, SFC_SET_COMPRESSION_LEVEL, whose 0-to-1 scale each
// codec maps in its own way).
#pragma once

#include <sndfile.h>

#include <string>

#include "tools/midsplit/cli/options.h"

// Which of the given settings `format` takes; false with `error` when one
// it would take is out of its range (MP3's bitrates depend on the rate).
// Opus's bitrate is for all `channels`.
bool encoderSettingsFit(int format, int sampleRate, const EncoderSettings& settings, const std::string& path,
                        bool& takesQuality, bool& takesBitrate, bool& takesCompression, std::string& error,
                        int channels = 2);
// Sets them on a writer that has not written yet.
bool applyEncoderSettings(SNDFILE* file, int format, int sampleRate, const EncoderSettings& settings,
                          std::string& error, int channels = 2);
