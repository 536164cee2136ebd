// A Windows program that ends in the way its arguments ask, for the harness
// tests of tools/wine_exec.sh (tests/harness/check_verdicts.py):
//   verdict_probe exit CODE          ExitProcess(CODE) (decimal or 0x...)
//   verdict_probe say LINE CODE      prints LINE, then ExitProcess(CODE)
//   verdict_probe overflow           an unbounded recursion overflows the stack
//   verdict_probe access-violation   a write through a null pointer
//   verdict_probe abort | terminate  abort(), std::terminate()
//   verdict_probe exit-when-told FILE   prints "ready", ends with 0 once FILE exists
//   verdict_probe wait [TOKEN...]    prints "waiting" and never ends
//   verdict_probe leave-children [TOKEN...]   starts a waiting child of every kind (see
//                                    kChildKinds), prints "children started", ends with 0
//   verdict_probe wait-with-children [TOKEN...]   the same children and line, then as "wait"
//   verdict_probe leave-brief-child [TOKEN...]   starts itself with "linger", then ends with 0
//   verdict_probe linger [TOKEN...]  ends with 0 two seconds after it starts
//   verdict_probe window [TOKEN...]  shows a window of one colour (no frame of a game drawn),
//                                    prints "window shown", ends with 0 once it is closed
//   verdict_probe window-for MS [TOKEN...]   the same, closing it itself after MS milliseconds

#include <windows.h>

#include "tests/harness/programs/stack_overflow.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace {

using HarnessProbe::Recurse;

void Say(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// The ways a Windows program starts a process that may outlive it: under Wine the
// detached kinds lead Unix sessions of their own, and a breakaway child leaves the
// job its parent runs in. The kind's name goes on the child's command line.
struct ChildKind {
    const char *command; // %s: this program's path; %s: the arguments after it (both may go unused)
    DWORD flags;
};
constexpr ChildKind kChildKinds[] = {
    {"\"%s\" wait plain%s", 0},
    {"\"%s\" wait detached%s", DETACHED_PROCESS},
    {"\"%s\" wait new-console%s", CREATE_NEW_CONSOLE},
    {"\"%s\" wait new-group%s", CREATE_NEW_PROCESS_GROUP},
    {"\"%s\" wait breakaway%s", CREATE_BREAKAWAY_FROM_JOB},
    {"cmd.exe /c start \"\" \"%s\" wait cmd-start%s", 0},
    // A second explorer, a folder window (it inherits the run's environment). Not a
    // desktop of its own: a virtual desktop sets the prefix's display size for later programs.
    {"C:\\windows\\system32\\explorer.exe /root,C:\\windows", 0},
};

// Starts the command (this program's path and the arguments after argv[first]
// put in) with the flags; false with a message when it did not start.
bool StartChild(const char *command, DWORD flags, int argc, char **argv, int first)
{
    char rest[1024] = "";
    for (int i = first; i < argc; ++i) {
        std::strncat(rest, " ", sizeof rest - std::strlen(rest) - 1);
        std::strncat(rest, argv[i], sizeof rest - std::strlen(rest) - 1);
    }
    char line[2048];
    std::snprintf(line, sizeof line, command, argv[0], rest);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child = {};
    if (!CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, flags, nullptr, nullptr, &startup, &child)) {
        std::fprintf(stderr, "verdict_probe: %s did not start (error %lu)\n", line, GetLastError());
        return false;
    }
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    return true;
}

// A breakaway start may be refused (a job that allows none): that child is simply not there.
bool StartChildOfEveryKind(int argc, char **argv)
{
    for (const ChildKind &kind : kChildKinds) {
        if (!StartChild(kind.command, kind.flags, argc, argv, 2) && kind.flags != CREATE_BREAKAWAY_FROM_JOB) {
            return false;
        }
    }
    return true;
}

LRESULT CALLBACK ProbeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_TIMER) {
        DestroyWindow(window);
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// A window a player closes (Alt+F4, or a window manager's close request, reaches
// DefWindowProc, which closes it), or that closes itself after `milliseconds` (0:
// never). Large enough that its caption lies outside the middle of its picture.
int ShowWindowUntilClosed(UINT milliseconds)
{
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = ProbeWindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = "VerdictProbeWindow";
    HWND window = RegisterClassA(&windowClass) == 0
                      ? nullptr
                      : CreateWindowA("VerdictProbeWindow", "verdict probe", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                      640, 480, nullptr, nullptr, windowClass.hInstance, nullptr);
    if (window == nullptr) {
        std::fprintf(stderr, "verdict_probe: no window (error %lu)\n", GetLastError());
        return 2;
    }
    if (milliseconds > 0) {
        SetTimer(window, 1, milliseconds, nullptr);
    }
    Say("window shown");
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 0;
}

[[noreturn]] void WaitForEver()
{
    Say("waiting");
    for (;;) {
        Sleep(INFINITE);
    }
}

} // namespace

int main(int argc, char **argv)
{
    const char *mode = argc > 1 ? argv[1] : "";
    if (std::strcmp(mode, "exit") == 0 && argc > 2) {
        ExitProcess(static_cast<UINT>(std::strtoul(argv[2], nullptr, 0)));
    }
    if (std::strcmp(mode, "say") == 0 && argc > 3) {
        Say(argv[2]);
        ExitProcess(static_cast<UINT>(std::strtoul(argv[3], nullptr, 0)));
    }
    if (std::strcmp(mode, "overflow") == 0) {
        return Recurse(0);
    }
    if (std::strcmp(mode, "access-violation") == 0) {
        *static_cast<volatile int *>(nullptr) = 1;
    }
    if (std::strcmp(mode, "abort") == 0) {
        std::abort();
    }
    if (std::strcmp(mode, "terminate") == 0) {
        std::terminate();
    }
    if (std::strcmp(mode, "exit-when-told") == 0 && argc > 2) {
        Say("ready");
        while (GetFileAttributesA(argv[2]) == INVALID_FILE_ATTRIBUTES) {
            Sleep(10);
        }
        ExitProcess(0);
    }
    if (std::strcmp(mode, "leave-children") == 0) {
        if (!StartChildOfEveryKind(argc, argv)) {
            return 2;
        }
        Say("children started");
        ExitProcess(0);
    }
    if (std::strcmp(mode, "wait-with-children") == 0) {
        if (!StartChildOfEveryKind(argc, argv)) {
            return 2;
        }
        Say("children started");
        WaitForEver();
    }
    if (std::strcmp(mode, "leave-brief-child") == 0) {
        if (!StartChild("\"%s\" linger%s", 0, argc, argv, 2)) {
            return 2;
        }
        ExitProcess(0);
    }
    if (std::strcmp(mode, "linger") == 0) {
        Sleep(2000);
        ExitProcess(0);
    }
    if (std::strcmp(mode, "window") == 0) {
        ExitProcess(static_cast<UINT>(ShowWindowUntilClosed(0)));
    }
    if (std::strcmp(mode, "window-for") == 0 && argc > 2) {
        ExitProcess(static_cast<UINT>(ShowWindowUntilClosed(static_cast<UINT>(std::strtoul(argv[2], nullptr, 10)))));
    }
    if (std::strcmp(mode, "wait") == 0) {
        WaitForEver();
    }
    std::fprintf(stderr, "verdict_probe: unknown mode %s\n", mode);
    return 2;
}
