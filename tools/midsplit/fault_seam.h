// A seam for tests: makes a chosen file-system call of the output code fail.
//
// MIDSPLIT_FAULTS="rename:2=EIO,write:40=ENOSPC,link:1=SIGINT" makes the
// second rename() fail with EIO, the 40th write to an output fail with
// ENOSPC, and raises SIGINT just before the first link(). Calls are counted
// per operation over the whole run (writes: those to output files). SIGSTOP
// lets a test change files while the run is held. Unset: no effect.
#pragma once

enum class FaultOp { Tmpfile, Link, Rename, Write, Fsync, Count };

// Returns the errno to fail the current call with, or 0 to let it run
// (after raising a signal, if one was asked for at this call).
int injectedFault(FaultOp op);
