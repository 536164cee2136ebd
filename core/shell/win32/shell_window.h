// What the shell's Windows files share among themselves.
#pragma once

#include "core/system/win32/app_window.h"
#include "core/system/win32/window_state.h"

namespace Korvo {

// Draw-target ids the window procedure checks.
constexpr int kDrawTargetBackScreen = -2;
constexpr int kDrawTargetFrontScreen = -4;

// Zero the window-life part of the state, keeping what setters and earlier start-up steps wrote
void ResetWindowStateForStartup();
// Base client size of the current mode (640x480 when doubled or asked for by graphics)
void GetModeClientSize(int *width, int *height);
// The class the main window takes: the class name set, else the title, else the fallback
const char *MainWindowClassName();
// Whether a window of the class the main window takes exists already: another copy runs
bool FindsRunningCopy();
// Take (1) or give back (0) the start-up check shared by the copies of the
// program (those of one window class): one copy at a time takes the running
// mark and creates its log, or is refused and adds its line to the log
void HoldStartupCheck(int hold);
// Take the running mark, held from before the log is created until the end of
// the shut-down; false when another copy holds it (it runs, though it may have
// no window yet). Where the mark cannot be made only the window check counts
bool TakeRunningCopyMark();
// Give the running mark back (nothing when this copy does not hold it)
void ReleaseRunningCopyMark();
// The named mutex of kind (L"Korvo.RunningCopy." for the running mark) for the
// main window's class: one class, one mutex, whatever the class holds
HANDLE OpenClassMutex(const wchar_t *kind);
// Bring a window to the foreground (and make the main window top-most with topmost 1)
void ForceForegroundWindow(HWND window, int topmost);
// The main window's procedure
LRESULT CALLBACK MainWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Pause sounds and movies while the window is inactive or minimised, resume them
// when it is neither; each change once, whatever order its causes come in
void UpdateSoundAndMoviePause();
// An activation change (WM_ACTIVATE, or WM_ACTIVATEAPP with isActivateApp 1):
// queued for the pump while it runs, else applied at once
void QueueOrApplyActivation(WPARAM wParam, int isActivateApp);

} // namespace Korvo
