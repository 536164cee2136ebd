// One graph build at a time, each for at most its lease.

#include "sound/win32/graph_build_turn.h"

namespace Korvo {

// ---------------------------------------------------------------------------
// Defines
// ---------------------------------------------------------------------------
// How long a build holds the others back (ms).
constexpr DWORD kGraphBuildLeaseMs = 2000;
// A waiting build looks at the turn, and at its caller's giving up, this often (ms).
constexpr DWORD kGraphBuildWaitStepMs = 20;

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------
// Who holds the turn since when. Never destroyed: a thread given up on at the
// application's end may still wait for the turn or hold it after the library
// has ended.
struct GraphBuildTurnState {
    CRITICAL_SECTION lock;
    LONG holder; // its ticket, 0 when free
    DWORD takenAt;
    LONG lastTicket;
    GraphBuildTurnState() : holder(0), takenAt(0), lastTicket(0) { InitializeCriticalSection(&lock); }
};

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static GraphBuildTurnState &TurnState()
{
    static GraphBuildTurnState state;
    return state;
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

LONG TakeGraphBuildTurn(volatile LONG *givenUp)
{
    GraphBuildTurnState &turn = TurnState();
    while (InterlockedCompareExchange(givenUp, 0, 0) == 0) {
        EnterCriticalSection(&turn.lock);
        LONG ticket = 0;
        DWORD now = GetTickCount();
        if (turn.holder == 0 || now - turn.takenAt > kGraphBuildLeaseMs) {
            ticket = turn.lastTicket = turn.lastTicket % 0x7FFFFFFF + 1;
            turn.holder = ticket;
            turn.takenAt = now;
        }
        LeaveCriticalSection(&turn.lock);
        if (ticket != 0) {
            return ticket;
        }
        Sleep(kGraphBuildWaitStepMs);
    }
    return 0;
}

void EndGraphBuildTurn(LONG ticket)
{
    GraphBuildTurnState &turn = TurnState();
    EnterCriticalSection(&turn.lock);
    if (ticket != 0 && turn.holder == ticket) {
        turn.holder = 0;
    }
    LeaveCriticalSection(&turn.lock);
}

} // namespace Korvo
