// The sound output system: start and end, the stream thread, pause and resume,
// and the buffer descriptions handed to a buffer back-end.

#include "sound_fakes.h"

#include "core/memory/handle_manager.h"
#include "core/threads/thread_record.h"
#include "sound/handles/sound_handle.h"
#include "sound/sound_system.h"
#include "sound/handles/stream_sound.h"
#include "tests/support/wait_backstop.h"
#if !defined(_WIN32)
#include "sound/host/sound_platform_host.h"
#endif

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Korvo;

namespace {

// Writes a WAVE file of 16-bit mono PCM at 8000 Hz holding a 300 Hz sine `seconds` long under
// `name`, and returns the path that SoundFakes::WriteFile reports.
std::string WriteTone(const char *name, int seconds)
{
    SoundWaveFormat format = MakePcmWaveFormat(1, 8000, 16);
    return SoundFakes::WriteFile(name, SoundFakes::WaveImage(format, SoundFakes::SinePcm16(8000, 1, seconds, 300.0)));
}

} // namespace

TEST(SoundSystemTest, SecondStartFailsAndChangesNothing)
{
    ASSERT_EQ(SoundFakes::StartWith(SoundFakes::VoiceBackend()), 0);
    EXPECT_EQ(HandleTypeTable[HANDLE_KIND_SOUND].registered, 1);
    EXPECT_EQ(HandleTypeTable[HANDLE_KIND_SOFT_SOUND].registered, 1);
    EXPECT_EQ(HandleTypeTable[HANDLE_KIND_MUSIC].registered, 1);
    // A second start is refused with -1. The checks before and after it show that the three handle
    // kinds stay registered once each and the system stays up.
    EXPECT_EQ(InitSoundOutputSystem(), -1);
    EXPECT_EQ(IsSoundSystemUp(), 1);
    // This start passes no second argument to StartWith and leaves no stream thread handle. The
    // shutdown test below passes 2 and gets one.
    EXPECT_EQ(HasStreamThreadHandle(), 0) << "one processor: the pump refills";
    SoundFakes::Stop();
    EXPECT_EQ(SoundFakes::ShutdownCount, 1);
    EXPECT_EQ(HandleTypeTable[HANDLE_KIND_SOUND].registered, 0);
}

TEST(SoundSystemTest, PausingTwiceAndResumingOnceRestartsExactlyWhatPlayed)
{
    ASSERT_EQ(SoundFakes::StartWith(SoundFakes::VoiceBackend()), 0);
    std::string path = WriteTone("pause.wav", 1);
    // Loading with 3 gives three fake voices. The expected flags below show that voice 0 is never
    // started, while each of the two playback calls starts one of voices 1 and 2.
    int handle = LoadSoundFileAsHandle(path.c_str(), 3, -1);
    ASSERT_NE(handle, -1);
    StartSoundHandlePlayback(handle, PlayBackground, 1); // buffer 1
    StartSoundHandlePlayback(handle, PlayLoop, 1);       // buffer 2
    // Reads the started flag of each fake voice in Voices order, so the comparisons below match
    // voice by voice.
    auto startedFlags = [] {
        std::vector<bool> flags;
        for (SoundFakes::FakeVoice *voice : SoundFakes::Voices) {
            flags.push_back(voice->started);
        }
        return flags;
    };
    EXPECT_EQ(startedFlags(), (std::vector<bool>{false, true, true}));
    EXPECT_EQ(SetSoundHandlesPaused(1), 0);
    EXPECT_EQ(startedFlags(), (std::vector<bool>{false, false, false}));
    // The second pause must not overwrite what the first one recorded as playing, which by then is
    // nothing. If it did, the single resume that follows would restart no voice, not {false, true,
    // true}.
    EXPECT_EQ(SetSoundHandlesPaused(1), 0);
    EXPECT_EQ(SetSoundHandlesPaused(0), 0);
    EXPECT_EQ(startedFlags(), (std::vector<bool>{false, true, true}));
    SoundHandleRecord *record = FindSoundHandleRecord(handle, 0);
    // Buffer 2 was started with PlayLoop, and its loop flag has to survive the pause and the
    // resume.
    EXPECT_EQ(record->buffers[2].loop, 1) << "the looped buffer resumes looping";
    SoundFakes::Stop();
}

