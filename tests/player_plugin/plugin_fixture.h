// The plug-in loaded once per test binary, as a player loads it, with every
// module's hwndParent and hDllInstance filled in before use.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/pcm_sample.h"
#include "support/plugin_loader.h"

inline PluginLibrary& loadedPlugin() {
    static PluginLibrary library = [] {
        PluginLibrary loaded = loadPlugin(pluginPath());
        if (loaded.header) {
            for (int i = 0; winampDSPModule* module = loaded.header->getModule(i); ++i) {
                module->hwndParent = nullptr;
                module->hDllInstance = loaded.handle;
            }
        }
        return loaded;
    }();
    return library;
}

inline winampDSPModule* pluginModule(int index) {
    PluginLibrary& library = loadedPlugin();
    return library.header ? library.header->getModule(index) : nullptr;
}

// Interleaved stereo PCM of one width, as little-endian bytes.
struct PcmBuffer {
    int bps;
    std::vector<uint8_t> bytes;

    PcmBuffer(int bitsPerSample, int frames) : bps(bitsPerSample), bytes(size_t(frames) * 2 * (bitsPerSample / 8)) {}
    int frames() const { return int(bytes.size() / (2 * (bps / 8))); }
    short* data() { return reinterpret_cast<short*>(bytes.data()); }

    int64_t sample(int index) const { return readPcmSample(&bytes[size_t(index) * (bps / 8)], bps / 8); }
    void setSample(int index, int64_t value) { writePcmSample(&bytes[size_t(index) * (bps / 8)], bps / 8, value); }
};

inline int callModule(winampDSPModule* module, PcmBuffer& buffer, int srate = 44100) {
    return module->ModifySamples(module, buffer.data(), buffer.frames(), buffer.bps, 2, srate);
}
