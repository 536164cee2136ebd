// MPEG audio frame headers, ID3 tags and the frame scan of the MP3 readers.

#include "sound/decode/mpeg_audio_scan.h"

#include <cstring>

namespace Korvo {

// ---------------------------------------------------------------------------
// Module globals
// ---------------------------------------------------------------------------
// Bit rates in kbit/s by [MPEG-2][layer - 1][index]; index 0 (free format) and 15 are not served.
static const short BitRateTable[2][3][15] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
};
// Sample rates by version (MPEG-1, MPEG-2, MPEG-2.5) and index.
static const int SampleRateTable[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

// Bytes of the ID3v1 trailer.
constexpr int kId3v1Bytes = 128;
// Bytes of an ID3v2 header (and of its footer).
constexpr int kId3v2HeaderBytes = 10;
// Bytes of an APE tag's footer (and of its header); its size (footer and items)
// lies at 12, its flags at 20, whose top bit tells that a header is in front.
constexpr int kApeFooterBytes = 32;
// Where the header of Fraunhofer's encoders lies in its frame, whatever the version.
constexpr int kVbriTagOffset = 36;
// Whole frames in a row, the first among them, that confirm a first frame
// found past the start of the data (one header and the next a frame apart
// turn up by chance in other formats' data, three do not).
constexpr int kConfirmingFrames = 3;

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// Whether two bytes begin a frame header: the sync (0xFF and three bits), then
// a version other than the reserved one (MPEG-1, MPEG-2, or MPEG-2.5, whose
// version bits are both clear)
static bool IsFrameSync(const unsigned char *bytes)
{
    return bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0 && (bytes[1] & 0x18) != 0x08;
}

// The next frame sync at or after from; -1 when none
static int FindFrameSync(const unsigned char *data, int from, int end)
{
    for (int at = from; at + 1 < end; ++at) {
        if (IsFrameSync(data + at)) {
            return at;
        }
    }
    return -1;
}

// Where an encoder's tag begins in a layer-3 frame: after the header and 17 or
// 32 bytes (MPEG-1) or 9 or 17 (MPEG-2) of side information, mono or not.
// NOTE: a frame with a check word (protection bit clear) still has its tag
// here, not two bytes later: encoders write it there and decoders read it there.
static int InfoTagOffset(const MpegFrameInfo &info)
{
    int sideInfo = info.mpeg2 != 0 ? (info.channels == 1 ? 9 : 17) : (info.channels == 1 ? 17 : 32);
    return 4 + sideInfo;
}

// Whether a frame is the encoder's Info, Xing or VBRI header frame rather
// than sound; the delay and padding of an Info or Xing tag's extension go to
// the layout (decoders take none from VBRI's).
static bool ReadInfoTagFrame(const unsigned char *frame, const MpegFrameInfo &info, MpegStreamLayout *layout)
{
    if (info.layer != 3) {
        return false;
    }
    if (kVbriTagOffset + 4 <= info.frameBytes && std::memcmp(frame + kVbriTagOffset, "VBRI", 4) == 0) {
        return true;
    }
    int at = InfoTagOffset(info);
    if (at + 8 > info.frameBytes || (std::memcmp(frame + at, "Xing", 4) != 0 && std::memcmp(frame + at, "Info", 4) != 0)) {
        return false;
    }
    // Flags, then the fields they announce: frames, bytes, a 100-byte table, a quality.
    uint32_t flags = static_cast<uint32_t>(frame[at + 4]) << 24 | frame[at + 5] << 16 | frame[at + 6] << 8 | frame[at + 7];
    int extension = at + 8 + ((flags & 1) != 0 ? 4 : 0) + ((flags & 2) != 0 ? 4 : 0) + ((flags & 4) != 0 ? 100 : 0) +
                    ((flags & 8) != 0 ? 4 : 0);
    // The LAME extension: its name and version, then at byte 21 twelve bits of
    // delay and twelve of padding. ffmpeg writes the same extension under its
    // own name ("Lavc" or "Lavf" and a version).
    const unsigned char *name = frame + extension;
    if (extension + 24 <= info.frameBytes && (std::memcmp(name, "LAME", 4) == 0 || std::memcmp(name, "Lavc", 4) == 0 ||
                                              std::memcmp(name, "Lavf", 4) == 0)) {
        const unsigned char *delays = frame + extension + 21;
        layout->encoderDelay = delays[0] << 4 | delays[1] >> 4;
        layout->encoderPadding = (delays[1] & 0x0F) << 8 | delays[2];
    }
    return true;
}

static uint32_t ReadLe32(const unsigned char *bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// Where the audio ends: before the tags behind it, in whatever order taggers
// left them: the ID3v1 trailer "TAG", an APE tag (its footer last), an ID3v2
// tag with its footer "3DI"
static int FindAudioEnd(const unsigned char *data, int start, int size)
{
    int end = size;
    for (;;) {
        int room = end - start;
        int64_t tag = 0;
        if (room > kId3v1Bytes && std::memcmp(data + end - kId3v1Bytes, "TAG", 3) == 0) {
            tag = kId3v1Bytes;
        } else if (room >= kApeFooterBytes && std::memcmp(data + end - kApeFooterBytes, "APETAGEX", 8) == 0) {
            const unsigned char *footer = data + end - kApeFooterBytes;
            tag = static_cast<int64_t>(ReadLe32(footer + 12)) + ((ReadLe32(footer + 20) & 0x80000000u) != 0 ? kApeFooterBytes : 0);
        } else if (room >= kId3v2HeaderBytes && std::memcmp(data + end - kId3v2HeaderBytes, "3DI", 3) == 0) {
            const unsigned char *footer = data + end - kId3v2HeaderBytes;
            tag = 2 * kId3v2HeaderBytes;
            for (int i = 6; i < 10; ++i) {
                tag += static_cast<int64_t>(footer[i] & 0x7F) << (7 * (9 - i));
            }
        }
        if (tag < kId3v2HeaderBytes || tag > room) {
            return end;
        }
        end -= static_cast<int>(tag);
    }
}

// Whether a frame header at `at` holds a frame of the layer and rate of the
// stream begun by `first` (of any channels); the frame into *frame
static bool IsFrameOfLayerAndRate(const unsigned char *data, int at, int end, const MpegFrameInfo &first,
                                  MpegFrameInfo *frame)
{
    return at >= 0 && at + 4 <= end && ParseMpegAudioFrameHeader(data + at, frame) == 0 && frame->frameBytes >= 4 &&
           frame->layer == first.layer && frame->sampleRate == first.sampleRate;
}

// Whether a frame header at `at` is one of the run of frames begun by `first`
// (the same layer, rate and channels: the codec decodes each frame as its
// header says, so a lone frame whose mode byte damage turned stereo would give
// twice the samples of its neighbours); the frame into *frame
static bool IsFrameOfStream(const unsigned char *data, int at, int end, const MpegFrameInfo &first,
                            MpegFrameInfo *frame)
{
    return IsFrameOfLayerAndRate(data, at, end, first, frame) && frame->channels == first.channels;
}

// Whether kConfirmingFrames whole frames of the kind of `kind` follow one
// another from `at`
static bool BeginsChainOfFrames(const unsigned char *data, int at, int end, const MpegFrameInfo &kind)
{
    MpegFrameInfo frame;
    for (int chained = 0; chained < kConfirmingFrames; ++chained, at += frame.frameBytes) {
        if (!IsFrameOfStream(data, at, end, kind, &frame) || frame.frameBytes > end - at) {
            return false;
        }
    }
    return true;
}

// Whether a frame at `at` goes on the stream whose last frame was of `kind`:
// one of its kind, or the first of a run of frames of other channels (two
// files joined), which a chain of them confirms (a lone one is a damaged mode
// byte). A run of the other channels makes *kind its own.
static bool ContinuesStream(const unsigned char *data, int at, int end, MpegFrameInfo *kind, bool resync)
{
    MpegFrameInfo frame;
    MpegFrameInfo next;
    if (IsFrameOfStream(data, at, end, *kind, &frame)) {
        // Past bytes of anything else a lone header is no frame: another must follow it.
        return !resync || at + frame.frameBytes == end || IsFrameOfStream(data, at + frame.frameBytes, end, *kind, &next);
    }
    if (IsFrameOfLayerAndRate(data, at, end, *kind, &frame) && BeginsChainOfFrames(data, at, end, frame)) {
        *kind = frame;
        return true;
    }
    return false;
}

// Whether a run of frames of another layer or rate than `kind` begins at
// `at`: kConfirmingFrames whole frames of their own kind in a row, which no
// damage to a header makes (a file of another rate or layer joined on). Its
// first frame into *other.
static bool BeginsRunOfOtherLayerOrRate(const unsigned char *data, int at, int end, const MpegFrameInfo &kind,
                                        MpegFrameInfo *other)
{
    return at + 4 <= end && ParseMpegAudioFrameHeader(data + at, other) == 0 && other->frameBytes >= 4 &&
           (other->layer != kind.layer || other->sampleRate != kind.sampleRate) &&
           BeginsChainOfFrames(data, at, end, *other);
}

// Where the frame after one that ends at `at` begins; -1 when the audio ends.
// Frames follow one another, an ID3v2 tag between them stepped over; past
// bytes of anything else the stream goes on at the first header of its kind
// whose frame another one follows (a sync alone, in the bytes of a picture or
// of damage, is no frame). A run of frames of another layer or rate ends the
// audio: where it begins and its first frame into the layout.
static int FindNextFrame(const unsigned char *data, int at, int end, MpegFrameInfo *kind, MpegStreamLayout *layout)
{
    for (int tag = 0;; at += tag) {
        if (at + 4 > end) {
            return -1;
        }
        if (ContinuesStream(data, at, end, kind, false)) {
            return at;
        }
        if (BeginsRunOfOtherLayerOrRate(data, at, end, *kind, &layout->otherRun)) {
            layout->otherRunAt = at;
            return -1;
        }
        if ((tag = MeasureId3v2Tag(data + at, end - at)) <= 0) {
            break;
        }
    }
    for (int sync = FindFrameSync(data, at + 1, end); sync >= 0; sync = FindFrameSync(data, sync + 1, end)) {
        if (ContinuesStream(data, sync, end, kind, true)) {
            return sync;
        }
        if (BeginsRunOfOtherLayerOrRate(data, sync, end, *kind, &layout->otherRun)) {
            layout->otherRunAt = sync;
            return -1;
        }
    }
    return -1;
}

// The first header from `from` on that begins kConfirmingFrames whole frames
// of its kind in a row; -1 when there is none
static int FindChainOfFrames(const unsigned char *data, int from, int end, MpegFrameInfo *first)
{
    for (int at = FindFrameSync(data, from, end); at >= 0; at = FindFrameSync(data, at + 1, end)) {
        if (at + 4 <= end && ParseMpegAudioFrameHeader(data + at, first) == 0 && first->frameBytes >= 4 &&
            BeginsChainOfFrames(data, at, end, *first)) {
            return at;
        }
    }
    return -1;
}

// The first frame: a valid header at the start of the data, or further in one
// that begins kConfirmingFrames whole frames of its kind in a row. Past bytes
// of anything else a lone header is a chance pair of bytes (other formats'
// data holds them), not an MPEG file. A header at the start that the frames
// after it contradict (no frame of its kind follows it, and the first chain
// further in is of another layer, rate or channels) is a damaged one: the
// stream begins at that chain. -1 when there is none.
static int FindFirstFrame(const unsigned char *data, int start, int end, MpegFrameInfo *first)
{
    MpegFrameInfo atStart;
    MpegFrameInfo next;
    if (start + 4 <= end && ParseMpegAudioFrameHeader(data + start, &atStart) == 0 && atStart.frameBytes >= 4) {
        int after = start + atStart.frameBytes;
        if (after >= end || IsFrameOfStream(data, after, end, atStart, &next)) {
            *first = atStart;
            return start;
        }
        int chain = FindChainOfFrames(data, start + 1, end, first);
        if (chain < 0 || (first->layer == atStart.layer && first->sampleRate == atStart.sampleRate &&
                          first->channels == atStart.channels)) {
            *first = atStart;
            return start;
        }
        return chain;
    }
    return FindChainOfFrames(data, start, end, first);
}

// The scan, and with gather set the frames of sound moved together to its
// front as the walk passes them
static int WalkMpegAudioFrames(const unsigned char *data, int size, MpegStreamLayout *layout, unsigned char *gather)
{
    // A tagger that adds a tag rather than replace one leaves several in front.
    int start = 0;
    for (int tag = 0;; start += tag) {
        if ((tag = MeasureId3v2Tag(data + start, size - start)) < 0) {
            return -1;
        }
        if (tag == 0) {
            break;
        }
    }
    int end = FindAudioEnd(data, start, size);
    MpegStreamLayout out{};
    out.dataStart = -1;
    out.otherRunAt = -1;
    MpegFrameInfo first;
    int at = FindFirstFrame(data, start, end, &first);
    const int firstAt = at;
    if (at < 0) {
        return -1;
    }
    MpegFrameInfo kind = first; // the run of frames the walk is in
    bool tagChecked = false; // only the first frame may be a tag frame
    int gathered = 0;
    while (at >= 0) {
        MpegFrameInfo frame;
        ParseMpegAudioFrameHeader(data + at, &frame);
        if (frame.frameBytes > end - at) {
            break; // a cut frame: the audio ends before it
        }
        if (!tagChecked) {
            tagChecked = true;
            if (ReadInfoTagFrame(data + at, frame, &out)) {
                at = FindNextFrame(data, at + frame.frameBytes, end, &kind, &out);
                continue;
            }
        }
        if (out.dataStart < 0) {
            out.dataStart = at;
            out.first = frame;
        }
        if (gather != nullptr) {
            // Behind the walk: the bytes moved over were read already.
            std::memmove(gather + gathered, data + at, static_cast<size_t>(frame.frameBytes));
        }
        gathered += frame.frameBytes;
        out.frameSamples += frame.samplesPerFrame;
        out.frames += 1;
        at += frame.frameBytes;
        out.dataEnd = at;
        at = FindNextFrame(data, at, end, &kind, &out);
    }
    if (out.frames == 0) {
        return firstAt == start ? kMpegNoWholeFrame : -1;
    }
    out.frameBytes = gathered;
    *layout = out;
    return 0;
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

// Version, layer, rates, padding and channels; the frame's bytes and samples
int ParseMpegAudioFrameHeader(const unsigned char header[4], MpegFrameInfo *info)
{
    if (!IsFrameSync(header)) {
        return -1;
    }
    MpegFrameInfo out{};
    // Version bits: 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5 (the lowest rates, framed as MPEG-2).
    int version = (header[1] >> 3) & 3;
    out.mpeg2 = version == 3 ? 0 : 1;
    int layerBits = (header[1] >> 1) & 3;
    if (layerBits == 0) {
        return -1; // reserved layer
    }
    out.layer = 4 - layerBits;
    out.bitRateIndex = header[2] >> 4;
    out.sampleRateIndex = (header[2] >> 2) & 3;
    if (out.bitRateIndex == 0 || out.bitRateIndex == 15 || out.sampleRateIndex == 3) {
        return -1;
    }
    out.padding = (header[2] >> 1) & 1;
    out.channels = header[3] >= 192 ? 1 : 2;
    out.sampleRate = SampleRateTable[version == 3 ? 0 : (version == 2 ? 1 : 2)][out.sampleRateIndex];
    out.bitRate = BitRateTable[out.mpeg2][out.layer - 1][out.bitRateIndex];
    if (out.layer == 1) {
        out.samplesPerFrame = 384;
        out.frameBytes = (12000 * out.bitRate / out.sampleRate + out.padding) * 4;
    } else if (out.layer == 2 || out.mpeg2 == 0) {
        out.samplesPerFrame = 1152;
        out.frameBytes = 144000 * out.bitRate / out.sampleRate + out.padding;
    } else {
        out.samplesPerFrame = 576;
        out.frameBytes = 72000 * out.bitRate / out.sampleRate + out.padding;
    }
    *info = out;
    return 0;
}

// "ID3", version, revision, flags, a 28-bit size; a version-4 footer adds 10 bytes
int MeasureId3v2Tag(const unsigned char *data, int size)
{
    if (size < kId3v2HeaderBytes || std::memcmp(data, "ID3", 3) != 0) {
        return 0;
    }
    // Seven bits of each size byte count; a set top bit is masked off.
    int tagSize = 0;
    for (int i = 6; i < 10; ++i) {
        tagSize = tagSize << 7 | (data[i] & 0x7F);
    }
    int total = kId3v2HeaderBytes + tagSize;
    if (data[3] == 4 && (data[5] & 0x10) != 0) {
        total += kId3v2HeaderBytes;
    }
    return total <= size ? total : -1;
}

// Skip the tags, then walk the frames from the first to the end of the audio
int ScanMpegAudioFrames(const unsigned char *data, int size, MpegStreamLayout *layout)
{
    return WalkMpegAudioFrames(data, size, layout, nullptr);
}

// The scan, each frame of sound moved down as it is passed
int GatherMpegAudioFrames(unsigned char *data, int size, MpegStreamLayout *layout)
{
    return WalkMpegAudioFrames(data, size, layout, data);
}

// Frame after frame while the channels stay those of the first
int MeasureMpegChannelRun(const unsigned char *frames, int at, int size)
{
    MpegFrameInfo first;
    MpegFrameInfo frame;
    int end = at;
    if (at + kMpegHeaderBytes > size || ParseMpegAudioFrameHeader(frames + at, &first) != 0) {
        return 0;
    }
    while (end + kMpegHeaderBytes <= size && ParseMpegAudioFrameHeader(frames + end, &frame) == 0 &&
           frame.channels == first.channels && frame.frameBytes >= kMpegHeaderBytes && frame.frameBytes <= size - end) {
        end += frame.frameBytes;
    }
    return end - at;
}

} // namespace Korvo
