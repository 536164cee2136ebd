// The marks that keep a program to one running copy: a named mutex held by the
// running copy from before its log is created until the end of its shut-down,
// and one held only while a starting copy checks for another and sets up its
// log. Both are named after the main window's class, as the window check is:
// a copy started while another is still in its start-up (no window yet) is
// refused all the same, and its refusal line reaches a log already created.

#include "core/shell/win32/shell_window.h"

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
// Longest object name the system takes, in UTF-16 units.
constexpr size_t kLongestObjectName = MAX_PATH - 1;

// ---------------------------------------------------------------------------
// Module globals
// ---------------------------------------------------------------------------

static HANDLE RunningCopyMark = nullptr;
static HANDLE StartupCheck = nullptr;

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// The class as the tail of an object name, whole and told apart from every
// other class: a "\" (which would name a namespace) and the escape "%" itself
// are written as "%5C" and "%25".
static std::wstring EscapedClassName(const wchar_t *className)
{
    std::wstring escaped;
    for (const wchar_t *c = className; *c != L'\0'; ++c) {
        if (*c == L'\\') {
            escaped += L"%5C";
        } else if (*c == L'%') {
            escaped += L"%25";
        } else {
            escaped += *c;
        }
    }
    return escaped;
}

// 64-bit FNV-1a of the text's UTF-16 units
static unsigned long long HashOfText(const std::wstring &text)
{
    unsigned long long hash = 14695981039346656037ull;
    for (wchar_t unit : text) {
        hash = (hash ^ static_cast<unsigned short>(unit)) * 1099511628211ull;
    }
    return hash;
}

// ---------------------------------------------------------------------------
// Shared helpers
// ---------------------------------------------------------------------------

// A mutex named kind + the window class (as the system reads the class name: in
// the ANSI code page), escaped. A name longer than the system takes keeps its
// head and ends with "%#" and a hash of the whole escaped class, which no
// escaped class holds, so a long class is not cut into another's name.
HANDLE OpenClassMutex(const wchar_t *kind)
{
    wchar_t className[kWideClassNameCapacity] = L"";
    MultiByteToWideChar(CP_ACP, 0, MainWindowClassName(), -1, className, kWideClassNameCapacity);
    className[kWideClassNameCapacity - 1] = L'\0';
    const std::wstring escaped = EscapedClassName(className);
    std::wstring name = std::wstring(kind) + escaped;
    if (name.size() > kLongestObjectName) {
        std::wstring hash = L"%#";
        const unsigned long long value = HashOfText(escaped);
        for (int shift = 60; shift >= 0; shift -= 4) {
            hash += L"0123456789ABCDEF"[(value >> shift) & 0xF];
        }
        name.resize(kLongestObjectName - hash.size());
        name += hash;
    }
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
