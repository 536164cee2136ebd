// Generated sound files and the stand-in compression manager of the conversion tests.

#include "sound_test_files.h"

#include "core/memory/tracked_alloc.h"
#include "core/streams/stream_table.h"

#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

using namespace Korvo;

namespace SoundTestFiles {

namespace {

// Appends the value as four little-endian bytes, lowest first: 0x12345678 becomes 78 56 34 12.
void PutLe32(std::vector<uint8_t> &out, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

// The stand-in codec: one stream remembers its source format.
std::map<K_HACMSTREAM, SoundWaveFormat> FakeStreams;
// Handles start at 1 and grow with each open without reuse, so a closed handle never comes back
// into FakeStreams.
K_HACMSTREAM NextFakeStream = 1;
// These two hold the real function table and its loaded flag between InstallFakeAcm and
// RemoveFakeAcm.
AcmFunctionTable SavedTable;
int SavedLoaded = 0;

// Input bytes of one unit: a whole source block for every channel.
uint32_t FakeUnit(const SoundWaveFormat &source)
{
    // For example, blockAlign 2 with 1 channel gives 2-byte units, and blockAlign 4 with 2
    // channels gives 8-byte units.
    return static_cast<uint32_t>(source.blockAlign) * source.channels;
}

// Any tag other than 0xFFFF gets a 16-bit PCM destination with the source's channels and rate. The
// remaining arguments are ignored.
uint32_t KORVO_ACM_CALL FakeSuggest(uintptr_t, SoundWaveFormat *source, SoundWaveFormat *dest, uint32_t, uint32_t)
{
    if (source->formatTag == 0xFFFF) {
        return 1; // a tag no codec knows
    }
    *dest = MakePcmWaveFormat(source->channels, static_cast<int>(source->samplesPerSec), 16);
    return 0;
}
// Only the source format is recorded. FakeConvert and FakeSize look it up with map::at, which
// throws for a handle that was never opened or is already closed.
uint32_t KORVO_ACM_CALL FakeOpen(K_HACMSTREAM *stream, uintptr_t, SoundWaveFormat *source, SoundWaveFormat *,
                                 void *, uintptr_t, uintptr_t, uint32_t)
{
    *stream = NextFakeStream++;
    FakeStreams[*stream] = *source;
    return 0;
}
// Returns 1 for a handle that is not open, such as one being closed a second time.
uint32_t KORVO_ACM_CALL FakeClose(K_HACMSTREAM stream, uint32_t)
{
    return FakeStreams.erase(stream) == 1 ? 0 : 1;
}
// Writes 50 whatever metric is asked for.
uint32_t KORVO_ACM_CALL FakeMetrics(uintptr_t, uint32_t, void *value)
{
    *static_cast<uint32_t *>(value) = 50;
    return 0;
}
// Installed in two slots of the table. It succeeds only for an open handle and does nothing else.
uint32_t KORVO_ACM_CALL FakeHeader(K_HACMSTREAM stream, K_ACMSTREAMHEADER *, uint32_t)
{
    return FakeStreams.count(stream) == 1 ? 0 : 1;
}
// Takes whole units, bounded by the source length and by half the destination. Each input byte
// becomes the high byte of a sample whose low byte is 0. For example, with a 4-byte unit, 100
// source bytes and 150 destination bytes: min(100, 75) = 75, rounded down to 72 bytes read and 144
// written. Input 0x40 is written as 00 40.
uint32_t KORVO_ACM_CALL FakeConvert(K_HACMSTREAM stream, K_ACMSTREAMHEADER *header, uint32_t)
{
    uint32_t unit = FakeUnit(FakeStreams.at(stream));
    uint32_t take = std::min(header->cbSrcLength, header->cbDstLength / 2) / unit * unit;
    for (uint32_t i = 0; i < take; ++i) {
        header->pbDst[2 * i] = 0;
        header->pbDst[2 * i + 1] = header->pbSrc[i];
    }
    header->cbSrcLengthUsed = take;
    header->cbDstLengthUsed = 2 * take;
    return 0;
}
// Matches FakeConvert's ratio. With a 4-byte unit, the destination flag and 150 give 150/2 = 75,
// rounded down to 72. Any other flag with 75 gives 72 × 2 = 144.
uint32_t KORVO_ACM_CALL FakeSize(K_HACMSTREAM stream, uint32_t in, uint32_t *out, uint32_t flags)
{
    uint32_t unit = FakeUnit(FakeStreams.at(stream));
    *out = flags == kAcmStreamSizeDestination ? in / 2 / unit * unit : in / unit * unit * 2;
    return 0;
}

} // namespace

// Encodes interleaved 16-bit PCM read in host byte order as Ogg Vorbis, VBR quality 0.4, stream
// serial 1. The three header packets go onto pages first, and the audio pages follow.
std::vector<uint8_t> OggImage(const std::vector<uint8_t> &pcm16, int channels, int rate)
{
    vorbis_info info;
    vorbis_info_init(&info);
    vorbis_encode_init_vbr(&info, channels, rate, 0.4f);
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);
    std::vector<uint8_t> out;
    ogg_page page;
    auto takePages = [&](bool flush) {
        while ((flush ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page)) != 0) {
            out.insert(out.end(), page.header, page.header + page.header_len);
            out.insert(out.end(), page.body, page.body + page.body_len);
        }
    };
    ogg_packet header, commentPacket, codebooks;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentPacket, &codebooks);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentPacket);
    ogg_stream_packetin(&stream, &codebooks);
    // Flushing here ends the header pages, so the first audio packet starts on a fresh page, as
    // Vorbis streams require.
    takePages(true);

    // Bytes of a trailing partial frame are ignored.
    int frames = static_cast<int>(pcm16.size() / 2 / channels);
    // Chunks of 1024 frames, then an empty one that ends the stream.
    for (int at = 0;; at += 1024) {
        // With 2500 frames the chunks are 1024, 1024 and 452, then 0.
        int count = std::max(0, std::min(1024, frames - at));
        if (count > 0) {
            float **buffer = vorbis_analysis_buffer(&dsp, count);
            for (int i = 0; i < count; ++i) {
                for (int c = 0; c < channels; ++c) {
                    int16_t value;
                    std::memcpy(&value, &pcm16[2 * (static_cast<size_t>(at + i) * channels + c)], 2);
                    // Scales to [-1, 1). For example, -32768 becomes -1.0.
                    buffer[c][i] = value / 32768.0f;
                }
            }
        }
        // A count of 0 tells the encoder that input has ended, so it emits its last blocks and
        // marks the end of the stream.
        vorbis_analysis_wrote(&dsp, count);
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&stream, &packet);
                takePages(false);
            }
        }
        // The loop breaks only after the zero-count pass, so the final packets have already been
        // drained into pages.
        if (count == 0) {
            break;
        }
    }
    // Writes out whatever partial page is still pending.
    takePages(true);
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

