// A GoogleTest program whose tests end in the ways the harness tests of
// tools/wine_exec.sh check (tests/harness/check_verdicts.py picks one with
// --gtest_filter); not a test of its own.

#include <gtest/gtest.h>

#include <windows.h>

#include "tests/harness/programs/stack_overflow.h"

#include <cstdio>
#include <cstdlib>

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

} // namespace
