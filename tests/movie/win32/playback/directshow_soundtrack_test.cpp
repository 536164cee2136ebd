// DirectShow movies with a sound track (ffmpeg's Motion-JPEG AVI with PCM and
// WMV with WMA), played looped past two turns: deleting one, or leaving it to
// the library's end, does not wait on the platform's graph, on both roads. A
// graph the platform holds (Wine's parser leaves the sound stream waiting for
// ever after a seek of the running graph, which the loop's restart used to
// make) is let go at the bound with its log line, and the deletion or the end
// goes on.

#include "tests/graphics/win32/device/library_session.h"
#include "tests/movie/win32/playback/movie_fixture.h"
#include "tests/sound/hang_watchdog.h"
#include "tests/support/wait_backstop.h"

#include "graphics/graphs/graph_record.h"
#include "movie/movie_handle.h"

#include <dshow.h>

#include <ostream>
#include <string>

using namespace Korvo;

namespace {

enum class Held { No, BySeekWhileRunning };
enum class End { Deletion, LibraryEnd };

struct SoundtrackCase {
    const char *name;
    const char *file;
    bool direct3D;
    Held held;
    End end;
};

const SoundtrackCase kCases[] = {
    {"AviDeletedOnDirect3D", "tone_pcm.avi", true, Held::No, End::Deletion},
    {"WmvDeletedInSoftware", "tone_wma.wmv", false, Held::No, End::Deletion},
    {"AviLeftToTheEndInSoftware", "tone_pcm.avi", false, Held::No, End::LibraryEnd},
    {"WmvLeftToTheEndOnDirect3D", "tone_wma.wmv", true, Held::No, End::LibraryEnd},
    {"HeldGraphDeleted", "tone_pcm.avi", false, Held::BySeekWhileRunning, End::Deletion},
    {"HeldGraphLeftToTheEnd", "tone_wma.wmv", true, Held::BySeekWhileRunning, End::LibraryEnd},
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

// The text given up calls leave in the log
const char kGivenUpLine[] = "ミリ秒の間終わらなかったため中断しました";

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
    const std::string path = MovieFixture::Copy(c.file);
    const int graph = CreateGraphFromImageFile(path.c_str(), 0);
    ASSERT_NE(graph, -1) << KorvoTest::ReadFileBytes("Log.txt");
    const int movie = GetGraphRecord(graph, 0)->movieHandle;
    MovieHandleRecord *record = GetMovieHandleRecord(movie);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->basicAudio, nullptr);
    ASSERT_EQ(StartMoviePlayback(movie, 3, 0), 0);

    // Played looped past two turns (its place goes back twice), or held.
    int turns = 0;
    LONGLONG last = 0;
    KorvoTest::Backstop backstop("two turns of the 2 s movie", KorvoTest::kWaitBackstopSeconds);
    while (turns < 2 && !backstop.Passed()) {
        ASSERT_EQ(DrawGraphAtPoint(0, 0, graph, 0), 0);
        ServiceMessageQueue();
        const LONGLONG position = Position(record);
        turns += position < last ? 1 : 0;
        last = position;
        Sleep(10);
        if (c.held == Held::BySeekWhileRunning && last > 5000000) {
            LONGLONG start = 0;
            static_cast<IMediaSeeking *>(record->mediaSeeking)
                ->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
            break;
        }
    }
    ASSERT_FALSE(backstop.Passed()) << backstop.Report();
    EXPECT_EQ(record->stopped, 0);

    {
        SoundTestFiles::HangWatchdog watchdog(KorvoTest::kWaitBackstopSeconds);
        if (c.end == End::Deletion) {
            watchdog.Time("deleting the movie's graph");
            EXPECT_EQ(DestroyGraphHandle(graph, 0), 0);
            EXPECT_EQ(GetMovieHandleRecord(movie), nullptr);
        } else {
            watchdog.Time("the library's end with the movie playing");
            EXPECT_EQ(ShutdownLibrary(), 0);
        }
    }
    const std::string log = KorvoTest::ReadFileBytes("Log.txt");
    if (c.held == Held::No) {
        EXPECT_EQ(log.find(kGivenUpLine), std::string::npos) << "the graph held the end:\n" << log;
    } else {
        EXPECT_NE(log.find(kGivenUpLine), std::string::npos) << "the held graph was not given up:\n" << log;
    }
}

INSTANTIATE_TEST_SUITE_P(Movies, DirectShowSoundtrackTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SoundtrackCase> &info) { return info.param.name; });

} // namespace
