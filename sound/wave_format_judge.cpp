// What a WAVE format's rate, channels, block align and bits may be.

#include "sound/wave_format_judge.h"

#include "core/log/error_log.h"

namespace Korvo {

// ---------------------------------------------------------------------------
// Defines
// ---------------------------------------------------------------------------
constexpr uint16_t kWaveFormatMsAdpcm = 2;
constexpr uint16_t kWaveFormatALaw = 6;
constexpr uint16_t kWaveFormatMuLaw = 7;
constexpr uint16_t kWaveFormatImaAdpcm = 0x11;
constexpr uint16_t kWaveFormatGsm610 = 0x31;
// G.721 (G.726 at 32 kbit/s) and the two tags writers give G.726.
constexpr uint16_t kWaveFormatG721 = 0x40;
constexpr uint16_t kWaveFormatG726 = 0x45;
constexpr uint16_t kWaveFormatG726Adpcm = 0x64;
// Bytes of an ADPCM block's header for each channel.
constexpr int kMsAdpcmHeaderBytes = 7;
constexpr int kImaAdpcmHeaderBytes = 4;
// Bytes of a GSM 6.10 block (two frames of 160 samples, mono).
constexpr int kGsm610BlockBytes = 65;
// Code words of a G.726 block: 8 words of 2 to 5 bits fill that many bytes.
constexpr int kG726BlockWords = 8;

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static bool IsG726Tag(uint16_t tag)
{
    return tag == kWaveFormatG721 || tag == kWaveFormatG726 || tag == kWaveFormatG726Adpcm;
}

// Whether the block align and bits are ones the tag has. Integer PCM: whole
// bytes per channel, up to 8, holding the bits (0: the block align alone
// tells, as readers of old files take it); float: 32 or 64 bits; G.711: one
// byte per channel; the ADPCM kinds: their bits and room for each channel's
// block header; GSM 6.10: mono blocks of 65 bytes; G.726: 2 to 5 bits (G.721: 4).
static bool BlockAndBitsFitTag(const SoundWaveFormat &format, uint16_t tag)
{
    const int channels = format.channels;
    const int block = format.blockAlign;
    const int bits = format.bitsPerSample;
    switch (tag) {
    case kWaveFormatPcm: {
        int sampleBytes = block / channels;
        return block % channels == 0 && sampleBytes >= 1 && sampleBytes <= 8 && bits <= 8 * sampleBytes;
    }
    case kWaveFormatIeeeFloat:
        return (bits == 32 || bits == 64) && block == channels * bits / 8;
    case kWaveFormatALaw:
    case kWaveFormatMuLaw:
        return block == channels;
    case kWaveFormatMsAdpcm:
        return bits == 4 && block >= kMsAdpcmHeaderBytes * channels;
    case kWaveFormatImaAdpcm:
        return (bits == 3 || bits == 4) && block > kImaAdpcmHeaderBytes * channels &&
               block % (kImaAdpcmHeaderBytes * channels) == 0;
    case kWaveFormatGsm610:
        return channels == 1 && block == kGsm610BlockBytes;
    case kWaveFormatG721:
        return bits == 4;
    case kWaveFormatG726:
    case kWaveFormatG726Adpcm:
        return bits >= 2 && bits <= 5;
    default:
        return true;
    }
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

// Rate, channels, then the tag's own shape
bool WaveFormatIsPlayable(const SoundWaveFormat &format, uint16_t plainTag)
{
    if (format.samplesPerSec < kLowestPlayableRate || format.samplesPerSec > kHighestPlayableRate) {
        AppendLogLineFormat("WAVE ファイルのサンプリングレート %u Hz はどの出力デバイスでも再生できません",
                            static_cast<unsigned>(format.samplesPerSec));
        return false;
    }
    if (format.channels == 0 || format.channels > kMostPlayableChannels) {
        AppendLogLineFormat("WAVE ファイルのチャンネル数 %d はどの出力デバイスでも再生できません", format.channels);
        return false;
    }
    if (!BlockAndBitsFitTag(format, plainTag)) {
        AppendLogLineFormat("WAVE ファイルのブロックサイズ %d とビット数 %d はフォーマット 0x%04x のものではありません",
                            format.blockAlign, format.bitsPerSample, plainTag);
        return false;
    }
    return true;
}

// Block align, or what the codec's own unit is
int WaveFormatUnitBytes(const SoundWaveFormat &format, uint16_t plainTag)
{
    if (IsMpegWaveTag(plainTag)) {
        return 1;
    }
    int unit = format.blockAlign > 0 ? format.blockAlign : 1;
    if (IsG726Tag(plainTag)) {
        int block = format.bitsPerSample * kG726BlockWords / 8 * format.channels;
        unit = block > unit ? block : unit;
    }
    return unit;
}

} // namespace Korvo