namespace {

// Ogg pages: where each starts, with its header and body lengths.
struct OggPageSpan {
    size_t start;
    size_t headerBytes;
    size_t bodyBytes;
};

// Each page has a fixed 27-byte header plus one lacing byte per segment, with the segment count at
// offset 26. The body is the sum of the lacing values. For example, lacing values 255, 255 and 10
// give a 30-byte header and a 520-byte body, and the next page starts 550 bytes on. The walk stops
// at the first spot that is not "OggS" or has fewer than 27 bytes left.
std::vector<OggPageSpan> OggPages(const std::vector<uint8_t> &image)
{
    std::vector<OggPageSpan> pages;
    size_t at = 0;
    while (at + 27 <= image.size() && std::memcmp(&image[at], "OggS", 4) == 0) {
        size_t segments = image[at + 26];
        size_t body = 0;
        for (size_t i = 0; i < segments && at + 27 + i < image.size(); ++i) {
            body += image[at + 27 + i];
        }
        pages.push_back({at, 27 + segments, body});
        at += 27 + segments + body;
    }
    return pages;
}

// Flushes every pending packet, so even a partly filled page is written.
void AppendPages(ogg_stream_state *stream, std::vector<uint8_t> *out)
{
    ogg_page page;
    while (ogg_stream_flush(stream, &page) != 0) {
        out->insert(out->end(), page.header, page.header + page.header_len);
        out->insert(out->end(), page.body, page.body + page.body_len);
    }
}

} // namespace

