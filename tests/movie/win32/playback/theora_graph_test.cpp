// Ogg Theora movies (written by the theoramovie writer, flat colours chosen by
// frame number, with and without a Vorbis soundtrack that sounds; and ffmpeg's
// whose soundtrack is one Ogg page, shorter than the picture, as long or
// longer) loaded as graphs: frames reach the graph and read back with their
// own colours, seeks land on the frame asked for, looping restarts, the frames
// follow the soundtrack, the soundtrack plays whole on every play and every
// pass of a loop, and the end is reported. The soundtrack's place is read as
// the sound reports it, and the movie's clock around each draw: a busy machine
// may hold the test anywhere.

#include "tests/graphics/win32/device/library_session.h"
#include "tests/movie/win32/playback/movie_fixture.h"
#include "tests/movie/win32/playback/theora_screen.h"
#include "tests/support/wait_backstop.h"

#include "graphics/graphs/graph_image_set.h"
#include "graphics/graphs/graph_record.h"
#include "graphics/startup_entries.h"
#include "movie/movie_handle.h"
#include "movie/startup_entries.h"
#include "movie/win32/movie_renderer_filter.h"
#include "sound/public_api.h"
#include "sound/decode/sound_decode.h"
#include "sound/handles/sound_handle.h"
#include "tools/theoramovie/theora_movie_writer.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

using namespace Korvo;
using namespace TheoraScreen;

namespace {

constexpr int kFrames = 30;

std::string WriteMovie(const char *name, int withSound)
{
    TheoraMovieRecipe recipe;
    recipe.frames = kFrames;
    recipe.withSound = withSound;
    EXPECT_TRUE(WriteTheoraMovieFile(recipe, name));
    return name;
}

// The graph drawn (which steps its movie) shows frame n.
void ExpectGraphShowsFrame(int graph, int n)
{
    ASSERT_EQ(ClearDrawScreen(), 0);
    ASSERT_EQ(DrawGraphAtPoint(0, 0, graph, 0), 0);
    ExpectScreenShowsFrame(n);
}

// Put the movie clock `us` microseconds after frame 0.
void SetClockTo(MovieHandleRecord *record, uint64_t us)
{
    record->clockStartUs = GetMicrosecondClock() - us;
}

// The movie clock put `us` microseconds after frame 0 and the graph drawn: the
// frame shown, and the frames due on the clock from just before the draw to
// just after it (a busy machine may hold the test between the two, and the
// step reads the clock somewhere in between).
int DrawAtClock(int graph, MovieHandleRecord *record, uint64_t us, int *earliest, int *latest)
{
    const uint64_t start = GetMicrosecondClock() - us;
    record->clockStartUs = start;
    const int shown = DrawFrameOnShow(graph, record);
    *earliest = static_cast<int>(us / 100000);
    *latest = static_cast<int>((GetMicrosecondClock() - start) / 100000);
    return shown;
}

class TheoraGraphTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(GraphicsTest::StartLibraryOnRoad(false), 0); }
    void TearDown() override { ASSERT_EQ(ShutdownLibrary(), 0); }
};

