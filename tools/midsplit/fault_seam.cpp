/*
 * Makes chosen calls fail according to the text in MIDSPLIT_FAULTS. The first query parses the
 * text into a small table held in a function-local static, so changing the variable later has no
 * effect. Each query then advances its operation's counter and looks for an entry with that
 * operation and number. Entries that cannot be understood are dropped without a message.
 */
#include "tools/midsplit/fault_seam.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Fault {
    // Count means no operation matched, and readPlan drops such an entry.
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
                                 {"EEXIST", EEXIST}, {"EOPNOTSUPP", EOPNOTSUPP}, {"EDQUOT", EDQUOT}};
constexpr NamedCode kSignals[] = {{"SIGINT", SIGINT},   {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP},
                                  {"SIGQUIT", SIGQUIT}, {"SIGKILL", SIGKILL}, {"SIGUSR1", SIGUSR1},
                                  {"SIGUSR2", SIGUSR2}, {"SIGPIPE", SIGPIPE}, {"SIGALRM", SIGALRM},
                                  {"SIGXCPU", SIGXCPU}, {"SIGSTOP", SIGSTOP}};
// Indexed by FaultOp, so the order must follow the enum, with one name for each value before
// Count.
constexpr const char* kOpNames[] = {"tmpfile", "link", "rename", "write", "fsync"};

// Gives 0 for an unknown name, which no entry of either table has as its value.
int lookup(const NamedCode* table, std::size_t count, const std::string& name) {
    for (std::size_t i = 0; i < count; ++i)
        if (name == table[i].name) return table[i].value;
    return 0;
}

struct FaultPlan {
    Fault faults[kMaxFaults];
    int count = 0;
    long calls[int(FaultOp::Count)] = {};
};

FaultPlan readPlan() {
    FaultPlan plan;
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
        // For "rename:2=EIO" the colon is at 6 and the equals sign at 8, so this reads the one
        // character "2". Text that is no number gives 0, which the check below drops.
        fault.call = std::atol(item.substr(colon + 1, eq - colon - 1).c_str());
        const std::string what = item.substr(eq + 1);
        fault.errorCode = lookup(kErrors, std::size(kErrors), what);
        fault.signal = lookup(kSignals, std::size(kSignals), what);
        if (fault.op != FaultOp::Count && fault.call > 0 && (fault.errorCode || fault.signal))
            plan.faults[plan.count++] = fault;
    }
    return plan;
}

}  // namespace

int injectedFault(FaultOp op) {
    static FaultPlan plan = readPlan();
    if (plan.count == 0) return 0;
    const long call = ++plan.calls[int(op)];
    for (int i = 0; i < plan.count; ++i) {
        const Fault& fault = plan.faults[i];
        if (fault.op != op || fault.call != call) continue;
        // No name is in both tables, so a signal entry has errorCode 0: if the process survives
        // the signal, the call goes ahead.
        if (fault.signal) raise(fault.signal);
        return fault.errorCode;
    }
    return 0;
}
