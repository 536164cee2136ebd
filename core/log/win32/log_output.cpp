// The error log's platform layer on Windows: one CreateFileA per text, no sharing.

#include "core/log/log_output.h"

#include "core/system/platform_libraries.h"

#include <windows.h>

namespace Korvo {

// ---------------------------------------------------------------------------
// Defines
// ---------------------------------------------------------------------------

// How long an open that meets the file held by another program is tried again (ms).
constexpr DWORD kSharedOpenRetryMs = 250;

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

// The timer library counts as loaded once "winmm.dll" has a module handle
int IsLogTimerLibraryLoaded()
{
    return PlatformLibraries.winmm.module != nullptr ? 1 : 0;
}

// Open for reading and writing, no sharing, create when missing, positioned
// at the end. Another program appending to the same file (a refused second
// copy) holds it for a moment: the open is tried again for a while then, so
// that the text is not lost.
void *OpenLogFileForAppend(const char *path)
{
    const DWORD start = GetTickCount();
    HANDLE file = INVALID_HANDLE_VALUE;
    for (;;) {
        file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION ||
            GetTickCount() - start >= kSharedOpenRetryMs) {
            break;
        }
        Sleep(1);
    }
    if (file == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    SetFilePointer(file, 0, nullptr, FILE_END);
    return file;
}

// Read the last byte; the file stays positioned at its end
int LogFileEndsInsideLine(void *file)
{
    HANDLE handle = static_cast<HANDLE>(file);
    char last = '\n';
    DWORD read = 0;
    if (SetFilePointer(handle, -1, nullptr, FILE_END) != INVALID_SET_FILE_POINTER) {
        ReadFile(handle, &last, 1, &read, nullptr);
    }
    SetFilePointer(handle, 0, nullptr, FILE_END);
    return read == 1 && last != '\n' ? 1 : 0;
}

// WriteFile of the bytes
void WriteLogFileBytes(void *file, const char *bytes, size_t length)
{
    DWORD written = 0;
    WriteFile(static_cast<HANDLE>(file), bytes, static_cast<DWORD>(length), &written, nullptr);
}

// CloseHandle
void CloseLogFile(void *file)
{
    CloseHandle(static_cast<HANDLE>(file));
}

// OutputDebugStringA
void WriteDebuggerText(const char *text)
{
    OutputDebugStringA(text);
}

// DeleteFileA, then CreateFileA with CREATE_NEW, closed at once
void RecreateEmptyLogFile(const char *path)
{
    DeleteFileA(path);
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
    }
}

} // namespace Korvo
