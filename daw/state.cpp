/*
 * Writes the plug-in's state as a run of zero-ended tokens and parses it back. writeState emits
 * the sections in a fixed order, and readState walks the same order through Tokens, one token at a
 * time. Parsing fills a local state that starts from the defaults and is copied to the caller at
 * the very end, so a failure halfway changes nothing. Values are held on both paths.
 */
#include "daw/state.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "effects/presets.h"

namespace {

constexpr std::string_view kProgram = "__dpf_program__";
constexpr std::string_view kStateBegin = "__dpf_state_begin__";
constexpr std::string_view kStateEnd = "__dpf_state_end__";
constexpr std::string_view kParametersBegin = "__dpf_parameters_begin__";
constexpr std::string_view kParametersEnd = "__dpf_parameters_end__";
constexpr std::string_view kTerminator = "\xfe";

// The zero-ended tokens of a blob, one at a time.
struct Tokens {
    const char* at;
    const char* end;
    // False when no whole token is left (the last one has no zero byte).
    bool next(std::string_view& token) {
        const void* zero = at < end ? std::memchr(at, 0, std::size_t(end - at)) : nullptr;
        if (!zero) {
            // The terminator may end the blob without its zero byte.
            if (std::string_view(at, std::size_t(end - at)) != kTerminator) return false;
            token = kTerminator;
            at = end;
            return true;
        }
        token = std::string_view(at, std::size_t(static_cast<const char*>(zero) - at));
        at = static_cast<const char*>(zero) + 1;
        return true;
    }
};

bool finiteNumber(std::string_view text, double& value) {
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must fill the whole token, so "1x" and an empty token fail. from_chars accepts
    // "inf" and "nan", which isfinite then turns away.
    return parsed.ec == std::errc() && parsed.ptr == text.data() + text.size() && std::isfinite(value);
}

int parameterNamed(std::string_view symbol) {
    for (int p = 0; p < kDawParameterCount; ++p)
        if (symbol == dawParameterInfo(p).symbol) return p;
    return -1;
}

void append(std::string& out, std::string_view token) {
    out.append(token.data(), token.size());
    out.push_back('\0');
}

}  // namespace

DawState defaultState() {
    DawState state{};
    for (int p = 0; p < kDawParameterCount; ++p) state.values[p] = dawDefault(p);
    state.program = 0;
    return state;
}

std::string writeState(const DawState& state) {
    std::string out;
    char number[64];
    append(out, kProgram);
    append(out, std::to_string(state.program));
    append(out, kStateBegin);
    append(out, kStateEnd);
    append(out, kParametersBegin);
    for (int p = 0; p < kDawParameterCount; ++p) {
        append(out, dawParameterInfo(p).symbol);
        // Without a precision, to_chars writes the shortest text that reads back as the same
        // float.
        const auto written = std::to_chars(number, number + sizeof number, heldValue(p, state.values[p]));
        append(out, std::string_view(number, std::size_t(written.ptr - number)));
    }
    append(out, kParametersEnd);
    append(out, kTerminator);
    return out;
}

bool readState(const char* bytes, std::size_t size, DawState& state) {
    if (!bytes || size == 0 || size > kMaxStateBytes) return false;
    DawState read = defaultState();
    Tokens tokens{bytes, bytes + size};
    std::string_view token;
    if (!tokens.next(token)) return false;
    // The program section is optional: when the first token is another one, it is kept for the
    // checks below and the program stays 0.
    if (token == kProgram) {
        double program = 0.0;
        if (!tokens.next(token) || !finiteNumber(token, program)) return false;
        // The range is checked before the cast, since converting a double that int cannot hold is
        // undefined. A fraction is dropped (2.7 gives 2), and a number out of range gives program
        // 0 without refusing the state.
        read.program = program >= 0 && program <= kMixPresetCount ? int(program) : 0;
        if (!tokens.next(token)) return false;
    }
    if (token == kStateBegin) {  // keys of the plug-in's own: it has none, so any is skipped
        // Keys and values come in pairs, so the end marker is looked for at a key's place; a value
        // spelled like it does not end the section.
        while (tokens.next(token) && token != kStateEnd) {
            if (token == kTerminator || !tokens.next(token)) return false;
        }
        if (token != kStateEnd || !tokens.next(token)) return false;
    }
    if (token != kParametersBegin) return false;
    for (;;) {
        if (!tokens.next(token)) return false;
        if (token == kParametersEnd) break;
        // Looked up before the next call, which overwrites token with the value.
        const int parameter = parameterNamed(token);
        double value = 0.0;
        if (!tokens.next(token) || !finiteNumber(token, value)) return false;
        // An unknown symbol is skipped, though its value must still be a finite number. If a
        // symbol comes twice, the later value stays.
        if (parameter >= 0) read.values[parameter] = heldValue(parameter, value);
    }
    // Reading stops at the terminator, so bytes after it are not looked at.
    if (!tokens.next(token) || token != kTerminator) return false;
    state = read;
    return true;
}
