// The two readers that convert through the Audio Compression Manager: WAVE
// data of any tag the manager knows, and MP3 files (ID3 tags skipped, frames
// measured by their headers). Both hold the compressed data in memory and keep
// a second, untouched stream at its start for backward seeks.

#include "sound/decode/sound_decode.h"
#include "sound/decode/mpeg_audio_scan.h"
#include "sound/decode/ms_adpcm_blocks.h"
#include "sound/decode/wave_chunks.h"
#include "sound/decode/wave_format_judge.h"

#include "core/log/error_log.h"
#include "core/memory/tracked_alloc.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace Korvo {

// ---------------------------------------------------------------------------
// Defines
// ---------------------------------------------------------------------------
// Input bytes of one conversion call when the codec cannot say what fills its output.
constexpr int kAcmInputChunkBytes = 2048;
constexpr uint16_t kMpegLayer3IdMpeg = 1;
constexpr uint16_t kMpegLayer3CodecDelay = 700;
// Largest format record accepted from a "fmt " chunk.
constexpr int kMaxSourceFormatBytes = 4096;
// Samples a layer-3 decoder puts in front of the sound (its synthesis filter's
// delay), beyond the delay the encoder records in its tag.
constexpr int kMp3DecoderDelaySamples = 529;

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// Held around every call that opens or closes the manager's drivers (format
// suggestions, stream opens and closes), which load workers make at the same
// time: the platform's manager keeps its driver lists unlocked (under Wine
// they end up in a state whose unloading at the process's end never ends).
static std::mutex AcmDriverLock;

// Open one conversion stream from the source format to a PCM format.
static bool OpenAcmStreamTo(AudioDecodeState *state, SoundWaveFormat *output, K_HACMSTREAM *stream)
{
    std::lock_guard<std::mutex> hold(AcmDriverLock);
    *stream = 0;
    return AcmFunctions.acmStreamOpen(stream, 0, state->acm.sourceFormat, output, nullptr, 0, 0,
                                      kAcmStreamOpenNonRealtime) == 0;
}

// Open one conversion stream from the source format to the output format.
static bool OpenAcmStream(AudioDecodeState *state, K_HACMSTREAM *stream)
{
    return OpenAcmStreamTo(state, &state->format, stream);
}

static void CloseAcmStream(K_HACMSTREAM stream)
{
    std::lock_guard<std::mutex> hold(AcmDriverLock);
    AcmFunctions.acmStreamClose(stream, 0);
}

static void CloseAcmStreams(AudioDecodeState *state)
{
    for (K_HACMSTREAM &stream : state->acm.streams) {
        if (stream != 0) {
            CloseAcmStream(stream);
            stream = 0;
        }
    }
}

static void FreeAcmReader(AudioDecodeState *state)
{
    CloseAcmStreams(state);
    TrackedFree(state->acm.data);
    TrackedFree(state->acm.sourceFormat);
    TrackedFree(state->acm.runEnds);
    TrackedFree(state->acm.runBlock);
    std::memset(&state->acm, 0, sizeof(state->acm));
}

// Input for one conversion call: what the codec says fills the output block.
// Fed more, a codec refuses the call (GSM) or keeps what does not fit inside
// itself (MP3), giving it back only when asked again. At least one source
// block; without an answer, the source's bytes of one block's time.
static int SizeAcmInputChunk(AudioDecodeState *state, int outputBytes)
{
    const SoundWaveFormat &source = *state->acm.sourceFormat;
    int unit = source.blockAlign > 0 ? source.blockAlign : 1;
    uint32_t fits = 0;
    if (AcmFunctions.acmStreamSize(state->acm.streams[0], static_cast<uint32_t>(outputBytes), &fits,
                                   kAcmStreamSizeDestination) != 0 ||
        fits == 0 || fits > INT32_MAX) {
        int64_t estimate = static_cast<int64_t>(state->blockSize) * source.avgBytesPerSec /
                           std::max<uint32_t>(state->format.avgBytesPerSec, 1);
        fits = static_cast<uint32_t>(std::min<int64_t>(std::max<int64_t>(estimate, 1), kAcmInputChunkBytes));
    }
    int chunk = static_cast<int>(fits);
    return chunk > unit ? chunk - chunk % unit : unit;
}

