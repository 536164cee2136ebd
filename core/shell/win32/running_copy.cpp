// The marks that keep a program to one running copy: a named mutex held by the
// running copy from before its log is created until the end of its shut-down,
// and one held only while a starting copy checks for another and sets up its
// log. Both are named after the main window's class, as the window check is:
// a copy started while another is still in its start-up (no window yet) is
// refused all the same, and its refusal line reaches a log already created.

#include "core/shell/win32/shell_window.h"

#include <algorithm>
#include <string>

namespace Korvo {

// ---------------------------------------------------------------------------
// Defines
// ---------------------------------------------------------------------------

// Longest wait for the start-up check: the copy holding it only checks and
// writes its first lines (or its refusal, which may wait for a line to end).
constexpr DWORD kStartupCheckWaitMs = 10000;
// Room for a class name (at most 256 bytes) in UTF-16.
constexpr int kWideClassNameCapacity = 260;

// ---------------------------------------------------------------------------
// Module globals
// ---------------------------------------------------------------------------

static HANDLE RunningCopyMark = nullptr;
static HANDLE StartupCheck = nullptr;

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// A mutex named kind + the window class (as the system reads the class name:
// in the ANSI code page, cut to the length a name may have); a "\" would name
// a namespace, so it becomes "/".
static HANDLE OpenClassMutex(const wchar_t *kind)
{
    wchar_t className[kWideClassNameCapacity] = L"";
    MultiByteToWideChar(CP_ACP, 0, MainWindowClassName(), -1, className, kWideClassNameCapacity);
    className[kWideClassNameCapacity - 1] = L'\0';
    for (wchar_t *c = className; *c != L'\0'; ++c) {
        if (*c == L'\\') {
            *c = L'/';
        }
    }
    std::wstring name = std::wstring(kind) + className;
    name.resize(std::min<size_t>(name.size(), MAX_PATH - 1));
    return CreateMutexW(nullptr, FALSE, name.c_str());
}

// Own the mutex at once: free, or left by a copy that ended without giving it back.
static bool TryOwn(HANDLE mutex, DWORD waitMs)
{
    DWORD result = WaitForSingleObject(mutex, waitMs);
    return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}

static void GiveBack(HANDLE *mutex)
{
    if (*mutex != nullptr) {
        ReleaseMutex(*mutex);
        CloseHandle(*mutex);
        *mutex = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

// Take or give back the start-up check; a wait past its bound goes on without it
void HoldStartupCheck(int hold)
{
    if (hold == 0) {
        GiveBack(&StartupCheck);
        return;
    }
    if (StartupCheck != nullptr) {
        return;
    }
    StartupCheck = OpenClassMutex(L"Korvo.StartupCheck.");
    if (StartupCheck != nullptr && !TryOwn(StartupCheck, kStartupCheckWaitMs)) {
        CloseHandle(StartupCheck);
        StartupCheck = nullptr;
    }
}

// Take the running mark; false when another copy holds it
bool TakeRunningCopyMark()
{
    if (RunningCopyMark != nullptr) {
        return true;
    }
    HANDLE mark = OpenClassMutex(L"Korvo.RunningCopy.");
    if (mark == nullptr) {
        return true;
    }
    if (!TryOwn(mark, 0)) {
        CloseHandle(mark);
        return false;
    }
    RunningCopyMark = mark;
    return true;
}

// Give the running mark back
void ReleaseRunningCopyMark()
{
    GiveBack(&RunningCopyMark);
}

} // namespace Korvo
