// A Theora movie started again after its end plays its picture from the start,
// whenever the program first draws it: at once, or after a wait longer than a
// short soundtrack (a load, a hitch); with a soundtrack shorter than the
// picture, as long, longer, and none; also where its end passed while nothing
// drew it (another screen), drawn never or once. The frames on show are read
// from the screen, on both drawing roads.

#include "tests/graphics/win32/device/library_session.h"
#include "tests/movie/win32/playback/theora_screen.h"
#include "tests/support/wait_backstop.h"

#include "sound/public_api.h"

#include <ostream>
#include <string>
#include <vector>

using namespace Korvo;
using namespace TheoraScreen;

namespace {

constexpr int kFrames = 20;    // two seconds at 10 frames a second
constexpr int kLateDrawMs = 700; // longer than the short soundtrack, at any speed the device plays it
constexpr int kEndPassedMs = 3500; // longer than the picture and the longest soundtrack

// How the first play went: drawn to its end, or left undrawn past it (after
// no draw, or after the first frame's).
enum FirstPlay { kDrawnToTheEnd, kUndrawnPastTheEnd, kDrawnOnceThenUndrawn };

struct ReplayCase {
    const char *name;
    int soundFrames; // the soundtrack's length in frames; 0: a silent movie
    int waitMs;      // from the start again to the first draw
    FirstPlay firstPlay;
};

const ReplayCase kCases[] = {
    {"ShortSoundtrackDrawnLate", 5, kLateDrawMs, kDrawnToTheEnd},
    {"ShortSoundtrackDrawnAtOnce", 5, 0, kDrawnToTheEnd},
    {"LongSoundtrackDrawnLate", 30, kLateDrawMs, kDrawnToTheEnd},
    {"LongSoundtrackDrawnAtOnce", 30, 0, kDrawnToTheEnd},
    {"SilentDrawnLate", 0, kLateDrawMs, kDrawnToTheEnd},
    {"SilentDrawnAtOnce", 0, 0, kDrawnToTheEnd},
};

const ReplayCase kUndrawnEndCases[] = {
    {"ShortSoundtrackEndUndrawn", 5, 0, kUndrawnPastTheEnd},
    {"AsLongSoundtrackEndUndrawn", 20, 0, kUndrawnPastTheEnd},
    {"LongSoundtrackEndUndrawn", 30, 0, kUndrawnPastTheEnd},
    {"SilentEndUndrawn", 0, 0, kUndrawnPastTheEnd},
    {"ShortSoundtrackDrawnOnceEndUndrawn", 5, 0, kDrawnOnceThenUndrawn},
    {"AsLongSoundtrackDrawnOnceEndUndrawn", 20, 0, kDrawnOnceThenUndrawn},
    {"LongSoundtrackDrawnOnceEndUndrawn", 30, 0, kDrawnOnceThenUndrawn},
    {"SilentDrawnOnceEndUndrawn", 0, 0, kDrawnOnceThenUndrawn},
};

void PrintTo(const ReplayCase &c, std::ostream *out)
{
    *out << c.name;
}

// The frames on show, one entry for each change, drawn until the movie ends;
// *firstDrawMs: the time from `started` to the end of the first draw.
std::vector<int> DrawToTheEnd(int graph, MovieHandleRecord *record, uint64_t started, int *firstDrawMs)
{
    std::vector<int> shown;
    KorvoTest::Backstop backstop("a play of the movie", KorvoTest::kWaitBackstopSeconds);
    while (record->stopped == 0 && !backstop.Passed()) {
        const int frame = DrawFrameOnShow(graph, record);
        if (shown.empty()) {
            *firstDrawMs = static_cast<int>((GetMicrosecondClock() - started) / 1000);
        }
        if (shown.empty() || shown.back() != frame) {
            shown.push_back(frame);
        }
        ServiceMessageQueue();
        Sleep(1);
    }
    EXPECT_FALSE(backstop.Passed()) << backstop.Report();
    return shown;
}

std::string Listed(const std::vector<int> &frames)
{
    std::string text;
    for (int frame : frames) {
        text += std::to_string(frame) + " ";
    }
    return text;
}

// One library for the cases of a road: a start and an end of the library take seconds under Wine.
class TheoraReplayTest : public ::testing::TestWithParam<ReplayCase> {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(GraphicsTest::StartLibraryOnRoad(false), 0); }
    static void TearDownTestSuite() { ASSERT_EQ(ShutdownLibrary(), 0); }
};

