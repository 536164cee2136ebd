// The fields of a WAVE file's "fmt " chunk judged before any reader tries the
// file: a format that no reader could read right and no output device could
// play is refused by the chunk walk at once, instead of going from reader to
// reader and at last to the platform's media graph, which may wait out its
// bound on it or deliver a wrong sound.
#pragma once

#include "sound/wave_format.h"

#include <cstdint>

namespace Korvo {

// ---------------------------------------------------------------------------
// Defines
// ---------------------------------------------------------------------------
// Sample rates the output back-ends take: DirectSound's buffers 100-200,000 Hz
// (XAudio2's voices 1,000-200,000 Hz lie within).
constexpr uint32_t kLowestPlayableRate = 100;
constexpr uint32_t kHighestPlayableRate = 200000;
// Channels of XAudio2's voices, the widest the back-ends take.
constexpr int kMostPlayableChannels = 64;

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------
// Whether a format can be played at all: its rate and channels within the
// devices' range, its block align and bits those its tag has (plainTag: the
// tag of the data, an extensible format's sub-format's); when not, the reason
// is logged and false returned. Tags the library knows nothing of pass.
bool WaveFormatIsPlayable(const SoundWaveFormat &format, uint16_t plainTag);
// The least data that holds a whole unit of the format's codec, in bytes: its
// block align; a G.726 block of 8 code words (the codec's packing, whatever
// smaller block align a writer gives); 1 for MPEG frames, which block align
// does not measure
int WaveFormatUnitBytes(const SoundWaveFormat &format, uint16_t plainTag);
// Whether the fields a block codec divides by or indexes with, behind the
// plain record of its "fmt " chunk, are those its block align and channels
// give: MS and IMA ADPCM's and GSM 6.10's samples per block, MS ADPCM's
// coefficient table; the codecs take them as they stand (a 0 divides, too
// many read past the block, a missing table is read from beyond the record).
// chunk: the chunk's first bytes (kept of them: at least 22 where the chunk
// has them), chunkSize: its whole size. When not, the field is logged and false
// returned; other tags pass.
bool BlockCodecFieldsFit(const unsigned char *chunk, int kept, uint32_t chunkSize);
// Set the fields of a block codec's format that its decoding reads nothing
// from but the platform's codec checks against figures of its own: GSM 6.10's
// bits per sample (0) and byte rate (65 bytes per 320 samples, truncated),
// which writers round their own ways and damage leaves anything. Refused
// there, the file went on to the media graph, which waits out its bound on
// some of them. Other tags stay as they are.
void SettleBlockCodecFormat(SoundWaveFormat *format);

} // namespace Korvo
