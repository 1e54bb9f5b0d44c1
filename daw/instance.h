// One DAW plug-in instance, the same for both formats (daw/clap_plugin.cpp
// and daw/vst3_plugin.cpp only translate their host's calls): an effect
// processor for every table entry (effects/processor.h), the parameters'
// values, the bypass, and the latency as both formats define it.
//
// Parameters take effect at their frame: dawProcess splits its block at
// every event (daw/events.h). A new effect restarts the stream at that frame. The latency
// reported is fixed from activation to deactivation: an effect with less
// delay of its own runs on the input delayed to it (the vocal remover after
// an extraction effect), one with more asks for a restart (restartWanted)
// and is late by the difference until the host restarts the plug-in; after
// the restart every effect reports its own latency.
//
// Threads: dawSet and the state and preset calls from any one thread at a
// time (values are atomic; one not applied yet is taken at the start of the
// next block); dawActivate and dawDeactivate while no block runs; dawProcess
// on the audio thread, without allocation, lock or logging.
#pragma once

#include <atomic>
#include <cstdint>

#include "daw/bypass.h"
#include "daw/events.h"
#include "daw/parameters.h"
#include "daw/state.h"
#include "effects/presets.h"
#include "effects/processor.h"

// An event's parameter: a DawParameter, or this one for a program (the value its index).
constexpr int kProgramEvent = -1;

struct DawInstance {
    std::atomic<float> values[kDawParameterCount];  // held, as hosts read them back
    std::atomic<int> program;                        // the last program chosen
    std::atomic<bool> restartWanted;                 // a new effect's latency waits for a restart
    Processor* processors[kStereoEffectCount];
    // The audio side's own, between activation and deactivation.
    float applied[kDawParameterCount];  // the values the processors have
    int effect;
    int sampleRate;
    int latency;  // reported while active
    bool active;
    bool fresh;   // no frame run since the stream started: values are there at once
    Bypass bypass;
};

// Null when memory runs out.
DawInstance* dawCreate();
void dawDestroy(DawInstance* instance);

// A value from a host: held, stored, and taken at the next block (or at
// activation).
void dawSet(DawInstance& instance, int parameter, double value);
float dawGet(const DawInstance& instance, int parameter);

// Program 0 is every default; program i the Mix effect at kMixPresets[i - 1].
constexpr int kDawProgramCount = 1 + kMixPresetCount;
void dawLoadProgram(DawInstance& instance, int program);
const char* dawProgramName(int program);

DawState dawState(const DawInstance& instance);
void dawLoadState(DawInstance& instance, const DawState& state);

// A new stream at the rate with the selected effect; false when memory ran
// out (the output is then silence).
bool dawActivate(DawInstance& instance, double sampleRate);
void dawDeactivate(DawInstance& instance);
// While active, a new stream of the running effect (the latency unchanged).
void dawReset(DawInstance& instance);

// The latency a host is told: while active the one reported at activation,
// else the selected effect's own.
int dawLatency(const DawInstance& instance);

// A block of planar stereo (in and out may be the same buffers), the
// events applied at their frames (an event past the block at its end).
// Silence when not active.
void dawProcess(DawInstance& instance, const float* const* in, float* const* out, uint32_t frames,
                const DawEvents& events);
// Events outside a block (a CLAP flush): applied at once.
void dawApplyEvents(DawInstance& instance, const DawEvents& events);
