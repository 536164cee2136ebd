// DirectShow movies end on their last frame: ffmpeg's two-second movies of 50
// numbered frames (Motion-JPEG AVI with and without PCM, WMV2 with WMA2), on
// both roads. Played once, the frame left on show is the last one; looped,
// every pass shows its last frame before it turns. The frame on show is read
// from the screen the graph was drawn on, not from the graph's clock; the time
// the last frame of a play stays on show is read from that clock.

#include "tests/graphics/win32/device/library_session.h"
#include "tests/movie/win32/playback/movie_fixture.h"
#include "tests/support/wait_backstop.h"

#include "graphics/graphs/graph_record.h"
#include "movie/movie_handle.h"
#include "movie/win32/movie_renderer_filter.h"

#include <ostream>
#include <string>
#include <vector>

using namespace Korvo;

namespace {

constexpr int kLastFrame = 49;
constexpr int kLoopedPasses = 3;

struct EndCase {
    const char *name;
    const char *file;
    bool direct3D;
    int playType;
};

const EndCase kCases[] = {
    {"AviWithSoundOnceOnDirect3D", "numbered_pcm.avi", true, 1},
    {"AviWithSoundLoopedInSoftware", "numbered_pcm.avi", false, 3},
    {"SilentAviOnceInSoftware", "numbered_silent.avi", false, 1},
    {"SilentAviLoopedOnDirect3D", "numbered_silent.avi", true, 3},
    {"WmvOnceInSoftware", "numbered_wma.wmv", false, 1},
    {"WmvLoopedOnDirect3D", "numbered_wma.wmv", true, 3},
};

void PrintTo(const EndCase &c, std::ostream *out)
{
    *out << c.name;
}

// The number the bars show across one row: eight bars 20 pixels wide, the
// lowest bit first, white for 1.
int NumberInRow(int y)
{
    const std::vector<uint32_t> row = GraphicsTest::ReadScreenPixels(160, 1, 0, 0, y);
    int number = 0;
    for (int bit = 0; bit < 8; ++bit) {
        number |= ((row[bit * 20 + 10] >> 8) & 0xFF) > 128 ? 1 << bit : 0;
    }
    return number;
}

// The graph drawn at (0, 0), and the number its frame shows; -1 where two rows
// disagree (a frame the renderer was writing while the graph took it).
int DrawAndReadFrameNumber(int graph)
{
    EXPECT_EQ(ClearDrawScreen(), 0);
    EXPECT_EQ(DrawGraphAtPoint(0, 0, graph, 0), 0);
    const int number = NumberInRow(30);
    return NumberInRow(90) == number ? number : -1;
}

// A fixture loaded as a graph (*graph) whose movie (*movie) DirectShow plays:
// the movie's record, or null (a test failure).
const MovieHandleRecord *LoadDirectShowGraph(const char *file, int *graph, int *movie)
{
    *graph = CreateGraphFromImageFile(MovieFixture::Copy(file).c_str(), 0);
    EXPECT_NE(*graph, -1) << KorvoTest::ReadLogFile();
    *movie = *graph != -1 ? GetGraphRecord(*graph, 0)->movieHandle : -1;
    const MovieHandleRecord *record = GetMovieHandleRecord(*movie);
    EXPECT_TRUE(record != nullptr && record->theora == 0) << file << " is no DirectShow movie";
    return record != nullptr && record->theora == 0 ? record : nullptr;
}

std::string Listed(const std::vector<int> &frames)
{
    std::string text;
    for (int frame : frames) {
        text += std::to_string(frame) + " ";
    }
    return text;
}

class DirectShowMovieEndTest : public ::testing::TestWithParam<EndCase> {
protected:
    void TearDown() override { EXPECT_EQ(ShutdownLibrary(), 0); }
};

TEST_P(DirectShowMovieEndTest, EveryPassShowsTheLastFrame)
{
    const EndCase &c = GetParam();
    ASSERT_EQ(GraphicsTest::StartLibraryOnRoad(c.direct3D), 0);
    int graph = -1;
    int movie = -1;
    const MovieHandleRecord *record = LoadDirectShowGraph(c.file, &graph, &movie);
    ASSERT_NE(record, nullptr);

    // The frames on show in their order, one entry for each change; a pass
    // ends where the number falls back by more than half the movie.
    ASSERT_EQ(StartMoviePlayback(movie, c.playType, 0), 0);
    std::vector<std::vector<int>> passes(1);
    KorvoTest::Backstop backstop("the 2 s movie's play", KorvoTest::kWaitBackstopSeconds);
    while (!backstop.Passed() && (c.playType == 3 ? passes.size() <= kLoopedPasses : !record->stopped)) {
        const int frame = DrawAndReadFrameNumber(graph);
        std::vector<int> &pass = passes.back();
        if (record->frameDelivered && frame >= 0 && (pass.empty() || pass.back() != frame)) {
            if (!pass.empty() && frame < pass.back() - (kLastFrame + 1) / 2) {
                passes.emplace_back();
            }
            passes.back().push_back(frame);
        }
        ServiceMessageQueue();
        Sleep(5);
    }
    if (c.playType == 3) {
        ASSERT_GT(passes.size(), static_cast<size_t>(kLoopedPasses)) << backstop.Report();
        EXPECT_EQ(record->stopped, 0);
        passes.pop_back(); // the pass under way
    } else {
        ASSERT_EQ(record->stopped, 1) << backstop.Report();
        ASSERT_EQ(passes.size(), 1u) << "the movie played once came round again";
        // Ended, the movie leaves its last frame on show.
        EXPECT_EQ(DrawAndReadFrameNumber(graph), kLastFrame);
    }
    for (size_t i = 0; i < passes.size(); ++i) {
        EXPECT_EQ(passes[i].back(), kLastFrame) << "pass " << i + 1 << " showed " << Listed(passes[i]);
    }
    EXPECT_EQ(DestroyGraphHandle(graph, 0), 0);
}

INSTANTIATE_TEST_SUITE_P(Movies, DirectShowMovieEndTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<EndCase> &info) { return info.param.name; });

