// The fault seam of the tool's test build (midsplit_faults): faults put in
// front of the tool's file calls at link time (-Wl,--wrap, see
// CMakeLists.txt here). The installed midsplit has none of this.
//
// MIDSPLIT_FAULTS="rename:2=EIO,write:40=ENOSPC,link:1=SIGINT" makes the
// second rename fail with EIO, the 40th write to an output fail with ENOSPC,
// and raises SIGINT just before the first link. Calls are counted per
// operation over the whole run (writes: libsndfile's writes to output
// files, which come from a thread per output: a failed write is a disk that
// filled up, and every write after it, to any output, fails the same way,
// so that the output whose write fails first does not depend on the
// threads' timing; reserve: the engine's reservations of output blocks and
// of the upmix's window, failing with ENOMEM; close: libsndfile's sf_close, which then closes the file and
// reports the error, as when its last header write fails). A handle closed
// again after a failed close ends the run with "closed twice" (SIGABRT).
// SIGSTOP lets a test change files while the run is held. Unset: no effect.
#include <sndfile.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/engine_state.h"
#include "tools/midsplit/outputs/write_channel.h"

namespace {

enum class FaultOp { Tmpfile, Link, Rename, Write, Fsync, Reserve, Close, Count };

struct Fault {
    FaultOp op = FaultOp::Count;
    long call = 0;    // 1-based
    int errorCode = 0;
    int signal = 0;
};

constexpr int kMaxFaults = 8;

struct NamedCode {
    const char* name;
    int value;
};

constexpr NamedCode kErrors[] = {{"EIO", EIO},       {"ENOSPC", ENOSPC},         {"EFBIG", EFBIG},
                                 {"EXDEV", EXDEV},   {"EPERM", EPERM},           {"EACCES", EACCES},
                                 {"EEXIST", EEXIST}, {"EOPNOTSUPP", EOPNOTSUPP}, {"EDQUOT", EDQUOT},
                                 {"ENOMEM", ENOMEM}};
constexpr NamedCode kSignals[] = {{"SIGINT", SIGINT},   {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP},
                                  {"SIGQUIT", SIGQUIT}, {"SIGKILL", SIGKILL}, {"SIGUSR1", SIGUSR1},
                                  {"SIGUSR2", SIGUSR2}, {"SIGPIPE", SIGPIPE}, {"SIGALRM", SIGALRM},
                                  {"SIGXCPU", SIGXCPU}, {"SIGSTOP", SIGSTOP}};
constexpr const char* kOpNames[] = {"tmpfile", "link", "rename", "write", "fsync", "reserve", "close"};

int lookup(const NamedCode* table, std::size_t count, const std::string& name) {
    for (std::size_t i = 0; i < count; ++i)
        if (name == table[i].name) return table[i].value;
    return 0;
}

struct FaultPlan {
    Fault faults[kMaxFaults];
    int count = 0;
    std::atomic<long> calls[int(FaultOp::Count)] = {};  // the engine's reservations come from every worker
};

void readPlan(FaultPlan& plan) {
    const char* text = std::getenv("MIDSPLIT_FAULTS");
    std::string rest = text ? text : "";
    while (!rest.empty() && plan.count < kMaxFaults) {
        const std::size_t comma = rest.find(',');
        const std::string item = rest.substr(0, comma);
        rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
        const std::size_t colon = item.find(':'), eq = item.find('=');
        if (colon == std::string::npos || eq == std::string::npos || eq < colon) continue;
        Fault fault;
        for (int op = 0; op < int(FaultOp::Count); ++op)
            if (item.compare(0, colon, kOpNames[op]) == 0) fault.op = FaultOp(op);
        fault.call = std::atol(item.substr(colon + 1, eq - colon - 1).c_str());
        const std::string what = item.substr(eq + 1);
        fault.errorCode = lookup(kErrors, std::size(kErrors), what);
        fault.signal = lookup(kSignals, std::size(kSignals), what);
        if (fault.op != FaultOp::Count && fault.call > 0 && (fault.errorCode || fault.signal))
            plan.faults[plan.count++] = fault;
    }
}

int injectedFault(FaultOp op) {
    static FaultPlan plan;
    static const bool read = (readPlan(plan), true);  // once, whichever thread comes first
    (void)read;
    if (plan.count == 0) return 0;
    const long call = ++plan.calls[int(op)];
    for (int i = 0; i < plan.count; ++i) {
        const Fault& fault = plan.faults[i];
        if (fault.op != op || fault.call != call) continue;
        // To the main thread, as raise() would from there: the threads of a
        // batch's second pass leave the signals to it.
        if (fault.signal) syscall(SYS_tgkill, getpid(), getpid(), fault.signal);
        return fault.errorCode;
    }
    return 0;
}

// The call's errno, set, or 0 to let it run.
int fault(FaultOp op) {
    const int code = injectedFault(op);
    if (code) errno = code;
    return code;
}

// The handle whose close was made to fail: freed, so a second close of it
// (until an open hands out the same address) is a use after free.
std::atomic<SNDFILE*> failedClose{nullptr};

SNDFILE* opened(SNDFILE* file) {
    SNDFILE* expected = file;
    if (file) failedClose.compare_exchange_strong(expected, nullptr);
    return file;
}

}  // namespace

