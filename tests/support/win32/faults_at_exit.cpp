// A fault in a DLL's process detach at a Windows test program's exit ends the
// program with the fault's code, as Windows ends it.
//
// On Windows an exception that escapes a DLL's DLL_PROCESS_DETACH while the
// process exits is not reported (no error dialog): the process ends at once, with
// the exception's code as its exit code, so the program's end is abnormal. Wine's
// loader catches every exception of a DLL entry point and lets the exit go on
// with the program's own code, 0 after a passed run. A vectored handler sees the
// fault first: while the DLLs are being told of the exit, a fault ends the
// program with its code.

#include <windows.h>

#include <cstdio>

namespace {

using ShutdownInProgressFunction = BOOLEAN(WINAPI *)();

ShutdownInProgressFunction DllShutdownInProgress = nullptr;

bool IsFault(DWORD code)
{
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_STACK_OVERFLOW:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
        return true;
    default:
        return false;
    }
}

LONG CALLBACK EndAtAFaultWhileExiting(EXCEPTION_POINTERS *pointers)
{
    const EXCEPTION_RECORD *record = pointers->ExceptionRecord;
    if (!IsFault(record->ExceptionCode) || DllShutdownInProgress == nullptr || !DllShutdownInProgress()) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    // The C runtime may already be told of the exit: format and write with the system alone.
    char line[160];
    int length = std::snprintf(line, sizeof(line),
                               "exception 0x%08lX at %p in a DLL's process detach at the exit: the program ends with "
                               "that code, as on Windows\n",
                               static_cast<unsigned long>(record->ExceptionCode), record->ExceptionAddress);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(length), &written, nullptr);
    TerminateProcess(GetCurrentProcess(), record->ExceptionCode);
    return EXCEPTION_CONTINUE_SEARCH;
}

bool WatchForFaultsWhileExiting()
{
    DllShutdownInProgress = reinterpret_cast<ShutdownInProgressFunction>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "RtlDllShutdownInProgress")));
    return AddVectoredExceptionHandler(1, EndAtAFaultWhileExiting) != nullptr;
}

const bool Watching = WatchForFaultsWhileExiting();

} // namespace
