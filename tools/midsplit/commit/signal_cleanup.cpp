#include "tools/midsplit/commit/signal_cleanup.h"

#include <unistd.h>

#include <climits>
#include <cstring>

#include "tools/midsplit/commit/output_set.h"

namespace {

// Several inputs of a batch may have their temporaries at once.
constexpr int kMaxRegistered = kMaxInputsInFlight * kMaxOutputs;
char registeredNames[kMaxRegistered][PATH_MAX];
volatile sig_atomic_t registeredUsed[kMaxRegistered];

void removeRegisteredAndDie(int signalNumber, siginfo_t* info, void*) {
    // The kernel's SIGPIPE for a write to a pipe nobody reads comes from this
    // process itself; the write then fails with EPIPE, which the writer
    // reports as an error like any other.
    if (signalNumber == SIGPIPE && info && info->si_code == SI_USER && info->si_pid == getpid()) return;
    for (int i = 0; i < kMaxRegistered; ++i)
        if (registeredUsed[i]) unlink(registeredNames[i]);
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);  // delivered with the default action once this returns
}

// A signal the parent set to be ignored (nohup, a shell's background job)
// stays ignored.
void catchUnlessIgnored(int signalNumber, const struct sigaction& action) {
    struct sigaction now {};
    if (sigaction(signalNumber, nullptr, &now) == 0 && !(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_IGN)
        return;
    sigaction(signalNumber, &action, nullptr);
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
    for (int i = 0; i < kMaxRegistered; ++i) {
        if (registeredUsed[i]) continue;
        std::memcpy(registeredNames[i], name.c_str(), name.size() + 1);
        registeredUsed[i] = 1;
        return true;
    }
    return false;
}

void unregisterName(const std::string& name) {
    for (int i = 0; i < kMaxRegistered; ++i)
        if (registeredUsed[i] && name == registeredNames[i]) registeredUsed[i] = 0;
}

void installSignalCleanup() {
    struct sigaction action {};
    action.sa_sigaction = removeRegisteredAndDie;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : kEndingSignals) sigaddset(&action.sa_mask, signalNumber);
    for (int signalNumber : kEndingSignals) catchUnlessIgnored(signalNumber, action);
    for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) catchUnlessIgnored(signalNumber, action);
    signal(SIGXFSZ, SIG_IGN);
}
