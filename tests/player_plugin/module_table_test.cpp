// The plug-in as the player meets it: the export, the header, the five
// module records, and pass-through of what the effects do not process.
#include <cstring>
#include <string>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "effects/effect_table.h"
#include "plugin_fixture.h"

// Checks the plug-in's module table and what the callbacks return, using the real loaded library.
// The tests take their modules from one shared library that loadedPlugin() loads on first use, so
// what a test leaves in a module is there for the next one, and a test that calls Init also calls
// Quit. Audio checks fill a buffer, pass it to ModifySamples and compare the returned count and
// the contents. Two tests load the library a second time and compare its header address with the
// shared one.
TEST(ModuleTable, HeaderAndFiveModulesInOrder) {
    PluginLibrary& library = loadedPlugin();
    ASSERT_NE(library.handle, nullptr) << "cannot load " << pluginPath();
    ASSERT_NE(library.header, nullptr) << "no winampDSPGetHeader2 export";
    EXPECT_EQ(library.header->version, 0x20);
    EXPECT_STREQ(library.header->description, "Midsplit v1.4.0");

    const char* names[] = {"Midsplit - Sides", "Midsplit - Center", "Midsplit - Sides (Bass to Sides)",
                           "Midsplit - Center (Bass to Sides)", "Classic Vocal Remover"};
    for (int i = 0; i < 5; ++i) {
        winampDSPModule* module = library.header->getModule(i);
        ASSERT_NE(module, nullptr) << i;
        EXPECT_STREQ(module->description, names[i]);
        EXPECT_TRUE(module->Config && module->Init && module->ModifySamples && module->Quit) << i;
        EXPECT_EQ(module->userData, nullptr);
    }
    // Index 5 must be null in particular: the fixture's setup loop has no count and stops at the
    // first null module.
    for (int which : {5, 6, -1, -2, 1000, INT32_MIN, INT32_MAX}) EXPECT_EQ(library.header->getModule(which), nullptr) << which;
}

TEST(ModuleTable, ExportMayBeCalledRepeatedly) {
    PluginLibrary again = loadPlugin(pluginPath());
    ASSERT_NE(again.header, nullptr);
    EXPECT_EQ(again.header, loadedPlugin().header);  // one static header
    unloadPlugin(again);
}

TEST(VocalRemoverModule, ProcessesStereoOfEveryWidth) {
    winampDSPModule* module = pluginModule(vocalRemoverEffectIndex());
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->Init(module), 0);
    struct Case { int bps; int64_t left, right, expected; };
    // The expected value is (left - right) / 2 rounded down, written to both channels. 1001 - 200
    // = 801 gives 400. 8-bit samples are centered on 128, so 0 and 255 mean -128 and 127: -255 / 2
    // rounds down to -128, stored as 0. The 24-bit and 32-bit differences do not fit the sample's
    // own width before they are halved.
    const Case cases[] = {
        {16, 1000, 200, 400}, {16, 1001, 200, 400}, {16, 200, 1000, -400}, {16, 5, 5, 0},
        {8, 255, 0, 255}, {8, 0, 255, 0},
        {24, 8000000, -8000000, 8000000},
        {32, INT32_MAX, INT32_MIN, INT32_MAX},
    };
    for (const Case& c : cases) {
        PcmBuffer buffer(c.bps, 3);
        for (int f = 0; f < 3; ++f) {
            buffer.setSample(2 * f, c.left);
            buffer.setSample(2 * f + 1, c.right);
        }
        for (int repeat = 0; repeat < 2; ++repeat) {  // stateless: the same input gives the same output
            PcmBuffer copy = buffer;
            ASSERT_EQ(callModule(module, copy), 3);
            for (int s = 0; s < 6; ++s) EXPECT_EQ(copy.sample(s), c.expected) << c.bps << " sample " << s;
        }
    }
    module->Quit(module);
}

// Formats no effect processes come back untouched, with numsamples returned;
// the extraction modules also pass audio through before Init.
TEST(ModuleCallbacks, UnsupportedFormatsPassThroughUntouched) {
    struct Case { int numsamples, bps, nch; };
    const Case cases[] = {{64, 16, 1}, {64, 16, 6}, {64, 12, 2}, {64, 40, 2}, {64, 0, 2}, {64, 4, 2},
                          {0, 16, 2}, {-5, 16, 2}, {INT32_MIN, 16, 2}};
    for (int index = 0; index < 5; ++index) {
        winampDSPModule* module = pluginModule(index);
        ASSERT_NE(module, nullptr);
        for (const Case& c : cases) {
            // These 3072 bytes are more than the cases cover (64 frames of 6 channels at 2 bytes
            // are 768), so a write beyond the frames also fails the comparison.
            std::vector<uint8_t> buffer(64 * 6 * 8);
            for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = uint8_t(i * 7 + 1);
            const std::vector<uint8_t> original = buffer;
            const int result = module->ModifySamples(module, reinterpret_cast<short*>(buffer.data()), c.numsamples,
                                                     c.bps, c.nch, 44100);
            // The count comes back as given even when it is negative: -5 must return -5, not 0.
            EXPECT_EQ(result, c.numsamples) << module->description << " bps " << c.bps << " nch " << c.nch;
            EXPECT_EQ(buffer, original) << module->description << " bps " << c.bps << " nch " << c.nch;
        }
    }
}

// Some players pass an argument the export does not declare; with the C
// calling convention the caller removes it again, so nothing is disturbed.
TEST(ModuleTable, ExportToleratesAnUndeclaredArgument) {
    PluginLibrary again = loadPlugin(pluginPath());
    ASSERT_NE(again.handle, nullptr);
#if defined(_WIN32)
    void* entry = reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(again.handle), "winampDSPGetHeader2"));
#else
    void* entry = dlsym(again.handle, "winampDSPGetHeader2");
#endif
    using WithArgument = winampDSPHeader* (*)(void*);
    // The argument is a number and not a usable address, so the call works only if the export
    // ignores it.
    winampDSPHeader* header = reinterpret_cast<WithArgument>(entry)(reinterpret_cast<void*>(0x12345678));
    EXPECT_EQ(header, loadedPlugin().header);
    unloadPlugin(again);
}

// The player starts, feeds and stops an effect from different threads.
TEST(ModuleCallbacks, InitAudioAndQuitOnDifferentThreads) {
    winampDSPModule* center = pluginModule(extractionEffectIndex(true, false));
    // Each thread is joined before the next starts, so the calls change threads but never overlap.
    std::thread([&] { EXPECT_EQ(center->Init(center), 0); }).join();
    int played = 0;
    std::thread([&] {
        for (int call = 0; call < 12; ++call) {
            PcmBuffer buffer(16, 1024);
            played += callModule(center, buffer);
        }
    }).join();
    // 12 * 1024 = 12288 frames go in and 5120 come back; the 7168 missing ones are the module's
    // start-up delay.
    EXPECT_EQ(played, 5 * 1024);
    std::thread([&] { center->Quit(center); }).join();
    PcmBuffer buffer(16, 64);
    buffer.setSample(0, 1234);
    // After Quit the module no longer delays: the full count returns at once with the sample
    // unchanged.
    EXPECT_EQ(callModule(center, buffer), 64);
    EXPECT_EQ(buffer.sample(0), 1234);
}
