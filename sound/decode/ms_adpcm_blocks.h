// The blocks of MS ADPCM data as the platform's codecs read them: a header for
// each channel (the coefficient pair's number, the step, two samples), then
// the 4-bit codes.
#pragma once

#include <cstdint>

namespace Korvo {

// ---------------------------------------------------------------------------
// Defines
// ---------------------------------------------------------------------------
// The coefficient pairs every codec has (numbers 0..6), which every encoder
// writes into the format and uses.
constexpr uint8_t kMsAdpcmStandardPairs = 7;

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------
// Turn every whole block whose header names a coefficient pair beyond the 7
// standard ones (a damaged block: no encoder writes it) into a block of
// silence; how many were. The codecs index their table with that number:
// Wine's stops the conversion call there and drops the rest of the call's
// output, so the sound would end short of the length every road counts.
int SilenceMsAdpcmBlocksOfNoPair(unsigned char *data, int bytes, int blockAlign, int channels);

} // namespace Korvo
