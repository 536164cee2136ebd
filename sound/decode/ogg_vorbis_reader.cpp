// The Ogg Vorbis reader: vorbisfile reads the input through the conversion's
// own copy of the stream operations.

#include "sound/decode/sound_decode.h"

#include "core/log/error_log.h"
#include "core/memory/tracked_alloc.h"

#include <vorbis/vorbisfile.h>

#include <cstring>

namespace Korvo {

// ---------------------------------------------------------------------------
// Defines
// ---------------------------------------------------------------------------
constexpr int kOggBlockBytes = 4096;
// An Ogg page: the capture pattern, the header's 27 bytes, up to 255 lacing values.
constexpr int kOggPageHeaderBytes = 27;
constexpr int kOggMostLacingValues = 255;
constexpr unsigned char kOggBeginningOfStream = 0x02;
// Bytes looked through for the capture pattern when a page is not where the
// previous one ended (a damaged file).
constexpr int kOggResyncWindowBytes = 4096;

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static OggVorbis_File *OggFile(AudioDecodeState *state)
{
    return static_cast<OggVorbis_File *>(state->ogg.file);
}

static size_t ReadOggCallback(void *buffer, size_t size, size_t count, void *data)
{
    AudioDecodeState *state = static_cast<AudioDecodeState *>(data);
    return state->stream.Read(buffer, size, count, state->streamData);
}

// The offset's low 32 bits, as the stream operations take them
static int SeekOggCallback(void *data, ogg_int64_t offset, int whence)
{
    AudioDecodeState *state = static_cast<AudioDecodeState *>(data);
    return state->stream.Seek(state->streamData, static_cast<int>(offset), whence) == 0 ? 0 : -1;
}

static int CloseOggCallback(void *)
{
    return 0;
}

static long TellOggCallback(void *data)
{
    AudioDecodeState *state = static_cast<AudioDecodeState *>(data);
    return state->stream.Tell(state->streamData);
}

// Whether the decoder of every link can be set up. vorbisfile sets a link's
// decoder up at its first read and, when that fails, again at every later read
// or seek, on what the failed attempt left; a file whose decoder cannot start
// gives no sound, so it is refused before anything reads it.
static bool EveryLinkDecoderStarts(OggVorbis_File *file)
{
    for (long link = 0; link < ov_streams(file); ++link) {
        vorbis_dsp_state trial;
        if (vorbis_synthesis_init(&trial, ov_info(file, static_cast<int>(link))) != 0) {
            return false;
        }
        vorbis_dsp_clear(&trial);
    }
    return true;
}

// Whether every link of a chained file has the first link's channels and rate.
// The output has one format: a later link of another would play at the
// first's rate, or its samples would be read as frames of another size.
static bool EveryLinkHasTheFirstsFormat(OggVorbis_File *file)
{
    const vorbis_info *first = ov_info(file, 0);
    for (long link = 1; link < ov_streams(file); ++link) {
        const vorbis_info *info = ov_info(file, static_cast<int>(link));
        if (info == nullptr || info->channels != first->channels || info->rate != first->rate) {
            AppendLogLineFormat("Ogg Vorbis の %ld 番目のストリームのチャンネル数かサンプリングレート（%d ch %ld Hz）が"
                                "最初のストリーム（%d ch %ld Hz）と違うため変換できません",
                                link + 1, info != nullptr ? info->channels : 0, info != nullptr ? info->rate : 0L,
                                first->channels, first->rate);
            return false;
        }
    }
    return true;
}

// Read up to bytes at an input offset; the bytes read
static int ReadInputAt(AudioDecodeState *state, int64_t offset, unsigned char *buffer, int bytes)
{
    if (offset > INT32_MAX || state->stream.Seek(state->streamData, static_cast<int>(offset), 0) != 0) {
        return 0;
    }
    return static_cast<int>(state->stream.Read(buffer, 1, static_cast<size_t>(bytes), state->streamData));
}

// Whether the input's first page names Vorbis: an Ogg Vorbis file, damaged or
// not, whose bytes no other reader of the chain can make sense of. The name is
// looked for anywhere before the next page, so that bytes added or lost in the
// page's header (line ends changed in transfer, say) still find it.
static bool FirstOggPageNamesVorbis(AudioDecodeState *state)
{
    unsigned char head[kOggPageHeaderBytes + kOggMostLacingValues + 64];
    int got = ReadInputAt(state, 0, head, static_cast<int>(sizeof(head)));
    if (got < 4 || std::memcmp(head, "OggS", 4) != 0) {
        return false;
    }
    static const unsigned char VorbisId[7] = {0x01, 'v', 'o', 'r', 'b', 'i', 's'};
    for (int at = 4; at + 7 <= got && std::memcmp(head + at, "OggS", 4) != 0; ++at) {
        if (std::memcmp(head + at, VorbisId, sizeof(VorbisId)) == 0) {
            return true;
        }
    }
    return false;
}

// The next capture pattern at or after offset; -1 when none is left
static int64_t FindOggCapture(AudioDecodeState *state, int64_t offset)
{
    unsigned char window[kOggResyncWindowBytes];
    for (;;) {
        int got = ReadInputAt(state, offset, window, kOggResyncWindowBytes);
        for (int at = 0; at + 4 <= got; ++at) {
            if (std::memcmp(window + at, "OggS", 4) == 0) {
                return offset + at;
            }
        }
        if (got < kOggResyncWindowBytes) {
            return -1;
        }
        offset += got - 3;
    }
}

// The parts of a chained file as its pages tell them: a run of
// beginning-of-stream pages begins each part (one for each stream of the
// part). Pages are stepped over by their sizes, found again by their capture
// pattern where the sizes do not lead to one.
static int CountOggChainParts(AudioDecodeState *state)
{
    int parts = 0;
    bool inBeginning = false;
    int64_t offset = 0;
    unsigned char header[kOggPageHeaderBytes + kOggMostLacingValues];
    while (offset >= 0 && offset + kOggPageHeaderBytes <= state->inputBytes) {
        int got = ReadInputAt(state, offset, header, static_cast<int>(sizeof(header)));
        if (got < kOggPageHeaderBytes || std::memcmp(header, "OggS", 4) != 0 ||
            got < kOggPageHeaderBytes + header[26]) {
            offset = FindOggCapture(state, offset + 1);
            continue;
        }
        bool beginning = (header[5] & kOggBeginningOfStream) != 0;
        parts += beginning && !inBeginning ? 1 : 0;
        inBeginning = beginning;
        int body = 0;
        for (int i = 0; i < header[26]; ++i) {
            body += header[kOggPageHeaderBytes + i];
        }
        offset += kOggPageHeaderBytes + header[26] + body;
    }
    return parts;
}

// Whether vorbisfile found every part of a chain: it tells parts apart by their
// serial numbers, so parts that share one (files of one writer joined end to
// end) would be read as one, the later ones with the first one's set-up.
static bool EveryChainPartIsALink(AudioDecodeState *state, OggVorbis_File *file)
{
    int resume = state->stream.Tell(state->streamData);
    int parts = CountOggChainParts(state);
    state->stream.Seek(state->streamData, resume, 0);
    if (parts > ov_streams(file)) {
        AppendLogLineFormat("Ogg Vorbis の %d 個のストリームのうち %d 個が前のストリームと同じシリアル番号を持つため変換できません",
                            parts, parts - static_cast<int>(ov_streams(file)));
        return false;
    }
    return true;
}

// What the reader answers for an input it cannot read: an Ogg Vorbis file is
// refused (logged) so that no later reader takes it, anything else is not this
// reader's.
static int RefuseOrPass(AudioDecodeState *state, int vorbisfileError)
{
    if (!FirstOggPageNamesVorbis(state)) {
        return -1;
    }
    AppendLogLineFormat("Ogg Vorbis ファイルが壊れているため変換できません（vorbisfile のエラー %d）", vorbisfileError);
    return kReaderRefusesInput;
}

static void EndOggVorbisReader(AudioDecodeState *state)
{
    if (state->ogg.file != nullptr) {
        ov_clear(OggFile(state));
        TrackedFree(state->ogg.file);
        state->ogg.file = nullptr;
    }
}

// Decode and drop `frames` frames; whether that many came
static bool DropOggFrames(AudioDecodeState *state, int64_t frames)
{
    char scratch[kOggBlockBytes];
    int bitstream = 0;
    int signedSamples = state->ogg.bytesPerSample == 1 ? 0 : 1;
    int64_t left = frames * state->format.blockAlign;
    while (left > 0) {
        int want = left < kOggBlockBytes ? static_cast<int>(left) : kOggBlockBytes;
        long got = ov_read(OggFile(state), scratch, want, 0, state->ogg.bytesPerSample, signedSamples, &bitstream);
        if (got == OV_HOLE) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        left -= got;
    }
    return true;
}

// vorbisfile's seek to a frame, or, where that fails (a page layout its search
// does not expect, a damaged granule position), back to the first page and on
// by decoding: a return to the start always arrives there, and a frame the
// data holds is always reached.
static int SeekOggFrame(AudioDecodeState *state, int frame)
{
    OggVorbis_File *file = OggFile(state);
    if (ov_pcm_seek(file, frame) == 0) {
        return 0;
    }
    if (ov_raw_seek(file, 0) != 0) {
        return -1;
    }
    return DropOggFrames(state, frame) ? 0 : -1;
}

// ov_open_callbacks over the stream copy; PCM of the chosen sample width
static int OpenOggVorbisReader(AudioDecodeState *state)
{
    std::memset(&state->ogg, 0, sizeof(state->ogg));
    OggVorbis_File *file = static_cast<OggVorbis_File *>(KORVO_TRACKED_ALLOC_ZEROED(sizeof(OggVorbis_File)));
    if (file == nullptr) {
        return -1;
    }
    ov_callbacks callbacks = {ReadOggCallback, SeekOggCallback, CloseOggCallback, TellOggCallback};
    int opened = ov_open_callbacks(state, file, nullptr, 0, callbacks);
    if (opened != 0) {
        TrackedFree(file);
        return RefuseOrPass(state, opened);
    }
    state->ogg.file = file;
    vorbis_info *info = ov_info(file, 0);
    int bytesPerSample = state->oggBytesPerSample == 1 ? 1 : 2;
    if (info == nullptr || info->channels <= 0 || info->rate <= 0 ||
        static_cast<int64_t>(info->channels) * bytesPerSample * info->rate > kMaxDecodeBytesPerSecond ||
        !EveryLinkDecoderStarts(file)) {
        EndOggVorbisReader(state);
        return RefuseOrPass(state, OV_EBADHEADER);
    }
    if (!EveryLinkHasTheFirstsFormat(file) || !EveryChainPartIsALink(state, file)) {
        EndOggVorbisReader(state);
        return kReaderRefusesInput;
    }
    state->ogg.bytesPerSample = bytesPerSample;
    state->ogg.channels = info->channels;
    state->format = MakePcmWaveFormat(info->channels, static_cast<int>(info->rate), 8 * bytesPerSample);
    state->blockSize = kOggBlockBytes;
    // A claimed length beyond what one block can hold is a damaged header: the
    // length is then unknown and the conversion takes what the data gives.
    // Bounded before the multiply, which a granule near 2^63 would overflow.
    ogg_int64_t total = ov_pcm_total(file, -1);
    int64_t align = state->format.blockAlign;
    state->dataSize = total >= 0 && total <= INT32_MAX / align ? static_cast<int>(total * align) : -1;
    // vorbisfile's open ends at the end of the headers, and when the first sound
    // page comes after pages of another stream and is also the stream's last (a
    // movie's short soundtrack), it takes that page for a last one read anew and
    // drops its packets: nothing would be read. A seek to the first sample finds
    // the page by its position in the sound instead.
    if (SeekOggFrame(state, 0) != 0) {
        EndOggVorbisReader(state);
        return RefuseOrPass(state, OV_EREAD);
    }
    return 0;
}

// One ov_read into the block; a hole in the data is stepped over
static int ReadOggBlock(AudioDecodeState *state)
{
    int bitstream = 0;
    int signedSamples = state->ogg.bytesPerSample == 1 ? 0 : 1;
    for (;;) {
        long got = ov_read(OggFile(state), reinterpret_cast<char *>(state->block), state->blockSize, 0,
                           state->ogg.bytesPerSample, signedSamples, &bitstream);
        if (got == OV_HOLE) {
            continue;
        }
        return got > 0 ? static_cast<int>(got) : 0;
    }
}

static int OggLengthBytes(AudioDecodeState *state)
{
    return state->dataSize;
}

// ---------------------------------------------------------------------------
// Module globals
// ---------------------------------------------------------------------------
// One vorbisfile build serves both decoder choices of the settings.
const AudioReaderOps OggVorbisReaderOps = {
    4, AUDIO_READER_OGG_VORBIS, OpenOggVorbisReader, ReadOggBlock, SeekOggFrame, OggLengthBytes, EndOggVorbisReader,
};

} // namespace Korvo
