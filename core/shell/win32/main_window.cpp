// The main window's start-up and end, with the services the window layer owns:
// timer resolution, clock choice, random seed, character set, the file handle
// kind and the asynchronous-load workers.

#include "core/shell/main_window.h"
#include "core/threads/win32/timer_period.h"
#include "core/shell/library_life.h"
#include "core/shell/message_pump.h"
#include "core/shell/win32/shell_window.h"

#include "core/threads/async_load.h"
#include "core/threads/clock.h"
#include "core/text/dbcs_string.h"
#include "core/log/error_log.h"
#include "core/system/platform_libraries.h"
#include "core/math/random.h"
#include "core/streams/stream_table.h"
#include "input/startup_entries.h"

#include <cstdio>
#include <cstring>

namespace Korvo {

// ---------------------------------------------------------------------------
// Defines
// ---------------------------------------------------------------------------

static const char kFallbackClassName[] = "D123987X";
// Copied into the window state as the title when none has been set by the time the window is
// created.
static const char kFallbackTitle[] = "Korvo";

// The windowed frame is a captioned popup with a system menu and a minimise box, so it has no
// sizing border and no maximise box; CreateMainWindow passes this style and kWindowedExStyle to
// AdjustWindowRectEx too, so the client area comes out at the requested size.
constexpr DWORD kWindowedStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kWindowedExStyle = WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE;

// Clock check: at most this long, and until either clock changed this often.
constexpr int kClockCheckMs = 1000;
// The check ends at whichever comes first: 1000 ms on the millisecond clock, or 60 observed
// changes of either clock.
constexpr int kClockCheckChanges = 60;

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

typedef BOOL(WINAPI *GlobalMemoryStatusExEntry)(LPMEMORYSTATUSEX status);

// Log total and free memory.
static void LogMemoryStatus()
{
    // Both stay 0.0 when the extended query is skipped, missing or failing, and a total of zero
    // then selects the older GlobalMemoryStatus below.
    double total = 0.0;
    double available = 0.0;
    // Only version codes of 262 and above look up GlobalMemoryStatusEx, resolved at run time from
    // Kernel32 rather than linked.
    if (WindowState.windowsVersionCode >= 262) {
        HMODULE kernel = LoadLibraryA("Kernel32.dll");
        GlobalMemoryStatusExEntry statusEx =
            kernel != nullptr ? reinterpret_cast<GlobalMemoryStatusExEntry>(
                                    reinterpret_cast<void *>(GetProcAddress(kernel, "GlobalMemoryStatusEx")))
                              : nullptr;
        if (statusEx != nullptr) {
            MEMORYSTATUSEX status = {};
            status.dwLength = sizeof(status);
            if (statusEx(&status)) {
                total = static_cast<double>(status.ullTotalPhys);
                available = static_cast<double>(status.ullAvailPhys);
            }
        }
        // The reference taken by LoadLibraryA is given back whether or not the entry was found.
        if (kernel != nullptr) {
            FreeLibrary(kernel);
        }
    }
    if (total == 0.0) {
        MEMORYSTATUS status = {};
        status.dwLength = sizeof(status);
        GlobalMemoryStatus(&status);
        total = static_cast<double>(status.dwTotalPhys);
        available = static_cast<double>(status.dwAvailPhys);
    }
    // Byte counts become megabytes by dividing by 1048576; for example 8589934592 bytes logs as
    // 8192.00MB.
    AppendLogLineFormat("メモリ総量:%.2fMB  空きメモリ領域:%.2fMB ", total / 1048576.0, available / 1048576.0);
    // The debugger output gets only the free memory, a short text that fits the 64-byte buffer.
    char debugText[64];
    std::snprintf(debugText, sizeof(debugText), "%.2fMB\n", available / 1048576.0);
    OutputDebugStringA(debugText);
}

// Count how often each clock changes for up to a second and keep the finer one.
static void ChooseMicrosecondClock()
{
    // The frequency is stored even when the counter is not chosen; usePerformanceCounter starts at
    // 0, so the early return below leaves the multimedia timer in use.
    MicrosecondClockState.counterFrequency = static_cast<uint64_t>(WindowState.performanceFrequency);
    MicrosecondClockState.usePerformanceCounter = 0;
    if (WindowState.performanceCounterAvailable == 0) {
        return;
    }
    AppendLogText("タイマーの精度を検査します\n");
    int timerChanges = 0;
    int counterChanges = 0;
    // A negative start, meaning the timer is not loaded, skips sampling and leaves both counts at
    // 0; that tie then keeps the performance counter.
    int start = GetMillisecondClock();
    if (start >= 0) {
        int lastTime = start;
        LARGE_INTEGER lastCounter;
        QueryPerformanceCounter(&lastCounter);
        for (;;) {
            int now = GetMillisecondClock();
            // Both clocks are polled back to back without sleeping, so this loop holds the thread
            // for up to a second of start-up.
            if (now < 0 || now - start >= kClockCheckMs || timerChanges >= kClockCheckChanges ||
                counterChanges >= kClockCheckChanges) {
                break;
            }
            LARGE_INTEGER counter;
            QueryPerformanceCounter(&counter);
            // A change is counted only when consecutive polls differ, so a coarser clock gathers
            // fewer changes; a 1 ms timer needs about 60 ms to reach 60, and a counter that moves
            // on every poll gets there sooner and ends the check.
            if (now != lastTime) {
                ++timerChanges;
                lastTime = now;
            }
            if (counter.QuadPart != lastCounter.QuadPart) {
                ++counterChanges;
                lastCounter = counter;
            }
        }
    }
    AppendLogLineFormat("精度結果 更新回数 マルチメディアタイマー：%d  パフォーマンスカウンター：%d", timerChanges,
                        counterChanges);
    AppendLogLineFormat(" ");
    // Ties go to the performance counter; only a strictly higher timer count picks the multimedia
    // timer, and clearing performanceCounterAvailable records that choice in the window state.
    if (timerChanges > counterChanges) {
        AppendLogLineFormat("Multi Media Timer を使用します Timer 精度 : %d.00 ms ",
                            static_cast<int>(GetTimerMinimumPeriod()));
        WindowState.performanceCounterAvailable = 0;
    } else {
        AppendLogLineFormat("パフォーマンスカウンターを使用します タイマー精度 : %lf KHz ",
                            static_cast<double>(WindowState.performanceFrequency) / 1000.0);
    }
    AppendLogLineFormat(" ");
    MicrosecondClockState.usePerformanceCounter = WindowState.performanceCounterAvailable;
}

// Register the window class; false on failure.
static bool RegisterMainWindowClass()
{
    AppendLogText("ウインドウクラスを登録します... ");
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = MainWindowProcedure;
    windowClass.hInstance = WindowState.instance;
    windowClass.hIcon = LoadIconA(WindowState.instance, MAKEINTRESOURCEA(32512));
    windowClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)); // IDC_ARROW
    // A null background brush means the window class erases nothing, leaving the client area to
    // whatever draws into it.
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    windowClass.lpszClassName = WindowState.className;
    if (RegisterClassExA(&windowClass) == 0) {
        return false;
    }
    AppendLogText("登録に成功しました\n");
    return true;
}