// Ask for a PCM format of the source, then open both streams and size the
// block; false when the manager has no way from the source to PCM.
static bool StartAcmConversion(AudioDecodeState *state, int blockSecondsNumerator, int blockSecondsDenominator)
{
    SoundWaveFormat suggested{};
    suggested.formatTag = kWaveFormatPcm;
    {
        std::lock_guard<std::mutex> hold(AcmDriverLock);
        if (AcmFunctions.acmFormatSuggest(0, state->acm.sourceFormat, &suggested, sizeof(suggested),
                                          kAcmFormatSuggestByTag) != 0) {
            return false;
        }
    }
    if (suggested.formatTag != kWaveFormatPcm || suggested.blockAlign == 0 || suggested.samplesPerSec == 0 ||
        static_cast<int64_t>(suggested.blockAlign) * suggested.samplesPerSec > kMaxDecodeBytesPerSecond) {
        return false;
    }
    suggested.extraSize = 0;
    state->format = suggested;
    if (!OpenAcmStream(state, &state->acm.streams[0]) || !OpenAcmStream(state, &state->acm.streams[1])) {
        return false;
    }
    int64_t second = static_cast<int64_t>(suggested.blockAlign) * suggested.samplesPerSec;
    int64_t block = second * blockSecondsNumerator / blockSecondsDenominator;
    // Codecs convert whole source blocks: the output block holds one (a large
    // block at a low rate is more than a second of sound), or nothing converts.
    // MPEG frames are no such blocks.
    uint32_t oneSourceBlock = 0;
    if (!IsMpegWaveTag(state->acm.sourceFormat->formatTag) &&
        AcmFunctions.acmStreamSize(state->acm.streams[0], state->acm.sourceFormat->blockAlign, &oneSourceBlock,
                                   kAcmStreamSizeSource) == 0 &&
        oneSourceBlock > block && oneSourceBlock <= kMaxDecodeBytesPerSecond) {
        block = oneSourceBlock + suggested.blockAlign - 1;
    }
    state->blockSize = static_cast<int>(block - block % suggested.blockAlign);
    if (state->blockSize < suggested.blockAlign) {
        state->blockSize = suggested.blockAlign;
    }
    state->acm.inputChunkBytes = SizeAcmInputChunk(state, state->blockSize);
    state->acm.runChannels = state->format.channels;
    return true;
}

// Where the run of the live stream ends in the data
static int RunEnd(const AcmReaderState &acm)
{
    return acm.runEnds != nullptr ? acm.runEnds[acm.run] : acm.dataBytes;
}

// A run's 16-bit PCM in the output's channels, as ffmpeg gives a joined file:
// mono on both channels 3 dB down, stereo as the mean of its two; the bytes
static int MapRunChannels(const unsigned char *from, int bytes, int fromChannels, unsigned char *to, int toChannels)
{
    const int frames = bytes / (2 * fromChannels);
    const int16_t *in = reinterpret_cast<const int16_t *>(from);
    int16_t *out = reinterpret_cast<int16_t *>(to);
    for (int i = 0; i < frames; ++i) {
        if (fromChannels == 1) {
            // 46341 / 65536: the square root of one half; rounded half away from zero
            int32_t scaled = in[i] * 46341;
            int16_t value = static_cast<int16_t>((scaled + (scaled >= 0 ? 32768 : -32768)) / 65536);
            out[2 * i] = value;
            out[2 * i + 1] = value;
        } else {
            int32_t sum = in[2 * i] + in[2 * i + 1];
            out[i] = static_cast<int16_t>((sum + (sum >= 0 ? 1 : -1)) / 2);
        }
    }
    return frames * 2 * toChannels;
}

