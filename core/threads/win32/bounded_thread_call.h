// Platform work that may never return (a media graph the platform never
// finishes building or running) run on a thread of its own, so that it cannot
// hold its caller: the caller waits in steps, pumping messages when it is the
// main thread, and gives the work up once the application ends or the work
// makes no progress for a while (a short call: at its limit alone, without
// pumping). Work given up on is released by its thread when that ends, if it
// ever does.
#pragma once

#include <windows.h>

namespace Korvo {

// ---------------------------------------------------------------------------
// Module globals
// ---------------------------------------------------------------------------
// Longest time the work of a media graph may go without progress (ms), for
// every graph the library builds or runs. A graph's first build loads the
// platform's decoders, which takes seconds on a busy machine.
extern int MediaGraphStallLimitMs;

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------
// How a bounded call ended.
enum class BoundedCallEnd {
    Finished, // the work ended in time; its record stays the caller's
    Stalled,  // no progress within the limit: given up
    AppEnded, // the application ended meanwhile: given up
    NoThread, // no thread could be started: the work never ran
};

// One call: the caller's record of the work and what is done with it. givenUp
// and progress point into the record (which outlives the thread): givenUp turns
// 1 once the caller stops waiting (the work stops at its next look at it);
// progress, when not null, changes with each step of the work, and the limit
// counts from the last change (without it, from the start).
struct BoundedCall {
    void *work;
    void (*run)(void *work);     // on the thread, inside the multithreaded apartment
    void (*release)(void *work); // frees the record of work given up on
    volatile LONG *givenUp;
    volatile LONG *progress;
    int stallLimitMs;
    DWORD quitGraceMs; // how long an ending application lets the work end its step
    // 1: the limit alone gives the work up, and the caller pumps no messages
    // meanwhile (a short platform call, which an ending application still lets
    // end, and which nothing run by the messages may enter again)
    int limitOnly = 0;
};

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------
// Run the work on its own thread and wait within the bounds. Anything but
// Finished lets the record go: it is released once the thread ends, or at once
// when the thread never started or ended meanwhile
BoundedCallEnd RunBoundedThreadCall(const BoundedCall &call);

} // namespace Korvo
