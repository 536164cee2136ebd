// A minimised window holds its sounds and movies: a looped stream sound and a
// buffered one, a looped Theora movie with a soundtrack and a looped Motion-JPEG
// AVI with sound stop where they stand while the window is minimised (by its
// system command or by ShowWindow) and go on from there once another thread
// restores it (by ShowWindow or the system command), on both roads. Under Wine
// without a window manager a minimise brings no deactivation, so only the
// minimise itself can pause them. Places are judged by the sounds' own pace
// (the null sound device plays fast): what a hold moved them is set against
// what as long a stretch of play moved them. A sound started just after the
// minimise waits for the restore too, and a display change meanwhile leaves
// the movies paused.

#include "tests/graphics/win32/device/library_session.h"
#include "tests/movie/win32/playback/movie_fixture.h"
#include "tests/sound/sound_fakes.h"

#include "core/system/win32/app_window.h"
#include "graphics/graphs/graph_record.h"
#include "movie/movie_handle.h"
#include "sound/public_api.h"
#include "sound/handles/sound_handle.h"
#include "sound/handles/stream_sound.h"
#include "sound/wave_format.h"
#include "tools/theoramovie/theora_movie_writer.h"

#include <dshow.h>

#include <atomic>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

using namespace Korvo;

namespace {

// The length of a hold, and of the stretch of play it is set against (ms).
constexpr DWORD kStretchMs = 1000;
// A frame of the program (ms).
constexpr int kFrameMs = 16;

struct RoadCase {
    const char *name;
    bool direct3D;
};

void PrintTo(const RoadCase &c, std::ostream *out)
{
    *out << c.name;
}

// A looped sound followed through the holds: its handle and length.
struct Followed {
    const char *name;
    int handle;
    int lengthMs;
};

// Where each followed sound stands (ms).
std::vector<int> Read(const std::vector<Followed> &sounds)
{
    std::vector<int> places;
    for (const Followed &sound : sounds) {
        places.push_back(GetSoundHandlePlayPositionMs(sound.handle));
    }
    return places;
}

// How far a looped sound went from one place to the next (ms).
int Moved(const Followed &sound, int from, int to)
{
    return ((to - from) % sound.lengthMs + sound.lengthMs) % sound.lengthMs;
}

OAFilterState GraphState(const MovieHandleRecord *movie)
{
    OAFilterState state = -1;
    static_cast<IMediaControl *>(movie->mediaControl)->GetState(2000, &state);
    return state;
}

// Draw the movies and pump, frame after frame, for ms, and draw them once
// more at the end: what is read after it is what is due then, also where a
// busy machine held one pass of the loop for the whole stretch.
void PlayFor(const std::vector<int> &graphs, DWORD ms)
{
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) {
        for (int graph : graphs) {
            EXPECT_EQ(DrawGraphAtPoint(0, 0, graph, 0), 0);
        }
        EXPECT_EQ(ServiceMessageQueue(), 0);
        WaitMillisecondsPumping(16);
    }
    for (int graph : graphs) {
        EXPECT_EQ(DrawGraphAtPoint(0, 0, graph, 0), 0);
    }
}

// The two ways of minimising (and of restoring: the other way each time).
const char *const kWays[] = {"the system command", "ShowWindow"};

