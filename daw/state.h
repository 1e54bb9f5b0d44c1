// The plug-in's saved state, the same bytes in both formats and the same
// layout the releases before wrote, so projects open in either direction:
// tokens each ended by a zero byte: "__dpf_program__" and the program,
// "__dpf_state_begin__" "__dpf_state_end__", "__dpf_parameters_begin__",
// each parameter's symbol and value, "__dpf_parameters_end__", then the
// terminator "\xfe". Values are plain numbers in any locale's spelling
// ("-12.5", "1"). Main thread only; allocates.
#pragma once

#include <cstddef>
#include <string>

#include "daw/parameters.h"

constexpr std::size_t kMaxStateBytes = 1 << 16;  // a larger blob is no state of this plug-in

struct DawState {
    float values[kDawParameterCount];  // held (heldValue)
    int program;                       // 0 .. kMixPresetCount: the last program chosen
};

DawState defaultState();
std::string writeState(const DawState& state);

// The state in bytes, each value held by its parameter's rules, a parameter
// it does not name at its default. False, and state untouched, for bytes
// that are not a whole state: empty, cut before the terminator, tokens out
// of order, a value that is not a finite number.
bool readState(const char* bytes, std::size_t size, DawState& state);
