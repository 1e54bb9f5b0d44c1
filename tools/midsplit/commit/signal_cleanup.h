// Named temporaries removed on the signals that end the process, and
// signals held off while the file system is half-way.
//
// The names live in fixed storage (at most kMaxInputsInFlight * kMaxOutputs:
// the inputs of a batch in flight) that the handler
// reads; register a name in the same held-off step that creates its file.
#pragma once

#include <csignal>
#include <string>

// Holds off every catchable signal while the file system is half-way.
struct HeldSignals {
    sigset_t previous;
    HeldSignals() {
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &previous);
    }
    ~HeldSignals() { sigprocmask(SIG_SETMASK, &previous, nullptr); }
};


// Keeps `name` for removal on a signal; false if there is no room.
bool registerName(const std::string& name);
void unregisterName(const std::string& name);

// Installs the handlers that remove registered names on the catchable
// signals that end a process, except those ignored on entry, which stay
// ignored. SIGXFSZ is ignored instead, so that a write over the file size
// limit fails with EFBIG and is reported as such; the kernel's SIGPIPE for a
// write to a closed pipe is let pass, so that the write fails with EPIPE.
void installSignalCleanup();