// Minimise the window the way named; a thread restores it after the stretch
// the other way, without waiting on this one, while the pump holds the program.
std::thread MinimiseAndRestoreLater(int way, std::atomic<bool> *restored, std::atomic<DWORD> *restoredAt = nullptr)
{
    const HWND window = GetAppWindowHandle();
    if (way == 0) {
        SendMessageA(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    } else {
        ShowWindow(window, SW_MINIMIZE);
    }
    EXPECT_TRUE(IsIconic(window));
    *restored = false;
    return std::thread([=] {
        Sleep(kStretchMs);
        if (restoredAt != nullptr) {
            *restoredAt = GetTickCount();
        }
        *restored = true;
        if (way == 0) {
            ShowWindowAsync(window, SW_RESTORE);
        } else {
            PostMessageA(window, WM_SYSCOMMAND, SC_RESTORE, 0);
        }
    });
}

class MinimisedWindowTest : public ::testing::TestWithParam<RoadCase> {};

TEST_P(MinimisedWindowTest, SoundsAndMoviesHoldWhileTheWindowIsMinimised)
{
    ASSERT_EQ(GraphicsTest::StartLibraryOnRoad(GetParam().direct3D), 0);
    const SoundWaveFormat format = MakePcmWaveFormat(1, 22050, 16);
    const std::string wave =
        SoundFakes::WriteFile("long.wav", SoundFakes::WaveImage(format, SoundFakes::SinePcm16(22050, 1, 8.0, 440.0)));
    TheoraMovieRecipe recipe;
    recipe.frames = 80;
    recipe.withSound = 1;
    ASSERT_TRUE(WriteTheoraMovieFile(recipe, "long.ogv"));
    const int theoraGraph = CreateGraphFromImageFile("long.ogv", 0);
    const int aviGraph = CreateGraphFromImageFile(MovieFixture::Copy("tone_pcm.avi").c_str(), 0);
    ASSERT_NE(theoraGraph, -1) << KorvoTest::ReadLogFile();
    ASSERT_NE(aviGraph, -1) << KorvoTest::ReadLogFile();
    const MovieHandleRecord *theora = GetMovieHandleRecord(GetGraphMovieHandle(theoraGraph));
    const MovieHandleRecord *avi = GetMovieHandleRecord(GetGraphMovieHandle(aviGraph));
    ASSERT_NE(theora, nullptr);
    ASSERT_NE(avi, nullptr);
    std::vector<Followed> sounds = {{"the stream sound", LoadSoundFileAsHandle(wave.c_str(), 0, -1), 0},
                                    {"the buffered sound", LoadSoundFileAsHandle(wave.c_str(), 1, -1), 0},
                                    {"the Theora movie's soundtrack", theora->soundtrack, 0}};
    for (Followed &sound : sounds) {
        sound.lengthMs = GetSoundHandleLengthMs(sound.handle);
        ASSERT_GT(sound.lengthMs, 0) << sound.name << "\n" << KorvoTest::ReadLogFile();
        if (sound.handle != theora->soundtrack) {
            ASSERT_EQ(StartSoundHandlePlayback(sound.handle, PlayLoop, 1), 0);
        }
    }
    ASSERT_EQ(StartMoviePlayback(GetGraphMovieHandle(theoraGraph), 3, 0), 0);
    ASSERT_EQ(StartMoviePlayback(GetGraphMovieHandle(aviGraph), 3, 0), 0);
    const std::vector<int> graphs = {theoraGraph, aviGraph};
    const HWND window = GetAppWindowHandle();
    PlayFor(graphs, kStretchMs / 2);

    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(kWays[way]);
        const std::vector<int> beforePlay = Read(sounds);
        const int frameBeforePlay = GetTheoraCurrentFrame(theora->player);
        PlayFor(graphs, kStretchMs);
        const std::vector<int> beforeHold = Read(sounds);
        EXPECT_EQ(DrawGraphAtPoint(0, 0, theoraGraph, 0), 0);
        const int frameBeforeHold = GetTheoraCurrentFrame(theora->player);

        std::atomic<bool> restored(false);
        std::thread restorer = MinimiseAndRestoreLater(way, &restored);
        EXPECT_EQ(GraphState(avi), State_Paused) << "the AVI played on while minimised";
        EXPECT_EQ(ServiceMessageQueue(), 0);
        EXPECT_TRUE(restored) << "the pump did not hold the minimised program";
        const std::vector<int> restoredPlaces = Read(sounds);
        restorer.join();
        ASSERT_FALSE(IsIconic(window));
        EXPECT_EQ(GraphState(avi), State_Running) << "the AVI stayed paused after the restore";
        EXPECT_EQ(DrawGraphAtPoint(0, 0, theoraGraph, 0), 0);
        const int frameAfterHold = GetTheoraCurrentFrame(theora->player);
        const int framesPlayed = (frameBeforeHold - frameBeforePlay + recipe.frames) % recipe.frames;
        EXPECT_LT((frameAfterHold - frameBeforeHold + recipe.frames) % recipe.frames * 2, framesPlayed)
            << "the Theora movie jumped ahead on the restore (frame " << frameBeforeHold << " -> " << frameAfterHold
            << "; a stretch of play moved it " << framesPlayed << " frames)";

        PlayFor(graphs, kStretchMs);
        const std::vector<int> afterPlay = Read(sounds);
        EXPECT_NE(GetTheoraCurrentFrame(theora->player), frameAfterHold);
        // A hold moves a sound by the few milliseconds around the minimise and
        // the restore at most; as long a stretch of play by its whole length.
        for (size_t i = 0; i < sounds.size(); ++i) {
            const Followed &sound = sounds[i];
            const int played = Moved(sound, beforePlay[i], beforeHold[i]);
            const int held = Moved(sound, beforeHold[i], restoredPlaces[i]);
            EXPECT_LT(held * 2, played) << sound.name << " played on while minimised (" << beforeHold[i] << " -> "
                                        << restoredPlaces[i] << " ms; a stretch of play moved it " << played
                                        << " ms)";
            EXPECT_GT(Moved(sound, restoredPlaces[i], afterPlay[i]) * 2, played)
                << sound.name << " did not play on after the restore (" << restoredPlaces[i] << " -> "
                << afterPlay[i] << " ms of " << sound.lengthMs << "; a stretch of play moved it " << played << " ms)";
        }
    }
    EXPECT_EQ(DestroyGraphHandle(aviGraph, 0), 0);
    EXPECT_EQ(DestroyGraphHandle(theoraGraph, 0), 0);
    EXPECT_EQ(ShutdownLibrary(), 0);
}

