// The Mix effect's LV2 presets, as metadata of the bundle: the manifest's
// entries (so that hosts find them without loading the plug-in's data) and
// presets.ttl with their labels and control values.
#pragma once

#include <string>

constexpr const char* kPresetsFile = "presets.ttl";

std::string presetsManifestTtl();
std::string presetsTtl();
