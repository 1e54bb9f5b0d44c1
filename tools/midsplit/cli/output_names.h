// Output names from patterns: one command, several inputs.
//
// In a pattern, {name} is the input's file name without folder and
// extension, {dir} its folder ("." when it has none), {ext} its extension
// without the dot (empty when it has none); "{{" and "}}" are literal braces.
// Standard input ("-") has the name "stdin" in the folder ".". Pure
// functions, no file system access.
#pragma once

#include <string>

// Whether every brace in `pattern` is a known placeholder or a doubled
// brace; `why` says what is wrong otherwise.
bool checkPattern(const std::string& pattern, std::string& why);
bool hasPlaceholder(const std::string& pattern);
// `pattern` with the placeholders of `input` filled in (a checked pattern).
std::string expandName(const std::string& pattern, const std::string& input);
// Whether `path` is a name `pattern` makes for some input (a name in no
// folder also as "./path").
bool matchesPattern(const std::string& pattern, const std::string& path);
// The extension of the last path component, lower case, without the dot.
std::string extensionOf(const std::string& path);