// A sound the program starts just after it minimised its own window (its
// click, its next sound) waits for the restore, as every sound already playing
// does: a memory and a stream sound, minimised either way. Started then, they
// played the whole time the program was held. Places by the sound's own clock:
// what the hold moved a sound is set against what a stretch of play as long moved it.
TEST_P(MinimisedWindowTest, ASoundStartedJustAfterAMinimiseWaitsForTheRestore)
{
    ASSERT_EQ(GraphicsTest::StartLibraryOnRoad(GetParam().direct3D), 0);
    const SoundWaveFormat format = MakePcmWaveFormat(1, 22050, 16);
    const std::string wave =
        SoundFakes::WriteFile("long.wav", SoundFakes::WaveImage(format, SoundFakes::SinePcm16(22050, 1, 8.0, 440.0)));
    const struct {
        const char *name;
        int dataKind;
    } sounds[] = {{"the memory sound", 0}, {"the stream sound", STREAM_SOURCE_STREAM}};
    for (const auto &sound : sounds) {
        SoundCreateSettings settings;
        CopySoundCreateSettings(&settings);
        settings.dataKind = sound.dataKind;
        const int handle = LoadSoundFileWithSettings(&settings, wave.c_str(), 1, -1, 0, nullptr);
        ASSERT_NE(handle, -1) << sound.name << "\n" << KorvoTest::ReadLogFile();
        for (int way = 0; way < 2; ++way) {
            SCOPED_TRACE(std::string(sound.name) + ", " + kWays[way]);
            std::atomic<bool> restored(false);
            std::atomic<DWORD> restoredAt(0);
            std::thread restorer = MinimiseAndRestoreLater(way, &restored, &restoredAt);
            EXPECT_EQ(StartSoundHandlePlayback(handle, PlayBackground, 1), 0);
            EXPECT_EQ(ServiceMessageQueue(), 0);
            const int atRestore = GetSoundHandlePlayPositionMs(handle);
            // A busy machine may hold the program between the restore and that
            // read: the sound may have played that long since.
            const int sinceRestore = static_cast<int>(GetTickCount() - restoredAt);
            EXPECT_TRUE(restored) << "the pump did not hold the minimised program";
            restorer.join();
            PlayFor({}, kStretchMs);
            const int played = GetSoundHandlePlayPositionMs(handle) - atRestore;
            EXPECT_GT(played, 0) << "the sound did not play after the restore";
            // At most what it plays in the time since the restore and four frames.
            EXPECT_LE(atRestore * static_cast<int>(kStretchMs), played * (sinceRestore + 4 * kFrameMs))
                << "the sound played while minimised: at " << atRestore << " ms " << sinceRestore
                << " ms after the restore; a stretch of play moved it " << played << " ms";
            EXPECT_EQ(StopSoundHandlePlayback(handle), 0);
        }
    }
    EXPECT_EQ(ShutdownLibrary(), 0);
}

// A display change while the window is minimised leaves the movies paused: the
// restore resumes them, not the display change.
TEST_P(MinimisedWindowTest, ADisplayChangeWhileMinimisedLeavesTheMoviesPausedUntilTheRestore)
{
    ASSERT_EQ(GraphicsTest::StartLibraryOnRoad(GetParam().direct3D), 0);
    const int aviGraph = CreateGraphFromImageFile(MovieFixture::Copy("tone_pcm.avi").c_str(), 0);
    ASSERT_NE(aviGraph, -1) << KorvoTest::ReadLogFile();
    const MovieHandleRecord *avi = GetMovieHandleRecord(GetGraphMovieHandle(aviGraph));
    ASSERT_NE(avi, nullptr);
    ASSERT_EQ(StartMoviePlayback(GetGraphMovieHandle(aviGraph), 3, 0), 0);
    PlayFor({aviGraph}, kStretchMs / 4);
    std::atomic<bool> restored(false);
    std::thread restorer = MinimiseAndRestoreLater(0, &restored);
    // A larger desktop of the same depth: the library goes on.
    SendMessageA(GetAppWindowHandle(), WM_DISPLAYCHANGE, 32, MAKELPARAM(1024, 768));
    EXPECT_EQ(GraphState(avi), State_Paused) << "the display change played the AVI while minimised";
    EXPECT_EQ(ServiceMessageQueue(), 0);
    EXPECT_TRUE(restored) << "the pump did not hold the minimised program";
    restorer.join();
    EXPECT_EQ(GraphState(avi), State_Running) << "the AVI stayed paused after the restore";
    EXPECT_EQ(DestroyGraphHandle(aviGraph, 0), 0);
    EXPECT_EQ(ShutdownLibrary(), 0);
}

const RoadCase kRoads[] = {{"Direct3D", true}, {"Software", false}};

INSTANTIATE_TEST_SUITE_P(Roads, MinimisedWindowTest, ::testing::ValuesIn(kRoads),
                         [](const ::testing::TestParamInfo<RoadCase> &info) { return info.param.name; });

} // namespace
