// MS ADPCM blocks whose headers no codec can read.

#include "sound/decode/ms_adpcm_blocks.h"

#include <cstring>

namespace Korvo {

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

// A block of zeros decodes to silence: pair 0 predicts 0 from samples of 0,
// and codes of 0 add nothing to it
int SilenceMsAdpcmBlocksOfNoPair(unsigned char *data, int bytes, int blockAlign, int channels)
{
    int silenced = 0;
    for (int block = 0; blockAlign >= channels && bytes - block >= blockAlign; block += blockAlign) {
        unsigned char *header = data + block;
        bool damaged = false;
        for (int channel = 0; channel < channels; ++channel) {
            damaged = damaged || header[channel] >= kMsAdpcmStandardPairs;
        }
        if (damaged) {
            std::memset(header, 0, static_cast<size_t>(blockAlign));
            ++silenced;
        }
    }
    return silenced;
}

} // namespace Korvo