// Create the window of the current mode; null on failure.
static HWND CreateMainWindow(int clientWidth, int clientHeight)
{
    if (WindowState.windowedMode != 0) {
        AppendLogText("ウインドウモード起動用のウインドウを作成します\n");
        // Worked example: if AdjustWindowRectEx gives {-3, -26, 643, 483} on a 1920x1080 desktop,
        // the width is 646 and the height 509, left = (1920 - 646) / 2 - 3 = 634, and top = (1080
        // - 509) / 2 - 26 = 259.
        RECT frame = {0, 0, clientWidth, clientHeight};
        AdjustWindowRectEx(&frame, kWindowedStyle, FALSE, kWindowedExStyle);
        int width = frame.right - frame.left;
        int height = frame.bottom - frame.top;
        int left = (WindowState.desktopWidth - width) / 2 + frame.left;
        int top = (WindowState.desktopHeight - height) / 2 + frame.top;
        return CreateWindowExA(kWindowedExStyle, WindowState.className, WindowState.title, kWindowedStyle, left, top,
                               width, height, nullptr, nullptr, WindowState.instance, nullptr);
    }
    // The full-screen window has no frame, so its window size equals the client size, and it is
    // placed topmost at the origin.
    AppendLogText("フルスクリーンモード用のウインドウを作成します\n");
    return CreateWindowExA(WS_EX_TOPMOST, WindowState.className, WindowState.title, WS_POPUP, 0, 0, clientWidth,
                           clientHeight, nullptr, nullptr, WindowState.instance, nullptr);
}