TEST_F(TheoraGraphTest, FramesSeeksLoopingAndTheEndReachTheGraph)
{
    const std::string path = WriteMovie("silent.ogv", 0);
    const int graph = CreateGraphFromImageFile(path.c_str(), 0);
    ASSERT_NE(graph, -1);
    int movie = -1;
    MovieHandleRecord *record = MovieOfGraph(graph, &movie);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->theora, 1);
    EXPECT_EQ(record->width, 64);
    EXPECT_EQ(record->height, 48);
    EXPECT_EQ(record->soundtrack, -1);
    EXPECT_EQ(record->stopped, 1);
    ExpectGraphShowsFrame(graph, 0);

    // Seeks on a stopped movie: the step still hands the frame to the graph.
    for (int frame : {17, 3, 29, 8, 16, 25}) {
        SeekTheoraFrame(record->player, frame);
        ExpectGraphShowsFrame(graph, frame);
    }

    // Looping: 3.5 frames past the end shows frame 3 (or a later one, as far
    // as the clock got while the machine held the draw).
    SeekTheoraFrame(record->player, 0);
    ASSERT_EQ(StartMoviePlayback(movie, 3, 0), 0);
    int earliest = 0;
    int latest = 0;
    const int looped = DrawAtClock(graph, record, (kFrames + 3) * 100000ull + 50000, &earliest, &latest);
    EXPECT_GE(looped, earliest - kFrames);
    EXPECT_LE(looped, latest - kFrames);
    EXPECT_EQ(record->stopped, 0);

    // Paused, then started later: it goes on from the frame on show, not
    // from where the pause's 300 ms would have taken it.
    ASSERT_EQ(PauseMoviePlayback(movie, 0), 0);
    const int pausedAt = GetTheoraCurrentFrame(record->player);
    Sleep(300);
    const uint64_t started = GetMicrosecondClock();
    ASSERT_EQ(StartMoviePlayback(movie, 1, 0), 0);
    const int resumed = DrawFrameOnShow(graph, record);
    EXPECT_GE(resumed, pausedAt);
    EXPECT_LE(resumed, pausedAt + static_cast<int>((GetMicrosecondClock() - started) / 100000));

    // Once: past the end it shows the last frame, and the next step reports the end.
    SetClockTo(record, (kFrames + 5) * 100000ull);
    ExpectGraphShowsFrame(graph, kFrames - 1);
    EXPECT_EQ(StepMoviePlayback(movie, 0), 0);
    EXPECT_EQ(record->stopped, 1);
    EXPECT_EQ(record->userPlaying, 0);

    // Suspend and resume bring back only a movie the user had playing.
    ASSERT_EQ(StartMoviePlayback(movie, 3, 0), 0);
    EXPECT_EQ(SuspendAllMovies(), 0);
    EXPECT_EQ(record->stopped, 1);
    EXPECT_EQ(ResumeSuspendedMovies(), 0);
    EXPECT_EQ(record->stopped, 0);
    ASSERT_EQ(PauseMoviePlayback(movie, 0), 0);
    EXPECT_EQ(ResumeSuspendedMovies(), 0);
    EXPECT_EQ(record->stopped, 1);

    EXPECT_EQ(DestroyGraphHandle(graph, 0), 0);
    EXPECT_EQ(GetMovieHandleRecord(movie), nullptr); // the graph closed its movie
}

// The graph drawn by the device shows frame n at each point, as converted at
// video range or at full range (all three channels within 3 of one of them).
void ExpectDeviceConvertedFrame(int graph, int n, std::initializer_list<POINT> points)
{
    ASSERT_EQ(ClearDrawScreen(), 0);
    ASSERT_EQ(DrawGraphAtPoint(0, 0, graph, 0), 0);
    RasterImage image = {};
    const RECT area = {0, 0, 64, 48};
    ASSERT_EQ(LockDrawScreenBuffer(&area, &image, -1, 1, 0), 0);
    int expected[2][3];
    TheoraMovieFrameRgb(n, &expected[0][0], &expected[0][1], &expected[0][2]);
    FullRangeFrameRgb(n, &expected[1][0], &expected[1][1], &expected[1][2]);
    for (POINT at : points) {
        uint32_t pixel =
            *reinterpret_cast<const uint32_t *>(static_cast<uint8_t *>(image.pixels) + at.y * image.pitch + at.x * 4);
        const int seen[3] = {static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
                             static_cast<int>(pixel & 0xFF)};
        bool matches = false;
        for (const auto &rgb : expected) {
            matches = matches || (std::abs(seen[0] - rgb[0]) <= 3 && std::abs(seen[1] - rgb[1]) <= 3 &&
                                  std::abs(seen[2] - rgb[2]) <= 3);
        }
        EXPECT_TRUE(matches) << "frame " << n << " at " << at.x << "," << at.y << ": " << seen[0] << " " << seen[1]
                             << " " << seen[2] << ", video range " << expected[0][0] << " " << expected[0][1] << " "
                             << expected[0][2] << ", full range " << expected[1][0] << " " << expected[1][1] << " "
                             << expected[1][2];
    }
    EXPECT_EQ(UnlockDrawScreenBuffer(), 0);
}

