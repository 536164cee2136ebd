// A conversion whose reader fails a seek after its open reads nothing more: the
// reader stands nowhere known, and bytes from there would play as the sound's.
// Only a seek the reader carries out gives data again, also one back to where
// the output stood before the failure.

#include "sound/decode/sound_decode.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Korvo;

namespace {

// A reader of endless data of 0x5A whose seeks fail while `seeksFail` is set.
bool seeksFail = true;

int EndlessBlock(AudioDecodeState *state)
{
    std::memset(state->block, 0x5A, static_cast<size_t>(state->blockSize));
    return state->blockSize;
}

int SeekUnlessFailing(AudioDecodeState *, int)
{
    return seeksFail ? -1 : 0;
}

int UnknownLength(AudioDecodeState *)
{
    return -1;
}

void EndNothing(AudioDecodeState *) {}

const AudioReaderOps FailingSeekReader = {0, AUDIO_READER_MEMORY_PCM, nullptr, EndlessBlock, SeekUnlessFailing,
                                          UnknownLength, EndNothing};

TEST(DecodeSeekFailureTest, NothingIsReadAfterASeekTheReaderFailed)
{
    unsigned char block[64];
    AudioDecodeState state;
    std::memset(&state, 0, sizeof(state));
    state.reader = &FailingSeekReader;
    state.format = MakePcmWaveFormat(1, 8000, 16);
    state.block = block;
    state.blockSize = static_cast<int>(sizeof(block));
    state.ready = 1;
    unsigned char out[100];
    seeksFail = true;
    ASSERT_EQ(ReadDecodedBytes(&state, out, 100), 100); // as opened

    EXPECT_EQ(SeekDecodedSamplesExactly(&state, 0), -1);
    EXPECT_EQ(ReadDecodedBytes(&state, out, 100), 0);
    // Back to the place the output had reached: the reader is asked, and fails again.
    EXPECT_EQ(SeekDecodedSamplesExactly(&state, 50), -1);
    EXPECT_EQ(ReadDecodedBytes(&state, out, 100), 0);
    EXPECT_EQ(SeekDecodedSamples(&state, 50), -1);
    EXPECT_EQ(ReadDecodedBytes(&state, out, 100), 0);

    seeksFail = false;
    EXPECT_EQ(SeekDecodedSamplesExactly(&state, 50), 0);
    EXPECT_EQ(ReadDecodedBytes(&state, out, 100), 100);
}

} // namespace
