// Every face names the one version and the licence: midsplit --version, the
// LADSPA descriptors and the LV2 bundle (the DAW plug-ins are checked by
// their hosts in tests/daw, Python by its own tests). With two copies of the
// bundle installed, lilv loads the newer whatever the order of LV2_PATH.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <ladspa.h>
#include <lilv/lilv.h>
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "cli/cli_support.h"
#include "ladspa_lv2/host_support.h"
#include "midsplit_version.h"

namespace {

const char* const kDoapLicense = "http://usefulinc.com/ns/doap#license";
const char* const kMinorVersion = "http://lv2plug.in/ns/lv2core#minorVersion";
const char* const kMicroVersion = "http://lv2plug.in/ns/lv2core#microVersion";

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A lilv world over `path` (LV2_PATH's form); the caller frees it.
LilvWorld* worldOver(const std::string& path) {
    setenv("LV2_PATH", path.c_str(), 1);
    LilvWorld* world = lilv_world_new();
    lilv_world_load_all(world);
    return world;
}

// A value of the plug-in's data (lilv loads it as a host does).
std::string valueOf(LilvWorld* world, const LilvPlugin* plugin, const char* predicate) {
    LilvNode* p = lilv_new_uri(world, predicate);
    LilvNodes* values = lilv_plugin_get_value(plugin, p);
    std::string result = lilv_nodes_size(values) == 1 ? lilv_node_as_string(lilv_nodes_get_first(values)) : "";
    lilv_nodes_free(values);
    lilv_node_free(p);
    return result;
}

TEST(ReleaseMetadata, ToolShowsTheVersionAndTheLicence) {
    const RunResult run = runMidsplit({"--version"}, ".");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')), "midsplit " MIDSPLIT_VERSION);
    EXPECT_NE(run.out.find(MIDSPLIT_COPYRIGHT), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Licence: " MIDSPLIT_LICENSE " <" MIDSPLIT_LICENSE_URL ">"), std::string::npos) << run.out;
}

TEST(ReleaseMetadata, LadspaDescriptorsNameTheLicence) {
    const std::string path = std::string(MIDSPLIT_LADSPA_DIR) + "/midsplit.so";
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto descriptorAt = reinterpret_cast<LADSPA_Descriptor_Function>(dlsym(library, "ladspa_descriptor"));
    ASSERT_NE(descriptorAt, nullptr);
    unsigned long count = 0;
    for (; const LADSPA_Descriptor* d = descriptorAt(count); ++count) {
        EXPECT_STREQ(d->Copyright, MIDSPLIT_LICENSE) << d->Label;
        EXPECT_STREQ(d->Maker, MIDSPLIT_VENDOR) << d->Label;
    }
    EXPECT_GE(count, 9u);
    dlclose(library);
}

TEST(ReleaseMetadata, EveryLv2PluginHasTheLicenceAndTheVersion) {
    LilvWorld* world = worldOver(MIDSPLIT_LV2_DIR);
    const LilvPlugins* plugins = lilv_world_get_all_plugins(world);
    EXPECT_GE(lilv_plugins_size(plugins), 9u);
    LILV_FOREACH (plugins, i, plugins) {
        const LilvPlugin* plugin = lilv_plugins_get(plugins, i);
        const std::string name = lilv_node_as_uri(lilv_plugin_get_uri(plugin));
        EXPECT_EQ(valueOf(world, plugin, kDoapLicense), MIDSPLIT_LICENSE_URL) << name;
        EXPECT_EQ(valueOf(world, plugin, kMinorVersion), std::to_string(MIDSPLIT_VERSION_MINOR)) << name;
        EXPECT_EQ(valueOf(world, plugin, kMicroVersion), std::to_string(MIDSPLIT_VERSION_PATCH)) << name;
    }
    lilv_world_free(world);
}

// An older release's copy (the same bundle, its version one minor lower)
// before and after the build's on the path: the build's is the one loaded.
TEST(ReleaseMetadata, TheNewerOfTwoInstalledBundlesIsLoaded) {
    const std::string scratch = makeScratchFolder();
    const std::string old = scratch + "/old", oldBundle = old + "/midsplit.lv2";
    const std::string bundle = std::string(MIDSPLIT_LV2_DIR) + "/midsplit.lv2";
    ASSERT_EQ(std::system(("mkdir -p '" + old + "' && cp -r '" + bundle + "' '" + old + "/'").c_str()), 0);
    const std::regex minor("lv2:minorVersion [0-9]+");
    const std::string older = "lv2:minorVersion " + std::to_string(MIDSPLIT_VERSION_MINOR - 1);
    for (const char* file : {"/manifest.ttl", "/midsplit.ttl"})
        writeFile(oldBundle + file, std::regex_replace(readText(oldBundle + file), minor, older));

    for (const std::string& path : {old + ":" + MIDSPLIT_LV2_DIR, std::string(MIDSPLIT_LV2_DIR) + ":" + old}) {
        LilvWorld* world = worldOver(path);
        LilvNode* uri = lilv_new_uri(world, "urn:midsplit:center");
        const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
        ASSERT_NE(plugin, nullptr) << path;
        const std::string loaded = lilv_node_as_uri(lilv_plugin_get_bundle_uri(plugin));
        EXPECT_NE(loaded.find(bundle), std::string::npos) << path << ": " << loaded;
        EXPECT_EQ(loaded.find(oldBundle), std::string::npos) << path << ": " << loaded;
        lilv_node_free(uri);
        lilv_world_free(world);
    }
    removeTree(scratch);
}

}  // namespace
