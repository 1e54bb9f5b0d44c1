#include "tools/midsplit/outputs/write_channel.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

WriteChannel& channelOf(void* data) { return *static_cast<WriteChannel*>(data); }

sf_count_t channelLength(void* data) {
    WriteChannel& c = channelOf(data);
    if (c.fd < 0) return c.length;
    flushChannel(c);
    struct stat st {};
    return fstat(c.fd, &st) == 0 ? sf_count_t(st.st_size) : -1;
}

sf_count_t channelSeek(sf_count_t offset, int whence, void* data) {
    WriteChannel& c = channelOf(data);
    if (c.fd >= 0) {
        flushChannel(c);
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
    flushChannel(c);
    const ssize_t got = read(c.fd, buffer, std::size_t(count));
    return got < 0 ? 0 : got;
}

sf_count_t channelWrite(const void* buffer, sf_count_t count, void* data) {
    WriteChannel& c = channelOf(data);
    if (c.failure) return 0;  // nothing more once a write has failed
    if (c.fd < 0) {
        c.position += count;
        if (c.position > c.length) c.length = c.position;
        return count;
    }
    return gatherBytes(c, buffer, std::size_t(count)) ? count : 0;
}

sf_count_t channelTell(void* data) {
    WriteChannel& c = channelOf(data);
    return c.fd < 0 ? c.position : lseek(c.fd, 0, SEEK_CUR) + sf_count_t(c.pending.size());
}

}  // namespace

SF_VIRTUAL_IO channelCalls() {
    SF_VIRTUAL_IO io{};
    io.get_filelen = channelLength;
    io.seek = channelSeek;
    io.read = channelRead;
    io.write = channelWrite;
    io.tell = channelTell;
    return io;
}
