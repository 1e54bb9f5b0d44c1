// How an output was made, in words kept in its own software tag: the tool
// and its version, the effect, every setting that shapes its samples or its
// bytes, and the input's size. --skip-existing holds an output's record
// against the run's, so an output made with other settings (or by another
// version) is made again. Only the run's own inputs go in, never a time:
// the same input and settings still give the same bytes.
//
// WAV, RF64, AIFF, CAF, FLAC, Ogg and Opus keep the tag; AU, W64 and MP3
// (its ID3v1) do not, so their outputs carry no record.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>

#include "tools/midsplit/cli/options.h"

// The record, e.g. "midsplit 1.6.0 center; center-level=0 ...; input 882078 bytes".
std::string madeWith(const CliOptions& options, const std::string& effect, int64_t inputBytes);

// Its settings part: the settings that differ from the defaults as
// name=value words ("band_low=150 bits=24"), or "defaults".
std::string madeWithSettings(const CliOptions& options, bool upmix);
// The version it names.
const char* madeWithVersion();

// The tag libsndfile keeps it in (it adds its own name after it).
constexpr int kMadeWithField = SF_STR_SOFTWARE;

// What is wrong with an output whose record is `found` (its tag, or "")
// where `wanted` is the run's ("was made with other settings (...)"), or ""
// when they agree.
std::string recordDifference(const std::string& found, const std::string& wanted);
