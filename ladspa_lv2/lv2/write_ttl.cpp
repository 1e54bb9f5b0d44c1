// Writes the LV2 bundle's metadata, manifest.ttl, midsplit.ttl and the Mix
// effect's presets.ttl, from the same effect and port tables the binary
// uses, so names, URIs and ports can never disagree. Run at build time:
//   midsplit_lv2_ttl BUNDLE_DIR BINARY_FILE_NAME
#include <cstdio>
#include <string>

#include "ladspa_lv2/common/ports.h"
#include "ladspa_lv2/lv2/presets_ttl.h"

namespace {

const char* const kPrefixes =
    "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
    "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
    "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n\n";

std::string manifest(const std::string& binary) {
    std::string ttl = kPrefixes;
    for (const EffectInfo& effect : kEffects) {
        ttl += "<" + std::string(effect.uri) + ">\n    a lv2:Plugin ;\n    lv2:binary <" + binary +
               "> ;\n    rdfs:seeAlso <midsplit.ttl> .\n\n";
    }
    return ttl + presetsManifestTtl();
}

std::string number(float value) { return std::to_string(value); }

// A control input's range, scale and unit.
std::string controlTtl(const ControlRange& r) {
    std::string ttl = " ;\n        lv2:default " + number(r.defaultValue) + " ;\n        lv2:minimum " +
                      number(r.minimum) + " ;\n        lv2:maximum " + number(r.maximum);
    if (r.toggled) ttl += " ;\n        lv2:portProperty lv2:toggled";
    if (r.logarithmic) ttl += " ;\n        lv2:portProperty <http://lv2plug.in/ns/ext/port-props#logarithmic>";
    if (r.unit) ttl += " ;\n        units:unit units:" + std::string(r.unit);
    return ttl;
}

// The audio ports as two stereo groups with left and right designations:
// hosts such as GStreamer make one stereo pad of each group, and without
// them see four mono ports instead of a stereo filter.
std::string groupUri(const EffectInfo& effect, bool output) {
    return "<" + std::string(effect.uri) + (output ? "#out" : "#in") + ">";
}

std::string groupsTtl(const EffectInfo& effect) {
    return groupUri(effect, false) + "\n    a pg:InputGroup , pg:StereoGroup ;\n    lv2:symbol \"in\" ;\n"
           "    rdfs:label \"Input\" .\n\n" +
           groupUri(effect, true) + "\n    a pg:OutputGroup , pg:StereoGroup ;\n    lv2:symbol \"out\" ;\n"
           "    rdfs:label \"Output\" ;\n    pg:source " + groupUri(effect, false) + " .\n\n";
}

std::string portGroupTtl(const EffectInfo& effect, int index) {
    const PortInfo& port = kPorts[index];
    if (!port.audio) return "";
    const bool left = index == PortInputLeft || index == PortOutputLeft;
    return " ;\n        pg:group " + groupUri(effect, port.output) + " ;\n        lv2:designation " +
           (left ? "pg:left" : "pg:right");
}

std::string portTtl(const EffectInfo& effect, int index, int latency) {
    const PortInfo& port = kPorts[index];
    std::string ttl = "[\n        a lv2:" + std::string(port.audio ? "AudioPort" : "ControlPort") + " , lv2:" +
                      (port.output ? "OutputPort" : "InputPort") + " ;\n";
    ttl += "        lv2:index " + std::to_string(index) + " ;\n";
    ttl += "        lv2:symbol \"" + std::string(port.symbol) + "\" ;\n";
    ttl += "        lv2:name \"" + std::string(port.name) + "\"" + portGroupTtl(effect, index);
    if (index == PortLatency) {
        ttl += " ;\n        lv2:designation lv2:latency ;\n"
               "        lv2:portProperty lv2:reportsLatency , lv2:integer ;\n"
               "        units:unit units:frame ;\n"
               "        lv2:minimum 0 ;\n        lv2:maximum " + std::to_string(kExtractionLatency) +
               " ;\n        lv2:default " + std::to_string(latency);
    }
    if (!port.audio && !port.output) ttl += controlTtl(port.range);
    return ttl + "\n    ]";
}

std::string plugins() {
    std::string ttl = kPrefixes;
    for (const EffectInfo& effect : kEffects) {
        ttl += groupsTtl(effect);
        ttl += "<" + std::string(effect.uri) + ">\n    a lv2:Plugin , lv2:UtilityPlugin ;\n";
        ttl += "    doap:name \"" + std::string(effect.name) + "\" ;\n";
        ttl += "    rdfs:comment \"" + std::string(effect.description) + "\" ;\n";
        ttl += "    lv2:optionalFeature lv2:hardRTCapable ;\n";
        ttl += "    pg:mainInput " + groupUri(effect, false) + " ;\n    pg:mainOutput " + groupUri(effect, true) + " ;\n";
        ttl += "    lv2:port ";
        for (int i = 0; i < effectPortCount(effect); ++i) {
            ttl += (i ? " , " : "") + portTtl(effect, i, effectLatency(effect));
        }
        ttl += " .\n\n";
    }
    return ttl;
}

bool writeFile(const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: midsplit_lv2_ttl BUNDLE_DIR BINARY_FILE_NAME\n");
        return 2;
    }
    const std::string dir = argv[1];
    if (!writeFile(dir + "/manifest.ttl", manifest(argv[2])) || !writeFile(dir + "/midsplit.ttl", plugins()) ||
        !writeFile(dir + "/" + kPresetsFile, presetsTtl())) {
        std::fprintf(stderr, "midsplit_lv2_ttl: cannot write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