// The live stream gave all of its run: the next run of frames, of other
// channels, gets a stream of its own that converts to its channels, and a
// block of their size. False at the end of the data, or when the run cannot
// be converted, which the log tells with where the sound stops.
static bool StartNextRun(AudioDecodeState *state)
{
    AcmReaderState &acm = state->acm;
    if (acm.drained != 1 || acm.runEnds == nullptr || acm.run + 1 >= acm.runCount) {
        return false;
    }
    MpegFrameInfo frame{};
    ParseMpegAudioFrameHeader(acm.data + acm.runEnds[acm.run], &frame);
    const int channels = frame.channels;
    SoundWaveFormat output = state->format;
    output.channels = static_cast<uint16_t>(channels);
    output.blockAlign = static_cast<uint16_t>(channels * output.bitsPerSample / 8);
    output.avgBytesPerSec = output.blockAlign * output.samplesPerSec;
    K_HACMSTREAM next = 0;
    bool mapped = channels != state->format.channels;
    int runBlockBytes = mapped ? state->blockSize / state->format.channels * channels : 0;
    bool opened = state->format.bitsPerSample == 16 && state->format.channels <= 2;
    if (opened && mapped && acm.runBlockSize < runBlockBytes) {
        TrackedFree(acm.runBlock);
        acm.runBlock = static_cast<unsigned char *>(KORVO_TRACKED_ALLOC(static_cast<size_t>(runBlockBytes)));
        acm.runBlockSize = acm.runBlock != nullptr ? runBlockBytes : 0;
        opened = acm.runBlock != nullptr;
    }
    if (opened) {
        // The source format as a run of these channels has it, for this stream only.
        SoundWaveFormat *source = acm.sourceFormat;
        const uint16_t sourceChannels = source->channels;
        source->channels = static_cast<uint16_t>(channels);
        opened = OpenAcmStreamTo(state, &output, &next);
        source->channels = sourceChannels;
    }
    if (!opened) {
        acm.drained = 2;
        AppendLogLineFormat("MPEG 音声のチャンネル数が %d から %d に変わる所（%d ミリ秒）から先を変換できないため、そこまでを読み込みました",
                            acm.runChannels, channels,
                            static_cast<int>(static_cast<int64_t>(acm.position) * 1000 / state->format.avgBytesPerSec));
        return false;
    }
    CloseAcmStream(acm.streams[0]);
    acm.streams[0] = next;
    acm.readPosition = acm.runEnds[acm.run];
    acm.run += 1;
    acm.runChannels = channels;
    acm.drained = 0;
    acm.inputChunkBytes = SizeAcmInputChunk(state, mapped ? runBlockBytes : state->blockSize);
    return true;
}

// Conversion calls on the live stream into the output block until one gives
// output; its bytes, 0 once the codec has given all of its run. The call that
// takes the run's last input, and those after it, carry the end flag: the
// codec gives what it still holds, call after call, until it gives nothing.
// A run of other channels than the output's converts into its own block, then
// is mapped into the output block.
static int ConvertRunChunk(AudioDecodeState *state)
{
    AcmReaderState &acm = state->acm;
    const bool mapped = acm.runChannels != state->format.channels;
    unsigned char *target = mapped ? acm.runBlock : state->block;
    const int targetBytes = mapped ? acm.runBlockSize : state->blockSize;
    while (acm.drained == 0) {
        int left = RunEnd(acm) - acm.readPosition;
        int in = left < acm.inputChunkBytes ? left : acm.inputChunkBytes;
        bool last = in == left;
        K_ACMSTREAMHEADER header{};
        header.cbStruct = sizeof(header);
        header.pbSrc = acm.data + acm.readPosition;
        header.cbSrcLength = static_cast<uint32_t>(in);
        header.pbDst = target;
        header.cbDstLength = static_cast<uint32_t>(targetBytes);
        K_HACMSTREAM stream = acm.streams[0];
        if (AcmFunctions.acmStreamPrepareHeader(stream, &header, 0) != 0) {
            acm.drained = 2;
            break;
        }
        uint32_t converted = AcmFunctions.acmStreamConvert(stream, &header, last ? kAcmConvertEnd : kAcmConvertBlockAlign);
        AcmFunctions.acmStreamUnprepareHeader(stream, &header, 0);
        int unit = acm.sourceFormat->blockAlign > 0 ? acm.sourceFormat->blockAlign : 1;
        if (converted != 0 && in > unit) {
            // A codec whose size answer was too large: half as much a call.
            acm.inputChunkBytes = std::max(unit, in / 2 - in / 2 % unit);
            continue;
        }
        // A codec that fails, or reports more than it was given, is not believed.
        if (converted != 0 || header.cbSrcLengthUsed > static_cast<uint32_t>(in) ||
            header.cbDstLengthUsed > static_cast<uint32_t>(targetBytes)) {
            acm.drained = 2;
            break;
        }
        acm.readPosition += static_cast<int>(header.cbSrcLengthUsed);
        if (header.cbDstLengthUsed != 0) {
            int got = static_cast<int>(header.cbDstLengthUsed);
            if (mapped) {
                got = MapRunChannels(target, got, acm.runChannels, state->block, state->format.channels);
            }
            acm.position += got;
            return got;
        }
        if (header.cbSrcLengthUsed == 0) {
            if (last) {
                acm.drained = 1; // told of the end, it holds nothing more
            } else {
                acm.readPosition = RunEnd(acm); // less than the codec takes is left: only its end call
            }
        }
        // Input taken without output: a codec still filling its look-ahead.
    }
    return 0;
}