// Puts the real identification and comment headers and the caller's bytes as packet 2 into the
// stream. The codebooks packet made by the encoder is left out.
std::vector<uint8_t> OggImageWithSetup(const std::vector<uint8_t> &setupPacket)
{
    vorbis_info info;
    vorbis_info_init(&info);
    vorbis_encode_init_vbr(&info, 1, 8000, 0.4f);
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    ogg_packet header, commentPacket, codebooks;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentPacket, &codebooks);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentPacket);
    ogg_packet setup{};
    setup.packet = const_cast<unsigned char *>(setupPacket.data());
    setup.bytes = static_cast<long>(setupPacket.size());
    setup.packetno = 2;
    ogg_stream_packetin(&stream, &setup);
    std::vector<uint8_t> out;
    // This flush ends the header pages before the audio packet is added.
    AppendPages(&stream, &out);
    // An audio packet of mode 0; the decoder need not make sense of it.
    unsigned char audioBytes[4] = {0, 0, 0, 0};
    ogg_packet audio{};
    audio.packet = audioBytes;
    audio.bytes = 4;
    // The final packet marks the end of the stream, and its page carries granule position 64.
    audio.e_o_s = 1;
    audio.granulepos = 64;
    audio.packetno = 3;
    ogg_stream_packetin(&stream, &audio);
    AppendPages(&stream, &out);
    ogg_stream_clear(&stream);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

// `first` is the offset of the first byte-5-then-"vorbis" marker, or image.size() if there is
// none. `end` becomes the end of the page that holds that offset and stays at `first` when no page
// does.
void FindOggSetupPacket(const std::vector<uint8_t> &image, size_t *first, size_t *end)
{
    const uint8_t marker[7] = {5, 'v', 'o', 'r', 'b', 'i', 's'};
    *first = std::search(image.begin(), image.end(), marker, marker + 7) - image.begin();
    *end = *first;
    for (const OggPageSpan &page : OggPages(image)) {
        if (page.start <= *first && *first < page.start + page.headerBytes + page.bodyBytes) {
            *end = page.start + page.headerBytes + page.bodyBytes;
        }
    }
}

// The ogg_page fields point into the image, so ogg_page_checksum_set rewrites each checksum in
// place. An edit must leave the lacing bytes consistent, because OggPages reads the page lengths
// from them.
void FixOggPageChecksums(std::vector<uint8_t> *image)
{
    for (const OggPageSpan &span : OggPages(*image)) {
        ogg_page page;
        page.header = image->data() + span.start;
        page.header_len = static_cast<long>(span.headerBytes);
        page.body = image->data() + span.start + span.headerBytes;
        page.body_len = static_cast<long>(span.bodyBytes);
        ogg_page_checksum_set(&page);
    }
}

// Writes the granule little-endian at offset 6 of the last page's header. For example, -1 becomes
// eight 0xFF bytes. The checksums are then recomputed, since the edit invalidates that page's
// checksum.
void SetLastOggGranule(std::vector<uint8_t> *image, int64_t granule)
{
    size_t last = OggPages(*image).back().start;
    for (int i = 0; i < 8; ++i) {
        (*image)[last + 6 + i] = static_cast<uint8_t>(static_cast<uint64_t>(granule) >> (8 * i));
    }
    FixOggPageChecksums(image);
}

