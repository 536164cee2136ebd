// Ending the library while sounds that only the platform's media graph tries
// (bytes none of the library's readers knows) still load in the background:
// the end gives those conversions up, and whatever their threads still do
// inside the platform, the process ends normally and within seconds. Each
// end runs in a copy of this program of its own, many times over and several
// at once: a fault of the end shows in some runs only.

#include "tests/graphics/win32/device/library_session.h"
#include "tests/sound/sound_fakes.h"

#include "core/threads/async_load.h"
#include "sound/sound_handle.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace Korvo;

namespace {

// How a run's process ends: codes no crash gives.
constexpr int kEndedInTime = 0x4B566611;
constexpr int kEndedLate = 0x4B566612;
constexpr int kNoStart = 0x4B566613;
// Runs, enough to see a fault of one run in five; several at once, each with
// a window of its own title (its own class: no second instance).
constexpr int kRuns = 40;
constexpr int kRunsAtOnce = 8;
// Set in a copy's environment: the copy is that run.
constexpr char kRunVariable[] = "KORVO_END_BESIDE_LOADS_RUN";
// A backstop far above an end's time: the quit grace of a conversion is 2 s,
// the bound of one 30 s (ms).
constexpr DWORD kLateEndMs = 15000;
// A backstop on a run's whole life, far above its few seconds with every
// processor busy: a run not over by then is ended and fails (ms).
constexpr DWORD kRunBackstopMs = 90000;
const char *const kGzipName = "end_beside_loads_gzip_ima.wav";
const char *const kNoiseName = "end_beside_loads_noise.wav";

std::vector<uint8_t> ReadFixture(const char *name)
{
    std::ifstream file(std::string(KORVO_SOUND_FIXTURE_DIR) + "/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Bytes of no sound format, the same every run.
std::vector<uint8_t> NoiseBytes(size_t size)
{
    std::vector<uint8_t> bytes(size);
    uint32_t state = 20261213;
    for (uint8_t &byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

// The folder of a run's log: a folder of its own beside the sounds.
std::string RunFolder(const std::string &run)
{
    return "end_beside_loads_run" + run;
}

// Start, queue the loads, end at once; the process ends with how that went.
[[noreturn]] void QueueLoadsThenShutDown(const std::string &run)
{
    CreateDirectoryA(RunFolder(run).c_str(), nullptr);
    SetCurrentDirectoryA(RunFolder(run).c_str());
    const std::string title = "KorvoSoundShutdownTest" + run;
    // A starting library waits while its window is not in front, and the
    // window of a run started after this one takes the front: until the start
    // is over, the run brings its window back (as a user would click it).
    std::atomic<bool> started{false};
    std::thread keeper([&] {
        while (!started) {
            HWND window = FindWindowA(title.c_str(), nullptr);
            if (window != nullptr && GetForegroundWindow() != window) {
                SetForegroundWindow(window);
            }
            Sleep(20);
        }
    });
    const int startResult = GraphicsTest::StartLibraryOnRoad(false, title.c_str());
    started = true;
    keeper.join();
    if (startResult != 0) {
        ExitProcess(kNoStart);
    }
    SetLoadInBackgroundFlag(1);
    for (const char *name : {kGzipName, kGzipName, kNoiseName, kNoiseName, kNoiseName, kNoiseName}) {
        LoadSoundFileAsHandle(("..\\" + std::string(name)).c_str(), 1, -1);
    }
    const DWORD start = GetTickCount();
    ShutdownLibrary();
    ExitProcess(GetTickCount() - start < kLateEndMs ? kEndedInTime : kEndedLate);
}

// A copy of this program running this test as run `run`, or null. The copy
// is given no premature-exit file: one that ended its test run would remove
// this program's, which tells the harness whether this program ended normally.
HANDLE StartRun(int run)
{
    char self[MAX_PATH];
    if (GetModuleFileNameA(nullptr, self, sizeof self) == 0) {
        return nullptr;
    }
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string line = std::string("\"") + self + "\" --gtest_filter=" + test->test_suite_name() + "." + test->name();
    char premature[MAX_PATH];
    const DWORD prematureLength = GetEnvironmentVariableA("TEST_PREMATURE_EXIT_FILE", premature, sizeof premature);
    SetEnvironmentVariableA("TEST_PREMATURE_EXIT_FILE", nullptr);
    SetEnvironmentVariableA(kRunVariable, std::to_string(run).c_str());
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    const BOOL created = CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
    SetEnvironmentVariableA(kRunVariable, nullptr);
    if (prematureLength > 0 && prematureLength < sizeof premature) {
        SetEnvironmentVariableA("TEST_PREMATURE_EXIT_FILE", premature);
    }
    if (!created) {
        return nullptr;
    }
    CloseHandle(process.hThread);
    return process.hProcess;
}

} // namespace

TEST(ShutdownBesideGraphLoadsTest, EndingWhileTheGraphTriesRefusedSoundsEndsTheProcessInTime)
{
    if (const char *run = std::getenv(kRunVariable)) {
        QueueLoadsThenShutDown(run);
    }
    std::vector<uint8_t> gzipped = ReadFixture("matrix/graph_only_gzip_ima.wav");
    ASSERT_FALSE(gzipped.empty()) << "tools/make_sound_fixtures.sh made no gzip-compressed WAVE";
    SoundFakes::WriteFile(kGzipName, gzipped);
    SoundFakes::WriteFile(kNoiseName, NoiseBytes(20000));

    struct Running {
        HANDLE process;
        int run;
        DWORD startedAt;
    };
    std::vector<Running> running;
    std::map<DWORD, int> ends; // exit code -> runs
    int started = 0;
    while (started < kRuns || !running.empty()) {
        while (started < kRuns && running.size() < static_cast<size_t>(kRunsAtOnce)) {
            HANDLE process = StartRun(started);
            if (process == nullptr) {
                ADD_FAILURE() << "run " << started << " did not start: error " << GetLastError();
                started = kRuns;
                break;
            }
            running.push_back({process, started++, GetTickCount()});
        }
        std::vector<HANDLE> handles;
        for (const Running &each : running) {
            handles.push_back(each.process);
        }
        if (!handles.empty() &&
            WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, 1000) == WAIT_FAILED) {
            Sleep(100);
        }
        for (size_t i = 0; i < running.size();) {
            Running &each = running[i];
            DWORD code = 0;
            if (WaitForSingleObject(each.process, 0) == WAIT_OBJECT_0) {
                GetExitCodeProcess(each.process, &code);
            } else if (GetTickCount() - each.startedAt > kRunBackstopMs) {
                // An end that never comes (its exit code may be set already).
                TerminateProcess(each.process, 0xDEAD);
                WaitForSingleObject(each.process, INFINITE);
                code = STILL_ACTIVE;
            } else {
                ++i;
                continue;
            }
            EXPECT_EQ(code, static_cast<DWORD>(kEndedInTime))
                << "run " << each.run << " ended with 0x" << std::hex << code
                << (code == STILL_ACTIVE ? " (killed: not over within the backstop)" : "");
            ++ends[code];
            if (code == static_cast<DWORD>(kEndedInTime)) {
                DeleteFileA((RunFolder(std::to_string(each.run)) + "\\Log.txt").c_str());
                RemoveDirectoryA(RunFolder(std::to_string(each.run)).c_str());
            }
            CloseHandle(each.process);
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    for (const auto &end : ends) {
        std::printf("%d of %d runs ended with 0x%lx\n", end.second, kRuns, static_cast<unsigned long>(end.first));
    }
}
