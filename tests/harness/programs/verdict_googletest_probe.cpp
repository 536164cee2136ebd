// A GoogleTest program whose tests end in the ways the harness tests of
// tools/wine_exec.sh check (tests/harness/check_verdicts.py picks one with
// --gtest_filter); not a test of its own.

#include <gtest/gtest.h>

#include <windows.h>

#include "tests/harness/programs/stack_overflow.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using HarnessProbe::Recurse;

TEST(VerdictProbe, Passes)
{
    EXPECT_EQ(std::atoi("7"), 7);
}

TEST(VerdictProbe, FailsAnExpectation)
{
    EXPECT_EQ(std::atoi("7"), 8);
}

TEST(VerdictProbe, OverflowsItsStack)
{
    EXPECT_EQ(Recurse(0), 0);
}

TEST(VerdictProbe, ExitsWithZeroMidRun)
{
    std::exit(0);
}

// Stays until its Unix process is killed; a signal that only ends the wait fails it.
TEST(VerdictProbe, WaitsUntilKilled)
{
    std::printf("waiting\n");
    std::fflush(stdout);
    Sleep(INFINITE);
    FAIL() << "the wait ended";
}

// Runs this program's passing test in a child, as a test stages a second
// process: the child is a whole GoogleTest run of its own, with its own end.
void RunPassingTestInAChild()
{
    char self[MAX_PATH];
    ASSERT_NE(GetModuleFileNameA(nullptr, self, sizeof self), 0u);
    char line[MAX_PATH + 64];
    std::snprintf(line, sizeof line, "\"%s\" --gtest_filter=VerdictProbe.Passes", self);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child = {};
    ASSERT_TRUE(CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child));
    WaitForSingleObject(child.hProcess, INFINITE);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
}

TEST(VerdictProbe, ExitsWithZeroAfterAChildRan)
{
    RunPassingTestInAChild();
    std::exit(0);
}

TEST(VerdictProbe, WaitsUntilKilledAfterAChildRan)
{
    RunPassingTestInAChild();
    std::printf("waiting\n");
    std::fflush(stdout);
    Sleep(INFINITE);
    FAIL() << "the wait ended";
}

DWORD WINAPI DoNothing(LPVOID)
{
    return 0;
}

// Resumes the thread a second after its own start, saying so first: long after
// the program's exit began, which must wait for the thread's start to end.
DWORD WINAPI ResumeHeldThreadLater(LPVOID thread)
{
    Sleep(1000);
    std::printf("resuming the held thread\n");
    std::fflush(stdout);
    ResumeThread(static_cast<HANDLE>(thread));
    return 0;
}

TEST(VerdictProbe, ExitsWhileAThreadIsHeldInItsStart)
{
    HANDLE held = CreateThread(nullptr, 0, DoNothing, nullptr, CREATE_SUSPENDED, nullptr);
    ASSERT_NE(held, nullptr);
    HANDLE resumer = CreateThread(nullptr, 0, ResumeHeldThreadLater, held, 0, nullptr);
    ASSERT_NE(resumer, nullptr);
    CloseHandle(resumer);
}

TEST(VerdictProbe, LeavesAThreadSuspended)
{
    // The exit's wait gives up on the thread at once: a wait of its usual minute tells no more.
    SetEnvironmentVariableA("KORVO_TEST_THREAD_START_BACKSTOP", "2");
    HANDLE held = CreateThread(nullptr, 0, DoNothing, nullptr, CREATE_SUSPENDED, nullptr);
    ASSERT_NE(held, nullptr);
    CloseHandle(held);
}

// The folder it works in, which the tests' scratch folder support chose, in
// UTF-8: the checker reads it beside the tree's own path, Japanese or not.
TEST(VerdictProbe, SaysItsFolder)
{
    wchar_t folder[MAX_PATH];
    ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, folder), 0u);
    char utf8[4 * MAX_PATH];
    ASSERT_NE(WideCharToMultiByte(CP_UTF8, 0, folder, -1, utf8, sizeof utf8, nullptr, nullptr), 0);
    std::printf("folder: %s\n", utf8);
    std::fflush(stdout);
}

// The DLL (tests/harness/programs/detach_fault_dll.cpp) faults at the exit, after the test passed.
TEST(VerdictProbe, LoadsADllThatFaultsAtTheExit)
{
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    ASSERT_NE(length, 0u);
    std::string dll(path, length);
    dll = dll.substr(0, dll.find_last_of("\\/") + 1) + "detach_fault.dll";
    ASSERT_NE(LoadLibraryA(dll.c_str()), nullptr) << dll;
}

} // namespace