// Played once, a movie ends once its last frame has been on show for its
// time: the stream's clock, read when the movie is seen ended, has passed the
// end of that frame (a second of ten frames without sound, whose clock is the
// system's). The clock is read after the step, so a machine that holds the
// test only moves it further.
TEST(DirectShowLastFrameTest, TheLastFrameStaysOnShowForItsTime)
{
    ASSERT_EQ(GraphicsTest::StartLibraryOnRoad(false), 0);
    int graph = -1;
    int movie = -1;
    const MovieHandleRecord *record = LoadDirectShowGraph("flat_colour.avi", &graph, &movie);
    ASSERT_NE(record, nullptr);
    ASSERT_GT(record->stopPosition100ns, 0);

    ASSERT_EQ(StartMoviePlayback(movie, 1, 0), 0);
    KorvoTest::Backstop backstop("the 1 s movie's play", KorvoTest::kWaitBackstopSeconds);
    while (!record->stopped && !backstop.Passed()) {
        EXPECT_EQ(DrawGraphAtPoint(0, 0, graph, 0), 0);
        ServiceMessageQueue();
        Sleep(5);
    }
    ASSERT_EQ(record->stopped, 1) << backstop.Report();
    MovieRendererFilter *renderer = static_cast<MovieRendererFilter *>(record->renderer);
    IReferenceClock *clock = renderer->GraphClock();
    ASSERT_NE(clock, nullptr);
    REFERENCE_TIME now = 0;
    ASSERT_TRUE(SUCCEEDED(clock->GetTime(&now)));
    const REFERENCE_TIME streamTime = renderer->input.segmentStart + now - renderer->startTime;
    EXPECT_GE(streamTime, record->stopPosition100ns)
        << "ended at " << streamTime / 10000 << " ms of the stream, its last frame ending at "
        << record->stopPosition100ns / 10000 << " ms";
    EXPECT_EQ(DestroyGraphHandle(graph, 0), 0);
    EXPECT_EQ(ShutdownLibrary(), 0);
}

} // namespace
