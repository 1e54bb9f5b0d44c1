/*
 * Turns a run's options into a one-line record of three parts split by ';' (tool, version and
 * effect; settings; input size) and explains how an existing record departs from the wanted one.
 * madeWith takes its middle part from madeWithSettings, or a hash of it when the whole is too
 * long. recordDifference takes such records apart again, so the separators, the tool prefix and
 * the '#' of a hash must stay the same on both sides.
 */
#include "tools/midsplit/outputs/made_with.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "effects/upmix_layout.h"
#include "midsplit_version.h"

namespace {

// The shortest text that reads back as `value`.
std::string number(double value) {
    char text[40];
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        // An exponent is passed over while more digits may avoid it: 150 gives 2e+02, then
        // 1.5e+02, which reads back but holds an 'e', then 150. A value that keeps its exponent
        // ends at 17 digits.
        if (std::strtod(text, nullptr) == value && (digits == 17 || !std::strchr(text, 'e'))) break;
    }
    return text;
}

const char* widthWord(SampleWidth width) {
    switch (width) {
    case SampleWidth::Bits8: return "8";
    case SampleWidth::Bits16: return "16";
    case SampleWidth::Bits24: return "24";
    case SampleWidth::Bits32: return "32";
    case SampleWidth::Float: return "float";
    case SampleWidth::Input: break;
    }
    return "input";
}

std::vector<std::string> split(const std::string& text, char at) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find(at, start)) != std::string::npos; start = end + 1)
        parts.push_back(text.substr(start, end - start));
    parts.push_back(text.substr(start));
    return parts;
}

}  // namespace

std::string madeWithSettings(const CliOptions& o, bool upmix) {
    const CliOptions defaults;
    // The two lists are compared by index below, so each push to one needs its partner at the same
    // place in the other.
    std::vector<std::pair<std::string, std::string>> now, then;
    const EffectParams params = paramsOf(o), base = paramsOf(defaults);
    for (const ParamInfo& p : kParams) {
        now.push_back({p.symbol, number(params[p.id])});
        then.push_back({p.symbol, number(base[p.id])});
    }
    if (upmix) {
        // A negative layout stands for the default, so leaving it unset and naming the default
        // give the same record.
        now.push_back({"layout", kLayouts[o.layout >= 0 ? o.layout : kDefaultLayout].name});
        then.push_back({"layout", kLayouts[kDefaultLayout].name});
        now.push_back({"surround_level", number(o.surroundLevelDb)});
        then.push_back({"surround_level", number(defaults.surroundLevelDb)});
        now.push_back({"crossover", number(o.crossoverHz)});
        then.push_back({"crossover", number(defaults.crossoverHz)});
        now.push_back({"lfe", o.lfe ? "1" : "0"});
        then.push_back({"lfe", "1"});
    }
    now.push_back({"bits", widthWord(o.width)});
    then.push_back({"bits", widthWord(defaults.width)});
    now.push_back({"type", o.type});
    then.push_back({"type", defaults.type});
    now.push_back({"quality", number(o.encoder.quality)});
    then.push_back({"quality", number(defaults.encoder.quality)});
    now.push_back({"bitrate", std::to_string(o.encoder.bitrateKbps)});
    then.push_back({"bitrate", std::to_string(defaults.encoder.bitrateKbps)});
    now.push_back({"compression", std::to_string(o.encoder.compression)});
    then.push_back({"compression", std::to_string(defaults.encoder.compression)});
    std::string words;
    for (std::size_t i = 0; i < now.size(); ++i)
        if (now[i].second != then[i].second) words += (words.empty() ? "" : " ") + now[i].first + "=" + now[i].second;
    return words.empty() ? "defaults" : words;
}

const char* madeWithVersion() { return MIDSPLIT_VERSION; }

