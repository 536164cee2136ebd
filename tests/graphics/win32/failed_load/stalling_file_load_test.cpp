// Files whose movie opening the platform's parser never finishes. Damaged
// pictures and kinds the decoders refuse (PIL's and ImageMagick's files cut,
// damaged or rewritten by make_foreign_pictures.py) are refused at once without
// one, on the caller's thread and in the background; SoX's G.711
// WAVE with an odd data chunk is given up within the bound, or at once when the
// library ends. Each case runs in a process of its own that ends with its
// verdict: a graph given up on stays inside the platform, whose own exit may
// then fault.

#include "core/memory/handle_manager.h"
#include "core/threads/win32/bounded_thread_call.h"
#include "movie/movie_handle.h"
#include "tests/graphics/win32/device/library_session.h"
#include "tests/support/wait_backstop.h"
#include "tests/support/win32/verdict_exit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Korvo;

namespace {

DWORD WINAPI EndIfHung(void *)
{
    // Far above the loads' few seconds; only ends a process that hangs.
    Sleep(KorvoTest::kWaitBackstopSeconds * 1000);
    TerminateProcess(GetCurrentProcess(), 0x4B567203);
    return 0;
}

// Load each file in the background, then pump until the jobs are over; whether
// every load failed (its handle came back and is gone)
bool EveryBackgroundLoadFails(const std::vector<std::string> &paths)
{
    std::vector<int> handles;
    SetLoadInBackgroundFlag(1);
    for (const std::string &path : paths) {
        handles.push_back(CreateGraphFromImageFile(path.c_str(), 0));
    }
    SetLoadInBackgroundFlag(0);
    while (GetQueuedAsyncJobCount() > 0 && ServiceMessageQueue() == 0) {
        Sleep(1);
    }
    bool failed = true;
    for (int handle : handles) {
        failed = failed && handle != -1 && LookupHandleRecord(handle) == nullptr;
    }
    return failed;
}

// Whether a line of the log holds the text and, after it, the second text
bool Logged(const std::string &text, const std::string &then = "")
{
    const std::string log = KorvoTest::ReadLogFile();
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) {
        if (log.substr(at, log.find('\n', at) - at).find(then) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Start, load, shut down and end the process with the verdict
template <typename Loads>
[[noreturn]] void RunInOwnProcess(int stallLimitMs, Loads loads)
{
    MediaGraphStallLimitMs = stallLimitMs;
    bool right = GraphicsTest::StartLibraryOnRoad(false) == 0;
    CloseHandle(CreateThread(nullptr, 0, EndIfHung, nullptr, 0, nullptr));
    right = right && loads();
    KorvoTest::EndWithVerdict(ShutdownLibrary() == 0 && right);
}

TEST(StallingFileLoadDeathTest, DamagedPicturesAreRefusedWithoutAMovieOpening)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A bound far beyond the backstop: only a refusal without a movie opening
    // ends these in time, and a movie opening that fails early leaves its line.
    EXPECT_EXIT(RunInOwnProcess(10 * 60 * 1000, [] {
        std::vector<std::string> paths;
        bool right = true;
        for (const char *name : {"png_cut_in_half", "png_cut_after_header", "png_without_end",
                                 "jpeg_cut_before_scan", "jpeg_bad_huffman_table", "jpeg_12bit_frame",
                                 "bmp_compression_6", "tga_cut_in_half", "tga_15bit", "tga_grey", "tga_1bit",
                                 "tga_1bit_rle", "tga_8bit_true_colour", "tga_palette_8bit_entries", "dds_dx10"}) {
            paths.push_back(std::string(KORVO_FOREIGN_PICTURE_DIR) + "/" + name + ".img");
            right = right && CreateGraphFromImageFile(paths.back().c_str(), 0) == -1 &&
                    Logged("右記のグラフィックファイルのロードに失敗しました：", std::string(name) + ".img");
        }
        return EveryBackgroundLoadFails(paths) && right &&
               !Logged("ムービーファイルオープン処理時にエラーが発生しました");
    }), ::testing::ExitedWithCode(KorvoTest::kVerdictRight), "");
}

TEST(StallingFileLoadDeathTest, AMovieOpeningThatNeverEndsIsGivenUp)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunInOwnProcess(3000, [] {
        const std::string path = std::string(KORVO_SOUND_FIXTURE_DIR) + "/matrix/mulaw_mono_48000_odd.wav";
        bool right = CreateGraphFromImageFile(path.c_str(), 0) == -1 &&
                     Logged("のオープンが 3000 ミリ秒の間終わらなかったため中断しました") &&
                     EveryBackgroundLoadFails({path});
        // Under a bound beyond the backstop, only the library's end gives this one
        // up in time: the shut-down then waits for nothing more.
        MediaGraphStallLimitMs = 10 * 60 * 1000;
        SetLoadInBackgroundFlag(1);
        CreateGraphFromImageFile(path.c_str(), 0);
        SetLoadInBackgroundFlag(0);
        while (HandleTypeTable[kMovieHandleKind].liveCount == 0) {
            Sleep(1); // the job has reached the movie layer
        }
        return right;
    }), ::testing::ExitedWithCode(KorvoTest::kVerdictRight), "");
}

} // namespace