class TheoraReplayDirect3DTest : public TheoraReplayTest {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(GraphicsTest::StartLibraryOnRoad(true), 0); }
};

void PlayAndReplay(const ReplayCase &c)
{
    TheoraMovieRecipe recipe;
    recipe.frames = kFrames;
    recipe.withSound = c.soundFrames > 0 ? 1 : 0;
    recipe.soundFrames = c.soundFrames > 0 ? c.soundFrames : -1;
    ASSERT_TRUE(WriteTheoraMovieFile(recipe, "replayed.ogv"));
    const int graph = CreateGraphFromImageFile("replayed.ogv", 0);
    ASSERT_NE(graph, -1);
    int movie = -1;
    MovieHandleRecord *record = MovieOfGraph(graph, &movie);
    ASSERT_NE(record, nullptr);
    if (c.soundFrames > 0 && record->soundtrack == -1) {
        EXPECT_EQ(DestroyGraphHandle(graph, 0), 0);
        GTEST_SKIP() << "no sound output: the movie has no soundtrack";
    }

    int firstDrawMs = 0;
    ASSERT_EQ(StartMoviePlayback(movie, 1, 0), 0);
    if (c.firstPlay == kDrawnToTheEnd) {
        const std::vector<int> first = DrawToTheEnd(graph, record, GetMicrosecondClock(), &firstDrawMs);
        ASSERT_EQ(record->stopped, 1);
        ASSERT_EQ(first.back(), kFrames - 1) << "the first play showed " << Listed(first);
    } else {
        if (c.firstPlay == kDrawnOnceThenUndrawn) {
            DrawFrameOnShow(graph, record);
        }
        // Another screen meanwhile: the program pumps, the movie is not drawn.
        const uint64_t undrawnFrom = GetMicrosecondClock();
        while (GetMicrosecondClock() - undrawnFrom < kEndPassedMs * 1000ull) {
            ServiceMessageQueue();
            Sleep(1);
        }
    }

    // Started again, and drawn first after the wait.
    const uint64_t started = GetMicrosecondClock();
    ASSERT_EQ(StartMoviePlayback(movie, 1, 0), 0);
    Sleep(c.waitMs);
    const std::vector<int> shown = DrawToTheEnd(graph, record, started, &firstDrawMs);
    EXPECT_EQ(record->stopped, 1);
    SCOPED_TRACE("shown again: " + Listed(shown));
    // The first draw shows the frame of the time since the start, on the clock
    // or on the soundtrack (which the device may play faster: twice, at most).
    EXPECT_LE(shown.front(), firstDrawMs * 2 * 10 / 1000) << "drawn first " << firstDrawMs << " ms after the start";
    for (size_t i = 1; i < shown.size(); ++i) {
        EXPECT_GT(shown[i], shown[i - 1]) << "the picture went back";
    }
    EXPECT_EQ(shown.back(), kFrames - 1);
    EXPECT_EQ(DestroyGraphHandle(graph, 0), 0);
}

TEST_P(TheoraReplayTest, TheFramesOnShowGoThroughThePictureAgain)
{
    PlayAndReplay(GetParam());
}

TEST_P(TheoraReplayDirect3DTest, TheFramesOnShowGoThroughThePictureAgain)
{
    ASSERT_EQ(GraphicsState.direct3DModeActive, 1);
    PlayAndReplay(GetParam());
}

std::string CaseName(const ::testing::TestParamInfo<ReplayCase> &info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, TheoraReplayTest, ::testing::ValuesIn(kCases), CaseName);
INSTANTIATE_TEST_SUITE_P(UndrawnEnd, TheoraReplayTest, ::testing::ValuesIn(kUndrawnEndCases), CaseName);
INSTANTIATE_TEST_SUITE_P(UndrawnEnd, TheoraReplayDirect3DTest, ::testing::ValuesIn(kUndrawnEndCases), CaseName);

} // namespace
