// The documents' lists of the Mix presets follow the table (effects/presets.h):
// the LADSPA/LV2 page's table of uses (label, levels, band), the live hosts'
// list of URIs and the DAW page's lists of programs, in the table's order.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "effects/presets.h"

namespace {

std::string page(const char* name) {
    // A page that cannot be opened yields an empty string, not an error here; the callers then
    // fail on the table or list they do not find.
    std::ifstream in(std::string(MIDSPLIT_SOURCE_DIR) + "/docs/" + name);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text from `start` to `end` (exclusive), both searched with the page's
// line breaks and runs of spaces taken as one space.
std::string between(std::string text, const std::string& start, const std::string& end) {
    for (char& c : text) c = c == '\n' ? ' ' : c;
    text = std::regex_replace(text, std::regex(" +"), " ");
    const size_t from = text.find(start);
    // An empty result means the start text is absent, which the callers assert against.
    if (from == std::string::npos) return "";
    // The search for the end begins after the start text, so an earlier occurrence cannot match.
    // If the end is missing, the result runs to the end of the page.
    const size_t to = text.find(end, from + start.size());
    return text.substr(from + start.size(), to == std::string::npos ? std::string::npos : to - from - start.size());
}

std::vector<std::string> split(const std::string& list, const std::string& separator) {
    std::vector<std::string> items;
    size_t from = 0;
    for (size_t at; (at = list.find(separator, from)) != std::string::npos; from = at + separator.size())
        items.push_back(list.substr(from, at - from));
    // The text after the last separator is an item too, so "a, b" gives two items and an empty
    // list gives one empty item.
    items.push_back(list.substr(from));
    return items;
}

std::vector<std::string> tableLabels() {
    std::vector<std::string> labels;
    for (const MixPreset& p : kMixPresets) labels.push_back(p.label);
    return labels;
}

// "−60 dB", "+6 dB", "0 dB" as the page writes levels (U+2212 for minus).
std::string levelText(float db) {
    // Rounding comes before the choice of sign, so -0.4 becomes "0 dB" with no minus.
    const long rounded = std::lround(db);
    if (rounded < 0) return "\u2212" + std::to_string(-rounded) + " dB";
    return (rounded > 0 ? "+" : "") + std::to_string(rounded) + " dB";
}

std::string frequencyText(float hz) {
    // From 1000 Hz up the value is rounded to whole kilohertz: 16000 gives "16 kHz", 1500 gives "2
    // kHz".
    return hz >= 1000.0f ? std::to_string(std::lround(hz / 1000.0f)) + " kHz" : std::to_string(std::lround(hz)) + " Hz";
}

TEST(DocsPresets, TheLadspaLv2TableIsTheTable) {
    const std::string text = page("ladspa-lv2.md");
    const std::string header = "| Use | Center | Sides | LV2 preset |\n|---|---|---|---|\n";
    // The header is sought in the raw page, line breaks included, because the rows below are read
    // line by line.
    const size_t start = text.find(header);
    ASSERT_NE(start, std::string::npos) << "no table of presets in docs/ladspa-lv2.md";
    std::istringstream rows(text.substr(start + header.size()));
    std::string row;
    int index = 0;
    // The first line that does not begin with "| " ends the table.
    while (std::getline(rows, row) && row.rfind("| ", 0) == 0) {
        // Stops the test before an extra row could index past the end of the presets.
        ASSERT_LT(index, kMixPresetCount) << "a row beyond the table: " << row;
        const MixPreset& p = kMixPresets[index++];
        // Drops the leading "| " and the trailing " |", four characters in all: "| a | b |" leaves
        // "a | b", which splits into two cells.
        const std::vector<std::string> cells = split(row.substr(2, row.size() - 4), " | ");
        ASSERT_EQ(cells.size(), 4u) << row;
        EXPECT_EQ(cells[3], p.label) << row;
        EXPECT_EQ(cells[1], levelText(p.centerDb)) << row;
        EXPECT_EQ(cells[2], levelText(p.sidesDb)) << row;
        // A preset over the whole band must not mention a band in its use cell; any other must
        // state its exact limits.
        const bool wholeBand = p.mask.bandLowHz == kWholeBand.bandLowHz && p.mask.bandHighHz == kWholeBand.bandHighHz;
        const std::string band = "(band " + frequencyText(p.mask.bandLowHz) + " to " + frequencyText(p.mask.bandHighHz) + ")";
        if (wholeBand) EXPECT_EQ(cells[0].find("(band"), std::string::npos) << row;
        else EXPECT_NE(cells[0].find(band), std::string::npos) << row << " does not say " << band;
    }
    // Catches a table that stops short, since the loop checks only the rows it finds.
    EXPECT_EQ(index, kMixPresetCount) << "docs/ladspa-lv2.md's table has " << index << " presets";
}

TEST(DocsPresets, TheLiveHostsPageListsEveryUri) {
    const std::string list = between(page("live-hosts.md"), "The presets' URIs: ", " (`lv2info");
    ASSERT_FALSE(list.empty()) << "no list of preset URIs in docs/live-hosts.md";
    std::vector<std::string> uris;
    const std::regex quoted("`([^`]+)`");
    for (std::sregex_iterator i(list.begin(), list.end(), quoted), end; i != end; ++i) {
        const std::string item = (*i)[1];
        // An item starting with a colon is the short form: ":x" stands for "urn:midsplit:mix:x".
        uris.push_back(item[0] == ':' ? "urn:midsplit:mix" + item : item);
    }
    std::vector<std::string> expected;
    for (const MixPreset& p : kMixPresets) expected.push_back(p.uri);
    // Comparing whole vectors also catches missing, extra and reordered URIs.
    EXPECT_EQ(uris, expected);
}

TEST(DocsPresets, TheDawPageListsEveryProgram) {
    const std::string text = page("daw.md");
    const struct {
        // The start texts take in the "Default" entry, which has no counterpart in the preset
        // table, so the comparison begins at the first preset.
        const char* start;
        const char* end;
    } lists[] = {{"programs: Default (every parameter at its default), ", ". Each"},
                 {"VST3 presets: Default, ", ";"}};
    for (const auto& l : lists) {
        const std::string list = between(text, l.start, l.end);
        ASSERT_FALSE(list.empty()) << "docs/daw.md has no list after \"" << l.start << "\"";
        EXPECT_EQ(split(list, ", "), tableLabels()) << l.start;
    }
}

}  // namespace
