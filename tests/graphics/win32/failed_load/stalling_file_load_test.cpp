// Files whose opening the platform's media parser never finishes. Damaged
// pictures (PIL's files cut or damaged, made by make_foreign_pictures.py) are
// refused at once, never opened as movies, on the caller's thread and in the
// background; a file of no picture kind whose movie opening stalls (SoX's G.711
// WAVE with an odd data chunk) is given up within the bound, and a library that
// ends meanwhile is not held. Each runs in a process of its own, which ends with
// a code saying what it found: a graph given up on stays inside the platform,
// whose end of the process may then crash (wine64).

#include "core/memory/handle_manager.h"
#include "core/threads/win32/bounded_thread_call.h"
#include "movie/movie_handle.h"
#include "tests/graphics/win32/device/library_session.h"
#include "tests/support/wait_backstop.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace Korvo;

namespace {

constexpr int kRight = 0x4B567201;
constexpr int kWrong = 0x4B567202;
constexpr int kNoStart = 0x4B567203;
constexpr int kHung = 0x4B567204;

const char *const kDamagedPictures[] = {
    "png_cut_in_half",      "png_cut_after_header",   "png_without_end",
    "jpeg_cut_before_scan", "jpeg_bad_huffman_table", "jpeg_12bit_frame",
};

DWORD WINAPI EndIfHung(void *)
{
    // Far above the loads' few seconds; only ends a process that hangs.
    Sleep(KorvoTest::kWaitBackstopSeconds * 1000);
    std::fprintf(stderr, "the loads did not end within the backstop\n");
    TerminateProcess(GetCurrentProcess(), kHung);
    return 0;
}

void StartOrEnd()
{
    if (GraphicsTest::StartLibraryOnRoad(false) != 0) {
        std::exit(kNoStart);
    }
    CloseHandle(CreateThread(nullptr, 0, EndIfHung, nullptr, 0, nullptr));
}

// Queue background loads of the files; their handles
std::vector<int> LoadInBackground(const std::vector<std::string> &paths)
{
    std::vector<int> handles;
    SetLoadInBackgroundFlag(1);
    for (const std::string &path : paths) {
        handles.push_back(CreateGraphFromImageFile(path.c_str(), 0));
    }
    SetLoadInBackgroundFlag(0);
    return handles;
}

// Pump until every background job has ended; whether each load failed (its
// handle came back and is gone)
bool EveryLoadFailed(const std::vector<int> &handles)
{
    while (GetQueuedAsyncJobCount() > 0 && ServiceMessageQueue() == 0) {
        Sleep(1);
    }
    bool failed = true;
    for (int handle : handles) {
        failed = failed && handle != -1 && LookupHandleRecord(handle) == nullptr;
    }
    return failed;
}

// Whether a line of the log holds the text (and the second text, when given)
bool Logged(const std::string &text, const std::string &also = "")
{
    const std::string log = KorvoTest::ReadLogFile();
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) {
        size_t end = log.find('\n', at);
        if (log.substr(at, end == std::string::npos ? end : end - at).find(also) != std::string::npos) {
            return true;
        }
    }
    return false;
}

[[noreturn]] void EndWith(bool right, const char *what)
{
    std::fprintf(stderr, "%s: %s\n", what, right ? "right" : "wrong");
    std::fflush(stderr);
    ExitProcess(static_cast<UINT>(right ? kRight : kWrong));
}

[[noreturn]] void LoadDamagedPictures()
{
    // Only a refusal that opens no media graph ends these loads within the backstop.
    MediaGraphStallLimitMs = 10 * 60 * 1000;
    StartOrEnd();
    std::vector<std::string> paths;
    for (const char *name : kDamagedPictures) {
        paths.push_back(std::string(KORVO_FOREIGN_PICTURE_DIR) + "/" + name + ".img");
    }
    bool right = true;
    for (const std::string &path : paths) {
        bool refused = CreateGraphFromImageFile(path.c_str(), 0) == -1 &&
                       Logged("右記のグラフィックファイルのロードに失敗しました：", path.substr(path.rfind('/') + 1));
        std::fprintf(stderr, "%s: %s\n", path.c_str(), refused ? "refused" : "not refused");
        right = right && refused;
    }
    right = EveryLoadFailed(LoadInBackground(paths)) && right;
    EndWith(ShutdownLibrary() == 0 && right, "damaged pictures");
}

[[noreturn]] void LoadStallingFile()
{
    MediaGraphStallLimitMs = 3000;
    StartOrEnd();
    const std::string path = std::string(KORVO_SOUND_FIXTURE_DIR) + "/matrix/mulaw_mono_48000_odd.wav";
    bool right = CreateGraphFromImageFile(path.c_str(), 0) == -1 &&
                 Logged("のオープンが 3000 ミリ秒の間終わらなかったため中断しました");
    right = EveryLoadFailed(LoadInBackground({path})) && right;
    // Only the library's end ends this one within the backstop: it is given up
    // once the shut-down begins, and the shut-down waits for nothing more.
    MediaGraphStallLimitMs = 10 * 60 * 1000;
    LoadInBackground({path});
    while (HandleTypeTable[kMovieHandleKind].liveCount == 0) {
        Sleep(1); // the job has reached the movie layer
    }
    EndWith(ShutdownLibrary() == 0 && right, "stalling file");
}

TEST(StallingFileLoadDeathTest, DamagedPicturesAreRefusedWithoutAMovieOpening)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(LoadDamagedPictures(), ::testing::ExitedWithCode(kRight), "");
}

TEST(StallingFileLoadDeathTest, AMovieOpeningThatNeverEndsIsGivenUp)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(LoadStallingFile(), ::testing::ExitedWithCode(kRight), "");
}

} // namespace
