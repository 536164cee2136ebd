// The pump's wait while the window is inactive, on the real window: it ends as
// soon as the window is in front in fact, however the messages came. A lone
// WM_ACTIVATEAPP 0, sent from another thread to a window that stays the
// foreground window, holds the program only for a moment on both roads; another
// program in front (a notepad of the same prefix) still holds it.

#include "library_session.h"

#include "core/system/win32/app_window.h"
#include "core/system/win32/window_state.h"
#include "tests/support/wait_backstop.h"

#include <atomic>
#include <thread>

using namespace Korvo;

namespace {

using KorvoTest::Backstop;
using KorvoTest::kProgramBackstopSeconds;
using KorvoTest::kWaitBackstopSeconds;

// Pump frames until the window is the foreground window.
bool BringToFront(HWND window)
{
    SetForegroundWindow(window);
    Backstop backstop("the window in front", kWaitBackstopSeconds);
    while (GetForegroundWindow() != window && !backstop.Passed()) {
        ServiceMessageQueue();
        Sleep(10);
    }
    EXPECT_EQ(GetForegroundWindow(), window) << backstop.Report();
    return GetForegroundWindow() == window;
}

// Ends a wait that would hang the main thread inside the pump: once the backstop
// has passed without Finish, it sends the window the activation the pump waits for.
class HoldBackstop {
public:
    HoldBackstop(HWND window, const char *what)
        : finished_(CreateEventA(nullptr, TRUE, FALSE, nullptr)), thread_([this, window, what] {
              if (WaitForSingleObject(finished_, kWaitBackstopSeconds * 1000) != WAIT_OBJECT_0) {
                  ADD_FAILURE() << what << ": still held after the backstop of " << kWaitBackstopSeconds << " s";
                  SendMessageA(window, WM_ACTIVATE, WA_ACTIVE, 0);
              }
          })
    {
    }
    ~HoldBackstop()
    {
        SetEvent(finished_);
        thread_.join();
        CloseHandle(finished_);
    }

private:
    HANDLE finished_;
    std::thread thread_;
};

// The library's procedure, behind one that notes whether it took a lone
// WM_ACTIVATEAPP 0 as a deactivation (applied at once, or queued for the pump).
WNDPROC LibraryProcedure = nullptr;
std::atomic<int> DeactivationTaken{0};

LRESULT CALLBACK NotingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = CallWindowProcA(LibraryProcedure, window, message, wParam, lParam);
    if (message == WM_ACTIVATEAPP && wParam == 0 &&
        (WindowState.active == 0 || WindowState.activations.count > 0)) {
        DeactivationTaken = 1;
    }
    return result;
}

void PresentFrame()
{
    EXPECT_EQ(ClearDrawScreen(), 0);
    EXPECT_EQ(PresentBackScreen(), 0);
}

TEST(InactiveWaitTest, ALoneAppDeactivationOfAWindowInFrontHoldsOnlyAMoment)
{
    for (bool direct3D : {true, false}) {
        SCOPED_TRACE(direct3D ? "Direct3D" : "software");
        ASSERT_EQ(GraphicsTest::StartLibraryOnRoad(direct3D), 0);
        const HWND window = GetAppWindowHandle();
        ASSERT_TRUE(BringToFront(window));
        ASSERT_EQ(GetAppActiveState(), 1);

        LibraryProcedure = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window, GWLP_WNDPROC));
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(NotingProcedure));
        DeactivationTaken = 0;
        std::atomic<int> sent{0};
        std::atomic<HWND> frontAfter{nullptr};
        std::thread sender([&] {
            SendMessageA(window, WM_ACTIVATEAPP, 0, 0);
            frontAfter = GetForegroundWindow();
            sent = 1;
        });
        {
            HoldBackstop backstop(window, "the program after the lone WM_ACTIVATEAPP 0");
            // The main thread takes the sent message while it draws or pumps and
            // is paused; the library's next wait while inactive holds it.
            while (sent.load() == 0 || GetAppActiveState() == 0) {
                PresentFrame();
                ServiceMessageQueue();
            }
        }
        sender.join();
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(LibraryProcedure));
        EXPECT_EQ(DeactivationTaken.load(), 1) << "the library did not take the lone WM_ACTIVATEAPP 0";
        EXPECT_EQ(frontAfter.load(), window) << "the window did not stay in front";
        EXPECT_EQ(GetAppActiveState(), 1);
        PresentFrame();
        EXPECT_EQ(ShutdownLibrary(), 0);
    }
}

// Tells the main thread's pumping apart from its hold inside a pump call.
struct PumpWatch {
    std::atomic<int> returns{0};
    std::atomic<int> done{0};
};

// Another program in front: the library pauses and stays inside the pump until
// its window is in front again.
TEST(InactiveWaitTest, AnotherProgramInFrontHoldsTheProgramUntilItsWindowIsBack)
{
    ASSERT_EQ(GraphicsTest::StartLibraryOnRoad(false), 0);
    const HWND window = GetAppWindowHandle();
    ASSERT_TRUE(BringToFront(window));

    char commandLine[] = "notepad.exe";
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION notepad = {};
    ASSERT_TRUE(CreateProcessA(nullptr, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &notepad));
    PumpWatch watch;
    std::thread watcher([&] {
        auto inFront = [&] {
            DWORD owner = 0;
            GetWindowThreadProcessId(GetForegroundWindow(), &owner);
            return owner == notepad.dwProcessId;
        };
        Backstop front("the notepad in front", kProgramBackstopSeconds);
        while (!(inFront() && GetAppActiveState() == 0) && !front.Passed()) {
            Sleep(10);
        }
        EXPECT_TRUE(inFront()) << front.Report();
        EXPECT_EQ(GetAppActiveState(), 0) << "the library did not pause behind the notepad";
        // The pump's call that saw the deactivation may still return; the next one holds.
        Sleep(200);
        const int held = watch.returns.load();
        Sleep(1000);
        EXPECT_EQ(watch.returns.load(), held) << "the pump went on while the notepad was in front";

        TerminateProcess(notepad.hProcess, 0);
        WaitForSingleObject(notepad.hProcess, kProgramBackstopSeconds * 1000);
        SetForegroundWindow(window);
        Backstop back("the program after its window came back", kWaitBackstopSeconds);
        while (watch.returns.load() == held && !back.Passed()) {
            Sleep(10);
        }
        EXPECT_GT(watch.returns.load(), held) << back.Report();
        watch.done = 1;
        if (back.Passed()) {
            SendMessageA(window, WM_ACTIVATE, WA_ACTIVE, 0);
        }
    });
    while (watch.done.load() == 0) {
        PresentFrame();
        ServiceMessageQueue();
        watch.returns += 1;
    }
    watcher.join();
    TerminateProcess(notepad.hProcess, 0);
    CloseHandle(notepad.hThread);
    CloseHandle(notepad.hProcess);
    EXPECT_EQ(GetAppActiveState(), 1);
    EXPECT_EQ(ShutdownLibrary(), 0);
}

} // namespace
