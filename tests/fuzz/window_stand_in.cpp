// Stand-ins linked into the stream fuzzer with the linker's --wrap: the
// stream driver's calls of processWindow come here, and so do the sin, cos
// and pow of the tables while engineStart runs.
//
// The window keeps the engine's own queueing (queueWindow: the warm-up
// windows dropped, a block from the queue or false when there is none,
// framesUntilWindow back to kHop), but its arithmetic is a copy: the block
// gets the ring's oldest kHop frames, the input frames the real window's
// output belongs to. Output frame k is then input frame k exactly, which the
// fuzzer checks for every frame, and a window costs a copy of 32 KiB.
#include "fuzz/window_stand_in.h"

#include <cstring>

#include "engine/window.h"

long g_windowsDropped = 0;
bool g_standInMath = false;

namespace {

bool lastFoundNoBlock = false;

void copyOldestHop(EngineState& state, OutputBlock& block) {
    std::memcpy(block.frames, &state.ring[state.ringPos], sizeof block.frames);  // ringPos: a multiple of kHop
}

}  // namespace

// processWindow(EngineState&), as the linker names it.
extern "C" bool __wrap__Z13processWindowR11EngineState(EngineState& state) {
    const bool queued = queueWindow(state, copyOldestHop);
    if (!queued) {
        // The driver tries a window once more after draining; a second
        // failure in a row means it gave that window up.
        if (lastFoundNoBlock) ++g_windowsDropped;
        lastFoundNoBlock = !lastFoundNoBlock;
    } else {
        lastFoundNoBlock = false;
    }
    return queued;
}

// The tables the stand-in window never reads take 40,000 calls of these at
// every engineStart, about a millisecond, most of an input's time.
extern "C" double __real_sin(double);
extern "C" double __real_cos(double);
extern "C" double __real_pow(double, double);
extern "C" double __wrap_sin(double x) { return g_standInMath ? 0.5 : __real_sin(x); }
extern "C" double __wrap_cos(double x) { return g_standInMath ? 0.5 : __real_cos(x); }
extern "C" double __wrap_pow(double x, double y) { return g_standInMath ? x : __real_pow(x, y); }
