// The window layer's own logic through the real main window: what activation
// changes pause and resume, queued against immediate activation, the paused
// pump, display changes, system commands and window-mode switches after start-up.
// The neighbouring subsystems are recording fakes.

#include "tests/core/win32/support/subsystem_fakes.h"

#include "core/log/error_log.h"
#include "core/shell/library_life.h"
#include "core/shell/main_window.h"
#include "core/shell/message_pump.h"
#include "core/system/win32/app_window.h"
#include "core/system/win32/window_state.h"
#include "core/threads/clock.h"
#include "graphics/device/screen_request.h"
#include "tests/core/log_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Korvo;
using Names = std::vector<std::string>;

namespace {

// These are the calls a pause and a resume record in the fakes, in this order; the expected lists
// below are built from them.
const Names kPause = {"SuspendAllMovies", "SetSoundHandlesPaused(1)", "SetSoftSoundPlayersPaused(1)"};
const Names kResume = {"ResumeSuspendedMovies", "SetSoundHandlesPaused(0)", "SetSoftSoundPlayersPaused(0)"};

// Concatenates the lists in order, so an expected call record reads as the sequence the library
// must produce.
Names Join(std::initializer_list<Names> parts)
{
    Names all;
    for (const Names &part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

class WindowLogicTest : public ::testing::Test {
protected:
    HWND window = nullptr;

    void SetUp() override
    {
        // The fakes are reset before StartLibrary so that start-up runs against fresh recording
        // state with a 640x480 windowed screen. A failed start ends the test through ASSERT_EQ.
        FakeSubsystems::Reset();
        SetAppWindowTitle("KorvoWindowTest");
        SetScreenResolutionAndDepth(640, 480, 32, 60);
        ChangeWindowMode(1);
        KorvoTest::StartFreshLog();
        ASSERT_EQ(StartLibrary(), 0);
        window = GetAppWindowHandle();
        // Start-up messages are dispatched and the record is cleared, so each test compares only
        // the calls its own messages cause.
        DrainMessages();
        FakeSubsystems::Calls.clear();
    }
    void TearDown() override
    {
        // The network-pump hook in QueuedActivationAndThePausedPump captures that test's locals by
        // reference, so it must not outlive the test and is cleared before shut-down.
        FakeSubsystems::OnNetworkPump = nullptr;
        ShutdownLibrary();
    }
    void DrainMessages()
    {
        MSG message;
        // PM_NOREMOVE only looks for a waiting message, and ServiceMessageQueue does the
        // dispatching. The loop also stops when ServiceMessageQueue returns non-zero, so a quit
        // cannot keep it spinning.
        while (PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE) && ServiceMessageQueue() == 0) {
        }
    }
    // Whether the library asked its window to close (the request is taken back).
    bool TakeCloseRequest()
    {
        MSG message;
        // A close request counts only when both the posted WM_CLOSE and the forcedClose flag are
        // present. Taking the message out of the queue and clearing the flag keeps one row's close
        // from showing up in the next row.
        bool posted = PeekMessageA(&message, window, WM_CLOSE, WM_CLOSE, PM_REMOVE) != 0;
        bool forced = WindowState.forcedClose != 0;
        WindowState.forcedClose = 0;
        return posted && forced;
    }
};

// Activation, display changes and system commands sent outside the pump are
// applied at once; each row starts from a set activation state and mode.
TEST_F(WindowLogicTest, MessagesPauseResumeOrEndTheLibrary)
{
    struct Row {
        const char *name;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        int activeBefore;
        int windowed;
        int fullScreenPath;
        int restoreRoutine;
        // One value drives both DeviceExists and DeviceLost, so a row has either no lost device or
        // a device that exists and is lost.
        int deviceLost;
        Names calls;
        int activeAfter;
        bool closes;
        LRESULT result;
    };
    // For example, WA_ACTIVE with 1 in its high word (a minimised window) counts as a
    // deactivation. A 16-bit display is accepted like a 32-bit one, while 24 or 8 bits, or a width
    // of 600 below the window's 640, ask the window to close.
    const Row rows[] = {
        {"windowed deactivation", WM_ACTIVATE, WA_INACTIVE, 0, 1, 1, 0, 1, 0,
         Join({kPause, {"ReacquireInputDevices", "ApplyJoypadVibrationStates"}}), 0, false, 0},
        {"a minimised window deactivates", WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 1), 0, 1, 1, 0, 1, 0,
         Join({kPause, {"ReacquireInputDevices", "ApplyJoypadVibrationStates"}}), 0, false, 0},
        {"activation app message", WM_ACTIVATEAPP, 0, 0, 1, 1, 0, 1, 0,
         Join({kPause, {"ReacquireInputDevices", "ApplyJoypadVibrationStates"}}), 0, false, 0},
        {"no change", WM_ACTIVATE, WA_ACTIVE, 0, 1, 1, 0, 1, 0, {}, 1, false, 0},
        {"windowed activation", WM_ACTIVATE, WA_CLICKACTIVE, 0, 0, 1, 0, 1, 0,
         Join({kResume, {"ReacquireInputDevices", "ApplyJoypadVibrationStates"}}), 1, false, 0},
        {"windowed activation, device lost", WM_ACTIVATE, WA_ACTIVE, 0, 0, 1, 0, 1, 1,
         Join({{"G_D3D_EndSceneIfBegun", "RecreateGraphicsDevice"}, kResume,
               {"ReacquireInputDevices", "ApplyJoypadVibrationStates"}}),
         1, false, 0},
        {"full-screen deactivation", WM_ACTIVATE, WA_INACTIVE, 0, 1, 0, 1, 1, 0,
         Join({{"ReleaseGraphicsDevice"}, kPause, {"ApplyJoypadVibrationStates"}}), 0, false, 0},
        {"full-screen deactivation without a restore routine: its minimise pauses", WM_ACTIVATE, WA_INACTIVE, 0,
         1, 0, 1, 0, 0, Join({{"ReleaseGraphicsDevice"}, kPause}), 0, true, 0},
        {"full-screen activation", WM_ACTIVATE, WA_ACTIVE, 0, 0, 0, 1, 1, 0,
         Join({{"RecreateGraphicsDevice"}, kResume, {"ReacquireInputDevices", "ApplyJoypadVibrationStates"}}), 1,
         false, 0},
        {"same display", WM_DISPLAYCHANGE, 32, MAKELPARAM(640, 480), 1, 1, 0, 0, 0, {}, 1, false, 0},
        {"larger display", WM_DISPLAYCHANGE, 32, MAKELPARAM(800, 600), 1, 1, 0, 1, 0,
         {"CheckMovieModuleAfterReset", "ResumeSuspendedMovies"}, 1, false, 0},
        {"larger display while inactive: the activation resumes the movies", WM_DISPLAYCHANGE, 32,
         MAKELPARAM(800, 600), 0, 1, 0, 1, 0, {"CheckMovieModuleAfterReset"}, 0, false, 0},
        {"16-bit display", WM_DISPLAYCHANGE, 16, MAKELPARAM(640, 480), 1, 1, 0, 1, 0,
         {"CheckMovieModuleAfterReset", "ResumeSuspendedMovies"}, 1, false, 0},
        {"24-bit display", WM_DISPLAYCHANGE, 24, MAKELPARAM(800, 600), 1, 1, 0, 1, 0, {}, 1, true, 0},
        {"8-bit display", WM_DISPLAYCHANGE, 8, MAKELPARAM(800, 600), 1, 1, 0, 1, 0, {}, 1, true, 0},
        {"narrower display", WM_DISPLAYCHANGE, 32, MAKELPARAM(600, 480), 1, 1, 0, 1, 0, {}, 1, true, 0},
        {"display change without a restore routine", WM_DISPLAYCHANGE, 32, MAKELPARAM(800, 600), 1, 1, 0, 0, 0,
         {}, 1, true, 0},
        {"display change in full screen", WM_DISPLAYCHANGE, 24, MAKELPARAM(800, 600), 1, 0, 0, 1, 0, {}, 1, false,
         0},
        {"screen saver", WM_SYSCOMMAND, SC_SCREENSAVE | 2, 0, 1, 1, 0, 1, 0, {}, 1, false, 1},
        {"monitor power-off", WM_SYSCOMMAND, SC_MONITORPOWER | 2, 2, 1, 1, 0, 1, 0, {}, 1, false, 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        KorvoTest::StartFreshLog();
        // Each row sets the activation state, the mode and the fakes directly instead of reaching
        // them through earlier messages, so the rows do not depend on each other.
        WindowState.active = row.activeBefore;
        // The paused flag is set to match the activation state the row starts from: a row that
        // starts inactive starts already paused.
        WindowState.soundsAndMoviesPaused = row.activeBefore == 0 ? 1 : 0;
        WindowState.windowedMode = row.windowed;
        FakeSubsystems::FullScreenPathRunning = row.fullScreenPath;
        FakeSubsystems::HasRestoreRoutine = row.restoreRoutine;
        FakeSubsystems::DeviceExists = row.deviceLost;
        FakeSubsystems::DeviceLost = row.deviceLost;
        FakeSubsystems::Calls.clear();

        // SendMessageA calls the window procedure directly, so the handling happens here without
        // the pump, and the return value is compared as well (1 for the screen saver and monitor
        // power-off commands).
        EXPECT_EQ(SendMessageA(window, row.message, row.wParam, row.lParam), row.result);
        Names calls = FakeSubsystems::Calls;
        WindowState.windowedMode = 1;
        EXPECT_EQ(calls, row.calls);
        EXPECT_EQ(WindowState.active, row.activeAfter);
        EXPECT_EQ(TakeCloseRequest(), row.closes);
        // The missing-restore-routine line is checked only for activation rows; display-change
        // rows that close are judged by the close request alone.
        if (row.closes && row.message == WM_ACTIVATE) {
            EXPECT_NE(KorvoTest::ReadLogFile().find(":復元関数が登録されていないため終了します\r\n"), std::string::npos);
        }
        // A full-screen deactivation without a restore routine minimises the window, so it is
        // restored for the next row.
        if (IsIconic(window)) {
            ShowWindow(window, SW_RESTORE);
        }
    }
}

// A minimise pauses sounds and movies and the restore resumes them, whichever
// way each comes; with a deactivation as well, the pause and the resume each
// come once: on the first cause, and when neither is left.
TEST_F(WindowLogicTest, MinimisingPausesSoundsAndMoviesOnceWithADeactivation)
{
    // There are two ways to minimise and two to restore. RestoreInactive shows the window with
    // SW_SHOWNOACTIVATE, which restores it without an activation.
    enum Action {
        MinimiseByCommand,
        MinimiseByShowWindow,
        RestoreByCommand,
        RestoreByShowWindow,
        RestoreInactive,
        Deactivate,
        Activate
    };
    struct Step {
        const char *name;
        Action action;
        Names calls;
    };
    const Names kInput = {"ReacquireInputDevices", "ApplyJoypadVibrationStates"};
    // Minimising and deactivating are two causes for one pause. The pause comes with the first
    // cause and the resume only when neither is left: after "minimised" then "deactivated", the
    // restore alone resumes nothing, and only the activation that follows does. Activation changes
    // add the input calls whether or not they pause.
    const Step steps[] = {
        {"minimised by its system command", MinimiseByCommand, kPause},
        {"restored by ShowWindow", RestoreByShowWindow, kResume},
        {"minimised by ShowWindow", MinimiseByShowWindow, kPause},
        {"restored by its system command", RestoreByCommand, kResume},
        {"minimised", MinimiseByShowWindow, kPause},
        {"then deactivated: no second pause", Deactivate, kInput},
        {"restored without its activation: still paused", RestoreInactive, {}},
        {"activated", Activate, Join({kResume, kInput})},
        {"deactivated", Deactivate, Join({kPause, kInput})},
        {"then minimised: no second pause", MinimiseByCommand, {}},
        {"activated while minimised: still paused", Activate, kInput},
        {"restored", RestoreByCommand, kResume},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        FakeSubsystems::Calls.clear();
        switch (step.action) {
        case MinimiseByCommand:
            SendMessageA(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
            break;
        case MinimiseByShowWindow:
            ShowWindow(window, SW_MINIMIZE);
            break;
        case RestoreByCommand:
            SendMessageA(window, WM_SYSCOMMAND, SC_RESTORE, 0);
            break;
        case RestoreByShowWindow:
            ShowWindow(window, SW_RESTORE);
            break;
        case RestoreInactive:
            ShowWindow(window, SW_SHOWNOACTIVATE);
            break;
        case Deactivate:
            SendMessageA(window, WM_ACTIVATE, WA_INACTIVE, 0);
            break;
        case Activate:
            SendMessageA(window, WM_ACTIVATE, WA_ACTIVE, 0);
            break;
        }
        EXPECT_EQ(FakeSubsystems::Calls, step.calls);
    }
    // The steps end restored and active, the state the fixture started from.
    EXPECT_EQ(WindowState.minimised, 0);
    EXPECT_EQ(WindowState.active, 1);
}

// The library's procedure, behind one that marks a test message in the call record.
WNDPROC LibraryProcedure = nullptr;
constexpr UINT kMarkerMessage = WM_USER + 9;

// "marker" is recorded before the library's procedure runs, so its place in the call record shows
// when the pump dispatched this message relative to the pause.
LRESULT CALLBACK MarkingProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kMarkerMessage) {
        FakeSubsystems::Calls.push_back("marker");
    }
    return CallWindowProcA(LibraryProcedure, hwnd, message, wParam, lParam);
}

// A deactivation dispatched by the pump waits in the queue until the pump has
// dispatched its messages; the next pump call then stays inside while the window
// is inactive (another window in front: one still in front ends the wait),
// sleeping about 25 ms a cycle and repainting at most every 64 ms.
TEST_F(WindowLogicTest, QueuedActivationAndThePausedPump)
{
    // The window is subclassed by swapping its procedure; the library's procedure is put back at
    // the end of the test.
    LibraryProcedure = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window, GWLP_WNDPROC));
    SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(MarkingProcedure));
    PostMessageA(window, WM_ACTIVATE, WA_INACTIVE, 0);
    PostMessageA(window, kMarkerMessage, 0, 0);
    EXPECT_EQ(ServiceMessageQueue(), 0);
    // The deactivation was posted before the marker, yet "marker" comes first: the pump dispatches
    // its messages and only then applies the queued deactivation.
    EXPECT_EQ(FakeSubsystems::Calls,
              Join({{"marker"}, kPause, {"ReacquireInputDevices", "ApplyJoypadVibrationStates"}}));
    EXPECT_EQ(WindowState.active, 0);
    // The count being zero shows the queued activation change was used up by that pump call.
    EXPECT_EQ(WindowState.activations.count, 0);

    // A second window is put in front so that the library's window stays inactive; while it is in
    // front the next pump call would otherwise keep waiting.
    HWND front = CreateWindowExA(0, "STATIC", "front", WS_POPUP | WS_VISIBLE, 0, 0, 40, 40, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(front, nullptr);
    SetForegroundWindow(front);
    // Paused: count the cycles through the network pump each one calls, ask for
    // a repaint every cycle, and come back after ten cycles.
    std::vector<int> cycleTimes;
    FakeSubsystems::RepaintTimes.clear();
    FakeSubsystems::Calls.clear();
    // The hook runs once per paused cycle. It records the cycle's time, asks for a repaint each
    // time, and after the tenth cycle posts an activation, which ends the wait. The guard keeps it
    // from recording after activation or past ten cycles.
    FakeSubsystems::OnNetworkPump = [&] {
        if (WindowState.active != 0 || cycleTimes.size() == 10) {
            return;
        }
        cycleTimes.push_back(GetMillisecondClock());
        WindowState.repaintPending = 1;
        if (cycleTimes.size() == 10) {
            PostMessageA(window, WM_ACTIVATE, WA_ACTIVE, 0);
        }
    };
    // This single call stays inside for all ten paused cycles and returns only once the posted
    // activation has made the window active.
    EXPECT_EQ(ServiceMessageQueue(), 0);
    EXPECT_EQ(WindowState.active, 1);
    ASSERT_EQ(cycleTimes.size(), 10u);
    // The paused cycle sleeps 24 ms (1 ms when active); the millisecond clock and
    // the sleep round apart, so allow a few ms of slack.
    for (size_t i = 1; i < cycleTimes.size(); ++i) {
        // 20 ms is the lower bound for the 24 ms paused sleep once clock and sleep rounding are
        // allowed for.
        EXPECT_GE(cycleTimes[i] - cycleTimes[i - 1], 20) << "cycle " << i;
    }
    const std::vector<int> &repaints = FakeSubsystems::RepaintTimes;
    // Ten cycles of about 25 ms span about 225 ms. With repaints at least 64 ms apart (60 with
    // slack), at most about four of the ten requests are honoured, and at least two must be.
    EXPECT_GE(repaints.size(), 2u);
    EXPECT_LT(repaints.size(), cycleTimes.size());
    for (size_t i = 1; i < repaints.size(); ++i) {
        EXPECT_GE(repaints[i] - repaints[i - 1], 60) << "repaint " << i;
    }
    // The only calls recorded while paused are the resume and input calls from the final
    // activation.
    EXPECT_EQ(FakeSubsystems::Calls, Join({kResume, {"ReacquireInputDevices", "ApplyJoypadVibrationStates"}}));
    DestroyWindow(front);
    // The library's procedure is restored before TearDown, so shut-down does not pass through
    // MarkingProcedure.
    SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(LibraryProcedure));
}