// Every failure of the window start-up: quit and ask the system to end.
static int FailMainWindow()
{
    // Setting quit and the shutdown request lets the pump and the caller see the end;
    // RunStartupSequence answers -1 by running the shut-down.
    WindowState.quit = 1;
    SetShutdownRequest();
    return -1;
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

// The class the main window takes
const char *MainWindowClassName()
{
    // The name is resolved in this order: a stored class name, else the window title, else the
    // fixed fallback, so copies with the same title look for the same class.
    return WindowState.className[0] != '\0' ? WindowState.className
           : WindowState.title[0] != '\0'   ? WindowState.title
                                             : kFallbackClassName;
}

// Whether a window of the class the main window takes exists already
bool FindsRunningCopy()
{
    // A null window name makes FindWindowA match any window of this class, whatever its title.
    return FindWindowA(MainWindowClassName(), nullptr) != nullptr;
}

// Create the main window and start the services of the window layer
int StartMainWindow()
{
    ResetWindowStateForStartup();
    WindowState.instance = GetModuleHandleA(nullptr);
    WindowState.mainThreadId = GetCurrentThreadId();
    InitAsyncLoadLock(WindowState.mainThreadId);
    InitFileHandleType();

    // A class name set before start-up is kept; otherwise the resolved name is stored, so that
    // registration, FindWindowA and UnregisterClassA all use one string.
    if (WindowState.className[0] == '\0') {
        std::strcpy(WindowState.className, MainWindowClassName());
    }
    LogMemoryStatus();
    WindowState.desktopWidth = GetSystemMetrics(SM_CXSCREEN);
    WindowState.desktopHeight = GetSystemMetrics(SM_CYSCREEN);
    // Desktop metrics are recorded before creation because CreateMainWindow centres the windowed
    // frame on them.
    WindowState.desktopBits = ReadDesktopBitsPerPixel();

    int clientWidth = 0;
    int clientHeight = 0;
    GetModeClientSize(&clientWidth, &clientHeight);

    // Availability is set afresh here because ChooseMicrosecondClock may clear it.
    LARGE_INTEGER frequency;
    if (!QueryPerformanceFrequency(&frequency)) {
        frequency.QuadPart = 0;
    }
    WindowState.performanceFrequency = frequency.QuadPart;
    WindowState.performanceCounterAvailable = frequency.QuadPart != 0 ? 1 : 0;
    BeginTimerPeriod();
    ChooseMicrosecondClock();
    // The seed is the millisecond clock cast to unsigned; a clock of -1 (timer not loaded) seeds
    // with 4294967295.
    SeedTwister(static_cast<uint32_t>(GetMillisecondClock()));
    SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, FALSE, nullptr, SPIF_SENDCHANGE);
    // The flag lets EndMainWindow turn the screen saver back on, even when start-up fails later.
    WindowState.screenSaverSwitchedOff = 1;
    // A character set chosen earlier is kept; only code 0 derives one from the OEM code page.
    if (GetCharSetCode() == 0) {
        ChooseCharSetFromOemCodePage(GetOEMCP());
    }

    AppendLogText("ソフトの二重起動検査... ");
    if (FindWindowA(WindowState.className, nullptr) != nullptr) {
        AppendLogText("二重起動されています、ソフトを終了します\n");
        return FailMainWindow();
    }
    AppendLogText("二重起動はされていませんでした\n");

    // While creating is 1, HandleAppActivation only records the active flag and
    // UpdateSoundAndMoviePause returns at once, so messages sent during registration and creation
    // pause nothing.
    WindowState.creating = 1;
    if (!RegisterMainWindowClass()) {
        FailMainWindow();
    }
    if (WindowState.title[0] == '\0') {
        std::strcpy(WindowState.title, kFallbackTitle);
    }
    WindowState.window = CreateMainWindow(clientWidth, clientHeight);
    if (WindowState.window == nullptr) {
        AppendLogText("ウインドウの作成に失敗しました\n");
        // creating is cleared before the failure return, so later activation messages take the
        // normal path.
        WindowState.creating = 0;
        return FailMainWindow();
    }
    AppendLogText("ウインドウの作成に成功しました\n");
    AppendLogText("ウインドウを表示します\n");
    ShowWindow(WindowState.window, SW_SHOW);
    UpdateWindow(WindowState.window);

    // EndMainWindow and FinishMainWindow wait on windowDestroyed, and forcedClose keeps WM_CLOSE
    // from being posted twice, so both start at 0 for this window.
    WindowState.forcedClose = 0;
    WindowState.windowDestroyed = 0;
    WindowState.active = 1;
    if (WindowState.windowedMode == 0) {
        AppendLogText("カーソルを不可視にしました\n");
        SetCursor(nullptr);
    }
    AppendLogText("ＩＭＥを無効にしました\n");
    if (GetImeEnabledFlag() == 0 && PlatformLibraries.user32.WINNLSEnableIME != nullptr) {
        PlatformLibraries.user32.WINNLSEnableIME(WindowState.window, FALSE);
    }
    if (WindowState.windowedMode != 0) {
        RefreshClientScreenRect();
    }
    // Windowed mode shows the cursor and full screen hides it, with the display count brought into
    // line with that.
    ApplyMouseCursorVisibility(WindowState.windowedMode != 0 ? 1 : 0);
    WindowState.endingState = kEndingNone;
    BringWindowToTop(WindowState.window);
    ResizeWindowToSettings();
    // creating stays set until the window has been shown, raised and sized.
    WindowState.creating = 0;

    // One worker per logical processor is requested; a failure here comes after the window exists,
    // and the shut-down's EndMainWindow then closes that window.
    if (StartAsyncLoadWorkers(WindowState.logicalProcessorCount) < 0) {
        AppendLogText("非同期読み込み処理を行うスレッドの立ち上げに失敗しました\n");
        return FailMainWindow();
    }
    return 0;
}

