// Ctrl-C in a long call: the calls run without the interpreter's lock, so
// the signal's Python handler would wait for the whole call. Between pieces
// a call asks due(); on the main thread (the only one Python runs signal
// handlers on), at most every 50 ms, it takes the lock and runs the pending
// handlers. True means one raised (KeyboardInterrupt is then set): the call
// throws Interrupted, and the binding raises the error once it holds the
// lock again.
#pragma once

#include <Python.h>

#include <chrono>

struct Interrupted {};

struct InterruptCheck {
    explicit InterruptCheck(unsigned long mainThread) : onMain(PyThread_get_thread_ident() == mainThread) {}

    // Called without the interpreter's lock.
    bool due() {
        if (!onMain) return false;
        const auto now = std::chrono::steady_clock::now();
        if (now < next) return false;
        next = now + std::chrono::milliseconds(50);
        PyGILState_STATE held = PyGILState_Ensure();
        const bool raised = PyErr_CheckSignals() != 0;
        PyGILState_Release(held);
        return raised;
    }

    bool onMain;
    std::chrono::steady_clock::time_point next = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
};
