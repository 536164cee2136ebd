// Ending the library while sounds that only the platform's media graph tries
// (bytes none of the library's readers knows) still load in the background:
// the end gives those conversions up, and whatever their threads still do
// inside the platform, the process ends normally and within seconds. Each
// end runs in a copy of this program of its own, many times over and several
// at once: a fault of the end shows in some runs only.

#include "tests/graphics/win32/device/library_session.h"
#include "tests/sound/sound_fakes.h"
#include "tests/sound/sound_fixture_files.h"

#include "core/threads/async_load.h"
#include "sound/handles/sound_handle.h"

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

// Start, queue the loads, end at once; the process ends with how that went.
[[noreturn]] void QueueLoadsThenShutDown(const std::string &run)
{
    // Its log in a folder of its own, beside the sounds.
    const std::string folder = "end_beside_loads_run" + run;
    CreateDirectoryA(folder.c_str(), nullptr);
    SetCurrentDirectoryA(folder.c_str());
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

// A copy of this program that runs this test as run `run`, or null. The copy
// ends its process itself and never its test run, so it leaves alone the
// premature-exit file by which the harness judges this program's end.
HANDLE StartRun(int run)
{
    char self[MAX_PATH];
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (GetModuleFileNameA(nullptr, self, sizeof self) == 0) {
        return nullptr;
    }
    std::string line = std::string("\"") + self + "\" --gtest_filter=" + test->test_suite_name() + "." + test->name();
    SetEnvironmentVariableA(kRunVariable, std::to_string(run).c_str());
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    const BOOL created = CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
    SetEnvironmentVariableA(kRunVariable, nullptr);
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
    std::vector<uint8_t> gzipped = ReadSoundFixture("matrix/graph_only_gzip_ima.wav");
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
    for (int next = 0; next < kRuns || !running.empty(); Sleep(50)) {
        for (; next < kRuns && running.size() < static_cast<size_t>(kRunsAtOnce); ++next) {
            if (HANDLE process = StartRun(next)) {
                running.push_back({process, next, GetTickCount()});
            } else {
                ADD_FAILURE() << "run " << next << " did not start: error " << GetLastError();
            }
        }
        for (auto each = running.begin(); each != running.end();) {
            const bool ended = WaitForSingleObject(each->process, 0) == WAIT_OBJECT_0;
            if (!ended && GetTickCount() - each->startedAt < kRunBackstopMs) {
                ++each;
                continue;
            }
            DWORD code = STILL_ACTIVE; // an end that never came (its exit code may be set already)
            if (ended) {
                GetExitCodeProcess(each->process, &code);
            } else {
                TerminateProcess(each->process, 0xDEAD);
                WaitForSingleObject(each->process, kRunBackstopMs);
            }
            EXPECT_EQ(code, static_cast<DWORD>(kEndedInTime)) << "run " << each->run << " ended with 0x" << std::hex << code
                                                                << (ended ? "" : " (ended by the test: not over in time)");
            ++ends[code];
            CloseHandle(each->process);
            each = running.erase(each);
        }
    }
    for (const auto &end : ends) {
        std::printf("%d of %d runs ended with 0x%lx\n", end.second, kRuns, static_cast<unsigned long>(end.first));
    }
}
