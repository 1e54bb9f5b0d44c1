/*
 * Maps an upmix layout's speakers to the channel order of an output file and prepares samples for
 * it. A caller passes the format through speakerFormat first, since speakerOrder refuses a plain
 * WAV. The SpeakerOrder that speakerOrder fills then drives both setSpeakerMap, which labels the
 * channels before the first write, and interleaveSpeakers, which moves the samples, so labels and
 * samples agree.
 */
#include "tools/midsplit/outputs/speakers.h"

#include <cmath>

namespace {

int majorOf(int format) { return format & SF_FORMAT_TYPEMASK; }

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

// Vorbis's channel order (Opus's mapping family 1 takes it too), by the
// count: the center between the fronts, the LFE last; a 5.1 file's
// surrounds are the layout's side pair.
const Speaker* vorbisOrder(int channels) {
    // Static, because the returned pointer outlives the call.
    static const Speaker three[] = {Speaker::FrontLeft, Speaker::Center, Speaker::FrontRight};
    static const Speaker six[] = {Speaker::FrontLeft, Speaker::Center,    Speaker::FrontRight,
                                  Speaker::SideLeft,  Speaker::SideRight, Speaker::Lfe};
    static const Speaker eight[] = {Speaker::FrontLeft, Speaker::Center,   Speaker::FrontRight, Speaker::SideLeft,
                                    Speaker::SideRight, Speaker::BackLeft, Speaker::BackRight,  Speaker::Lfe};
    return channels == 3 ? three : channels == 6 ? six : channels == 8 ? eight : nullptr;
}

}  // namespace

int speakerFormat(int format) {
    // Only the container bits are replaced; subtype and endianness stay.
    return majorOf(format) == SF_FORMAT_WAV ? SF_FORMAT_WAVEX | (format & ~SF_FORMAT_TYPEMASK) : format;
}

bool speakerOrder(const UpmixLayout& layout, int format, const std::string& path, SpeakerOrder& order,
                  std::string& error) {
    order.channels = layout.channels;
    for (int ch = 0; ch < layout.channels; ++ch) order.of[ch] = ch;
    const int major = majorOf(format);
    if (major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64 || major == SF_FORMAT_FLAC) return true;
    const Speaker* vorbis = major == SF_FORMAT_OGG ? vorbisOrder(layout.channels) : nullptr;
    if (!vorbis) {
        error = "'" + path + "' cannot say which speaker each of the " + layout.name +
                " upmix's channels feeds; write .wav, .rf64, .flac, .ogg or .opus";
        return false;
    }
    // Finds, for each place in the file, the layout channel with that speaker. A layout of front
    // left, front right, center, LFE, side left, side right gets 0, 2, 1, 4, 5, 3.
    for (int i = 0; i < layout.channels; ++i)
        for (int ch = 0; ch < layout.channels; ++ch)
            if (layout.order[ch] == vorbis[i]) order.of[i] = ch;
    return true;
}

bool setSpeakerMap(SNDFILE* file, int format, const UpmixLayout& layout, const SpeakerOrder& order) {
    const int major = majorOf(format);
    if (major != SF_FORMAT_WAVEX && major != SF_FORMAT_RF64) return true;
    int map[kMaxUpmixChannels];
    // Goes through order.of, so the labels follow the file's channels, not the layout's.
    for (int i = 0; i < order.channels; ++i) map[i] = channelMapOf(layout.order[order.of[i]]);
    return sf_command(file, SFC_SET_CHANNEL_MAP_INFO, map, int(sizeof(int)) * order.channels) == SF_TRUE;
}

void interleaveSpeakers(const float* const* speakers, const SpeakerOrder& order, int count, float* out) {
    for (int i = 0; i < order.channels; ++i) {
        const float* from = speakers[order.of[i]];
        // Sample t of file channel i lands at t * channels + i: with six channels, frame 2 of
        // channel 1 goes to index 13. The cast keeps the product from overflowing an int.
        for (int t = 0; t < count; ++t) out[std::size_t(t) * order.channels + i] = from[t];
    }
}

// Exactly +-1.0 is not counted, only what lies beyond. The count is of samples, so one frame can
// add several.
int64_t clippedSpeakers(const float* const* speakers, int channels, int count) {
    int64_t clipped = 0;
    for (int ch = 0; ch < channels; ++ch)
        for (int t = 0; t < count; ++t) clipped += std::fabs(speakers[ch][t]) > 1.0f;
    return clipped;
}