// Conversion calls run after run until one gives output; its bytes, 0 once
// the codec has given everything
static int ConvertAcmChunk(AudioDecodeState *state)
{
    for (;;) {
        int got = ConvertRunChunk(state);
        if (got != 0 || !StartNextRun(state)) {
            return got;
        }
    }
}

// Keep of a converted chunk, which began at output byte `before`, only the
// part within the sound; the bytes kept (0 when none is)
static int KeepSoundOfChunk(AudioDecodeState *state, int64_t before, int got, int64_t from)
{
    int64_t start = std::max<int64_t>(from - before, 0);
    int64_t end = std::min<int64_t>(got, state->acm.soundEndBytes - before);
    state->blockOffset = static_cast<int>(std::min<int64_t>(start, got));
    return end > start ? static_cast<int>(end - start) : 0;
}

// Next block: the sound in the output of conversion calls
static int ReadAcmBlock(AudioDecodeState *state)
{
    for (;;) {
        int before = state->acm.position;
        int got = ConvertAcmChunk(state);
        if (got <= 0 || before >= state->acm.soundEndBytes) {
            return 0;
        }
        int kept = KeepSoundOfChunk(state, before, got, state->acm.skipBytes);
        if (kept > 0) {
            // The block is read from its start.
            std::memmove(state->block, state->block + state->blockOffset, static_cast<size_t>(kept));
            state->blockOffset = 0;
            return kept;
        }
    }
}

// Backward: the waiting stream takes over from the start and the other is
// reopened to wait; then convert forward, keeping what lies past the target.
static int SeekAcmStream(AudioDecodeState *state, int frame)
{
    int64_t target = state->acm.skipBytes + static_cast<int64_t>(frame) * state->format.blockAlign;
    if (target < state->acm.position) {
        K_HACMSTREAM used = state->acm.streams[0];
        state->acm.streams[0] = state->acm.streams[1];
        state->acm.streams[1] = 0;
        CloseAcmStream(used);
        if (!OpenAcmStream(state, &state->acm.streams[1])) {
            state->acm.streams[1] = 0;
        }
        state->acm.readPosition = 0;
        state->acm.position = 0;
        state->acm.drained = 0;
        state->acm.run = 0;
        state->acm.runChannels = state->format.channels;
    }
    while (state->acm.position < target) {
        int before = state->acm.position;
        int got = ConvertAcmChunk(state);
        if (got <= 0) {
            break; // past the end: nothing left to deliver
        }
        if (state->acm.position > target) {
            state->blockLeft = KeepSoundOfChunk(state, before, got, target);
        }
    }
    return 0;
}

// MP3: the frames' samples; WAVE: what the manager says the data becomes
static int AcmLengthBytes(AudioDecodeState *state)
{
    int64_t bytes = -1;
    if (state->acm.mp3Samples >= 0) {
        bytes = std::min<int64_t>(state->acm.mp3Samples * state->format.blockAlign, state->acm.soundEndBytes) -
                state->acm.skipBytes;
    } else {
        uint32_t out = 0;
        if (AcmFunctions.acmStreamSize(state->acm.streams[0], static_cast<uint32_t>(state->acm.dataBytes), &out,
                                       kAcmStreamSizeSource) == 0) {
            bytes = out;
        }
    }
    return bytes >= 0 && bytes <= INT32_MAX ? static_cast<int>(bytes) : -1;
}

