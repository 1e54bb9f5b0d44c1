#include "tools/midsplit/reading/promised_frames.h"

#include <cstring>

namespace {

uint64_t readBytes(const std::string& h, std::size_t at, int count, bool big) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
        const uint64_t byte = uint8_t(h[at + std::size_t(i)]);
        value |= big ? byte << (8 * (count - 1 - i)) : byte << (8 * i);
    }
    return value;
}

bool tagAt(const std::string& h, std::size_t at, const char* tag) {
    return at + 4 <= h.size() && std::memcmp(h.data() + at, tag, 4) == 0;
}

// Where the audio starts and how many bytes of it the container declares.
struct DataChunk {
    bool found = false, unknown = false;
    uint64_t offset = 0, bytes = 0;
    uint64_t sizeAt = 0;  // where its 64-bit size is (RF64: in ds64; CAF: the chunk's)
};

constexpr uint64_t kUnknown32 = 0xFFFFFFFFu;

// RIFF, RIFX and RF64: chunks of a 4-byte tag and size, padded to even sizes.
DataChunk riffData(const std::string& h) {
    DataChunk d;
    const bool big = tagAt(h, 0, "RIFX"), rf64 = tagAt(h, 0, "RF64");
    uint64_t ds64Data = 0;
    bool haveDs64 = false;
    d.sizeAt = 0;
    for (std::size_t at = 12; at + 8 <= h.size();) {
        const uint64_t size = readBytes(h, at + 4, 4, big);
        if (rf64 && tagAt(h, at, "ds64") && at + 8 + 16 <= h.size()) {
            d.sizeAt = at + 8 + 8;
            ds64Data = readBytes(h, d.sizeAt, 8, false);
            haveDs64 = true;
        }
        if (tagAt(h, at, "data")) {
            d.found = true;
            d.offset = at + 8;
            d.bytes = rf64 && size == kUnknown32 && haveDs64 ? ds64Data : size;
            d.unknown = size == kUnknown32 && (!rf64 || !haveDs64 || ds64Data == 0 || ds64Data == ~uint64_t(0));
            return d;
        }
        at += 8 + size + (size & 1);
    }
    return d;
}

// Sony Wave64: 16-byte GUIDs, 8-byte sizes that count the chunk's header,
// chunks aligned to 8 bytes.
DataChunk wave64Data(const std::string& h) {
    DataChunk d;
    for (std::size_t at = 40; at + 24 <= h.size();) {
        const uint64_t size = readBytes(h, at + 16, 8, false);
        if (tagAt(h, at, "data")) {
            d.found = true;
            d.offset = at + 24;
            d.unknown = size < 24;
            d.bytes = d.unknown ? 0 : size - 24;
            return d;
        }
        if (size < 24 || size > h.size()) return d;  // damaged, or past the header bytes
        at += (size + 7) & ~uint64_t(7);
    }
    return d;
}

// AIFF and AIFF-C: big-endian chunks; SSND holds an offset and a block size
// first. sox streams AIFF with 0x7F000000 audio bytes in it.
DataChunk aiffData(const std::string& h) {
    DataChunk d;
    for (std::size_t at = 12; at + 16 <= h.size();) {
        const uint64_t size = readBytes(h, at + 4, 4, true);
        if (tagAt(h, at, "SSND")) {
            d.found = true;
            d.offset = at + 16 + readBytes(h, at + 8, 4, true);
            d.unknown = size == kUnknown32 || size == 0x7F000008 || size < 8;
            d.bytes = d.unknown ? 0 : size - 8;
            return d;
        }
        at += 8 + size + (size & 1);
    }
    return d;
}

// Sun/NeXT AU: the data's offset and size in the fixed header.
DataChunk auData(const std::string& h) {
    DataChunk d;
    const bool big = tagAt(h, 0, ".snd");
    if (h.size() < 12) return d;
    d.found = true;
    d.offset = readBytes(h, 4, 4, big);
    const uint64_t size = readBytes(h, 8, 4, big);
    d.unknown = size == kUnknown32;
    d.bytes = size;
    return d;
}

