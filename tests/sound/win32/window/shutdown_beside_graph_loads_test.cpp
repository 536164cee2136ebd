// Ending the library while sounds that only the platform's media graph tries
// (bytes none of the library's readers knows) still load in the background:
// the end gives those conversions up, and whatever their threads still do
// inside the platform, the process ends normally and within seconds. Each
// end runs in a process of its own, many times over: a fault of the end shows
// in some runs only.

#include "tests/graphics/win32/device/library_session.h"
#include "tests/sound/hang_watchdog.h"
#include "tests/sound/sound_fakes.h"

#include "core/threads/async_load.h"
#include "sound/sound_handle.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace Korvo;

namespace {

// How a run's process ends: codes no crash gives.
constexpr int kEndedInTime = 0x4B566611;
constexpr int kEndedLate = 0x4B566612;
constexpr int kNoStart = 0x4B566613;
// Runs, enough to see a fault of one run in five.
constexpr int kRuns = 40;
// A backstop far above an end's time: the quit grace of a conversion is 2 s,
// the bound of one 30 s (ms).
constexpr DWORD kLateEndMs = 15000;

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

// Start, queue the loads, end at once; the process ends with how that went.
[[noreturn]] void QueueLoadsThenShutDown(const std::vector<std::string> &paths)
{
    if (GraphicsTest::StartLibraryOnRoad(false, "KorvoSoundShutdownTest") != 0) {
        ExitProcess(kNoStart);
    }
    SetLoadInBackgroundFlag(1);
    for (const std::string &path : paths) {
        LoadSoundFileAsHandle(path.c_str(), 1, -1);
    }
    const DWORD start = GetTickCount();
    ShutdownLibrary();
    ExitProcess(GetTickCount() - start < kLateEndMs ? kEndedInTime : kEndedLate);
}

} // namespace

TEST(ShutdownBesideGraphLoadsTest, EndingWhileTheGraphTriesRefusedSoundsEndsTheProcessInTime)
{
    std::vector<uint8_t> gzipped = ReadFixture("matrix/graph_only_gzip_ima.wav");
    ASSERT_FALSE(gzipped.empty()) << "tools/make_sound_fixtures.sh made no gzip-compressed WAVE";
    const std::string gzipPath = SoundFakes::WriteFile("gzip_ima.wav", gzipped);
    const std::string noisePath = SoundFakes::WriteFile("noise.wav", NoiseBytes(20000));
    const std::vector<std::string> paths = {gzipPath, gzipPath, noisePath, noisePath, noisePath, noisePath};
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A process whose end never comes (its exit code may be set already) ends the test here.
    SoundTestFiles::HangWatchdog watchdog(120);
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE(run);
        watchdog.Time("run " + std::to_string(run) + " of the end beside graph loads");
        EXPECT_EXIT(QueueLoadsThenShutDown(paths), ::testing::ExitedWithCode(kEndedInTime), "");
    }
    watchdog.Time("the end of the test");
}
