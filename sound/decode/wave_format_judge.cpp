// What a WAVE format's rate, channels, block align and bits may be, and the
// fields of its block codec behind them.

#include "sound/decode/wave_format_judge.h"
#include "sound/decode/ms_adpcm_blocks.h"

#include "core/log/error_log.h"

#include <algorithm>
#include <cstring>

namespace Korvo {

// ---------------------------------------------------------------------------
// Defines
// ---------------------------------------------------------------------------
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
constexpr int kGsm610BlockSamples = 320;
// Where the fields behind the plain record lie in a "fmt " chunk: its extra
// size, then samples per block (each block codec's), then MS ADPCM's count of
// coefficient pairs and the pairs (4 bytes each), the standard ones at least.
constexpr int kExtraSizeOffset = 16;
constexpr int kSamplesPerBlockOffset = 18;
constexpr int kCoefficientCountOffset = 20;
constexpr int kMsAdpcmCoefficientBytes = 4;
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

// Samples one block of a block codec holds, as its block align, channels and
// bits give them (the header's samples, then the codes that fill the block);
// 0 for other tags. The align has room for the headers (BlockAndBitsFitTag).
static int SamplesPerBlockOfTag(const SoundWaveFormat &format)
{
    const int channels = format.channels;
    const int block = format.blockAlign;
    switch (format.formatTag) {
    case kWaveFormatMsAdpcm:
        return (block - kMsAdpcmHeaderBytes * channels) * 2 / channels + 2;
    case kWaveFormatImaAdpcm:
        return (block - kImaAdpcmHeaderBytes * channels) * 8 / (format.bitsPerSample * channels) + 1;
    case kWaveFormatGsm610:
        return kGsm610BlockSamples;
    default:
        return 0;
    }
}

// A 16-bit field of the chunk's kept bytes; 0 past them
static unsigned ChunkField(const unsigned char *chunk, int kept, int offset)
{
    return offset + 2 <= kept ? static_cast<unsigned>(chunk[offset] | chunk[offset + 1] << 8) : 0u;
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

// The extra size holds the fields and the chunk the extra size; then samples
// per block, then MS ADPCM's table
bool BlockCodecFieldsFit(const unsigned char *chunk, int kept, uint32_t chunkSize)
{
    SoundWaveFormat format{};
    std::memcpy(&format, chunk, static_cast<size_t>(std::min(kept, kWaveFormatBytes)));
    const int samples = SamplesPerBlockOfTag(format);
    if (samples == 0) {
        return true;
    }
    const bool msAdpcm = format.formatTag == kWaveFormatMsAdpcm;
    const unsigned needed = msAdpcm ? 4u + kMsAdpcmStandardPairs * kMsAdpcmCoefficientBytes : 2u;
    const unsigned extra = chunkSize >= kWaveFormatBytes ? ChunkField(chunk, kept, kExtraSizeOffset) : 0u;
    if (extra < needed || chunkSize - kWaveFormatBytes < extra) {
        AppendLogLineFormat("WAVE ファイルの fmt チャンク（%u バイト）の拡張サイズ %u はフォーマット 0x%04x の %u バイトの欄を収めていません",
                            static_cast<unsigned>(chunkSize), extra, format.formatTag, needed);
        return false;
    }
    // 3-bit IMA ADPCM's codes fill the block in groups of 32 samples, which
    // writers round their own ways: what the block holds bounds it.
    const unsigned given = ChunkField(chunk, kept, kSamplesPerBlockOffset);
    const bool upTo = format.formatTag == kWaveFormatImaAdpcm && format.bitsPerSample == 3;
    if (upTo ? given == 0 || given > static_cast<unsigned>(samples) : given != static_cast<unsigned>(samples)) {
        AppendLogLineFormat("WAVE ファイルの 1 ブロックのサンプル数 %u はブロックサイズ %d とチャンネル数 %d のもの（%d）ではありません",
                            given, format.blockAlign, format.channels, samples);
        return false;
    }
    const unsigned pairs = ChunkField(chunk, kept, kCoefficientCountOffset);
    if (msAdpcm && (pairs < kMsAdpcmStandardPairs || 4u + pairs * kMsAdpcmCoefficientBytes > extra)) {
        AppendLogLineFormat("WAVE ファイルの MS ADPCM の係数 %u 組は標準の %d 組に足りないか拡張サイズ %u を越えています",
                            pairs, kMsAdpcmStandardPairs, extra);
        return false;
    }
    return true;
}

// GSM 6.10's derived fields, from its rate
void SettleBlockCodecFormat(SoundWaveFormat *format)
{
    if (format->formatTag == kWaveFormatGsm610) {
        format->bitsPerSample = 0;
        format->avgBytesPerSec = static_cast<uint32_t>(static_cast<uint64_t>(format->samplesPerSec) *
                                                       kGsm610BlockBytes / kGsm610BlockSamples);
    }
}

} // namespace Korvo