// Drawn by Direct3D, a movie's frames go through the YUV surface: the device
// converts them (the frame image is never filled) and each of the graph's four
// texture pieces (textures of at most 32 x 32 here) gets its own quarter. After
// the device is made again the surface is made again and the frame comes back.
TEST(TheoraYuvSurfaceTest, FramesReachEveryPieceThroughTheSurfaceAndSurviveANewDevice)
{
    ASSERT_EQ(GraphicsTest::StartLibraryOnRoad(true), 0);
    ASSERT_EQ(GraphicsState.direct3DModeActive, 1);
    const int savedMax = DeviceCaps.maxTextureSize;
    DeviceCaps.maxTextureSize = 32;
    const std::string path = WriteMovie("yuv.ogv", 0);
    const int graph = CreateGraphFromImageFile(path.c_str(), 0);
    DeviceCaps.maxTextureSize = savedMax;
    ASSERT_NE(graph, -1);
    int movie = -1;
    MovieHandleRecord *record = MovieOfGraph(graph, &movie);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->player->yuvSurface, nullptr) << "the device takes none of YV12, YUY2, UYVY";
    const uint32_t fourcc = record->player->surfaceFourcc;
    std::printf("YUV surface layout: %.4s\n", reinterpret_cast<const char *>(&fourcc));
    EXPECT_EQ(GetGraphRecord(graph, 0)->imageSet->pieceCount, 4);

    // One point in each piece, left of the movie's patterned strip (x >= 48).
    const std::initializer_list<POINT> quarters = {{2, 2}, {40, 3}, {5, 40}, {44, 45}};
    for (int frame : {0, 17, 3, 29, 8}) {
        SeekTheoraFrame(record->player, frame);
        ExpectDeviceConvertedFrame(graph, frame, quarters);
    }
    EXPECT_EQ(record->player->imageCopied, 0); // no conversion on the processor

    // Both roads to a new device let go of the surface and the textures before
    // the old device goes (full-screen deactivation releases first, then rebuilds).
    for (bool releasedFirst : {false, true}) {
        if (releasedFirst) {
            ReleaseGraphicsDevice();
            EXPECT_EQ(record->player->yuvSurface, nullptr);
            EXPECT_EQ(GetGraphRecord(graph, 0)->imageSet->pieces[0].texture, nullptr);
        }
        ASSERT_EQ(RecreateGraphicsDevice(), 0);
        EXPECT_EQ(record->player->yuvSurface, nullptr); // let go with the old device
        ExpectDeviceConvertedFrame(graph, 8, quarters);
        EXPECT_NE(record->player->yuvSurface, nullptr);
    }

    EXPECT_EQ(DestroyGraphHandle(graph, 0), 0);
    EXPECT_EQ(ShutdownLibrary(), 0);
}

// The sound's place as a frame, at most the last.
int FrameOfSound(int ms)
{
    return ms * 10 / 1000 < kFrames - 1 ? ms * 10 / 1000 : kFrames - 1;
}

// Whether the soundtrack's last play ran out by itself past the end of its
// data, every byte of it decoded into the sound ring: it played to its end,
// whatever the looks at its place caught of it on a busy machine.
bool SoundtrackPlayedOut(int soundtrack)
{
    SoundHandleRecord *sound = FindSoundHandleRecord(soundtrack, 0);
    if (sound == nullptr || sound->sourceCount != 1 || IsSoundHandlePlaying(soundtrack) == 1) {
        return false;
    }
    AudioDecodeState *decode = &sound->sources[0].decode;
    return sound->streamPlaying == 0 && sound->reachedEnd != 0 &&
           decode->outputPosition == GetDecodedLengthBytes(decode);
}

// Where the soundtrack plays, or -1 while it does not.
int SoundingPositionMs(int soundtrack)
{
    return IsSoundHandlePlaying(soundtrack) == 1 ? GetSoundHandlePlayPositionMs(soundtrack) : -1;
}

// One play drawn pass by pass: the frames shown in order, the furthest place the
// soundtrack reached, and the draws whose frame was not that of the sound's
// place (read before and after the draw, which steps the movie in between).
struct WatchedPlay {
    std::vector<int> frames;
    int furthestSoundMs = -1;
    int offTheSound = 0;
    std::string firstOff;
};