// Destroy the main window and end the window layer's services
int EndMainWindow()
{
    // The screen saver, the timer period and the workers are given back even
    // when the window itself was never created (a refused second instance).
    if (WindowState.screenSaverSwitchedOff != 0) {
        SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, TRUE, nullptr, SPIF_SENDCHANGE);
        WindowState.screenSaverSwitchedOff = 0;
    }
    if (WindowState.window != nullptr) {
        if (PlatformLibraries.user32.WINNLSEnableIME != nullptr) {
            PlatformLibraries.user32.WINNLSEnableIME(WindowState.window, TRUE);
        }
        // The cursor is left visible: ShowCursor is called until the display count is
        // non-negative, and the setting and state are both set to 1.
        WindowState.cursorShownSetting = 1;
        if (WindowState.cursorShownState == 0) {
            while (ShowCursor(TRUE) < 0) {
            }
            PostMessageA(WindowState.window, WM_SETCURSOR, reinterpret_cast<WPARAM>(WindowState.window),
                         MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
            WindowState.cursorShownState = 1;
        }
        // Deactivate may already have posted WM_CLOSE and set the flag; in that case nothing more
        // is posted.
        if (WindowState.forcedClose == 0) {
            WindowState.forcedClose = 1;
            PostMessageA(WindowState.window, WM_CLOSE, 0, 0);
        }
        // Pumps until the window reports destruction or the pump returns non-zero.
        while (ServiceMessageQueueUnlocked() == 0 && WindowState.windowDestroyed == 0) {
        }
        // The class is unregistered only after the window has been destroyed, because
        // unregistering fails while a window of the class exists.
        UnregisterClassA(WindowState.className, WindowState.instance);
        DeleteAllTextInputHandles();
    }
    // These end the workers, the file handle kind and the lock in the reverse of the order
    // StartMainWindow started them.
    StopAsyncLoadWorkers();
    TermFileHandleType();
    DeleteAsyncLoadLock();
    EndTimerPeriods();
    return 0;
}

} // namespace Korvo
