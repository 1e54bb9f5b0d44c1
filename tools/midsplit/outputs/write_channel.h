// What a writer writes through (libsndfile's virtual I/O), so that the first
// failing write's errno is kept: libsndfile reports a short write without a
// cause. A channel without a descriptor discards the bytes (a trial writer).
// Writes to a descriptor are gathered into pieces of kChannelBuffer bytes.
#pragma once

#include <sndfile.h>

#include <cstddef>
#include <cstdint>
#include <string>

struct WriteChannel {
    int fd = -1;
    int failure = 0;                      // errno of the first failed write
    int64_t position = 0, length = 0;     // of a discarding channel
    std::string pending;                  // bytes for the descriptor's current offset
    bool oggPages = false;                // an Ogg file: each page gets a fixed serial number
    std::string pageBytes;                // the Ogg page being gathered
};

// A few hundred kilobytes per write(2) instead of libsndfile's few kilobytes.
constexpr std::size_t kChannelBuffer = 256 * 1024;

// libsndfile's calls on a channel (the user data is the WriteChannel).
SF_VIRTUAL_IO channelCalls();

// One write of libsndfile's to a descriptor's channel: the bytes are
// gathered, and written once kChannelBuffer of them are. False (and the
// failure kept) if that failed.
bool gatherBytes(WriteChannel& c, const void* bytes, std::size_t count);
// Writes the gathered bytes at the descriptor's offset; false (and the
// failure kept) if that failed.
bool flushChannel(WriteChannel& c);

// Writes out everything gathered (at the end of the file).
bool finishChannel(WriteChannel& c);

// libsndfile gives each Ogg stream a random serial number, so that two runs
// would differ in every page; an Ogg channel sets kOggSerial in each page
// (and its checksum) on the way. One stream per file, so one number serves.
constexpr uint32_t kOggSerial = 0x4D53;