// The RIFF size counts "WAVE", the "fmt " chunk with its pad byte and the "data" chunk. For
// example, a 16-byte format with 100 data bytes gives 4+8+16+0+8+100 = 136. A 17-byte format adds
// one pad byte, while its chunk size stays 17.
std::vector<uint8_t> WaveImageWithFormat(const std::vector<uint8_t> &formatBytes, const std::vector<uint8_t> &data)
{
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
    PutLe32(out, static_cast<uint32_t>(4 + 8 + formatBytes.size() + (formatBytes.size() & 1) + 8 + data.size()));
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLe32(out, static_cast<uint32_t>(formatBytes.size()));
    out.insert(out.end(), formatBytes.begin(), formatBytes.end());
    if (formatBytes.size() & 1) {
        out.push_back(0);
    }
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    PutLe32(out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// The ID3v2 tag is a 10-byte header, 20 body bytes of 0xFF and a 10-byte "3DI" footer. Frame i is
// filled with the byte i+1 after its header, so each frame can be told apart (as a byte, frame 255
// wraps to 0). The ID3v1 trailer is "TAG" plus 125 bytes, 128 in all.
std::vector<uint8_t> Mp3Image(int frames, bool id3v2WithFooter, bool id3v1Trailer)
{
    std::vector<uint8_t> out;
    if (id3v2WithFooter) {
        // Version 4, footer flag, 20 bytes of body: 10 + 20 + 10 bytes in all.
        out = {'I', 'D', '3', 4, 0, 0x10, 0, 0, 0, 20};
        out.resize(30, 0xFF); // a sync-looking body must not be taken for audio
        out.insert(out.end(), {'3', 'D', 'I', 4, 0, 0x10, 0, 0, 0, 20});
    }
    for (int i = 0; i < frames; ++i) {
        // MPEG-1 layer III, 128 kbit/s, 44100 Hz, no padding: 417 bytes.
        size_t at = out.size();
        out.insert(out.end(), {0xFF, 0xFB, 0x90, 0x00});
        out.resize(at + 417, static_cast<uint8_t>(i + 1));
    }
    if (id3v1Trailer) {
        out.insert(out.end(), {'T', 'A', 'G'});
        out.resize(out.size() + 125, 0xFF);
    }
    return out;
}

// Calls must pair with RemoveFakeAcm. A second install before removal would save the fake table as
// the real one.
void InstallFakeAcm()
{
    SavedTable = AcmFunctions;
    SavedLoaded = AcmFunctionsLoaded;
    AcmFunctions = {FakeSuggest, FakeOpen, FakeClose, FakeMetrics, FakeHeader, FakeConvert, FakeHeader, FakeSize};
    AcmFunctionsLoaded = 1;
}

// Clears the recorded streams but leaves NextFakeStream as it is, so handle numbers keep rising
// across installs.
void RemoveFakeAcm()
{
    AcmFunctions = SavedTable;
    AcmFunctionsLoaded = SavedLoaded;
    FakeStreams.clear();
}

// If setup fails, the memory stream is freed here. Otherwise EndDecodeOverImage frees it.
bool SetupDecodeOverImage(AudioDecodeState *state, const std::vector<uint8_t> &image, int mask, int oggBytesPerSample)
{
    MemoryReadStream *memory = OpenMemoryReadStream(image.data(), static_cast<int>(image.size()));
    if (SetupSoundDecode(state, GetMemoryStreamOpsTable(), reinterpret_cast<uintptr_t>(memory), mask,
                         oggBytesPerSample, 0) != 0) {
        FreeMemoryReadStream(memory);
        return false;
    }
    return true;
}

void EndDecodeOverImage(AudioDecodeState *state)
{
    // The stream pointer is read from streamData first and freed only after EndSoundDecode, so the
    // decoder ends while its stream still exists.
    uintptr_t memory = state->streamData;
    EndSoundDecode(state);
    FreeMemoryReadStream(reinterpret_cast<MemoryReadStream *>(memory));
}

// Uses the default of 2 bytes per Ogg sample. The decoded block is copied into pcm and released
// with TrackedFree. On failure pcm is left untouched, but the decoder is still ended.
bool DecodeWholeImage(const std::vector<uint8_t> &image, int mask, std::vector<uint8_t> *pcm, SoundWaveFormat *format)
{
    AudioDecodeState state;
    if (!SetupDecodeOverImage(&state, image, mask)) {
        return false;
    }
    void *data = nullptr;
    int size = 0;
    bool ok = DecodeWholeSound(&state, format, &data, &size) == 0;
    if (ok) {
        pcm->assign(static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + size);
        TrackedFree(data);
    }
    EndDecodeOverImage(&state);
    return ok;
}

// For each shift from 0 to maxShift, compares source frame f with decoded frame f+shift over the
// middle three quarters and keeps the best 10·log10(signal/noise). For example, 8000 source frames
// compare frames 1000 to 6999, and noise at 1% of signal gives 20 dB. The 1e-9 keeps an exact
// match finite. The result is -1000 when no shift gathers any signal.
double AlignedSnrDb(const std::vector<uint8_t> &source, const std::vector<uint8_t> &decoded, int channels,
                    int maxShift)
{
    auto sample = [](const std::vector<uint8_t> &pcm, size_t index) {
        int16_t value;
        std::memcpy(&value, &pcm[2 * index], 2);
        return static_cast<double>(value);
    };
    size_t sourceFrames = source.size() / 2 / channels;
    size_t decodedFrames = decoded.size() / 2 / channels;
    double best = -1000.0;
    for (int shift = 0; shift <= maxShift; ++shift) {
        double signal = 0.0, noise = 0.0;
        // Compare the middle, away from the codecs' ramps at both ends.
        for (size_t f = sourceFrames / 8; f < sourceFrames * 7 / 8 && f + shift < decodedFrames; ++f) {
            for (int c = 0; c < channels; ++c) {
                double s = sample(source, f * channels + c);
                double d = sample(decoded, (f + shift) * channels + c);
                signal += s * s;
                noise += (s - d) * (s - d);
            }
        }
        if (signal > 0.0) {
            best = std::max(best, 10.0 * std::log10(signal / (noise + 1e-9)));
        }
    }
    return best;
}

} // namespace SoundTestFiles
