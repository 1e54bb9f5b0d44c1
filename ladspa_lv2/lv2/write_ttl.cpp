// Writes the LV2 bundle's metadata, manifest.ttl, midsplit.ttl and the Mix
// effect's presets.ttl, from the same effect and port tables the binary
// uses, so names, URIs and ports can never disagree. Run at build time:
//   midsplit_lv2_ttl BUNDLE_DIR BINARY_FILE_NAME
#include <cstdio>
#include <string>

#include "ladspa_lv2/common/ports.h"
#include "ladspa_lv2/lv2/presets_ttl.h"
#include "midsplit_version.h"

namespace {

const char* const kPrefixes =
    "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
    "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n\n";

// The release in the manifest: with two copies installed (~/.lv2 and the
// system's folder) lilv loads the one of the highest version.
std::string versionTtl() {
    return "    lv2:minorVersion " + std::to_string(MIDSPLIT_VERSION_MINOR) + " ;\n    lv2:microVersion " +
           std::to_string(MIDSPLIT_VERSION_PATCH) + " ;\n";
}

// The licence and the project, for every plug-in; the project names the
// maintainer, which hosts show as the vendor.
constexpr const char* kProjectUri = "urn:midsplit:project";
std::string projectTtl() {
    return "    doap:license <" MIDSPLIT_LICENSE_URL "> ;\n    lv2:project <" + std::string(kProjectUri) + "> ;\n";
}
std::string projectNodeTtl() {
    return "<" + std::string(kProjectUri) +
           ">\n    a doap:Project ;\n    doap:name \"Midsplit\" ;\n    doap:homepage <" MIDSPLIT_URL
           "> ;\n    doap:maintainer [\n        a foaf:Person ;\n        foaf:name \"" MIDSPLIT_VENDOR
           "\" ;\n        foaf:mbox <mailto:" MIDSPLIT_CONTACT "> ;\n        foaf:homepage <" MIDSPLIT_URL "> ;\n    ] .\n\n";
}

std::string manifest(const std::string& binary) {
    std::string ttl = kPrefixes;
    for (const EffectInfo& effect : kEffects) {
        ttl += "<" + std::string(effect.uri) + ">\n    a lv2:Plugin ;\n    lv2:binary <" + binary +
               "> ;\n" + versionTtl() + "    rdfs:seeAlso <midsplit.ttl> .\n\n";
    }
    return ttl + presetsManifestTtl();
}

// Fixed notation with six decimals, so 0.5 becomes 0.500000; anything finer than a millionth is
// lost.
std::string number(float value) { return std::to_string(value); }

// A control input's range, scale and unit.
std::string controlTtl(const ControlRange& r) {
    // Continues the port's open property list: it starts with the separator and ends without one,
    // so further properties can follow.
    std::string ttl = " ;\n        lv2:default " + number(r.defaultValue) + " ;\n        lv2:minimum " +
                      number(r.minimum) + " ;\n        lv2:maximum " + number(r.maximum);
    if (r.toggled) ttl += " ;\n        lv2:portProperty lv2:toggled";
    // Spelled out in full because kPrefixes has no prefix for port-props.
    if (r.logarithmic) ttl += " ;\n        lv2:portProperty <http://lv2plug.in/ns/ext/port-props#logarithmic>";
    if (r.unit) ttl += " ;\n        units:unit units:" + std::string(r.unit);
    return ttl;
}

// The audio ports as two groups, the stereo input and the output (stereo,
// or the layout's class), each port designated as its channel: hosts such
// as GStreamer make one pad of each group, and without them see mono ports.
std::string groupUri(const EffectInfo& effect, bool output) {
    // The angle brackets are part of the result, so the same text serves where the group is
    // defined and where ports or the plug-in refer to it.
    return "<" + std::string(effect.uri) + (output ? "#out" : "#in") + ">";
}

std::string groupsTtl(const EffectInfo& effect) {
    const std::string outClass = effect.layout ? effect.layout->lv2Group : "StereoGroup";
    return groupUri(effect, false) + "\n    a pg:InputGroup , pg:StereoGroup ;\n    lv2:symbol \"in\" ;\n"
           "    rdfs:label \"Input\" .\n\n" +
           groupUri(effect, true) + "\n    a pg:OutputGroup , pg:" + outClass + " ;\n    lv2:symbol \"out\" ;\n"
           "    rdfs:label \"Output\" ;\n    pg:source " + groupUri(effect, false) + " .\n\n";
}

// LV2's 5.1 group names its surrounds rear left and right (its 7.1 has
// both pairs): the 5.1 layout's side pair takes those designations.
std::string lv2Role(const UpmixLayout& layout, int channel) {
    const Speaker s = layout.order[channel];
    // Six channels means 5.1; the eight of 7.1 fall through, so there the side pair keeps its own
    // roles and does not clash with the back pair.
    if (layout.channels == 6 && s == Speaker::SideLeft) return speakerInfo(Speaker::BackLeft).lv2Role;
    if (layout.channels == 6 && s == Speaker::SideRight) return speakerInfo(Speaker::BackRight).lv2Role;
    return speakerInfo(s).lv2Role;
}

std::string portGroupTtl(const EffectInfo& effect, int index) {
    const PortInfo port = effectPort(effect, index);
    if (!port.audio) return "";
    const int channel = port.output ? index - outputPort(0) : index;
    const std::string role = port.output && effect.layout ? lv2Role(*effect.layout, channel)
                                                          : (channel ? "right" : "left");
    return " ;\n        pg:group " + groupUri(effect, port.output) + " ;\n        lv2:designation pg:" + role;
}

// One port: its kind, index, symbol and name, then `extra` (its group), the
// latency's properties or a control's range.
std::string portTtl(const PortInfo& port, int index, const std::string& extra, bool latencyPort, int latency,
                    int maxLatency) {
    // Symbols and names go between the quotes unescaped, so the tables must not hold a double
    // quote or a backslash in them.
    std::string ttl = "[\n        a lv2:" + std::string(port.audio ? "AudioPort" : "ControlPort") + " , lv2:" +
                      (port.output ? "OutputPort" : "InputPort") + " ;\n";
    ttl += "        lv2:index " + std::to_string(index) + " ;\n";
    ttl += "        lv2:symbol \"" + std::string(port.symbol) + "\" ;\n";
    // extra follows the name directly, so unless empty it has to begin with its own separator.
    ttl += "        lv2:name \"" + std::string(port.name) + "\"" + extra;
    // The port is marked both by designation and by property, the two ways hosts look for a
    // latency output. The default is this plug-in's own latency, the maximum the largest it may
    // report.
    if (latencyPort) {
        ttl += " ;\n        lv2:designation lv2:latency ;\n"
               "        lv2:portProperty lv2:reportsLatency , lv2:integer ;\n"
               "        units:unit units:frame ;\n"
               "        lv2:minimum 0 ;\n        lv2:maximum " + std::to_string(maxLatency) +
               " ;\n        lv2:default " + std::to_string(latency);
    }
    // Leaves out the latency port, an output, which would otherwise get a second default and
    // range.
    if (!port.audio && !port.output) ttl += controlTtl(port.range);
    return ttl + "\n    ]";
}

std::string plugins() {
    std::string ttl = std::string(kPrefixes) + projectNodeTtl();
    for (const EffectInfo& effect : kEffects) {
        ttl += groupsTtl(effect);
        ttl += "<" + std::string(effect.uri) + ">\n    a lv2:Plugin , lv2:" +
               (effect.layout ? "SpatialPlugin" : "UtilityPlugin") + " ;\n";
        ttl += "    doap:name \"" + std::string(effect.name) + "\" ;\n";
        ttl += "    rdfs:comment \"" + std::string(effect.description) + "\" ;\n";
        ttl += projectTtl() + versionTtl();
        ttl += "    lv2:optionalFeature lv2:hardRTCapable ;\n";
        ttl += "    pg:mainInput " + groupUri(effect, false) + " ;\n    pg:mainOutput " + groupUri(effect, true) + " ;\n";
        ttl += "    lv2:port ";
        for (int i = 0; i < effectPortCount(effect); ++i) {
            ttl += (i ? " , " : "") + portTtl(effectPort(effect, i), i, portGroupTtl(effect, i),
                                              i == latencyPort(effect), effectLatency(effect), latencyBound(effect));
        }
        ttl += " .\n\n";
    }
    return ttl;
}

// Binary mode keeps the line ends as written on every platform.
bool writeFile(const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose comes first so that the file is closed even after a short write; its result counts
    // too, because buffered data may fail to reach the disk only then.
    return std::fclose(file) == 0 && ok;
}

}  // namespace

// Returns 2 for wrong usage and 1 for a failed write, so a build step stops on either.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: midsplit_lv2_ttl BUNDLE_DIR BINARY_FILE_NAME\n");
        return 2;
    }
    const std::string dir = argv[1];
    // The directory must exist already. The first failure skips the remaining files but leaves
    // those already written in place.
    if (!writeFile(dir + "/manifest.ttl", manifest(argv[2])) || !writeFile(dir + "/midsplit.ttl", plugins()) ||
        !writeFile(dir + "/" + kPresetsFile, presetsTtl())) {
        std::fprintf(stderr, "midsplit_lv2_ttl: cannot write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
