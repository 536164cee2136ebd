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
#include <vector>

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

// Draw the movies until the place of each has gone back `turns` times, or
// (turns 0) has passed half a second; whether that came within the backstop
bool PlayUntil(const std::vector<PlayingMovie> &movies, int turns)
{
    KorvoTest::Backstop backstop("the movies' play", KorvoTest::kWaitBackstopSeconds);
    std::vector<int> left(movies.size(), turns);
    std::vector<LONGLONG> last(movies.size(), 0);
    bool more = true;
    while (more && !backstop.Passed()) {
        more = false;
        for (size_t i = 0; i < movies.size(); ++i) {
            if (DrawGraphAtPoint(0, 0, movies[i].graph, 0) != 0 || movies[i].record->stopped != 0) {
                return false;
            }
            const LONGLONG position = Position(movies[i].record);
            left[i] -= position < last[i] ? 1 : 0;
            last[i] = position;
            more = more || left[i] > 0 || (turns == 0 && last[i] <= 5000000);
        }
        ServiceMessageQueue();
        Sleep(10);
    }
    return !backstop.Passed();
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
    ASSERT_TRUE(PlayUntil({playing}, 2)) << "two turns of the 1 s movie:\n" << KorvoTest::ReadLogFile();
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

// Both movies held by a seek while they run: the deletion of one and the
// library's end with the other each give their graph up at the bound, in a
// process of its own whose exit code says the verdict (a hang ends it with the
// watchdog's).
[[noreturn]] void DeleteOneHeldMovieAndEndWithTheOther()
{
    bool right = GraphicsTest::StartLibraryOnRoad(false) == 0;
    const std::vector<PlayingMovie> held = {PlayLooped("tone_pcm.avi"), PlayLooped("tone_wma.wmv")};
    right = right && held[0].record != nullptr && held[1].record != nullptr && PlayUntil(held, 0);
    for (const PlayingMovie &playing : held) {
        LONGLONG start = 0;
        right = right && SUCCEEDED(static_cast<IMediaSeeking *>(playing.record->mediaSeeking)
                                       ->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr,
                                                      AM_SEEKING_NoPositioning));
    }
    // Held for ever: any bound shows the give-up, the product's own takes longer.
    MovieGraphCallLimitMs = 1000;
    SoundTestFiles::HangWatchdog watchdog(KorvoTest::kWaitBackstopSeconds);
    watchdog.Time("deleting a held movie's graph");
    right = right && DestroyGraphHandle(held[0].graph, 0) == 0 && GetMovieHandleRecord(held[0].movie) == nullptr &&
            GivenUpLines() == 1;
    watchdog.Time("the library's end beside a held movie and a given-up call");
    right = ShutdownLibrary() == 0 && right && GivenUpLines() == 2;
    if (!right) {
        std::fputs(KorvoTest::ReadLogFile().c_str(), stderr);
    }
    KorvoTest::EndWithVerdict(right);
}

TEST(DirectShowSoundtrackDeathTest, HeldGraphsAreGivenUpAtTheirDeletionAndAtTheEnd)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(DeleteOneHeldMovieAndEndWithTheOther(), ::testing::ExitedWithCode(KorvoTest::kVerdictRight), "");
}

} // namespace
