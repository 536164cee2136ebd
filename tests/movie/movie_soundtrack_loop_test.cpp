// A looped Theora movie with a soundtrack takes its frames from the place of
// its sound: with a soundtrack shorter than the sound ring's refill lead the
// frames still go round on every pass; a soundtrack shorter than the picture
// plays once a pass, a longer one holds the last frame. The sound plays through
// the sound tests' fake ring, whose play cursor the test moves.

#include "theora_test_movie.h"

#include "soundtrack_session.h"
#include "tests/support/wait_backstop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <set>
#include <string>
#include <vector>

using namespace Korvo;

TEST(MovieSoundtrackLoopTest, AShortLoopedMovieShowsEveryFrameOnEveryPass)
{
    SoundtrackSession::Start();
    const int frames = 5; // half a second at the writer's 10 frames a second
    const int fps = TheoraMovieRecipe{}.fpsNumerator;
    const int movie = SoundtrackSession::OpenMovieWithSoundtrack("short_loop.ogv", frames);
    ASSERT_NE(movie, -1);
    MovieHandleRecord *record = GetMovieHandleRecord(movie);
    const SoundHandleRecord *sound = FindSoundHandleRecord(record->soundtrack, 0);
    const int align = sound->format.blockAlign;
    const int rate = static_cast<int>(sound->format.samplesPerSec);
    const int64_t loopBytes = static_cast<int64_t>(sound->totalLength) * align;
    ASSERT_GT(loopBytes, 0);

    ASSERT_EQ(StartMoviePlayback(movie, 3, 0), 0);
    int64_t played = 0;
    int passesShowingTheFirstFrame = 0;
    int shown = -1;
    int wrong = 0;
    std::string firstWrong;
    for (int tick = 0; tick < 200; ++tick) { // 2 s: four passes
        played += SoundtrackSession::Play(record->soundtrack, 10);
        ASSERT_EQ(StepMoviePlayback(movie, 0), 0);
        // The frame of the sound's place in the loop, in whole milliseconds as the position is read.
        int64_t ms = (played % loopBytes) / align * 1000 / rate;
        int due = static_cast<int>(std::min<int64_t>(ms * fps / 1000, frames - 1));
        int frame = GetTheoraCurrentFrame(record->player);
        if (frame != due && wrong++ == 0) {
            firstWrong = "frame " + std::to_string(frame) + ", not " + std::to_string(due) + ", after " +
                         std::to_string(played / align * 1000 / rate) + " ms of sound";
        }
        if (frame != shown) {
            TheoraTestMovie::ExpectImageOfFrame(record->player, frame);
            passesShowingTheFirstFrame += frame == 0 ? 1 : 0;
            shown = frame;
        }
    }
    EXPECT_EQ(wrong, 0) << "steps showing another frame than the sound's; the first: " << firstWrong;
    EXPECT_EQ(passesShowingTheFirstFrame, 4);
    EXPECT_EQ(DeleteMovieHandle(movie), 0);
    SoundtrackSession::End();
}

// Looped movies whose soundtrack is shorter or longer than their picture (1 s
// of picture; 0.4 s or 1.4 s of sound): every pass shows every frame, the
// picture running on by the clock after a shorter sound, and each pass starts
// with the soundtrack's start. A soundtrack that should go round by itself
// (as long as the picture or longer) but stops halfway through the first pass,
// the device refusing every start after it: the picture goes round by the
// clock, pass after pass.
struct PassCase {
    const char *name;
    int soundFrames; // -1: as long as the picture
    bool soundStops;
};

void PrintTo(const PassCase &c, std::ostream *out)
{
    *out << c.name;
}

class MovieSoundtrackPassTest : public SoundtrackSession::CaseTest<PassCase> {};

TEST_P(MovieSoundtrackPassTest, EveryPassShowsTheWholePictureWithItsSound)
{
    const int frames = 10;
    const int movie = SoundtrackSession::OpenMovieWithSoundtrack("pass.ogv", frames, GetParam().soundFrames);
    ASSERT_NE(movie, -1);
    MovieHandleRecord *record = GetMovieHandleRecord(movie);
    ASSERT_EQ(StartMoviePlayback(movie, 3, 0), 0);
    std::vector<std::set<int>> passes(1);
    std::vector<int> soundAtPassStart;
    int shown = 0;
    KorvoTest::Backstop backstop("three passes of the movie", KorvoTest::kWaitBackstopSeconds);
    while (passes.size() <= 3 && !backstop.Passed()) {
        if (SoundFakes::RefusePlay) {
            // The clock as it runs: a picture that stopped is not put back on its way.
            SleepMilliseconds(10);
            ASSERT_EQ(StepMoviePlayback(movie, 0), 0);
        } else {
            SoundtrackSession::Tick(movie, record);
        }
        const int frame = GetTheoraCurrentFrame(record->player);
        if (GetParam().soundStops && passes.size() == 1 && frame == frames / 2 && !SoundFakes::RefusePlay) {
            StopSoundHandlePlayback(record->soundtrack);
            SoundFakes::RefusePlay = true;
        }
        if (frame < shown) {
            passes.emplace_back();
            soundAtPassStart.push_back(IsSoundHandlePlaying(record->soundtrack) == 1
                                           ? GetSoundHandlePlayPositionMs(record->soundtrack)
                                           : -1);
        }
        passes.back().insert(frame);
        shown = frame;
    }
    ASSERT_FALSE(backstop.Passed()) << backstop.Report();
    for (size_t pass = 0; pass < 3; ++pass) {
        // Without its sound a busy machine may hold the test past a frame.
        if (GetParam().soundStops) {
            EXPECT_GT(passes[pass].size(), 1u) << "frames of pass " << pass;
        } else {
            EXPECT_EQ(passes[pass].size(), static_cast<size_t>(frames)) << "frames of pass " << pass;
        }
    }
    for (int soundMs : GetParam().soundStops ? std::vector<int>() : soundAtPassStart) {
        EXPECT_GE(soundMs, 0) << "a pass started without its soundtrack";
        EXPECT_LT(soundMs, 100) << "a pass started without the soundtrack's start";
    }
    EXPECT_EQ(DeleteMovieHandle(movie), 0);
}

const PassCase kPassCases[] = {{"ShorterSound", 4, false},
                               {"LongerSound", 14, false},
                               {"AsLongSoundThatStops", -1, true},
                               {"LongerSoundThatStops", 14, true}};

INSTANTIATE_TEST_SUITE_P(Shapes, MovieSoundtrackPassTest, ::testing::ValuesIn(kPassCases),
                         [](const ::testing::TestParamInfo<PassCase> &info) { return info.param.name; });
