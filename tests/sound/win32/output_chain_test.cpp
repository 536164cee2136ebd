// The back-end chain on the platform: each level starts, logs itself and plays
// a sound; with no back-end at all every sound call fails cleanly.

#include "tests/sound/sound_fakes.h"

#include "sound/handles/soft_sound.h"
#include "sound/handles/sound_handle.h"
#include "sound/sound_system.h"
#include "sound/handles/stream_sound.h"
#include "tests/core/log_capture.h"
#include "tests/support/wait_backstop.h"

#include <windows.h>

#include <cstdio>

#include <gtest/gtest.h>

using namespace Korvo;

namespace {

// SetUp gives each test a fresh log and clears any back-end override; TearDown ends the output
// system and resets the skip level and processor count, so a case that stops on a failed ASSERT
// partway through its loop does not leave the next test on a skipped level.
class OutputChainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KorvoTest::StartFreshLog();
        SetSoundBackendOverride(nullptr);
    }
    void TearDown() override
    {
        TermSoundOutputSystem();
        SetSoundBackendSkipLevel(0);
        SetSoundProcessorCountOverride(0);
    }
};

// Each line is searched for from where the one before it was found, so the lines must appear in
// the given order: with a log of "A ... B" and lines {B, A}, B is found, then A is not found after
// it. The first missing line is reported through ADD_FAILURE.
bool LogHasInOrder(const std::string &log, const std::vector<std::string> &lines)
{
    size_t at = 0;
    for (const std::string &line : lines) {
        at = log.find(line, at);
        if (at == std::string::npos) {
            ADD_FAILURE() << "missing in the log: " << line;
            return false;
        }
    }
    return true;
}

} // namespace

TEST_F(OutputChainTest, EachLevelStartsLogsAndPlaysItsBackEnd)
{
    SoundWaveFormat format = MakePcmWaveFormat(2, 44100, 16);
    std::string path = SoundFakes::WriteFile(
        "tone440_chain.wav", SoundFakes::WaveImage(format, SoundFakes::SinePcm16(44100, 2, 0.5, 440.0)));
    // skip is the number of back-end levels passed over. selector is the back-end that must be
    // chosen. lines must appear in the log in that order. absent must not appear anywhere in the
    // log; for skip 2, no "成功 Ver2" at all.
    struct Case {
        int skip;
        int selector;
        std::vector<std::string> lines;
        const char *absent;
    } cases[] = {
        {0, SOUND_BACKEND_VOICES,
         {"XAudio2 の初期化を行います", "XAudio2_8.dll を使用します", "成功 Ver2.8", "XAudio2 の初期化は正常に終了しました"},
         "DirectSound"},
        {1, SOUND_BACKEND_VOICES,
         {"XAudio2 インターフェースの取得を行います", "成功 Ver2.7", "X3DAudio.DLL の読み込み中... 成功",
          "XAudio2 の初期化は正常に終了しました"},
         "XAudio2_8.dll"},
        {2, SOUND_BACKEND_BUFFERS,
         {"XAudio2インターフェースの取得に失敗しました", "DirectSound の初期化を行います",
          "DirectSound デバイスを列挙します", "DirectSound の初期化は正常に終了しました"},
         "成功 Ver2"},
    };
    for (const Case &c : cases) {
        // Every level gets its own log, so lines left by an earlier level cannot satisfy a later
        // level's checks.
        KorvoTest::StartFreshLog();
        SetSoundBackendSkipLevel(c.skip);
        SetSoundProcessorCountOverride(2);
        ASSERT_EQ(InitSoundOutputSystem(), 0) << c.skip;
        EXPECT_EQ(SoundSystem.backend.selector, c.selector) << c.skip;
        EXPECT_EQ(HasStreamThreadHandle(), 1);
        std::string log = KorvoTest::ReadLogFile();
        EXPECT_TRUE(LogHasInOrder(log, c.lines)) << c.skip;
        EXPECT_EQ(log.find(c.absent), std::string::npos) << c.skip;

        int handle = LoadSoundFileAsHandle(path.c_str(), 3, -1);
        ASSERT_NE(handle, -1) << c.skip;
        DWORD start = GetTickCount();
        ASSERT_EQ(StartSoundHandlePlayback(handle, PlayWait, 1), 0);
        // The subtraction is done in unsigned DWORD arithmetic, so it still gives the elapsed time
        // if the tick count wraps between the two reads.
        DWORD elapsed = GetTickCount() - start;
        // Wine's null device consumes faster than real time: the wait is checked
        // against the device's own end of the sound, not the wall clock.
        std::printf("level %d: Wait play of 500 ms took %lu ms\n", c.skip, static_cast<unsigned long>(elapsed));
        // The 50 ms floor only shows that the call blocked instead of returning at once; the upper
        // bound catches a wait that never ended.
        EXPECT_GE(elapsed, 50u) << c.skip << ": the play waited";
        EXPECT_LT(elapsed, KorvoTest::kWaitBackstopSeconds * 1000u)
            << c.skip << ": the Wait play of 500 ms went on past the backstop";
        EXPECT_EQ(IsSoundHandlePlaying(handle), 0);
        SoundHandleRecord *record = FindSoundHandleRecord(handle, 0);
        if (c.selector == SOUND_BACKEND_VOICES) {
            // The buffer the Wait play used is the one at currentBuffer; its playPosition must
            // have reached its length.
            const PlayBuffer &played = record->buffers[record->currentBuffer];
            EXPECT_EQ(played.playPosition, played.length) << c.skip << ": every piece had played";
            // Three overlapping plays use three voices.
            for (int play = 0; play < 3; ++play) {
                ASSERT_EQ(StartSoundHandlePlayback(handle, PlayBackground, 1), 0);
            }
            int playing = 0;
            // The playing bit is read from the status of every buffer the record holds. After the
            // three background plays there must be three buffers, and all three must be playing.
            for (int i = 0; i < record->bufferCount; ++i) {
                uint32_t status = 0;
                GetPlayBufferStatus(&record->buffers[i], &status);
                playing += (status & kBufferStatusPlaying) != 0 ? 1 : 0;
            }
            EXPECT_EQ(record->bufferCount, 3);
            EXPECT_EQ(playing, 3) << c.skip;
        } else {
            EXPECT_EQ(record->bufferCount, 1) << "DirectSound keeps the first buffer only";
        }

        // Terminating here must also end the stream thread, so that the next level's Init starts
        // from nothing; TearDown's later Term is then a second call.
        EXPECT_EQ(TermSoundOutputSystem(), 0) << c.skip;
        EXPECT_EQ(HasStreamThreadHandle(), 0);
    }
}