// Frames of another layer or rate after the first part (files joined) ended
// the data: the codec converts one layer, the output has one rate, so the
// sound stops there, and the log says where and why.
static void LogMpegStopAtOtherLayerOrRate(AudioDecodeState *state, const MpegStreamLayout &layout)
{
    if (layout.otherRunAt < 0) {
        return;
    }
    const int64_t length = std::max(AcmLengthBytes(state), 0);
    AppendLogLineFormat("MPEG 音声のレイヤーかサンプリングレートがレイヤー %d %d Hz からレイヤー %d %d Hz に変わる所（%d ミリ秒）から先を変換できないため、そこまでを読み込みました",
                        layout.first.layer, layout.first.sampleRate, layout.otherRun.layer, layout.otherRun.sampleRate,
                        static_cast<int>(length * 1000 / state->format.avgBytesPerSec));
}

// Read the "fmt " chunk whole into a tracked format record; false when its
// extra bytes claim more than the chunk holds.
static bool ReadSourceFormat(AudioDecodeState *state)
{
    if (state->fmtSize > kMaxSourceFormatBytes) {
        return false;
    }
    int bytes = state->fmtSize > kWaveFormatBytes ? state->fmtSize : kWaveFormatBytes;
    unsigned char *format = static_cast<unsigned char *>(KORVO_TRACKED_ALLOC_ZEROED(static_cast<size_t>(bytes)));
    if (format == nullptr) {
        return false;
    }
    state->acm.sourceFormat = reinterpret_cast<SoundWaveFormat *>(format);
    if (state->stream.Seek(state->streamData, state->fmtPosition, 0) != 0 ||
        !ReadDecodeInput(state, format, state->fmtSize)) {
        return false;
    }
    SoundWaveFormat *source = state->acm.sourceFormat;
    if (state->fmtSize < kWaveFormatBytes) {
        source->extraSize = 0;
    }
    SettleBlockCodecFormat(source);
    return source->extraSize <= bytes - kWaveFormatBytes && source->channels != 0 && source->blockAlign != 0 &&
           source->samplesPerSec != 0;
}

// The sound within an MP3's decoded output: with the delays of an encoder's
// tag, the encoder's and the decoder's delay in front are skipped and the
// encoder's padding behind is cut, as far as the frames reach
static void SetMp3SoundWindow(AudioDecodeState *state, const MpegStreamLayout &layout)
{
    int64_t align = state->format.blockAlign;
    state->acm.skipBytes = 0;
    state->acm.soundEndBytes = INT64_MAX;
    int64_t skip = layout.encoderDelay + kMp3DecoderDelaySamples;
    int64_t sound = layout.frameSamples - layout.encoderDelay - layout.encoderPadding;
    if (layout.encoderDelay + layout.encoderPadding == 0 || sound <= 0 || skip >= layout.frameSamples) {
        return;
    }
    state->acm.skipBytes = static_cast<int>(skip * align);
    state->acm.soundEndBytes = std::min(skip + sound, layout.frameSamples) * align;
}

