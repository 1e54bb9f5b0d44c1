/*
 * Implements the callbacks through which libsndfile writes an output. With a descriptor, bytes
 * pass through the Ogg page buffer if there is one, then through the gathering buffer, and calls
 * that depend on the file's real state settle both first. Without a descriptor, only a position
 * and a length are kept, as if the file existed.
 */
#include "tools/midsplit/outputs/write_channel.h"

#include <ogg/ogg.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

WriteChannel& channelOf(void* data) { return *static_cast<WriteChannel*>(data); }

// Hands on every complete page of c.pageBytes with the fixed serial and
// its checksum; `all`: the rest too, as it is (the end, or a seek).
bool passOggPages(WriteChannel& c, bool all) {
    std::string& b = c.pageBytes;
    std::size_t used = 0;
    while (b.size() - used >= 27 && b.compare(used, 4, "OggS") == 0) {
        unsigned char* page = reinterpret_cast<unsigned char*>(&b[used]);
        // Byte 26 counts the segments, and the table after the 27 fixed bytes gives their sizes.
        // Two segments of 255 and 10 make a 29-byte header, a 265-byte body and a page of 294
        // bytes.
        const std::size_t headerLength = 27 + std::size_t(page[26]);
        if (b.size() - used < headerLength) break;
        std::size_t bodyLength = 0;
        for (std::size_t i = 27; i < headerLength; ++i) bodyLength += page[i];
        if (b.size() - used < headerLength + bodyLength) break;
        // The serial is stored low byte first, and must be in place before the checksum, which
        // covers it.
        for (int i = 0; i < 4; ++i) page[14 + i] = (unsigned char)(kOggSerial >> (8 * i));
        ogg_page og{page, long(headerLength), page + headerLength, long(bodyLength)};
        ogg_page_checksum_set(&og);
        used += headerLength + bodyLength;
    }
    // Fewer than four leftover bytes stay, as they may be the start of the next page's tag.
    if (all || (b.size() - used >= 4 && b.compare(used, 4, "OggS") != 0)) used = b.size();  // not a page: as it is
    if (used == 0) return true;
    const bool ok = gatherBytes(c, b.data(), used);
    b.erase(0, used);
    return ok;
}

// Everything gathered, at the descriptor: before a seek, a read or the end.
bool settle(WriteChannel& c) {
    if (c.oggPages) passOggPages(c, true);
    return flushChannel(c);
}

sf_count_t channelLength(void* data) {
    WriteChannel& c = channelOf(data);
    if (c.fd < 0) return c.length;
    // The file's size would otherwise miss the bytes still gathered.
    settle(c);
    struct stat st {};
    return fstat(c.fd, &st) == 0 ? sf_count_t(st.st_size) : -1;
}

sf_count_t channelSeek(sf_count_t offset, int whence, void* data) {
    WriteChannel& c = channelOf(data);
    if (c.fd >= 0) {
        // Gathered bytes belong at the current offset, so they must be written before it moves.
        settle(c);
        return lseek(c.fd, offset, whence);
    }
    const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? c.position : c.length;
    if (base + offset < 0) return -1;
    c.position = base + offset;
    return c.position;
}

sf_count_t channelRead(void* buffer, sf_count_t count, void* data) {
    WriteChannel& c = channelOf(data);
    if (c.fd < 0) {
        std::memset(buffer, 0, std::size_t(count));
        return 0;
    }
    settle(c);
    const ssize_t got = read(c.fd, buffer, std::size_t(count));
    return got < 0 ? 0 : got;
}

sf_count_t channelWrite(const void* buffer, sf_count_t count, void* data) {
    WriteChannel& c = channelOf(data);
    if (c.failure) return 0;  // nothing more once a write has failed
    if (c.fd < 0) {
        c.position += count;
        // Rewriting a header after a seek back leaves the length alone.
        if (c.position > c.length) c.length = c.position;
        return count;
    }
    if (c.oggPages) {
        c.pageBytes.append(static_cast<const char*>(buffer), std::size_t(count));
        return passOggPages(c, false) ? count : 0;
    }
    return gatherBytes(c, buffer, std::size_t(count)) ? count : 0;
}

sf_count_t channelTell(void* data) {
    WriteChannel& c = channelOf(data);
    // libsndfile must see its own position, so bytes not yet written count as well.
    return c.fd < 0 ? c.position : lseek(c.fd, 0, SEEK_CUR) + sf_count_t(c.pending.size() + c.pageBytes.size());
}

}  // namespace

bool finishChannel(WriteChannel& c) { return settle(c); }

SF_VIRTUAL_IO channelCalls() {
    SF_VIRTUAL_IO io{};
    io.get_filelen = channelLength;
    io.seek = channelSeek;
    io.read = channelRead;
    io.write = channelWrite;
    io.tell = channelTell;
    return io;
}
