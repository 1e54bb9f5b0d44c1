/*
 * Expands output name patterns with the parts of an input path, and tests whether a path could
 * have come from a pattern. walk() is the one reader of the brace syntax, and the functions for
 * checking, expanding and matching differ only in the visitor they pass. Visitors run before a
 * later brace is found malformed, so checkPattern should come before expandName.
 */
#include "tools/midsplit/cli/output_names.h"

#include <cctype>
#include <regex>

namespace {

struct NameParts {
    std::string dir, name, ext;
};

NameParts partsOf(const std::string& input) {
    if (input == "-") return {".", "stdin", ""};
    NameParts parts;
    const std::size_t slash = input.find_last_of('/');
    parts.dir = slash == std::string::npos ? "." : slash == 0 ? "/" : input.substr(0, slash);
    const std::string file = slash == std::string::npos ? input : input.substr(slash + 1);
    const std::size_t dot = file.find_last_of('.');
    // A leading dot belongs to the name: ".hidden" has no extension, while "b.tar.gz" splits into
    // "b.tar" and "gz".
    if (dot == std::string::npos || dot == 0) {
        parts.name = file;
    } else {
        parts.name = file.substr(0, dot);
        parts.ext = file.substr(dot + 1);
    }
    return parts;
}

// Calls visit(text) for literal text and visit(placeholder name, true) for
// each placeholder; false at the first malformed brace.
template <class Visit>
bool walk(const std::string& pattern, Visit visit) {
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        // Doubled braces are tested first, so "{{name}}" yields the literal "{name}".
        if ((c == '{' || c == '}') && i + 1 < pattern.size() && pattern[i + 1] == c) {
            visit(std::string(1, c), false);
            ++i;
            continue;
        }
        if (c == '}') return false;
        if (c != '{') {
            visit(std::string(1, c), false);
            continue;
        }
        const std::size_t close = pattern.find('}', i);
        if (close == std::string::npos) return false;
        const std::string key = pattern.substr(i + 1, close - i - 1);
        if (key != "name" && key != "dir" && key != "ext") return false;
        visit(key, true);
        // The loop's ++i then steps past the closing brace.
        i = close;
    }
    return true;
}

}  // namespace

bool checkPattern(const std::string& pattern, std::string& why) {
    if (walk(pattern, [](const std::string&, bool) {})) return true;
    why = "a brace that is not {name}, {dir} or {ext} (write {{ and }} for braces)";
    return false;
}

bool hasPlaceholder(const std::string& pattern) {
    bool found = false;
    walk(pattern, [&](const std::string&, bool placeholder) { found = found || placeholder; });
    return found;
}

std::string expandName(const std::string& pattern, const std::string& input) {
    const NameParts parts = partsOf(input);
    std::string out;
    walk(pattern, [&](const std::string& text, bool placeholder) {
        if (!placeholder) out += text;
        else if (text == "name") out += parts.name;
        else if (text == "dir") out += parts.dir;
        else out += parts.ext;
    });
    return out;
}

bool matchesPattern(const std::string& pattern, const std::string& path) {
    std::string expression;
    const bool wellFormed = walk(pattern, [&](const std::string& text, bool placeholder) {
        if (placeholder) {
            // An extension may be empty and cannot contain '/', whereas a name or directory needs
            // at least one character.
            expression += text == "ext" ? "([^/]*)" : "(.+)";
            return;
        }
        // walk() passes literals one character at a time, so testing text[0] covers all of `text`.
        if (std::string("\\^$.|?*+()[]{}").find(text[0]) != std::string::npos) expression += '\\';
        expression += text;
    });
    if (!wellFormed) return false;
    const std::regex names(expression);
    // partsOf gives "." as the directory of a bare name, so "a.wav" must also match
    // "{dir}/{name}.wav" as "./a.wav".
    return std::regex_match(path, names) || (path.find('/') == std::string::npos && std::regex_match("./" + path, names));
}

std::string extensionOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a directory: "a.d/file" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}