// Keep only an MPEG input's frames of sound, which the gathering scan moved
// together to the front of its block (the tags around, the header frame of an
// encoder and damage between frames are no sound: fed a hole longer than it
// resyncs over, the platform's codec takes nothing more), and behind each run
// of frames of one channel count that run's first header again: a layer-3
// decoder waits for the header after a frame before it gives that frame (the
// platform's gives nothing for a file of one frame otherwise), and a header
// alone is no frame. The input goes to the reader's state, or is freed when
// the block cannot grow.
static bool KeepOnlyMpegFrames(AudioDecodeState *state, unsigned char *input, const MpegStreamLayout &layout)
{
    const int frames = layout.frameBytes;
    int runs = 0;
    for (int at = 0, run = 1; at < frames && run > 0; at += run) {
        run = MeasureMpegChannelRun(input, at, frames);
        runs += run > 0 ? 1 : 0;
    }
    runs = std::max(runs, 1);
    int *runEnds = static_cast<int *>(KORVO_TRACKED_ALLOC(sizeof(int) * static_cast<size_t>(runs)));
    unsigned char *data = static_cast<unsigned char *>(
        KORVO_TRACKED_REALLOC(input, static_cast<size_t>(frames) + static_cast<size_t>(runs) * kMpegHeaderBytes));
    if (data == nullptr || runEnds == nullptr) {
        TrackedFree(runEnds);
        TrackedFree(data != nullptr ? data : input);
        state->acm.data = nullptr;
        return false;
    }
    // Run starts first, then each run moved up past the headers of the runs
    // before it, from the last: what moves never covers a run not yet moved.
    for (int at = 0, run = 0; run < runs; ++run) {
        runEnds[run] = at;
        at += MeasureMpegChannelRun(data, at, frames);
    }
    for (int run = runs - 1, next = frames; run >= 0; --run) {
        const int from = runEnds[run];
        const int bytes = next - from;
        const int to = from + run * kMpegHeaderBytes;
        std::memmove(data + to, data + from, static_cast<size_t>(bytes));
        std::memcpy(data + to + bytes, data + to, kMpegHeaderBytes);
        runEnds[run] = to + bytes + kMpegHeaderBytes;
        next = from;
    }
    state->acm.data = data;
    state->acm.dataBytes = frames + runs * kMpegHeaderBytes;
    state->acm.runEnds = runEnds;
    state->acm.runCount = runs;
    state->acm.mp3Samples = layout.frameSamples;
    return true;
}

// Codecs convert whole blocks (a last one cut short is no sound, and the
// length of the data counts none), and read the header of each: MS ADPCM
// blocks that name no coefficient pair become silence, logged, so that every
// block gives its samples.
static void KeepWholeCodecBlocks(AudioDecodeState *state)
{
    const SoundWaveFormat &source = *state->acm.sourceFormat;
    state->acm.dataBytes -= state->acm.dataBytes % source.blockAlign;
    if (source.formatTag == kWaveFormatMsAdpcm) {
        int silenced = SilenceMsAdpcmBlocksOfNoPair(state->acm.data, state->acm.dataBytes, source.blockAlign,
                                                    source.channels);
        if (silenced > 0) {
            AppendLogLineFormat("MS ADPCM の %d ブロックのヘッダーが壊れているため無音にしました", silenced);
        }
    }
}

// Reader 2: the chunk walk, a PCM suggestion, the data chunk into memory
static int OpenWaveAcmReader(AudioDecodeState *state)
{
    std::memset(&state->acm, 0, sizeof(state->acm));
    state->acm.mp3Samples = -1;
    state->acm.soundEndBytes = INT64_MAX;
    int walked = WalkWaveChunks(state);
    if (walked != 0) {
        return walked;
    }
    bool opened = ReadSourceFormat(state);
    if (opened) {
        state->acm.data = static_cast<unsigned char *>(KORVO_TRACKED_ALLOC(static_cast<size_t>(state->dataSize)));
        state->acm.dataBytes = state->dataSize;
        opened = state->acm.data != nullptr && state->stream.Seek(state->streamData, state->dataStart, 0) == 0 &&
                 ReadDecodeInput(state, state->acm.data, state->dataSize);
    }
    if (opened && !IsMpegWaveTag(state->wave.plainTag)) {
        KeepWholeCodecBlocks(state);
    }
    // MPEG frames: measured by their headers like an MP3 file's; data without
    // a frame is damaged. The frames say what they hold: the codec decodes
    // their channels at their rate whatever the format chunk claims, so a chunk
    // that says mono over stereo frames gave twice the sound at half speed.
    // A byte rate of 0 (ffmpeg writes it) would make the codec divide by zero
    // when asked for sizes: the first frame's goes in.
    MpegStreamLayout layout{};
    bool mpeg = opened && IsMpegWaveTag(state->wave.plainTag);
    if (mpeg) {
        if (GatherMpegAudioFrames(state->acm.data, state->acm.dataBytes, &layout) != 0) {
            FreeAcmReader(state);
            AppendLogLineFormat("%s", "WAVE ファイルの MPEG データにフレームがありません");
            return kReaderRefusesInput;
        }
        opened = KeepOnlyMpegFrames(state, state->acm.data, layout);
        SoundWaveFormat *source = state->acm.sourceFormat;
        source->channels = static_cast<uint16_t>(layout.first.channels);
        source->samplesPerSec = static_cast<uint32_t>(layout.first.sampleRate);
        if (source->avgBytesPerSec == 0) {
            source->avgBytesPerSec = static_cast<uint32_t>(layout.first.bitRate * 1000 / 8);
        }
    }
    opened = opened && state->acm.data != nullptr && StartAcmConversion(state, 1, 1);
    if (!opened) {
        FreeAcmReader(state);
        return -1;
    }
    if (mpeg) {
        SetMp3SoundWindow(state, layout);
        LogMpegStopAtOtherLayerOrRate(state, layout);
    }
    return 0;
}