namespace {

// libsndfile keeps 127 bytes of the tag and adds its own name: longer
// settings go in as a hash of their words.
constexpr std::size_t kMaxRecord = 100;

// The multiplication wraps at 64 bits. The result is 17 characters, '#' and 16 hex digits, however
// long the words are; recordDifference knows a hash by its '#'.
std::string hashed(const std::string& words) {
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : words) hash = (hash ^ c) * 1099511628211ull;
    char text[24];
    std::snprintf(text, sizeof text, "#%016llx", (unsigned long long)hash);
    return text;
}

// The trailing space counts: recordDifference looks for the end of the version from this length
// on.
const std::string kTool = "midsplit ";

}  // namespace

std::string madeWith(const CliOptions& o, const std::string& effect, int64_t inputBytes) {
    const std::string head = kTool + MIDSPLIT_VERSION + " " + effect + "; ";
    const std::string tail = "; input " + std::to_string(inputBytes) + " bytes";
    const std::string words = madeWithSettings(o, effect == "upmix");
    const std::string record = head + words + tail;
    return record.size() <= kMaxRecord ? record : head + hashed(words) + tail;
}

// Checks run from the whole record down to single settings, and the first difference found is
// reported. A match may be followed by a space, after which libsndfile puts its own name.
std::string recordDifference(const std::string& tag, const std::string& wanted) {
    if (tag.compare(0, wanted.size(), wanted) == 0 && (tag.size() == wanted.size() || tag[wanted.size()] == ' '))
        return "";
    // The tag is the file's: what of it a message repeats stays on one line.
    std::string found = tag;
    // The cast matters where char is signed: bytes from 0x80 up would be negative there, pass as
    // below 0x20 and turn into '?'.
    for (char& c : found)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    if (found.compare(0, kTool.size(), kTool) != 0) return "keeps no record of the settings it was made with";
    const std::vector<std::string> then = split(found, ';'), now = split(wanted, ';');
    if (then.size() < 3 || now.size() < 3) return "has a damaged record of how it was made";
    // "midsplit VERSION EFFECT"
    const auto version = [](const std::string& head) { return head.substr(0, head.find(' ', kTool.size())); };
    // In "midsplit 1.6.0 center" the search from index 9 finds the space at 14, so the version is
    // "midsplit 1.6.0" and the effect "center".
    const auto effect = [](const std::string& head) {
        const std::size_t at = head.find(' ', kTool.size());
        return at == std::string::npos ? std::string() : head.substr(at + 1);
    };
    if (version(then[0]) != version(now[0]))
        return "was made by " + version(then[0]) + " (this is " + version(now[0]) + ")";
    if (effect(then[0]) != effect(now[0])) return "holds the " + effect(then[0]) + ", not the " + effect(now[0]);
    // A prefix test, because libsndfile's name may follow in the tag. The closing word "bytes"
    // keeps 88 from matching 882078.
    if (then[2].compare(0, now[2].size(), now[2]) != 0) return "was made from an input of another size";
    const auto trimmed = [](const std::string& t) { return t.empty() || t[0] != ' ' ? t : t.substr(1); };
    const std::string a = trimmed(then[1]), b = trimmed(now[1]);
    if (a.empty() || b.empty() || a[0] == '#' || b[0] == '#') return "was made with other settings";
    // The settings that differ, then and now.
    std::string differ;
    // The '=' is compared too, so a key that merely begins another does not match it. A missing
    // key was at its default, since records leave those out.
    auto valueIn = [](const std::string& words, const std::string& key) {
        for (const std::string& word : split(words, ' '))
            if (word.compare(0, key.size() + 1, key + "=") == 0) return word.substr(key.size() + 1);
        return std::string("default");
    };
    // Both records are walked, since a setting may stand in only one. With bits=24 then and
    // defaults now, the text is "bits: 24 then, default now".
    for (const std::string& words : {a, b})
        for (const std::string& word : split(words, ' ')) {
            const std::string key = word.substr(0, word.find('='));
            if (key == "defaults" || differ.find(key + " ") != std::string::npos) continue;
            const std::string before = valueIn(a, key), after = valueIn(b, key);
            if (before != after) differ += (differ.empty() ? "" : "; ") + key + ": " + before + " then, " + after + " now";
        }
    return "was made with other settings (" + differ + ")";
}
