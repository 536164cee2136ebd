// The running mark's mutex under the system's object names: one per window
// class, so a copy of another class is never refused and one of the same class
// always is.

#include "core/public_api.h"
#include "core/shell/win32/shell_window.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

using namespace Korvo;

namespace {

// The mark's mutex for a program of this title (the class a title-only program takes).
HANDLE MarkOfTitle(const std::string &title)
{
    SetAppWindowTitle(title.c_str());
    return OpenClassMutex(L"Korvo.RunningCopy.");
}

// Titles apart from every other test's and run's on the prefix.
std::string Unique(const std::string &title)
{
    return title + "." + std::to_string(GetCurrentProcessId());
}

TEST(RunningCopyMarkTest, EachClassHasAMarkOfItsOwnAndOneClassOneMark)
{
    const std::string longHead = Unique("") + std::string(250 - Unique("").size() - 1, 'x');
    const struct {
        const char *what;
        std::string running, starting;
        bool sameMark;
    } rows[] = {
        {"a backslash and a slash", Unique("Game\\1"), Unique("Game/1"), false},
        {"a backslash and its escape", Unique("Game\\1"), Unique("Game%5C1"), false},
        {"250 bytes that differ in the last", longHead + "A", longHead + "B", false},
        {"the same backslashed class", Unique("Game\\1"), Unique("Game\\1"), true},
        {"the same 254 bytes", longHead + "ABCDE", longHead + "ABCDE", true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        HANDLE running = MarkOfTitle(row.running);
        ASSERT_NE(running, nullptr) << GetLastError();
        HANDLE starting = MarkOfTitle(row.starting);
        const DWORD error = GetLastError();
        EXPECT_NE(starting, nullptr) << error;
        EXPECT_EQ(error == ERROR_ALREADY_EXISTS, row.sameMark);
        CloseHandle(starting);
        CloseHandle(running);
    }

    // A plain class names its mark as it always has: "Korvo.RunningCopy." and the class.
    const std::string plain = Unique("Plain_Title");
    HANDLE mark = MarkOfTitle(plain);
    const std::wstring plainName = L"Korvo.RunningCopy." + std::wstring(plain.begin(), plain.end());
    HANDLE opened = OpenMutexW(SYNCHRONIZE, FALSE, plainName.c_str());
    EXPECT_NE(opened, nullptr);
    CloseHandle(opened);
    CloseHandle(mark);
    SetAppWindowTitle("");
}

} // namespace