LONG_PTR WindowStyle(HWND window, int which)
{
    return GetWindowLongPtrA(window, which);
}

SIZE ClientSize(HWND window)
{
    RECT client = {};
    GetClientRect(window, &client);
    // A client rectangle's left and top are 0, so its right and bottom are its width and height.
    return SIZE{client.right, client.bottom};
}

// After start-up a mode switch restyles the window and rebuilds the screen;
// full screen needs a display mode of the screen's size (any depth).
TEST_F(WindowLogicTest, ChangeWindowModeAfterStartUp)
{
    struct Step {
        const char *name;
        std::vector<FakeSubsystems::Mode> modes;
        int windowed;
        int result;
        int windowedAfter;
        bool rebuilt;
    };
    // The first step offers only an 800x600 mode, so going full screen on the 640x480 screen fails
    // with -1 and the window stays windowed. A 640x480 mode of 16 bits is then enough, since any
    // depth will do. Asking for full screen a second time causes no rebuild, and going back to a
    // window needs no mode at all.
    const Step steps[] = {
        {"no mode of that size", {{800, 600, 32}}, 0, -1, 1, false},
        {"to full screen", {{640, 480, 16}}, 0, 0, 0, true},
        {"full screen again", {{640, 480, 16}}, 0, 0, 0, false},
        {"back to a window", {}, 1, 0, 1, true},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        FakeSubsystems::DisplayModes = step.modes;
        FakeSubsystems::Calls.clear();
        EXPECT_EQ(ChangeWindowMode(step.windowed), step.result);
        EXPECT_EQ(WindowState.windowedMode, step.windowedAfter);
        // A switch that rebuilds the screen shows up as exactly one recorded call, and a refused
        // or repeated switch records none.
        EXPECT_EQ(FakeSubsystems::Calls, step.rebuilt ? Names{"ApplyScreenModeChange(keep, force)"} : Names{});
        LONG_PTR style = WindowStyle(window, GWL_STYLE);
        LONG_PTR exStyle = WindowStyle(window, GWL_EXSTYLE);
        // A windowed window has a caption, while a full-screen window has no full caption and is
        // topmost.
        EXPECT_EQ((style & WS_CAPTION) == WS_CAPTION, step.windowedAfter == 1);
        EXPECT_EQ((exStyle & WS_EX_TOPMOST) != 0, step.windowedAfter == 0);
        SIZE client = ClientSize(window);
        // The client area stays 640x480 in both modes.
        EXPECT_EQ(client.cx, 640);
        EXPECT_EQ(client.cy, 480);
        // The mode-change flag is back to 0 after every step, including the refused one.
        EXPECT_EQ(WindowState.modeChangeUnderway, 0);
    }
}

} // namespace
