// DirectShow movies with a sound track (ffmpeg's Motion-JPEG AVI with PCM and
// WMV with WMA), played looped past two turns: deleting one, or leaving it to
// the library's end, does not wait on the platform's graph, on both roads. A
// graph the platform holds (Wine's parser leaves the sound stream waiting for
// ever after a seek of the running graph, which the loop's restart used to
// make) is let go at the bound with its log line, and the deletion and the end
// go on; that runs in a process of its own that ends with its verdict, since
// the threads given up on stay inside the platform's graph until its end.

#include "tests/graphics/win32/device/library_session.h"
#include "tests/movie/win32/playback/movie_fixture.h"
#include "tests/sound/hang_watchdog.h"
#include "tests/support/wait_backstop.h"
#include "tests/support/win32/verdict_exit.h"

#include "graphics/graphs/graph_record.h"
#include "movie/movie_handle.h"

#include <dshow.h>

#include <cstdio>
#include <ostream>
#include <string>

using namespace Korvo;

namespace {

enum class End { Deletion, LibraryEnd };

struct SoundtrackCase {
    const char *name;
    const char *file;
    bool direct3D;
    End end;
};

const SoundtrackCase kCases[] = {
    {"AviDeletedOnDirect3D", "tone_pcm.avi", true, End::Deletion},
    {"WmvLeftToTheEndInSoftware", "tone_wma.wmv", false, End::LibraryEnd},
};

void PrintTo(const SoundtrackCase &c, std::ostream *out)
{
    *out << c.name;
}

LONGLONG Position(const MovieHandleRecord *record)
{
    LONGLONG position = -1;
    static_cast<IMediaSeeking *>(record->mediaSeeking)->GetCurrentPosition(&position);
    return position;
}

// A movie of the file, playing looped; its graph handle, its record
struct PlayingMovie {
    int graph = -1;
    int movie = -1;
    MovieHandleRecord *record = nullptr;
};

PlayingMovie PlayLooped(const char *file)
{
    PlayingMovie playing;
    const std::string path = MovieFixture::Copy(file);
    playing.graph = CreateGraphFromImageFile(path.c_str(), 0);
    if (playing.graph != -1) {
        playing.movie = GetGraphRecord(playing.graph, 0)->movieHandle;
        playing.record = GetMovieHandleRecord(playing.movie);
    }
    if (playing.record == nullptr || playing.record->basicAudio == nullptr ||
        StartMoviePlayback(playing.movie, 3, 0) != 0) {
        playing.record = nullptr;
    }
    return playing;
}

// Draw the movie until its place has gone back `turns` times or (turns 0) is
// held: past a fifth of a second, its running graph is seeked, which mostly
// holds Wine's parser; whether that came within the backstop
bool PlayUntil(const PlayingMovie &playing, int turns)
{
    const bool hold = turns == 0;
    KorvoTest::Backstop backstop("the movie's play", KorvoTest::kWaitBackstopSeconds);
    LONGLONG last = 0;
    while (!backstop.Passed()) {
        if (DrawGraphAtPoint(0, 0, playing.graph, 0) != 0 || playing.record->stopped != 0) {
            return false;
        }
        const LONGLONG position = Position(playing.record);
        turns -= position < last ? 1 : 0;
        last = position;
        LONGLONG start = 0;
        if (hold && position > 2000000) {
            return SUCCEEDED(static_cast<IMediaSeeking *>(playing.record->mediaSeeking)
                                 ->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr,
                                                AM_SEEKING_NoPositioning));
        }
        if (!hold && turns == 0) {
            return true;
        }
        ServiceMessageQueue();
        Sleep(10);
    }
    return false;
}

// The text given up calls leave in the log, and how many lines hold it
const char kGivenUpLine[] = "ミリ秒の間終わらなかったため中断しました";

size_t GivenUpLines()
{
    const std::string log = KorvoTest::ReadLogFile();
    size_t lines = 0;
    for (size_t at = log.find(kGivenUpLine); at != std::string::npos; at = log.find(kGivenUpLine, at + 1)) {
        ++lines;
    }
    return lines;
}

