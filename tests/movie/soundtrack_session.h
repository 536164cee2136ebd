// The set-up of the host tests of Theora movies with a soundtrack: the movie
// kind and colour tables, and the sound system on the sound tests' fake ring,
// whose play cursor the tests move.
#pragma once

#include "movie/movie_handle.h"
#include "movie/startup_entries.h"
#include "core/threads/thread_record.h"
#include "sound/public_api.h"
#include "sound/handles/sound_handle.h"
#include "sound/handles/stream_sound.h"
#include "tests/sound/sound_fakes.h"
#include "tools/theoramovie/theora_movie_writer.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace SoundtrackSession {

inline void Start()
{
    ASSERT_EQ(SoundFakes::StartWith(SoundFakes::BufferBackend()), 0);
    ASSERT_EQ(Korvo::InitMovieHandleType(), 0);
    Korvo::BuildTheoraYuvTables();
}

inline void End()
{
    EXPECT_EQ(Korvo::TermMovieHandleType(), 0);
    SoundFakes::Stop();
}

// Plays ms of the soundtrack through the newest ring, a refill every hundredth
// of a second; the bytes the ring played.
inline int64_t Play(int soundtrack, int ms)
{
    const Korvo::SoundHandleRecord *sound = Korvo::FindSoundHandleRecord(soundtrack, 0);
    const uint32_t bytes = sound->format.samplesPerSec / 100 * sound->format.blockAlign;
    int64_t played = 0;
    for (int at = 0; at < ms; at += 10) {
        played += static_cast<int64_t>(SoundFakes::AdvanceBuffer(SoundFakes::Buffers.back(), bytes).size());
        Korvo::RefillAllStreamSounds();
    }
    return played;
}

// The start of the frame on show and the length of a frame, on the movie's clock (µs)
inline double StartOfFrameOnShowUs(Korvo::MovieHandleRecord *record, double *frameUs)
{
    Korvo::TheoraMovieInfo info;
    Korvo::GetTheoraMovieInfo(record->player, &info);
    *frameUs = 1000000.0 / info.framesPerSecond;
    return Korvo::GetTheoraCurrentFrame(record->player) * *frameUs;
}

// The movie's clock put just after the start of the frame on show: the next
// look at it finds that frame due, unless the machine holds the test for most
// of a frame meanwhile.
inline void HoldClockInFrameOnShow(Korvo::MovieHandleRecord *record)
{
    double frameUs = 0;
    const double start = StartOfFrameOnShowUs(record, &frameUs);
    record->clockStartUs = Korvo::GetMicrosecondClock() - static_cast<uint64_t>(start + 1000);
}

// One step of play: 10 ms of sound while the soundtrack sounds, else 10 ms of
// the clock, which a step takes no further than the frame after the one on
// show (a busy machine holding the test between two steps skips no frame).
inline void Tick(int movie, Korvo::MovieHandleRecord *record)
{
    if (Korvo::IsSoundHandlePlaying(record->soundtrack) == 1) {
        Play(record->soundtrack, 10);
    } else {
        Korvo::SleepMilliseconds(10);
        double frameUs = 0;
        const uint64_t furthest = static_cast<uint64_t>(StartOfFrameOnShowUs(record, &frameUs) + 1.5 * frameUs);
        const uint64_t now = Korvo::GetMicrosecondClock();
        if (now - record->clockStartUs > furthest) {
            record->clockStartUs = now - furthest;
        }
    }
    ASSERT_EQ(Korvo::StepMoviePlayback(movie, 0), 0);
}

// Writes a Theora movie of `frames` with a soundtrack of `soundFrames` frames'
// length (-1: as long as the picture) and opens it; the handle, or -1 when it
// could not be written or opened, or has no soundtrack.
inline int OpenMovieWithSoundtrack(const char *path, int frames, int soundFrames = -1)
{
    Korvo::TheoraMovieRecipe recipe;
    recipe.frames = frames;
    recipe.withSound = 1;
    recipe.soundFrames = soundFrames;
    if (!Korvo::WriteTheoraMovieFile(recipe, path)) {
        return -1;
    }
    const int movie = Korvo::CreateMovieHandleFromFile(nullptr, path, nullptr, nullptr, 0, nullptr);
    if (movie != -1 && Korvo::GetMovieHandleRecord(movie)->soundtrack == -1) {
        return -1;
    }
    return movie;
}

// Table-driven tests whose cases each run in a session of their own.
template <class Case>
class CaseTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override { Start(); }
    void TearDown() override { End(); }
};

} // namespace SoundtrackSession
