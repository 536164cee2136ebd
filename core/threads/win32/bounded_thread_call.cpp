// A bounded call's own thread and the caller's wait for it.

#include "core/threads/win32/bounded_thread_call.h"

#include "core/memory/tracked_alloc.h"
#include "core/system/message_pump_hooks.h"
#include "core/system/platform_libraries.h"
#include "core/system/win32/window_state.h"

namespace Korvo {

// ---------------------------------------------------------------------------
// Defines
// ---------------------------------------------------------------------------
// The caller's wait between two looks at the messages and the progress (ms).
constexpr DWORD kWaitStepMs = 100;

// ---------------------------------------------------------------------------
// Module globals
// ---------------------------------------------------------------------------
int MediaGraphStallLimitMs = 30000;

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------
// What the caller and the thread share. The platform's entries are taken while
// the library is surely up: a thread given up on may end after the library has
// let its table go.
struct BoundedCallShared {
    BoundedCall call;
    LONG references; // the caller's and the thread's
    LONG keptByCaller; // 1: the work ended in time and its record is the caller's
    HANDLE finished;
    decltype(&::CoInitializeEx) coInitializeEx;
    decltype(&::CoUninitialize) coUninitialize;
};

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// Drop one reference; the last frees what is shared, and the work's record
// unless the caller kept it
static void ReleaseBoundedCallShared(BoundedCallShared *shared)
{
    if (InterlockedDecrement(&shared->references) != 0) {
        return;
    }
    if (InterlockedCompareExchange(&shared->keptByCaller, 0, 0) == 0) {
        shared->call.release(shared->call.work);
    }
    CloseHandle(shared->finished);
    TrackedFree(shared);
}

static DWORD WINAPI BoundedCallThreadProc(void *data)
{
    BoundedCallShared *shared = static_cast<BoundedCallShared *>(data);
    // The work lives in the multithreaded apartment, as the main thread does.
    bool apartment =
        shared->coInitializeEx != nullptr && SUCCEEDED(shared->coInitializeEx(nullptr, COINIT_MULTITHREADED));
    shared->call.run(shared->call.work);
    if (apartment && shared->coUninitialize != nullptr) {
        shared->coUninitialize();
    }
    SetEvent(shared->finished);
    ReleaseBoundedCallShared(shared);
    return 0;
}

// Whether the application is ending; the main thread pumps its messages first
// (a user closing the window is seen there)
static bool ApplicationEnding()
{
    if (GetCurrentThreadId() == WindowState.mainThreadId && PumpMessagesOnce() != 0) {
        return true;
    }
    return WindowState.quit != 0 || WindowState.endingState != kEndingNone;
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

BoundedCallEnd RunBoundedThreadCall(const BoundedCall &call)
{
    BoundedCallShared *shared = static_cast<BoundedCallShared *>(KORVO_TRACKED_ALLOC_ZEROED(sizeof(BoundedCallShared)));
    HANDLE thread = nullptr;
    if (shared != nullptr) {
        shared->call = call;
        shared->references = 2;
        shared->finished = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        shared->coInitializeEx = PlatformLibraries.ole32.CoInitializeEx;
        shared->coUninitialize = PlatformLibraries.ole32.CoUninitialize;
        if (shared->finished != nullptr) {
            thread = CreateThread(nullptr, 0, BoundedCallThreadProc, shared, 0, nullptr);
        }
    }
    if (thread == nullptr) {
        if (shared != nullptr && shared->finished != nullptr) {
            CloseHandle(shared->finished);
        }
        TrackedFree(shared);
        call.release(call.work);
        return BoundedCallEnd::NoThread;
    }
    CloseHandle(thread);

    BoundedCallEnd end = BoundedCallEnd::Finished;
    LONG seen = call.progress != nullptr ? *call.progress : 0;
    DWORD seenAt = GetTickCount();
    for (;;) {
        if (call.limitOnly == 0 && ApplicationEnding()) {
            InterlockedExchange(call.givenUp, 1);
            if (call.quitGraceMs != 0) {
                WaitForSingleObject(shared->finished, call.quitGraceMs);
            }
            end = BoundedCallEnd::AppEnded;
            break;
        }
        if (WaitForSingleObject(shared->finished, kWaitStepMs) == WAIT_OBJECT_0) {
            InterlockedExchange(&shared->keptByCaller, 1);
            break;
        }
        LONG now = call.progress != nullptr ? InterlockedCompareExchange(call.progress, 0, 0) : 0;
        if (now != seen) {
            seen = now;
            seenAt = GetTickCount();
        } else if (GetTickCount() - seenAt > static_cast<DWORD>(call.stallLimitMs)) {
            InterlockedExchange(call.givenUp, 1);
            end = BoundedCallEnd::Stalled;
            break;
        }
    }
    ReleaseBoundedCallShared(shared);
    return end;
}

} // namespace Korvo
