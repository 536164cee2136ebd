// The end of a death test's child whose platform threads given up on are still
// inside the platform's media graph: at once, with an exit code that says its
// verdict. The platform's own exit (its DLLs told of it) may fault then, as it
// does in a program of a few lines whose thread is left inside Wine's
// RenderFile (an access violation in ntdll, a few exits in a hundred): that is
// not what the verdict is about. A crash before the end still ends the child
// with its own code.
#pragma once

#include <windows.h>

namespace KorvoTest {

constexpr int kVerdictRight = 0x4B567201;
constexpr int kVerdictWrong = 0x4B567202;

[[noreturn]] inline void EndWithVerdict(bool right)
{
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(right ? kVerdictRight : kVerdictWrong));
    ExitProcess(kVerdictWrong); // not reached: the process has ended
}

} // namespace KorvoTest
