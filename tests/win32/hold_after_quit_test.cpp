// After Quit the DLL keeps itself loaded for about 2000 ms, even when the
// player releases it at once, and then drops exactly the reference it took.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "effects/effect_table.h"
#include "support/plugin_loader.h"

namespace {

bool mapped() { return GetModuleHandleA("dsp_midsplit.dll") != nullptr; }

// Polls until the DLL is gone; returns the milliseconds waited, or -1.
long waitUntilUnmapped(DWORD limitMilliseconds) {
    const DWORD start = GetTickCount();
    while (mapped()) {
        if (GetTickCount() - start > limitMilliseconds) return -1;
        Sleep(20);
    }
    return long(GetTickCount() - start);
}

winampDSPModule* startModule(PluginLibrary& library, int index) {
    winampDSPModule* module = library.header->getModule(index);
    module->hDllInstance = library.handle;
    module->Init(module);
    return module;
}

}  // namespace

TEST(HoldAfterQuit, LibraryStaysMappedAboutTwoSecondsAfterQuitAndRelease) {
    ASSERT_FALSE(mapped());
    PluginLibrary library = loadPlugin(pluginPath());
    ASSERT_NE(library.header, nullptr);
    winampDSPModule* module = startModule(library, extractionEffectIndex(true, false));
    module->Quit(module);
    unloadPlugin(library);
    ASSERT_TRUE(mapped()) << "released at once, without the hold";
    Sleep(1500);
    EXPECT_TRUE(mapped()) << "released before the hold ended";
    const long waited = waitUntilUnmapped(5000);
    EXPECT_GE(waited, 0) << "a reference was left behind";
}

TEST(HoldAfterQuit, EachQuitHoldsForItsOwnTwoSecondsAndNoReferenceRemains) {
    ASSERT_FALSE(mapped());
    PluginLibrary library = loadPlugin(pluginPath());
    ASSERT_NE(library.header, nullptr);
    winampDSPModule* module = startModule(library, extractionEffectIndex(false, false));
    module->Quit(module);
    Sleep(1000);
    module = startModule(library, extractionEffectIndex(false, true));
    module->Quit(module);  // one second after the first
    unloadPlugin(library);
    Sleep(1500);           // the first hold has ended by now, the second not
    EXPECT_TRUE(mapped()) << "the second Quit did not hold the library";
    EXPECT_GE(waitUntilUnmapped(5000), 0) << "a reference was left behind";
}

// Several extraction modules started at once, as a player with more than
// one DSP slot does: every Quit's reference is dropped after its hold,
// whatever the order of the Quits.
struct StartedModules {
    const char* name;
    std::vector<int> started;  // Init order
    std::vector<int> quit;     // Quit order, positions in `started`
};

TEST(HoldAfterQuit, EveryQuitOfModulesStartedTogetherIsReleased) {
    const int sides = extractionEffectIndex(false, false), center = extractionEffectIndex(true, false);
    const int sidesBass = extractionEffectIndex(false, true);
    const StartedModules cases[] = {
        {"two modules, quit in start order", {sides, center}, {0, 1}},
        {"two modules, quit in reverse order", {sides, center}, {1, 0}},
        {"three modules", {sides, center, sidesBass}, {2, 0, 1}},
    };
    for (const StartedModules& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(mapped());
        PluginLibrary library = loadPlugin(pluginPath());
        ASSERT_NE(library.header, nullptr);
        std::vector<winampDSPModule*> modules;
        for (int index : c.started) modules.push_back(startModule(library, index));
        for (int at : c.quit) modules[at]->Quit(modules[at]);
        unloadPlugin(library);
        EXPECT_TRUE(mapped()) << "released at once, without the hold";
        EXPECT_GE(waitUntilUnmapped(5000), 0) << "a Quit's reference was left behind";
        if (mapped()) return;
    }
}

TEST(HoldAfterQuit, ModulesWithoutAQuitHoldReleaseAtOnce) {
    PluginLibrary library = loadPlugin(pluginPath());
    ASSERT_NE(library.header, nullptr);
    winampDSPModule* remover = startModule(library, vocalRemoverEffectIndex());
    remover->Quit(remover);
    unloadPlugin(library);
    EXPECT_FALSE(mapped());
}

// Init, Quit, Init again and a release without the second Quit: the first
// hold still keeps the library, and when it ends the unload also ends the
// thread the second Init prepared, which must not run again.
TEST(HoldAfterQuit, ReleaseWithoutQuitDuringAHoldUnloadsWhenTheHoldEnds) {
    ASSERT_FALSE(mapped());
    PluginLibrary library = loadPlugin(pluginPath());
    ASSERT_NE(library.header, nullptr);
    winampDSPModule* module = startModule(library, extractionEffectIndex(true, true));
    module->Quit(module);
    module = startModule(library, extractionEffectIndex(true, false));
    unloadPlugin(library);
    EXPECT_TRUE(mapped()) << "released at once, without the hold";
    EXPECT_GE(waitUntilUnmapped(5000), 0) << "a reference was left behind";
    Sleep(200);  // the process goes on after the prepared thread has ended
}
