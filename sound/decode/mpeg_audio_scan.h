// MPEG audio files as the MP3 readers see them: ID3v2 tags in front, the
// ID3v1 "TAG" trailer, APE and ID3v2 tags behind, and the chain of frames
// between, measured from the frame headers. Every size read from the file is
// checked against the input.
#pragma once

#include <cstdint>

namespace Korvo {

// ---------------------------------------------------------------------------
// Defines
// ---------------------------------------------------------------------------
constexpr int kMpegHeaderBytes = 4;
// What the scan returns for an input that begins with a frame header (past
// its tags) but holds no whole frame of sound: a cut MPEG file.
constexpr int kMpegNoWholeFrame = -2;

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------
// One frame header, decoded.
struct MpegFrameInfo {
    int mpeg2;           // 1 for MPEG-2 and MPEG-2.5 (lower sample rates)
    int layer;           // 1..3
    int bitRateIndex;
    int sampleRateIndex;
    int padding;
    int channels;        // 1 (mono) or 2
    int sampleRate;      // Hz
    int bitRate;         // kbit/s
    int frameBytes;
    int samplesPerFrame;
};

// Where the audio of an MPEG file lies.
struct MpegStreamLayout {
    int dataStart;       // first frame
    int dataEnd;         // end of the last whole frame
    int64_t frameSamples; // samples of all frames (per channel)
    int frames;
    int frameBytes;      // bytes of all frames of sound (what gathering keeps)
    MpegFrameInfo first; // first frame of sound
    // What the encoder's tag says it added: samples of delay in front and of
    // padding at the end (0 and 0 without a tag)
    int encoderDelay;
    int encoderPadding;
    // Where a run of frames of another layer or rate than the stream's began
    // (files joined), which ended the audio there, and its first frame; -1
    // when none did
    int otherRunAt;
    MpegFrameInfo otherRun;
};

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------
// Decode a four-byte frame header; 0, or -1 when it is no valid header
int ParseMpegAudioFrameHeader(const unsigned char header[4], MpegFrameInfo *info);
// Bytes of the ID3v2 tag at the start of the input (0 without one); -1 when the
// tag claims more bytes than the input has
int MeasureId3v2Tag(const unsigned char *data, int size);
// Find the frames of an MPEG audio file in memory; 0, -1 when there is none
// (past its tags the data neither begins with a valid frame header nor holds a
// chain of frames further in), kMpegNoWholeFrame when the input begins with
// frames of which none is whole. A first frame that carries an encoder's
// Info, Xing or VBRI tag holds no sound: it is neither counted nor part of the
// data. A header at the start of the data that the frames after it
// contradict (of another layer, rate or channels) is damage, not the first
// frame. Past the first frame only headers of its layer and rate are frames;
// a run of frames of other channels (files joined) is part of the stream, a
// lone one is damage; a run of another layer or rate ends the audio, a lone
// frame of them is damage; bytes between frames that are none (damage, a
// tag) are stepped over
int ScanMpegAudioFrames(const unsigned char *data, int size, MpegStreamLayout *layout);
// The same scan, and the frames of sound moved together to the front of the
// data, without what lay between them; the layout as the scan gives it
int GatherMpegAudioFrames(unsigned char *data, int size, MpegStreamLayout *layout);
// In gathered frames (one after another up to size), the bytes of the run of
// frames from `at` on whose channels are those of the frame at `at`
int MeasureMpegChannelRun(const unsigned char *frames, int at, int size);

} // namespace Korvo
