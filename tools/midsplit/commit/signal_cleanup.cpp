#include "tools/midsplit/commit/signal_cleanup.h"

#include <unistd.h>

#include <climits>
#include <cstring>

#include "tools/midsplit/commit/output_set.h"

namespace {

char registeredNames[kMaxOutputs][PATH_MAX];
volatile sig_atomic_t registeredUsed[kMaxOutputs];

void removeRegisteredAndDie(int signalNumber) {
    for (int i = 0; i < kMaxOutputs; ++i)
        if (registeredUsed[i]) unlink(registeredNames[i]);
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);  // delivered with the default action once this returns
}

// Every signal whose default action ends the process and that can be caught.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS,  SIGFPE,
                                  SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE,   SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM,
                                  SIGPROF, SIGSYS,  SIGPOLL,
#ifdef SIGSTKFLT
                                  SIGSTKFLT,
#endif
#ifdef SIGPWR
                                  SIGPWR,
#endif
};

}  // namespace

bool registerName(const std::string& name) {
    if (name.size() >= PATH_MAX) return false;
    for (int i = 0; i < kMaxOutputs; ++i) {
        if (registeredUsed[i]) continue;
        std::memcpy(registeredNames[i], name.c_str(), name.size() + 1);
        registeredUsed[i] = 1;
        return true;
    }
    return false;
}

void unregisterName(const std::string& name) {
    for (int i = 0; i < kMaxOutputs; ++i)
        if (registeredUsed[i] && name == registeredNames[i]) registeredUsed[i] = 0;
}

void installSignalCleanup() {
    struct sigaction action {};
    action.sa_handler = removeRegisteredAndDie;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : kEndingSignals) sigaddset(&action.sa_mask, signalNumber);
    for (int signalNumber : kEndingSignals) sigaction(signalNumber, &action, nullptr);
    for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) sigaction(signalNumber, &action, nullptr);
    signal(SIGXFSZ, SIG_IGN);
}