// Draw until the movie stops or `until` says so.
template <typename Until>
WatchedPlay WatchPlay(int graph, MovieHandleRecord *record, Until until)
{
    WatchedPlay play;
    KorvoTest::Backstop backstop("the play of the 3 s movie", KorvoTest::kWaitBackstopSeconds);
    while (record->stopped == 0 && !until(play) && !backstop.Passed()) {
        const int before = SoundingPositionMs(record->soundtrack);
        EXPECT_EQ(DrawGraphAtPoint(0, 0, graph, 0), 0);
        const int frame = GetTheoraCurrentFrame(record->player);
        const int after = SoundingPositionMs(record->soundtrack);
        if (before >= 0 && after >= 0 && (frame < FrameOfSound(before) || frame > FrameOfSound(after)) &&
            play.offTheSound++ == 0) {
            play.firstOff = "frame " + std::to_string(frame) + " with the sound at " + std::to_string(before) +
                            " to " + std::to_string(after) + " ms";
        }
        play.furthestSoundMs = after > play.furthestSoundMs ? after : play.furthestSoundMs;
        if (play.frames.empty() || play.frames.back() != frame) {
            play.frames.push_back(frame);
        }
        ServiceMessageQueue();
        Sleep(10);
    }
    EXPECT_FALSE(backstop.Passed()) << backstop.Report();
    return play;
}

// A play once through: forward only, to the last frame, each frame that of the
// sound's place, and the soundtrack sounding to its end.
void ExpectPlayedThrough(const WatchedPlay &play, int firstFrame, int soundtrack)
{
    ASSERT_FALSE(play.frames.empty());
    EXPECT_EQ(play.frames.front(), firstFrame);
    EXPECT_EQ(play.frames.back(), kFrames - 1);
    for (size_t i = 1; i < play.frames.size(); ++i) {
        EXPECT_GT(play.frames[i], play.frames[i - 1]) << "never backwards";
    }
    EXPECT_EQ(play.offTheSound, 0) << "draws off the sound's frame; the first: " << play.firstOff;
    EXPECT_GE(play.furthestSoundMs, kFrames * 100 / 2) << "the soundtrack's place did not advance";
    EXPECT_TRUE(SoundtrackPlayedOut(soundtrack)) << "the soundtrack did not sound to its end";
}

// With a soundtrack, a movie that does not loop still ends, on its last frame
// once the soundtrack has played out; its frames follow the sound. Started
// again, the soundtrack plays from its start and the frames with it.
TEST_F(TheoraGraphTest, AMovieWithSoundPlaysToItsEndAndAgain)
{
    const std::string path = WriteMovie("sound.ogv", 1);
    const int graph = CreateGraphFromImageFile(path.c_str(), 0);
    ASSERT_NE(graph, -1);
    int movie = -1;
    MovieHandleRecord *record = MovieOfGraph(graph, &movie);
    ASSERT_NE(record, nullptr);
    if (record->soundtrack == -1) {
        EXPECT_EQ(DestroyGraphHandle(graph, 0), 0);
        GTEST_SKIP() << "no sound output: the movie has no soundtrack";
    }
    EXPECT_NEAR(GetSoundHandleLengthMs(record->soundtrack), kFrames * 100, 150);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "the first play" : "started again after its end");
        ASSERT_EQ(StartMoviePlayback(movie, 1, 0), 0);
        ExpectPlayedThrough(WatchPlay(graph, record, [](const WatchedPlay &) { return false; }), 0,
                            record->soundtrack);
        EXPECT_EQ(record->stopped, 1);
        EXPECT_EQ(record->userPlaying, 0);
        ExpectGraphShowsFrame(graph, kFrames - 1);
    }
    EXPECT_EQ(DestroyGraphHandle(graph, 0), 0);
}

// One play of the movie, or one pass of a looped one (a pass ends where the
// picture goes back): the soundtrack's furthest place the looks caught, the
// frames shown, and, once a look found the sound stopped, how long the looks
// had been held since one last saw it play and whether it had played out.
struct Pass {
    int furthestSoundMs = -1;
    int framesShown = 0;
    bool soundOver = false;
    int heldMs = 0;
    bool playedOut = false;
};

// Whether the pass's soundtrack was heard: seen at `soundMs`, or played out
// (by its own record) while the looks were held longer than the rest of it
// lasts at twice its speed (the prefix's null device plays faster than the
// wall clock). A busy machine can hold the test's thread for most of a second.
bool Heard(const Pass &pass, int soundMs, int lengthMs)
{
    if (pass.furthestSoundMs >= soundMs) {
        return true;
    }
    const int restMs = lengthMs - (pass.furthestSoundMs > 0 ? pass.furthestSoundMs : 0);
    const bool heard = pass.soundOver && pass.playedOut && pass.heldMs * 2 >= restMs;
    if (heard) {
        std::printf("the looks were held %d ms while the sound played out (seen at %d ms of %d)\n", pass.heldMs,
                    pass.furthestSoundMs, lengthMs);
    }
    return heard;
}

