/*
 * Turns each row of kMixPresets into Turtle text twice, under the same URI: a short manifest entry
 * pointing to kPresetsFile, and a full entry with the label and port values.
 */
#include "ladspa_lv2/lv2/presets_ttl.h"

#include "effects/effect_table.h"
#include "effects/presets.h"
#include "ladspa_lv2/common/ports.h"

namespace {

const char* const kPrefixes =
    "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n\n";

// Takes the first row with a control list, so the Mix must come before any other row that has one.
const char* mixUri() {
    for (const EffectInfo& effect : kEffects) {
        if (effect.controls) return effect.uri;
    }
    return nullptr;
}

// The index is not checked, so the -1 portOf gives for a parameter outside kMixControls must not
// get here. A value of -12.0f is written as -12.000000.
std::string portValue(int port, float value) {
    return "[\n        lv2:symbol \"" + std::string(kPorts[port].symbol) + "\" ;\n        pset:value " +
           std::to_string(value) + "\n    ]";
}

}  // namespace

std::string presetsManifestTtl() {
    std::string ttl = kPrefixes;
    for (const MixPreset& preset : kMixPresets) {
        ttl += "<" + std::string(preset.uri) + ">\n    a pset:Preset ;\n    lv2:appliesTo <" + mixUri() +
               "> ;\n    rdfs:seeAlso <" + kPresetsFile + "> .\n\n";
    }
    return ttl;
}

std::string presetsTtl() {
    std::string ttl = kPrefixes;
    for (const MixPreset& preset : kMixPresets) {
        ttl += "<" + std::string(preset.uri) + ">\n    a pset:Preset ;\n    lv2:appliesTo <" + mixUri() + "> ;\n";
        ttl += "    rdfs:label \"" + std::string(preset.label) + "\" ;\n";
        PresetControl controls[kMaxPresetControls];
        const int count = presetControls(preset, controls);
        ttl += "    lv2:port ";
        // Two port nodes, or six when the preset sets the mask, joined by commas into one list.
        for (int i = 0; i < count; ++i) ttl += (i ? " , " : "") + portValue(portOf(controls[i].id), controls[i].value);
        ttl += " .\n\n";
    }
    return ttl;
}
