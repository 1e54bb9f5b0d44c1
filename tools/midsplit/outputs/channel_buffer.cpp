// The gathering of a channel's bytes, on its own so that a test build can
// put a failing write in front of gatherBytes at link time.
#include <unistd.h>

#include <cerrno>

#include "tools/midsplit/outputs/write_channel.h"

bool flushChannel(WriteChannel& c) {
    const char* bytes = c.pending.data();
    std::size_t done = 0;
    while (done < c.pending.size() && !c.failure) {
        const ssize_t put = write(c.fd, bytes + done, c.pending.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) c.failure = put < 0 ? errno : ENOSPC;
        else done += std::size_t(put);
    }
    c.pending.clear();
    return !c.failure;
}


bool gatherBytes(WriteChannel& c, const void* bytes, std::size_t count) {
    c.pending.append(static_cast<const char*>(bytes), count);
    return c.pending.size() < kChannelBuffer || flushChannel(c);
}