std::string Described(const Pass &pass, int lengthMs)
{
    return "seen at " + std::to_string(pass.furthestSoundMs) + " ms of " + std::to_string(lengthMs) + " ms" +
           (pass.soundOver ? ", found stopped " + std::to_string(pass.heldMs) + " ms after the last look saw it play" +
                                 (pass.playedOut ? ", played out" : ", not played out")
                           : "");
}

// Draw the movie's graph until `done` says so or the movie stops. The
// soundtrack's place is watched alone after each draw until it passes
// `soundMs` or the sound stops: a draw and the message pump wait on the Wine
// server, which a busy machine can hold longer than a short sound lasts. A
// play's sound starts before the watch, a pass's in the draw that shows it.
template <typename Done>
std::vector<Pass> Watch(int graph, MovieHandleRecord *record, int soundMs, const char *what, Done done)
{
    std::vector<Pass> passes;
    int shown = -1;
    const int lengthMs = GetSoundHandleLengthMs(record->soundtrack);
    uint64_t seenPlayingUs = GetMicrosecondClock();
    KorvoTest::Backstop backstop(what, KorvoTest::kWaitBackstopSeconds);
    while (record->stopped == 0 && !done(passes) && !backstop.Passed()) {
        const uint64_t drawnUs = GetMicrosecondClock();
        EXPECT_EQ(DrawGraphAtPoint(0, 0, graph, 0), 0);
        const int frame = GetTheoraCurrentFrame(record->player);
        if (passes.empty() || frame < shown) {
            passes.emplace_back();
            seenPlayingUs = frame < shown ? drawnUs : seenPlayingUs;
        }
        Pass &pass = passes.back();
        pass.framesShown += frame != shown ? 1 : 0;
        shown = frame;
        while (pass.furthestSoundMs < soundMs && !pass.soundOver && !backstop.Passed()) {
            if (IsSoundHandlePlaying(record->soundtrack) != 1) {
                pass.soundOver = true;
                pass.heldMs = static_cast<int>((GetMicrosecondClock() - seenPlayingUs) / 1000);
                pass.playedOut = SoundtrackPlayedOut(record->soundtrack);
                break;
            }
            const int ms = GetSoundHandlePlayPositionMs(record->soundtrack);
            EXPECT_LE(ms, lengthMs);
            pass.furthestSoundMs = ms > pass.furthestSoundMs ? ms : pass.furthestSoundMs;
            seenPlayingUs = GetMicrosecondClock();
            Sleep(0);
        }
        ServiceMessageQueue();
        Sleep(1);
    }
    EXPECT_FALSE(backstop.Passed()) << backstop.Report();
    return passes;
}

class TheoraSoundtrackPassTest : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override { ASSERT_EQ(GraphicsTest::StartLibraryOnRoad(false), 0); }
    void TearDown() override { ASSERT_EQ(ShutdownLibrary(), 0); }
};

TEST_P(TheoraSoundtrackPassTest, EveryPlayAndEveryPassPlaysTheSoundtrack)
{
    const int graph = CreateGraphFromImageFile(MovieFixture::Copy(GetParam()).c_str(), 0);
    ASSERT_NE(graph, -1);
    int movie = -1;
    MovieHandleRecord *record = MovieOfGraph(graph, &movie);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->soundtrack, -1);
    const int lengthMs = GetSoundHandleLengthMs(record->soundtrack);
    // The sound of a play or a pass that failed to start stops within a few
    // refills, at its first few hundredths of a second.
    const int mostMs = lengthMs / 2;

    for (int play = 0; play < 2; ++play) {
        SCOPED_TRACE(play == 0 ? "played once" : "played again after its end");
        ASSERT_EQ(StartMoviePlayback(movie, 1, 0), 0);
        const std::vector<Pass> passes =
            Watch(graph, record, mostMs, "a play of the movie", [](const std::vector<Pass> &) { return false; });
        ASSERT_EQ(passes.size(), 1u) << "the picture went back";
        EXPECT_TRUE(Heard(passes[0], mostMs, lengthMs)) << Described(passes[0], lengthMs);
        EXPECT_TRUE(SoundtrackPlayedOut(record->soundtrack)) << "the soundtrack did not play to its end";
        EXPECT_EQ(record->stopped, 1);
    }

    // Looped: three passes, each with its soundtrack, and the picture going round.
    ASSERT_EQ(StartMoviePlayback(movie, 3, 0), 0);
    const std::vector<Pass> passes = Watch(graph, record, mostMs, "three passes of the looped movie",
                                           [](const std::vector<Pass> &p) { return p.size() > 3; });
    ASSERT_GT(passes.size(), 3u) << "the picture stopped going round";
    for (size_t pass = 0; pass < 3; ++pass) {
        EXPECT_TRUE(Heard(passes[pass], mostMs, lengthMs)) << "pass " << pass << ": " << Described(passes[pass], lengthMs);
        EXPECT_GT(passes[pass].framesShown, 1) << "pass " << pass;
    }
    EXPECT_EQ(PauseMoviePlayback(movie, 0), 0);
    EXPECT_EQ(DestroyGraphHandle(graph, 0), 0);
}

