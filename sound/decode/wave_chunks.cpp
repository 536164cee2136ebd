// The RIFF WAVE chunk walk and the readers' input helpers. Every chunk size is
// checked against the input before the walk moves past it.

#include "sound/decode/wave_chunks.h"
#include "sound/decode/wave_format_judge.h"

#include "core/log/error_log.h"
#include "core/memory/tracked_alloc.h"

#include <cstring>

namespace Korvo {

// ---------------------------------------------------------------------------
// Defines
// ---------------------------------------------------------------------------
// The rest of every sub-format GUID made from a plain tag.
static const unsigned char SubFormatGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                    0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static uint32_t ReadLe32(const unsigned char *bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// Read one chunk header: its id and size.
static bool ReadChunkHeader(AudioDecodeState *state, char id[4], uint32_t *size)
{
    unsigned char header[8];
    if (!ReadDecodeInput(state, header, 8)) {
        return false;
    }
    std::memcpy(id, header, 4);
    *size = ReadLe32(header + 4);
    return true;
}

// Log why a WAVE file is refused; kReaderRefusesInput
static int RefuseWave(const char *reason)
{
    AppendLogLineFormat("%s", reason);
    return kReaderRefusesInput;
}

// Move the input forward past a chunk body (with its pad byte); false past the input's end.
static bool SkipChunk(AudioDecodeState *state, uint32_t size, int inputSize)
{
    int64_t next = static_cast<int64_t>(state->stream.Tell(state->streamData)) + size + (size & 1u);
    if (next > inputSize) {
        return false;
    }
    return state->stream.Seek(state->streamData, static_cast<int>(next), 0) == 0;
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

bool ReadDecodeInput(AudioDecodeState *state, void *buffer, int bytes)
{
    return bytes >= 0 &&
           static_cast<int>(state->stream.Read(buffer, 1, static_cast<size_t>(bytes), state->streamData)) == bytes;
}

int MeasureDecodeInput(AudioDecodeState *state)
{
    if (state->stream.Seek(state->streamData, 0, 2) != 0) {
        return -1;
    }
    int size = state->stream.Tell(state->streamData);
    state->stream.Seek(state->streamData, 0, 0);
    return size;
}

unsigned char *ReadWholeDecodeInput(AudioDecodeState *state, int *size)
{
    int bytes = MeasureDecodeInput(state);
    if (bytes <= 0) {
        return nullptr;
    }
    unsigned char *data = static_cast<unsigned char *>(KORVO_TRACKED_ALLOC(static_cast<size_t>(bytes)));
    if (data == nullptr) {
        return nullptr;
    }
    if (!ReadDecodeInput(state, data, bytes)) {
        TrackedFree(data);
        return nullptr;
    }
    *size = bytes;
    return data;
}

// The walk; a data chunk is cut to the input's end. Past "RIFF"/"WAVE" the
// file is a WAVE file, the walk's to judge: "fmt " is found past any chunks
// before it (recorders reserve room in front with "JUNK", taggers put "LIST"
// or "bext" there)
int WalkWaveChunks(AudioDecodeState *state)
{
    int inputSize = MeasureDecodeInput(state);
    unsigned char riff[12];
    if (inputSize < 12 || !ReadDecodeInput(state, riff, 12) || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0) {
        return -1;
    }
    char id[4];
    uint32_t size = 0;
    if (!ReadChunkHeader(state, id, &size)) {
        return RefuseWave("WAVE ファイルが最初のチャンクの前で終わっています");
    }
    while (std::memcmp(id, "fmt ", 4) != 0) {
        if (std::memcmp(id, "data", 4) == 0) {
            return RefuseWave("WAVE ファイルの data チャンクが fmt チャンクより前にあります");
        }
        if (!SkipChunk(state, size, inputSize)) {
            return RefuseWave("WAVE ファイルのチャンクがファイルの終わりを越えています");
        }
        if (!ReadChunkHeader(state, id, &size)) {
            return RefuseWave("WAVE ファイルが fmt チャンクの前で終わっています");
        }
    }
    // A format shorter than the 16 bytes every WAVE format has, or one of no
    // channels or no rate, is a damaged one.
    state->fmtPosition = state->stream.Tell(state->streamData);
    state->fmtSize = static_cast<int>(size);
    std::memset(&state->wave.source, 0, sizeof(state->wave.source));
    unsigned char format[kExtensibleFormatBytes] = {};
    int keep = size < sizeof(format) ? static_cast<int>(size) : static_cast<int>(sizeof(format));
    if (size < 16 || !ReadDecodeInput(state, format, keep) ||
        state->stream.Seek(state->streamData, state->fmtPosition, 0) != 0 || !SkipChunk(state, size, inputSize)) {
        return RefuseWave("WAVE ファイルの fmt チャンクが壊れているか途中で終わっています");
    }
    std::memcpy(&state->wave.source, format, static_cast<size_t>(keep < kWaveFormatBytes ? keep : kWaveFormatBytes));
    if (state->wave.source.channels == 0 || state->wave.source.samplesPerSec == 0) {
        return RefuseWave("WAVE ファイルの fmt チャンクのチャンネル数かサンプリングレートが 0 です");
    }
    const uint16_t tag = PlainWaveFormatTag(format, keep);
    state->wave.plainTag = tag;
    if (!WaveFormatIsPlayable(state->wave.source, tag) || !BlockCodecFieldsFit(format, keep, size)) {
        return kReaderRefusesInput;
    }
    for (;;) {
        // A chunk that runs past the input: the file is cut, or its sizes are
        // wrong (an odd chunk written without its pad byte, say).
        if (!ReadChunkHeader(state, id, &size)) {
            return RefuseWave("WAVE ファイルが data チャンクの前で終わっています");
        }
        if (std::memcmp(id, "data", 4) == 0) {
            break;
        }
        if (!SkipChunk(state, size, inputSize)) {
            return RefuseWave("WAVE ファイルのチャンクがファイルの終わりを越えています");
        }
    }
    state->dataStart = state->stream.Tell(state->streamData);
    // A data chunk that claims more than the input holds is a cut file: its data
    // is the bytes present.
    int64_t present = static_cast<int64_t>(inputSize) - state->dataStart;
    state->dataSize = static_cast<int>(size < present ? size : present);
    if (state->dataSize < WaveFormatUnitBytes(state->wave.source, tag)) {
        return RefuseWave("WAVE ファイルの data チャンクに１ブロック分のデータがありません");
    }
    return 0;
}

uint16_t PlainWaveFormatTag(const unsigned char *format, int bytes)
{
    uint16_t tag = static_cast<uint16_t>(format[0] | format[1] << 8);
    if (tag != kWaveFormatExtensible) {
        return tag;
    }
    if (bytes < kExtensibleFormatBytes ||
        std::memcmp(format + kSubFormatOffset + 2, SubFormatGuidTail, sizeof(SubFormatGuidTail)) != 0) {
        return 0;
    }
    return static_cast<uint16_t>(format[kSubFormatOffset] | format[kSubFormatOffset + 1] << 8);
}

bool StartsWithWaveHeader(const unsigned char *data, int size)
{
    // Wave64: the "riff" and "wave" GUIDs.
    static const unsigned char Wave64Riff[16] = {'r', 'i', 'f', 'f', 0x2E, 0x91, 0xCF, 0x11,
                                                 0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
    static const unsigned char Wave64Wave[16] = {'w', 'a', 'v', 'e', 0xF3, 0xAC, 0xD3, 0x11,
                                                 0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
    if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WAVE", 4) == 0) {
        return true;
    }
    return size >= 40 && std::memcmp(data, Wave64Riff, 16) == 0 && std::memcmp(data + 24, Wave64Wave, 16) == 0;
}

} // namespace Korvo