class DirectShowSoundtrackTest : public ::testing::TestWithParam<SoundtrackCase> {
protected:
    void TearDown() override
    {
        if (GetParam().end == End::Deletion) {
            EXPECT_EQ(ShutdownLibrary(), 0);
        }
    }
};

TEST_P(DirectShowSoundtrackTest, ALoopedMovieWithSoundEndsWithoutWaitingOnItsGraph)
{
    const SoundtrackCase &c = GetParam();
    ASSERT_EQ(GraphicsTest::StartLibraryOnRoad(c.direct3D), 0);
    const PlayingMovie playing = PlayLooped(c.file);
    ASSERT_NE(playing.record, nullptr) << KorvoTest::ReadLogFile();
    ASSERT_TRUE(PlayUntil(playing, 2)) << "two turns of the 1 s movie:\n" << KorvoTest::ReadLogFile();
    {
        SoundTestFiles::HangWatchdog watchdog(KorvoTest::kWaitBackstopSeconds);
        if (c.end == End::Deletion) {
            watchdog.Time("deleting the movie's graph");
            EXPECT_EQ(DestroyGraphHandle(playing.graph, 0), 0);
            EXPECT_EQ(GetMovieHandleRecord(playing.movie), nullptr);
        } else {
            watchdog.Time("the library's end with the movie playing");
            EXPECT_EQ(ShutdownLibrary(), 0);
        }
    }
    EXPECT_EQ(GivenUpLines(), 0u) << "the graph held the end:\n" << KorvoTest::ReadLogFile();
}

INSTANTIATE_TEST_SUITE_P(Movies, DirectShowSoundtrackTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SoundtrackCase> &info) { return info.param.name; });

// Movies held (seeked while they run, soon after their start), then each
// deleted or all left to the library's end: a held graph is given up at the
// bound, in a process of its own whose exit code says the verdict (a hang ends
// it with the watchdog's). Wine's parser holds most such seeks, not all: up to
// three movies are held, until a deletion has been given up.
[[noreturn]] void GiveUpHeldMovies(const SoundtrackCase &c)
{
    bool right = GraphicsTest::StartLibraryOnRoad(c.direct3D) == 0;
    const int productLimitMs = MovieGraphCallLimitMs;
    SoundTestFiles::HangWatchdog watchdog(KorvoTest::kWaitBackstopSeconds);
    for (int i = 0; i < 3 && right && (c.end == End::LibraryEnd || GivenUpLines() == 0); ++i) {
        MovieGraphCallLimitMs = productLimitMs;
        watchdog.Time("a movie's start");
        const PlayingMovie held = PlayLooped(c.file);
        right = held.record != nullptr && PlayUntil(held, 0);
        // Held for ever: any bound shows the give-up, the product's own takes longer.
        MovieGraphCallLimitMs = 1000;
        if (right && c.end == End::Deletion) {
            watchdog.Time("deleting a held movie's graph");
            right = DestroyGraphHandle(held.graph, 0) == 0 && GetMovieHandleRecord(held.movie) == nullptr;
        }
    }
    watchdog.Time("the library's end beside held movies");
    right = ShutdownLibrary() == 0 && right && GivenUpLines() > 0;
    if (!right) {
        std::fputs(KorvoTest::ReadLogFile().c_str(), stderr);
        std::fflush(stderr);
    }
    KorvoTest::EndWithVerdict(right);
}

using DirectShowSoundtrackDeathTest = ::testing::TestWithParam<SoundtrackCase>;

TEST_P(DirectShowSoundtrackDeathTest, HeldGraphsAreGivenUpAtTheBound)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(GiveUpHeldMovies(GetParam()), ::testing::ExitedWithCode(KorvoTest::kVerdictRight), "");
}

INSTANTIATE_TEST_SUITE_P(Movies, DirectShowSoundtrackDeathTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SoundtrackCase> &info) { return info.param.name; });

} // namespace