// Core Audio: 8-byte big-endian chunk sizes; the data chunk starts with a
// 4-byte edit count; -1 is a size still being written.
DataChunk cafData(const std::string& h) {
    DataChunk d;
    for (std::size_t at = 8; at + 12 <= h.size();) {
        const int64_t size = int64_t(readBytes(h, at + 4, 8, true));
        if (tagAt(h, at, "data")) {
            d.found = true;
            d.sizeAt = at + 4;
            d.offset = at + 12 + 4;
            d.unknown = size < 4;
            d.bytes = d.unknown ? 0 : uint64_t(size) - 4;
            return d;
        }
        if (size < 0 || uint64_t(size) > h.size()) return d;
        at += 12 + uint64_t(size);
    }
    return d;
}

int bytesPerSample(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_U8: case SF_FORMAT_PCM_S8: case SF_FORMAT_ULAW: case SF_FORMAT_ALAW: return 1;
    case SF_FORMAT_PCM_16: return 2;
    case SF_FORMAT_PCM_24: return 3;
    case SF_FORMAT_PCM_32: case SF_FORMAT_FLOAT: return 4;
    case SF_FORMAT_DOUBLE: return 8;
    default: return 0;
    }
}

// An MP3's frame count is exact only where its first frame holds a Xing,
// Info or VBRI tag; without one (a stream) libsndfile estimates it from the
// bit rate.
bool mpegCountsFrames(const std::string& h) {
    std::size_t at = 0;
    if (h.size() >= 10 && h.compare(0, 3, "ID3") == 0)
        at = 10 + ((std::size_t(h[6] & 0x7F) << 21) | (std::size_t(h[7] & 0x7F) << 14) |
                   (std::size_t(h[8] & 0x7F) << 7) | std::size_t(h[9] & 0x7F));
    if (at >= h.size()) return false;
    const std::string first = h.substr(at, 4096);
    return first.find("Xing") != std::string::npos || first.find("Info") != std::string::npos ||
           first.find("VBRI") != std::string::npos;
}

}  // namespace

PromisedLength promisedLength(const std::string& header, int64_t fileBytes, const SF_INFO& info) {
    PromisedLength promised;
    const int major = info.format & SF_FORMAT_TYPEMASK;
    if (major == SF_FORMAT_FLAC) {
        promised.unknown = info.frames == 0;  // STREAMINFO's total of 0: not known when it was written
        return promised;
    }
    if (major == SF_FORMAT_MPEG) {
        promised.unknown = !mpegCountsFrames(header);
        return promised;
    }
    DataChunk d;
    switch (major) {
    case SF_FORMAT_WAV: case SF_FORMAT_WAVEX: case SF_FORMAT_RF64: d = riffData(header); break;
    case SF_FORMAT_W64: d = wave64Data(header); break;
    case SF_FORMAT_AIFF: d = aiffData(header); break;
    case SF_FORMAT_AU: d = auData(header); break;
    case SF_FORMAT_CAF: d = cafData(header); break;
    default: return promised;
    }
    promised.unknown = d.found && d.unknown;
    if (!d.found || d.unknown || fileBytes < 0 || d.offset > uint64_t(fileBytes) || info.channels <= 0) return promised;
    const uint64_t present = uint64_t(fileBytes) - d.offset;
    if (d.bytes <= present) return promised;  // all there (libsndfile's count is right)
    const int bytes = bytesPerSample(info.format);
    if (bytes > 0) {
        promised.frames = int64_t(d.bytes / (uint64_t(bytes) * uint64_t(info.channels)));
    } else if (present > 0 && info.frames > 0) {  // compressed: in proportion
        promised.frames = int64_t(double(info.frames) * double(d.bytes) / double(present));
    }
    return promised;
}

std::vector<HeaderPatch> streamedSizePatches(const std::string& header, int64_t fileBytes) {
    const bool rf64 = tagAt(header, 0, "RF64"), caf = tagAt(header, 0, "caff");
    if (!rf64 && !caf) return {};
    const DataChunk d = rf64 ? riffData(header) : cafData(header);
    if (!d.found || !d.unknown || d.sizeAt == 0 || fileBytes < 0 || d.offset > uint64_t(fileBytes)) return {};
    uint64_t bytes = uint64_t(fileBytes) - d.offset;
    if (caf) bytes += 4;  // the edit count
    HeaderPatch patch;
    patch.offset = int64_t(d.sizeAt);
    for (int i = 0; i < 8; ++i) patch.bytes += char(rf64 ? bytes >> (8 * i) : bytes >> (8 * (7 - i)));
    return {patch};
}
