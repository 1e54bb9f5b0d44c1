// The record an output keeps of how it was made (tools/midsplit/outputs/
// made_with.h) is read back from files the tool did not necessarily write:
// any tag text against the record of settings taken from the same bytes.
// Checks: no crash or sanitizer report, a verdict of one printable line,
// "" exactly for a tag that starts with the run's record, and the record
// itself within what libsndfile keeps of a tag.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/midsplit/outputs/made_with.h"

namespace {

void check(bool ok, const std::string& what) {
    if (ok) return;
    std::fprintf(stderr, "made_with_fuzzer: %s\n", what.c_str());
    std::abort();
}

double fromByte(uint8_t byte, double low, double high) { return low + (high - low) * byte / 255.0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    CliOptions o;
    o.position = fromByte(data[0], -1, 1);
    o.maskWidth = data[1] & 1 ? fromByte(data[1], 0.05, 2) : o.maskWidth;
    o.bandLowHz = data[2] & 1 ? fromByte(data[2], 0, 500) : 0;
    o.centerLevelDb = data[3] & 1 ? fromByte(data[3], -60, 12) : 0;
    o.width = SampleWidth(data[4] % 6);
    o.encoder.quality = data[5] & 1 ? data[5] % 10 : -1;
    o.layout = data[6] % 4 - 1;
    const char* effects[] = {"center", "sides", "mix", "vocal remover", "upmix"};
    const std::string effect = effects[data[7] % 5];
    const std::string wanted = madeWith(o, effect, int64_t(size) * 1000);
    check(wanted.size() <= 100, "a record of " + std::to_string(wanted.size()) + " bytes: " + wanted);
    check(recordDifference(wanted, wanted).empty(), "its own record differs: " + wanted);
    check(recordDifference(wanted + " (libsndfile-1.2.0)", wanted).empty(), "libsndfile's suffix differs");

    const std::string tag(reinterpret_cast<const char*>(data) + 8, size - 8);
    const std::string verdict = recordDifference(tag, wanted);
    const bool same = tag.compare(0, wanted.size(), wanted) == 0 && (tag.size() == wanted.size() || tag[wanted.size()] == ' ');
    check(verdict.empty() == same, "verdict '" + verdict + "' for tag '" + tag + "'");
    for (char c : verdict) check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, "a control byte in the verdict");
    // A record of the same tool with settings words spliced in from the input.
    const std::string spliced = wanted.substr(0, wanted.find(';') + 2) + tag + "; input 1 bytes";
    const std::string second = recordDifference(spliced, wanted);
    for (char c : second) check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, "a control byte in the verdict");
    return 0;
}
