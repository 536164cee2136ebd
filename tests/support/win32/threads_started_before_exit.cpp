// A Windows test program's exit waits until every thread of the process has
// finished starting.
//
// GoogleTest starts a thread of its own the first time a thread touches one of
// its thread-local records (a SCOPED_TRACE, a reported failure): a watcher that
// waits for that thread's end. A program whose last test does so exits a moment
// later, and on a busy machine the watcher may still be starting then. 32-bit
// Wine 8 sometimes dies by SIGSEGV when a process exits while one of its threads
// is still in its Unix start (the exit's signal reaches a thread whose TEB is not
// set up yet), after the program's normal end. Waiting here keeps the exit clear
// of that. A thread that never starts (created suspended, never resumed) ends
// the wait at its backstop and fails the program, naming the thread.

#include <windows.h>

#include <tlhelp32.h>

#include "tests/support/wait_backstop.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Threads that have passed their start, as the loader reports them to the
// program's TLS callback once a thread's start is complete.
constexpr int kThreadSlots = 1024;
DWORD StartedThreads[kThreadSlots];
SRWLOCK StartedThreadsLock = SRWLOCK_INIT;

void NoteThread(DWORD from, DWORD to)
{
    AcquireSRWLockExclusive(&StartedThreadsLock);
    for (DWORD &slot : StartedThreads) {
        if (slot == from) {
            slot = to;
            break;
        }
    }
    ReleaseSRWLockExclusive(&StartedThreadsLock);
}

bool HasStarted(DWORD thread)
{
    AcquireSRWLockShared(&StartedThreadsLock);
    bool found = false;
    for (DWORD slot : StartedThreads) {
        found = found || slot == thread;
    }
    ReleaseSRWLockShared(&StartedThreadsLock);
    return found;
}

void NTAPI OnThreadEvent(PVOID, DWORD reason, PVOID)
{
    if (reason == DLL_THREAD_ATTACH) {
        NoteThread(0, GetCurrentThreadId());
    } else if (reason == DLL_THREAD_DETACH) {
        NoteThread(GetCurrentThreadId(), 0);
    }
}

// The id of a thread of this process other than the caller that has not passed
// its start yet; 0 when there is none (or the snapshot failed).
DWORD ThreadStillStarting()
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return 0;
    }
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    DWORD starting = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more && starting == 0; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == GetCurrentProcessId() && entry.th32ThreadID != GetCurrentThreadId() &&
            !HasStarted(entry.th32ThreadID)) {
            starting = entry.th32ThreadID;
        }
    }
    CloseHandle(snapshot);
    return starting;
}

// The wait's backstop: KORVO_TEST_THREAD_START_BACKSTOP seconds when set (the
// harness's own test of a thread that never starts needs no minute to say so).
int ThreadStartBackstopSeconds()
{
    char text[16];
    DWORD length = GetEnvironmentVariableA("KORVO_TEST_THREAD_START_BACKSTOP", text, sizeof(text));
    int seconds = length > 0 && length < sizeof(text) ? std::atoi(text) : 0;
    return seconds > 0 ? seconds : KorvoTest::kWaitBackstopSeconds;
}

// The exit code of a program that ends with a thread that never started.
constexpr UINT kThreadNeverStartedExitCode = 3;

// Runs among the static destructors, after main has returned: no test starts a
// thread after that.
struct WaitForThreadStartsAtExit {
    ~WaitForThreadStartsAtExit()
    {
        KorvoTest::Backstop backstop("the start of every thread before the exit", ThreadStartBackstopSeconds());
        DWORD starting = ThreadStillStarting();
        while (starting != 0 && !backstop.Passed()) {
            Sleep(1);
            starting = ThreadStillStarting();
        }
        if (starting != 0) {
            // A thread kept suspended: the program's fault, which its verdict must show.
            std::fprintf(stderr, "thread %lu never started (created suspended and never resumed?): %s\n",
                         static_cast<unsigned long>(starting), backstop.Report().c_str());
            std::fflush(stderr);
            ExitProcess(kThreadNeverStartedExitCode);
        }
    }
} const ThreadStartWait;

} // namespace

// The loader calls the program's TLS callbacks for every thread that starts or ends.
extern "C" __attribute__((section(".CRT$XLF"), used)) const PIMAGE_TLS_CALLBACK KorvoTestThreadEventCallback =
    OnThreadEvent;