// Reader 8: the input whole, its frames measured, a layer-3 format from the first frame
static int OpenMp3AcmReader(AudioDecodeState *state)
{
    std::memset(&state->acm, 0, sizeof(state->acm));
    int size = 0;
    unsigned char *input = ReadWholeDecodeInput(state, &size);
    MpegStreamLayout layout;
    // A WAVE file's samples hold byte pairs that look like frame headers.
    int scanned = input == nullptr || StartsWithWaveHeader(input, size) ? -1 : GatherMpegAudioFrames(input, size, &layout);
    if (scanned != 0) {
        TrackedFree(input);
        if (scanned == kMpegNoWholeFrame) {
            AppendLogLineFormat("%s", "MP3 ファイルに完全なフレームがありません");
            return kReaderRefusesInput;
        }
        return -1;
    }
    state->dataStart = layout.dataStart;
    state->dataSize = layout.dataEnd - layout.dataStart;
    if (!KeepOnlyMpegFrames(state, input, layout)) {
        FreeAcmReader(state);
        return -1;
    }

    uint32_t formatBytes = 0;
    if (AcmFunctions.acmMetrics(0, kAcmMetricMaxSizeFormat, &formatBytes) != 0 ||
        formatBytes < sizeof(K_MPEGLAYER3WAVEFORMAT)) {
        formatBytes = sizeof(K_MPEGLAYER3WAVEFORMAT);
    }
    K_MPEGLAYER3WAVEFORMAT *mp3 = static_cast<K_MPEGLAYER3WAVEFORMAT *>(KORVO_TRACKED_ALLOC_ZEROED(formatBytes));
    if (mp3 == nullptr) {
        FreeAcmReader(state);
        return -1;
    }
    const MpegFrameInfo &first = layout.first;
    mp3->wfx.formatTag = kWaveFormatMpegLayer3;
    mp3->wfx.channels = static_cast<uint16_t>(first.channels);
    mp3->wfx.samplesPerSec = static_cast<uint32_t>(first.sampleRate);
    mp3->wfx.avgBytesPerSec = static_cast<uint32_t>(first.bitRate * 1000 / 8);
    mp3->wfx.blockAlign = 1;
    mp3->wfx.bitsPerSample = 0;
    mp3->wfx.extraSize = sizeof(K_MPEGLAYER3WAVEFORMAT) - sizeof(SoundWaveFormat);
    mp3->wID = kMpegLayer3IdMpeg;
    mp3->fdwFlags = static_cast<uint32_t>(first.padding);
    mp3->nBlockSize = static_cast<uint16_t>(first.frameBytes);
    mp3->nFramesPerBlock = 1;
    mp3->nCodecDelay = kMpegLayer3CodecDelay;
    state->acm.sourceFormat = &mp3->wfx;
    if (!StartAcmConversion(state, 4, 3)) {
        FreeAcmReader(state);
        return -1;
    }
    SetMp3SoundWindow(state, layout);
    LogMpegStopAtOtherLayerOrRate(state, layout);
    return 0;
}

// ---------------------------------------------------------------------------
// Module globals
// ---------------------------------------------------------------------------
AcmFunctionTable AcmFunctions;
int AcmFunctionsLoaded = 0;

const AudioReaderOps WaveAcmReaderOps = {
    2, AUDIO_READER_ACM, OpenWaveAcmReader, ReadAcmBlock, SeekAcmStream, AcmLengthBytes, FreeAcmReader,
};
const AudioReaderOps Mp3AcmReaderOps = {
    8, AUDIO_READER_ACM, OpenMp3AcmReader, ReadAcmBlock, SeekAcmStream, AcmLengthBytes, FreeAcmReader,
};

} // namespace Korvo