TEST_F(OutputChainTest, StreamSoundsPlayThroughEachLevelWithTheStreamThread)
{
    SoundWaveFormat format = MakePcmWaveFormat(2, 44100, 16);
    std::string path = SoundFakes::WriteFile(
        "stream_chain.wav", SoundFakes::WaveImage(format, SoundFakes::SinePcm16(44100, 2, 1.5, 330.0)));
    // Levels 0 to 2 are the same three back-ends as in the previous test, this time with a stream
    // sound.
    for (int skip = 0; skip < 3; ++skip) {
        SetSoundBackendSkipLevel(skip);
        SetSoundProcessorCountOverride(2);
        ASSERT_EQ(InitSoundOutputSystem(), 0) << skip;
        SoundCreateSettings settings;
        // The current create settings are copied and only dataKind is changed, so the handle is
        // loaded as a stream.
        CopySoundCreateSettings(&settings);
        settings.dataKind = STREAM_SOURCE_STREAM;
        int handle = LoadSoundFileWithSettings(&settings, path.c_str(), 1, -1, 0, nullptr);
        ASSERT_NE(handle, -1) << skip;
        ASSERT_EQ(StartSoundHandlePlayback(handle, PlayBackground, 1), 0);
        int lastPosition = 0;
        int rises = 0;
        KorvoTest::Backstop backstop("the stream's play of 1.5 s", KorvoTest::kWaitBackstopSeconds);
        // The position is polled every 5 ms. A rise is counted only when a new maximum is reached,
        // so a step backwards is never counted. For the 1.5 s sound, the top position must end
        // above 1000 ms and at most 1500 ms, after more than three rises.
        while (IsSoundHandlePlaying(handle) == 1 && !backstop.Passed()) {
            int position = GetSoundHandlePlayPositionMs(handle);
            rises += position > lastPosition ? 1 : 0;
            lastPosition = position > lastPosition ? position : lastPosition;
            Sleep(5);
        }
        EXPECT_EQ(IsSoundHandlePlaying(handle), 0) << skip << ": the stream ran to its end; " << backstop.Report();
        EXPECT_GT(rises, 3) << skip;
        EXPECT_GT(lastPosition, 1000) << skip;
        EXPECT_LE(lastPosition, 1500) << skip;

        // Looped, the same stream plays on until it is stopped.
        ASSERT_EQ(StartSoundHandlePlayback(handle, PlayLoop, 1), 0);
        Sleep(1200);
        EXPECT_EQ(IsSoundHandlePlaying(handle), 1) << skip;
        // Stopping must take effect at once: the very next query has to report that the sound is
        // not playing.
        EXPECT_EQ(StopSoundHandlePlayback(handle), 0);
        EXPECT_EQ(IsSoundHandlePlaying(handle), 0) << skip;
        EXPECT_EQ(TermSoundOutputSystem(), 0) << skip;
    }
}

TEST_F(OutputChainTest, WithoutAnyBackEndEverySoundCallFails)
{
    // Level 3 passes over every back-end, so Init fails after logging both interface failures in
    // order.
    SetSoundBackendSkipLevel(3);
    EXPECT_EQ(InitSoundOutputSystem(), -1);
    EXPECT_TRUE(LogHasInOrder(KorvoTest::ReadLogFile(),
                              {"XAudio2インターフェースの取得に失敗しました", "DirectSoundインターフェースの取得に失敗しました"}));
    SoundFakes::WriteFile("none.wav", SoundFakes::WaveImage(MakePcmWaveFormat(1, 8000, 16), std::vector<uint8_t>(800)));
    int handle = LoadSoundFileAsHandle("none.wav", 1, -1);
    // The failed load returns -1, and that handle is passed on to every call below; each one must
    // return -1, as must the calls that take no handle.
    EXPECT_EQ(handle, -1);
    EXPECT_EQ(StartSoundHandlePlayback(handle, PlayWait, 1), -1);
    EXPECT_EQ(StopSoundHandlePlayback(handle), -1);
    EXPECT_EQ(IsSoundHandlePlaying(handle), -1);
    EXPECT_EQ(GetSoundHandleLengthMs(handle), -1);
    EXPECT_EQ(RefillAllStreamSounds(), -1);
    EXPECT_EQ(SetSoundHandlesPaused(1), -1);
    EXPECT_EQ(SetSoftSoundPlayersPaused(0), -1);
    EXPECT_EQ(TermSoundOutputSystem(), -1);
}