// The tool's calls by their linkage names (commit/file_calls.h,
// outputs/write_channel.h); the linker sends the tool's calls here and
// these to the real ones.
extern "C" {
int __real__Z11openUnnamedPKcj(const char* dir, mode_t mode);
int __real__Z11linkUnnamediPKc(int fd, const char* to);
int __real__Z8linkNamePKcS0_(const char* from, const char* to);
int __real__Z10renameNamePKcS0_(const char* from, const char* to);
int __real__Z9flushFilei(int fd);
bool __real__Z11gatherBytesR12WriteChannelPKvm(WriteChannel& c, const void* bytes, std::size_t count);
bool __real__Z19engineReserveBlocksR11EngineStatei(EngineState& state, int count);
UpmixWindowState* __real__Z17engineUpmixCreatev();
int __real_sf_close(SNDFILE* file);
SNDFILE* __real_sf_open(const char* path, int mode, SF_INFO* info);
SNDFILE* __real_sf_open_fd(int fd, int mode, SF_INFO* info, int closeFd);
SNDFILE* __real_sf_open_virtual(SF_VIRTUAL_IO* io, int mode, SF_INFO* info, void* data);

// "close:N=EIO": the Nth sf_close closes the file and fails.
int __wrap_sf_close(SNDFILE* file) {
    if (file && file == failedClose.load()) {
        std::fprintf(stderr, "midsplit_faults: a libsndfile handle closed twice\n");
        std::abort();
    }
    const int code = fault(FaultOp::Close);
    const int closed = __real_sf_close(file);
    if (!code) return closed;
    failedClose = file;
    errno = code;
    return SF_ERR_SYSTEM;
}
SNDFILE* __wrap_sf_open(const char* path, int mode, SF_INFO* info) {
    return opened(__real_sf_open(path, mode, info));
}
SNDFILE* __wrap_sf_open_fd(int fd, int mode, SF_INFO* info, int closeFd) {
    return opened(__real_sf_open_fd(fd, mode, info, closeFd));
}
SNDFILE* __wrap_sf_open_virtual(SF_VIRTUAL_IO* io, int mode, SF_INFO* info, void* data) {
    return opened(__real_sf_open_virtual(io, mode, info, data));
}

int __wrap__Z11openUnnamedPKcj(const char* dir, mode_t mode) {
    return fault(FaultOp::Tmpfile) ? -1 : __real__Z11openUnnamedPKcj(dir, mode);
}
int __wrap__Z11linkUnnamediPKc(int fd, const char* to) {
    return fault(FaultOp::Link) ? -1 : __real__Z11linkUnnamediPKc(fd, to);
}
int __wrap__Z8linkNamePKcS0_(const char* from, const char* to) {
    return fault(FaultOp::Link) ? -1 : __real__Z8linkNamePKcS0_(from, to);
}
int __wrap__Z10renameNamePKcS0_(const char* from, const char* to) {
    return fault(FaultOp::Rename) ? -1 : __real__Z10renameNamePKcS0_(from, to);
}
int __wrap__Z9flushFilei(int fd) { return fault(FaultOp::Fsync) ? -1 : __real__Z9flushFilei(fd); }
// "reserve:N=ENOMEM": the Nth reservation of engine blocks (or of an upmix's
// window) finds no memory.
bool __wrap__Z19engineReserveBlocksR11EngineStatei(EngineState& state, int count) {
    return !injectedFault(FaultOp::Reserve) && __real__Z19engineReserveBlocksR11EngineStatei(state, count);
}
UpmixWindowState* __wrap__Z17engineUpmixCreatev() {
    return injectedFault(FaultOp::Reserve) ? nullptr : __real__Z17engineUpmixCreatev();
}
bool __wrap__Z11gatherBytesR12WriteChannelPKvm(WriteChannel& c, const void* bytes, std::size_t count) {
    static std::atomic<int> failing{0};  // the error of the write that failed first
    int code = injectedFault(FaultOp::Write);
    if (code) failing = code;
    else code = failing;
    if (code) {
        c.failure = code;
        return false;
    }
    return __real__Z11gatherBytesR12WriteChannelPKvm(c, bytes, count);
}
}
