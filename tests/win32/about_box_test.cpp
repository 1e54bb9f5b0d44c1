// The About box under a real window system (wine with a virtual display):
// Config opens a message box owned by the player's window, with the right
// caption and text, returns once the user closes it, and opens while another
// thread is inside a ModifySamples callback.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "effects/effect_table.h"
#include "support/plugin_loader.h"

namespace {

struct AboutBox {
    HWND window = nullptr;
    HWND owner = nullptr;
    std::string text;
};

// Handles this thread's window messages for a while: a message box owned by
// a window of this thread disables that window through it.
void pumpMessages(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    do {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
        Sleep(5);
    } while (GetTickCount() - start < milliseconds);
}

// Waits for the message box ("#32770" is the dialog class), reads it and
// presses its OK button, as a user would.
AboutBox findAndCloseAboutBox() {
    AboutBox box;
    for (int attempt = 0; attempt < 400 && !box.window; ++attempt) {
        box.window = FindWindowA("#32770", "About");
        if (!box.window) pumpMessages(50);
    }
    if (!box.window) return box;
    box.owner = GetWindow(box.window, GW_OWNER);
    char text[1024] = {};
    GetDlgItemTextA(box.window, 0xFFFF, text, sizeof text);  // the message box's static text
    box.text = text;
    PostMessageA(box.window, WM_COMMAND, IDOK, 0);
    return box;
}

HWND createPlayerWindow() {
    return CreateWindowExA(0, "STATIC", "player", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

// Without a display wine creates no window: say so at once, instead of
// waiting out every test's search for a box that cannot appear.
struct DisplayCheck : ::testing::Environment {
    void SetUp() override {
        HWND probe = createPlayerWindow();
        ASSERT_NE(probe, nullptr) << "no display: the About box needs a window system; run under xvfb-run, "
                                     "e.g. xvfb-run -a ctest --preset win32 -R about";
        DestroyWindow(probe);
    }
};
::testing::Environment* const displayCheck = ::testing::AddGlobalTestEnvironment(new DisplayCheck);

class AboutBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        library = loadPlugin(pluginPath());
        ASSERT_NE(library.header, nullptr);
        for (int i = 0; i < 5; ++i) library.header->getModule(i)->hDllInstance = library.handle;
    }
    void TearDown() override { unloadPlugin(library); }
    PluginLibrary library;
};

}  // namespace

TEST_F(AboutBoxTest, EveryModuleShowsItOwnedByThePlayerWindowAndReturnsWhenClosed) {
    HWND player = createPlayerWindow();
    ASSERT_NE(player, nullptr);
    for (int index = 0; index < 5; ++index) {
        winampDSPModule* module = library.header->getModule(index);
        module->hwndParent = player;
        std::atomic<bool> returned{false};
        std::thread config([&] {
            module->Config(module);
            returned = true;
        });
        const AboutBox box = findAndCloseAboutBox();
        while (!returned) pumpMessages(10);  // Config returns once the box is closed
        config.join();
        ASSERT_NE(box.window, nullptr) << "no About box for module " << index;
        EXPECT_EQ(box.owner, player);
        EXPECT_EQ(box.text.substr(0, box.text.find('\n')), "dsp_midsplit v1.4.0");
        EXPECT_TRUE(returned);
        module->hwndParent = nullptr;
    }
    DestroyWindow(player);
}

TEST_F(AboutBoxTest, OpensWithoutAnOwnerWindow) {
    winampDSPModule* module = library.header->getModule(vocalRemoverEffectIndex());
    module->hwndParent = nullptr;
    std::thread config([&] { module->Config(module); });
    const AboutBox box = findAndCloseAboutBox();
    config.join();
    ASSERT_NE(box.window, nullptr);
    EXPECT_EQ(box.text.rfind("dsp_midsplit v1.4.0\n", 0), 0u);
}

// A ModifySamples call stopped in the middle of reading its buffer holds the
// callback lock until the test lets it go: a guard page in the buffer hands
// the reading thread to an exception handler that waits. The box must appear
// meanwhile; were Config to wait for the lock, it never would.
namespace {

char* guardPage = nullptr;
HANDLE callStopped = nullptr;
HANDLE callReleased = nullptr;

LONG CALLBACK stopAtGuardPage(EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD* record = exception->ExceptionRecord;
    if (record->ExceptionCode != STATUS_GUARD_PAGE_VIOLATION || record->NumberParameters < 2) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    const char* address = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
    if (address < guardPage || address >= guardPage + 4096) return EXCEPTION_CONTINUE_SEARCH;
    SetEvent(callStopped);
    WaitForSingleObject(callReleased, INFINITE);
    return EXCEPTION_CONTINUE_EXECUTION;  // the guard is gone: the read goes on
}

}  // namespace

TEST_F(AboutBoxTest, OpensWhileAnotherThreadIsInsideModifySamples) {
    winampDSPModule* center = library.header->getModule(extractionEffectIndex(true, false));
    center->Init(center);
    constexpr int kFrames = 65536;
    constexpr SIZE_T kBytes = kFrames * 4;  // 16-bit stereo
    char* audio = static_cast<char*>(VirtualAlloc(nullptr, kBytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(audio, nullptr);
    for (SIZE_T i = 0; i < kBytes; ++i) audio[i] = char(i * 7919);
    guardPage = audio + kBytes / 2;
    DWORD previous;
    ASSERT_TRUE(VirtualProtect(guardPage, 4096, PAGE_READWRITE | PAGE_GUARD, &previous));
    callStopped = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    callReleased = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    void* handler = AddVectoredExceptionHandler(1, stopAtGuardPage);

    std::atomic<bool> processed{false};
    std::thread player([&] {
        center->ModifySamples(center, reinterpret_cast<short*>(audio), kFrames, 16, 2, 44100);
        processed = true;
    });
    const bool stopped = WaitForSingleObject(callStopped, 20000) == WAIT_OBJECT_0;

    winampDSPModule* about = library.header->getModule(0);
    std::thread config([&] { about->Config(about); });
    const AboutBox box = findAndCloseAboutBox();
    const bool stillProcessing = !processed;
    SetEvent(callReleased);
    if (!box.window) findAndCloseAboutBox();  // shown late, after the call: close it so Config returns
    config.join();
    player.join();
    center->Quit(center);
    RemoveVectoredExceptionHandler(handler);
    CloseHandle(callStopped);
    CloseHandle(callReleased);
    VirtualFree(audio, 0, MEM_RELEASE);
    ASSERT_TRUE(stopped) << "the call never reached the guard page";
    ASSERT_NE(box.window, nullptr) << "the About box waited for the audio call";
    EXPECT_TRUE(stillProcessing);
}