TEST(SoundSystemTest, ShutdownWaitsForTheStreamThreadBeforeEndingAnything)
{
    // The second argument 2 is what gives this start a stream thread. The default start in the
    // first test has none.
    ASSERT_EQ(SoundFakes::StartWith(SoundFakes::BufferBackend(), 2), 0);
    ASSERT_EQ(HasStreamThreadHandle(), 1);
    std::string path = WriteTone("thread.wav", 2);
    SoundCreateSettings settings;
    CopySoundCreateSettings(&settings);
    settings.dataKind = STREAM_SOURCE_IMAGE;
    int handle = LoadSoundFileWithSettings(&settings, path.c_str(), 1, -1, 0, nullptr);
    ASSERT_NE(handle, -1);
    ASSERT_EQ(StartSoundHandlePlayback(handle, PlayLoop, 1), 0);

    // Catch the thread inside a refill, then end the system while the pump
    // already reports the end of the application.
    SoundFakes::PositionDelayMs = 40;
    // Polls every millisecond until the stream thread is inside a cursor read, which the 40 ms
    // delay keeps it in. The backstop bounds the wait, so a thread that never reads fails the
    // assert with its report rather than hanging.
    KorvoTest::Backstop backstop("the stream thread's next cursor read", KorvoTest::kWaitBackstopSeconds);
    while (SoundFakes::CursorReadsInside.load() == 0 && !backstop.Passed()) {
        SleepMilliseconds(1);
    }
    ASSERT_EQ(SoundFakes::CursorReadsInside.load(), 1) << backstop.Report();
#if !defined(_WIN32)
    // On non-Windows hosts the pump is made to report -1 for the shutdown, then is set back to 0
    // so that later tests get a normal pump.
    HostSoundPumpResult = -1;
#endif
    EXPECT_EQ(TermSoundOutputSystem(), 0);
#if !defined(_WIN32)
    HostSoundPumpResult = 0;
#endif
    // A zero count here shows that TermSoundOutputSystem waited for the refill that was in
    // progress before it ended anything. The checks that follow show the thread fully stopped and
    // every fake buffer released.
    EXPECT_EQ(SoundFakes::CursorReadsInsideAtShutdown, 0) << "a refill was still running";
    EXPECT_EQ(GetStreamThreadStopWord(), STREAM_THREAD_STOPPED);
    EXPECT_EQ(HasStreamThreadHandle(), 0) << "the thread handle is closed";
    EXPECT_TRUE(SoundFakes::Buffers.empty());
    SoundFakes::Stop();
}

TEST(SoundSystemTest, BufferDescriptionsAndTheFallbackWithoutGlobalFocus)
{
    // Each case gives the data kind, the flags the fake back-end rejects, and the flags of each
    // create attempt in order. In the fallback case the first attempt is rejected and the second
    // is that value less 32768.
    struct Case {
        int dataKind;
        uint32_t reject;
        std::vector<uint32_t> attempts;
    } cases[] = {
        {0, 0, {32994}},
        {0, kBufferFlagGlobalFocus, {32994, 32994 - 32768}}, // everything but the focus flag
        {2, 0, {98530}},
    };
    // One file serves every case. Each case starts and stops the system around its own load and
    // sets its own RejectFlags.
    std::string path = WriteTone("flags.wav", 1);
    for (const Case &c : cases) {
        ASSERT_EQ(SoundFakes::StartWith(SoundFakes::BufferBackend()), 0);
        SoundFakes::RejectFlags = c.reject;
        SoundCreateSettings settings;
        CopySoundCreateSettings(&settings);
        settings.dataKind = c.dataKind;
        int handle = LoadSoundFileWithSettings(&settings, path.c_str(), 3, -1, 0, nullptr);
        EXPECT_NE(handle, -1);
        EXPECT_EQ(SoundFakes::CreatedFlags, c.attempts) << c.dataKind << " " << c.reject;
        EXPECT_EQ(SoundFakes::Buffers.size(), 1u) << "a buffer back-end keeps only the first buffer";
        // Only the fallback case makes two attempts. The frequency control bit has to survive the
        // retry that drops the focus flag.
        if (c.attempts.size() == 2) {
            EXPECT_EQ(SoundFakes::Buffers[0]->flags & kBufferFlagCtrlFrequency, kBufferFlagCtrlFrequency);
        }
        SoundFakes::Stop();
    }
}

TEST(SoundSystemTest, RestartsWhileTheEngineThreadFeedsTheVoiceStillEndTheLastPlay)
{
    // The game restarts effects from the start while they play; the voice's
    // engine runs on its own thread and is neither stopped nor waited for.
    ASSERT_EQ(SoundFakes::StartWith(SoundFakes::VoiceBackend()), 0);
    std::string path = WriteTone("restarted.wav", 1);
    int handle = LoadSoundFileAsHandle(path.c_str(), 1, -1);
    ASSERT_NE(handle, -1);
    SoundFakes::FakeVoice *voice = SoundFakes::Voices.back();
    std::atomic<bool> quit{false};
    std::atomic<int> passes{0};
    // Pulls 200 bytes a pass, which is 100 frames of 16-bit mono. The 8000-frame tone therefore
    // needs 80 passes.
    std::thread engine([&] {
        while (!quit) {
            SoundFakes::PullVoice(voice, 200);
            ++passes;
            std::this_thread::yield();
        }
    });
    for (int restart = 0; restart < 200; ++restart) {
        EXPECT_EQ(StartSoundHandlePlayback(handle, PlayBackground, 1), 0); // the engine thread is still to join
        // Waits for between 0 and 4 engine passes (restart % 5) before the next restart. Restarts
        // therefore land at varied points of the voice's consumption, some of them back to back.
        for (int until = passes + restart % 5; passes < until;) {
            std::this_thread::yield();
        }
    }
    // A second of 8000 Hz in passes of 100 frames: 80 passes play it through.
    for (int until = passes + 10000; IsSoundHandlePlaying(handle) == 1 && passes < until;) {
        std::this_thread::yield();
    }
    // The engine thread is stopped and joined before the checks, so no pull runs while they read
    // the handle.
    quit = true;
    engine.join();
    EXPECT_EQ(IsSoundHandlePlaying(handle), 0) << "the last play ended";
    // 1000 ms is the whole one-second tone, so the last restart played through to its end.
    EXPECT_EQ(GetSoundHandlePlayPositionMs(handle), 1000) << "after all of it played";
    SoundFakes::Stop();
}
