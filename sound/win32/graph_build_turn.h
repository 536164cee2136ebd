// The turn of building a media graph: one build at a time in the process.
// The platform's graph builder enumerates the sound devices (winmm's and
// DirectSound's) whenever it looks for filters, and Wine's enumeration does not
// survive several threads at once. A build keeps the turn only for a lease,
// the time a build takes on a busy machine: one that never ends (a parser that
// never finishes with its file) holds the others back no longer than that.
#pragma once

#include <windows.h>

namespace Korvo {

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------
// Wait for the turn; its ticket, or 0 when *givenUp turned non-zero first
LONG TakeGraphBuildTurn(volatile LONG *givenUp);
// End the turn of a ticket (nothing when its lease was taken over)
void EndGraphBuildTurn(LONG ticket);

} // namespace Korvo