INSTANTIATE_TEST_SUITE_P(Movies, TheoraSoundtrackPassTest,
                         ::testing::Values("jingle_stereo.ogv", "jingle_mono.ogv", "jingle_as_long.ogv",
                                           "jingle_longer.ogv"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });

// The clock and the soundtrack can disagree (the clock restarts from the
// frame on show, the sound from where it stopped). Pausing takes the frame of
// the sound's held place, so resuming goes on from there rather than back;
// and once the soundtrack has stopped, a clock behind the frame on show moves
// a movie played once nowhere, while a looping one wraps to the clock's frame.
TEST_F(TheoraGraphTest, TheFrameOnShowFollowsTheSoundThroughAPause)
{
    const std::string path = WriteMovie("paused.ogv", 1);
    const int graph = CreateGraphFromImageFile(path.c_str(), 0);
    ASSERT_NE(graph, -1);
    int movie = -1;
    MovieHandleRecord *record = MovieOfGraph(graph, &movie);
    ASSERT_NE(record, nullptr);
    if (record->soundtrack == -1) {
        EXPECT_EQ(DestroyGraphHandle(graph, 0), 0);
        GTEST_SKIP() << "no sound output: the movie has no soundtrack";
    }
    ASSERT_EQ(StartMoviePlayback(movie, 3, 0), 0);
    // A second of sound first, the frames with it.
    const WatchedPlay played =
        WatchPlay(graph, record, [](const WatchedPlay &play) { return play.furthestSoundMs >= 1000; });
    EXPECT_EQ(played.offTheSound, 0) << "draws off the sound's frame; the first: " << played.firstOff;
    ASSERT_GE(played.furthestSoundMs, 1000) << "the soundtrack does not sound";
    SetClockTo(record, 25 * 100000ull + 50000); // the clock runs far ahead of the sound
    ASSERT_EQ(PauseMoviePlayback(movie, 0), 0);
    const int heldMs = GetSoundHandlePlayPositionMs(record->soundtrack);
    const int paused = GetTheoraCurrentFrame(record->player);
    EXPECT_EQ(paused, FrameOfSound(heldMs)) << "sound held at " << heldMs << " ms";
    ASSERT_EQ(StartMoviePlayback(movie, 3, 0), 0);
    EXPECT_GE(DrawFrameOnShow(graph, record), paused);

    // From frame 12 (put on show while paused: a busy machine may let the
    // sound get further before the pause), the frames due on the clock read
    // around each draw (it may hold the test between setting the clock and
    // the step).
    for (int playType : {1, 3}) {
        SCOPED_TRACE("play type " + std::to_string(playType));
        ASSERT_EQ(PauseMoviePlayback(movie, 0), 0);
        SeekTheoraFrame(record->player, 12);
        ASSERT_EQ(StartMoviePlayback(movie, playType, 0), 0);
        StopSoundHandlePlayback(record->soundtrack); // as if it had played out
        int earliest = 0;
        int latest = 0;
        const int shown = DrawAtClock(graph, record, 12 * 100000ull + 50000, &earliest, &latest);
        EXPECT_GE(shown, earliest);
        EXPECT_LE(shown, latest);
        const int after = DrawAtClock(graph, record, 3 * 100000ull + 50000, &earliest, &latest);
        if (playType == 1) {
            EXPECT_EQ(after, shown) << "a movie played once went back";
        } else {
            EXPECT_GE(after, earliest) << "a looped movie did not wrap to the clock's frame";
            EXPECT_LE(after, latest);
        }
    }
    EXPECT_EQ(DestroyGraphHandle(graph, 0), 0);
}

} // namespace
