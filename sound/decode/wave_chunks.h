// The RIFF WAVE chunk walk shared by the WAVE readers, and small input helpers
// of the readers.
#pragma once

#include "sound/decode/sound_decode.h"

namespace Korvo {

// ---------------------------------------------------------------------------
// Defines
// ---------------------------------------------------------------------------
// An extensible "fmt " chunk: the plain record, valid bits, channel mask, then
// the sub-format GUID, whose first two bytes are the plain tag it stands for.
constexpr uint16_t kWaveFormatExtensible = 0xFFFE;
constexpr int kExtensibleFormatBytes = 40;
constexpr int kSubFormatOffset = 24;

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------
// Read exactly bytes from the input; false on a short read
bool ReadDecodeInput(AudioDecodeState *state, void *buffer, int bytes);
// The input's size in bytes (the input is left at 0); -1 when it cannot be measured
int MeasureDecodeInput(AudioDecodeState *state);
// Read the whole input into a new tracked block; null on failure
unsigned char *ReadWholeDecodeInput(AudioDecodeState *state, int *size);
// "RIFF"/"WAVE", chunks up to "fmt " (its first bytes into the source format),
// then chunks up to "data"; fills the chunk positions (a data chunk cut to the
// input's end) and leaves the input at the data. 0; -1 when the input is no
// RIFF WAVE file; kReaderRefusesInput (logged) for a WAVE file that is cut or
// damaged before its data, whose format nothing can play or whose codec's
// fields disagree with its block (wave_format_judge.h),
// or whose data holds less than one block of its format: there is nothing in
// it to play, for any reader
int WalkWaveChunks(AudioDecodeState *state);
// The tag a "fmt " chunk's data is in, from its first bytes: its own, or the
// one an extensible chunk's sub-format stands for (0 when it stands for none)
uint16_t PlainWaveFormatTag(const unsigned char *format, int bytes);
// Whether bytes begin with a RIFF WAVE or a Wave64 header: such a file is no
// MPEG audio, whatever byte pairs its samples hold
bool StartsWithWaveHeader(const unsigned char *data, int size);

} // namespace Korvo
