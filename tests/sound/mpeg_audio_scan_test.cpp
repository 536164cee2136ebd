// MPEG audio frame headers and the frame scan: tags and the encoder's tag frame
// skipped, sizes checked, bytes that only look like frames left out.

#include "sound/decode/mpeg_audio_scan.h"
#include "sound_test_files.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Korvo;

TEST(MpegAudioScanTest, FrameHeadersGiveRatesAndSizes)
{
    struct Case {
        unsigned char header[4];
        int result, mpeg2 = 0, layer = 0, channels = 0, rate = 0, kbps = 0, bytes = 0, samples = 0;
    } cases[] = {
        {{0xFF, 0xFB, 0x90, 0x00}, 0, 0, 3, 2, 44100, 128, 417, 1152}, // MPEG-1 L3 stereo
        {{0xFF, 0xFB, 0x92, 0xC0}, 0, 0, 3, 1, 44100, 128, 418, 1152}, // padded, mono
        {{0xFF, 0xF3, 0x84, 0x44}, 0, 1, 3, 2, 24000, 64, 192, 576},   // MPEG-2 L3
        {{0xFF, 0xFD, 0x90, 0x00}, 0, 0, 2, 2, 44100, 160, 522, 1152}, // MPEG-1 L2
        {{0xFF, 0xF9, 0x90, 0x00}, -1},                                 // reserved layer
        {{0xFF, 0xFB, 0xF0, 0x00}, -1},                                 // bit-rate index 15
        {{0xFF, 0xFB, 0x0C, 0x00}, -1},                                 // free format, sample-rate index 3
        {{0xFF, 0xE3, 0x90, 0x00}, 0, 1, 3, 2, 11025, 80, 522, 576},   // MPEG-2.5 L3
        {{0xFF, 0xEB, 0x90, 0x00}, -1},                                 // reserved version
        {{0xFF, 0xD3, 0x90, 0x00}, -1},                                 // no sync
    };
    for (const Case &c : cases) {
        MpegFrameInfo info{};
        ASSERT_EQ(ParseMpegAudioFrameHeader(c.header, &info), c.result) << int(c.header[1]) << " " << int(c.header[2]);
        if (c.result == 0) {
            EXPECT_EQ(info.mpeg2, c.mpeg2);
            EXPECT_EQ(info.layer, c.layer);
            EXPECT_EQ(info.channels, c.channels);
            EXPECT_EQ(info.sampleRate, c.rate);
            EXPECT_EQ(info.bitRate, c.kbps);
            EXPECT_EQ(info.frameBytes, c.bytes);
            EXPECT_EQ(info.samplesPerFrame, c.samples);
        }
    }
}

TEST(MpegAudioScanTest, ScanSkipsTagsAndRefusesWhatDoesNotFit)
{
    std::vector<uint8_t> tagged = SoundTestFiles::Mp3Image(5, true, true);
    std::vector<uint8_t> cutLast(tagged.begin(), tagged.end() - 128 - 100);
    std::vector<uint8_t> hugeTag = tagged;
    hugeTag[8] = 0x7F; // the tag claims 16 KB more than the file holds
    std::vector<uint8_t> topBitSet = tagged;
    topBitSet[9] |= 0x80; // not sync-safe: the top bit is masked off
    std::vector<uint8_t> badFrame = SoundTestFiles::Mp3Image(5, false, false);
    badFrame[2 * 417 + 2] = 0xF0; // third header: bit-rate index 15
    // Bytes full of frame headers of the stream's kind, as a picture may hold by
    // chance, more than a frame's worth of them.
    std::vector<uint8_t> lookalikes;
    for (int i = 0; i < 100; ++i) {
        lookalikes.insert(lookalikes.end(), {0xFF, 0xFB, 0x90, 0x00, 0x00, 0x01});
    }
    auto behind = [&](std::vector<uint8_t> tag) {
        std::vector<uint8_t> image = SoundTestFiles::Mp3Image(5, false, false);
        image.insert(image.end(), tag.begin(), tag.end());
        return image;
    };
    // APEv2 with a header: its size counts the items and the footer.
    auto apeFrame = [&](uint32_t flags, size_t items) {
        std::vector<uint8_t> frame = {'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X', 0xD0, 0x07, 0, 0};
        uint32_t size = static_cast<uint32_t>(items) + 32;
        for (uint32_t value : {size, 1u, flags}) {
            for (int i = 0; i < 4; ++i) {
                frame.push_back(static_cast<uint8_t>(value >> (8 * i)));
            }
        }
        frame.resize(32, 0);
        return frame;
    };
    auto apeTag = [&](const std::vector<uint8_t> &items) {
        std::vector<uint8_t> tag = apeFrame(0xA0000000, items.size());
        tag.insert(tag.end(), items.begin(), items.end());
        std::vector<uint8_t> footer = apeFrame(0x80000000, items.size());
        tag.insert(tag.end(), footer.begin(), footer.end());
        return tag;
    };
    std::vector<uint8_t> ape = apeTag(lookalikes);
    // A binary item that holds two frames of the stream's kind back to back
    // (a tag can carry anything), before an ID3v1 trailer.
    std::vector<uint8_t> apeWithFrames = behind(apeTag(SoundTestFiles::Mp3Image(2, false, false)));
    apeWithFrames.insert(apeWithFrames.end(), {'T', 'A', 'G'});
    apeWithFrames.resize(apeWithFrames.size() + 125, 0x20);
    // Damage between frames (bytes of a picture, outside any tag): lone
    // headers of the stream's kind, none a frame from the next.
    std::vector<uint8_t> damaged = SoundTestFiles::Mp3Image(5, false, false);
    std::vector<uint8_t> picture = {'J', 'F', 'I', 'F'};
    picture.insert(picture.end(), lookalikes.begin(), lookalikes.end());
    damaged.insert(damaged.begin() + 2 * 417, picture.begin(), picture.end());
    // A header past other bytes with other bytes behind its frame; three frames
    // in a row past them.
    std::vector<uint8_t> loneFrame(300, 0x11);
    std::vector<uint8_t> frame = SoundTestFiles::Mp3Image(1, false, false);
    loneFrame.insert(loneFrame.end(), frame.begin(), frame.end());
    loneFrame.resize(loneFrame.size() + 300, 0x11);
    // Damage in a mode byte: a mono frame among stereo ones, which the codec
    // would decode to half the samples of its neighbours.
    std::vector<uint8_t> modeChanged = SoundTestFiles::Mp3Image(5, false, false);
    modeChanged[2 * 417 + 3] = 0xC0;
    // Files of other channels joined: three mono frames after five stereo ones
    // are a run of the stream; two at the end are damage.
    std::vector<uint8_t> joined = SoundTestFiles::Mp3Image(8, false, false);
    std::vector<uint8_t> twoMonoBehind = SoundTestFiles::Mp3Image(7, false, false);
    for (int frame = 5; frame < 8; ++frame) {
        joined[frame * 417 + 3] = 0xC0;
        twoMonoBehind[std::min(frame, 6) * 417 + 3] = 0xC0;
    }
    // The first header damaged in its mode (mono) or rate (48 kHz, a frame of
    // 384 bytes): the frames after it say otherwise.
    std::vector<uint8_t> firstMode = SoundTestFiles::Mp3Image(5, false, false);
    firstMode[3] = 0xC0;
    std::vector<uint8_t> firstRate = SoundTestFiles::Mp3Image(5, false, false);
    firstRate[2] ^= 0x04;
    // The second header damaged: the first frame stands, as the chain behind agrees with it.
    std::vector<uint8_t> secondBad = SoundTestFiles::Mp3Image(5, false, false);
    secondBad[417 + 2] = 0xF0;
    // Files of another rate (48 kHz, 384-byte frames) or layer (II, 522 bytes)
    // joined between two of the stream's: three frames of them are a run that
    // ends the audio; two are damage, the frames behind them the stream's.
    auto joinedBetween = [](int count, std::vector<uint8_t> header, int bytes) {
        std::vector<uint8_t> image = SoundTestFiles::Mp3Image(5, false, false);
        for (int frame = 0; frame < count; ++frame) {
            image.insert(image.end(), header.begin(), header.end());
            image.resize(image.size() + bytes - header.size(), 0x22);
        }
        std::vector<uint8_t> after = SoundTestFiles::Mp3Image(2, false, false);
        image.insert(image.end(), after.begin(), after.end());
        return image;
    };
    std::vector<uint8_t> rateRun = joinedBetween(3, {0xFF, 0xFB, 0x94, 0x00}, 384);
    std::vector<uint8_t> layerRun = joinedBetween(3, {0xFF, 0xFD, 0x90, 0x00}, 522);
    std::vector<uint8_t> chainFurtherIn(300, 0x11);
    std::vector<uint8_t> three = SoundTestFiles::Mp3Image(3, false, false);
    chainFurtherIn.insert(chainFurtherIn.end(), three.begin(), three.end());
    // ID3v2.3 (no footer) with a body of lookalikes.
    std::vector<uint8_t> id3 = {'I', 'D', '3', 3, 0, 0, 0, 0, static_cast<uint8_t>(lookalikes.size() >> 7),
                                static_cast<uint8_t>(lookalikes.size() & 0x7F)};
    id3.insert(id3.end(), lookalikes.begin(), lookalikes.end());
    std::vector<uint8_t> id3Twice = id3;
    id3Twice.insert(id3Twice.end(), id3.begin(), id3.end());
    std::vector<uint8_t> frames = SoundTestFiles::Mp3Image(5, false, false);
    id3Twice.insert(id3Twice.end(), frames.begin(), frames.end());
    // An encoder's tag frame: "Info" after the stereo side information, no
    // fields, the LAME extension with 576 samples of delay and 1152 of padding.
    auto withTag = [](size_t frame, size_t at, const char *tag, std::vector<uint8_t> fields) {
        std::vector<uint8_t> image = SoundTestFiles::Mp3Image(5, false, false);
        std::copy(tag, tag + 4, image.begin() + frame * 417 + at);
        std::copy(fields.begin(), fields.end(), image.begin() + frame * 417 + at + 4);
        return image;
    };
    std::vector<uint8_t> lameFields = {0, 0, 0, 0, 'L', 'A', 'M', 'E'};
    lameFields.resize(4 + 21, 0);
    lameFields.insert(lameFields.end(), {0x24, 0x04, 0x80});
    std::vector<uint8_t> info = withTag(0, 36, "Info", lameFields);
    // "Xing" after mono side information, with all four fields and no extension.
    // A name in its fields is not the extension, which follows them.
    std::vector<uint8_t> xingFields = {0, 0, 0, 0x0F, 'L', 'A', 'M', 'E', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x24};
    xingFields.resize(4 + 112 + 24, 0);
    std::vector<uint8_t> xing = withTag(0, 21, "Xing", xingFields);
    for (int frame = 0; frame < 5; ++frame) {
        xing[frame * 417 + 3] = 0xC0; // mono
    }
    struct Case {
        const char *name;
        std::vector<uint8_t> image;
        int result, dataStart = 0, dataEnd = 0, frames = 0, delay = 0, padding = 0;
    } cases[] = {
        {"an Info frame first is no sound; its delays are read", info, 0, 417, 5 * 417, 4, 576, 1152},
        {"a Xing frame of a mono file", xing, 0, 417, 5 * 417, 4},
        {"a tag at another place is sound", withTag(0, 21, "Info", lameFields), 0, 0, 5 * 417, 5},
        {"a tag frame past the first is sound", withTag(2, 36, "Info", lameFields), 0, 0, 5 * 417, 5},
        {"ID3v2.4 with footer and ID3v1", tagged, 0, 40, 40 + 5 * 417, 5},
        {"plain frames", SoundTestFiles::Mp3Image(3, false, false), 0, 0, 3 * 417, 3},
        {"a cut last frame ends the audio before it", cutLast, 0, 40, 40 + 4 * 417, 4},
        {"tag larger than the file", hugeTag, -1},
        {"a size byte's top bit is not part of the size", topBitSet, 0, 40, 40 + 5 * 417, 5},
        {"a bad header in the chain: the frames around it", badFrame, 0, 0, 5 * 417, 4},
        {"a VBRI frame first is no sound", withTag(0, 36, "VBRI", {0, 1}), 0, 417, 5 * 417, 4},
        {"an APE tag behind", behind(ape), 0, 0, 5 * 417, 5},
        {"frames in an APE tag before an ID3v1 trailer are no sound", apeWithFrames, 0, 0, 5 * 417, 5},
        {"lone headers in damage between frames are no frames", damaged, 0, 0, 5 * 417 + static_cast<int>(picture.size()), 5},
        {"a frame of other channels is no frame of the stream", modeChanged, 0, 0, 5 * 417, 4},
        {"a run of frames of other channels goes on the stream", joined, 0, 0, 8 * 417, 8},
        {"two frames of other channels at the end are no run", twoMonoBehind, 0, 0, 5 * 417, 5},
        {"a first header of another mode than the frames after it is damage", firstMode, 0, 417, 5 * 417, 4},
        {"a first header of another rate than the frames after it is damage", firstRate, 0, 417, 5 * 417, 4},
        {"a first header whose chain further in agrees stands", secondBad, 0, 0, 5 * 417, 4},
        {"a run of frames of another rate ends the audio", rateRun, 0, 0, 5 * 417, 5},
        {"a run of frames of another layer ends the audio", layerRun, 0, 0, 5 * 417, 5},
        {"two frames of another rate are damage", joinedBetween(2, {0xFF, 0xFB, 0x94, 0x00}, 384), 0, 0,
         7 * 417 + 2 * 384, 7},
        {"two frames of another layer are damage", joinedBetween(2, {0xFF, 0xFD, 0x90, 0x00}, 522), 0, 0,
         7 * 417 + 2 * 522, 7},
        {"a lone header past other bytes is no MPEG file", loneFrame, -1},
        {"three frames in a row past other bytes are", chainFurtherIn, 0, 300, 300 + 3 * 417, 3},
        {"an ID3v2 tag behind", behind(id3), 0, 0, 5 * 417, 5},
        {"two ID3v2 tags in front", id3Twice, 0, 2 * static_cast<int>(id3.size()), 2 * static_cast<int>(id3.size()) + 5 * 417, 5},
        {"no frame at all", std::vector<uint8_t>(500, 0x11), -1},
        {"tag only", std::vector<uint8_t>(tagged.begin(), tagged.begin() + 40), -1},
        {"a first frame cut: no whole frame", std::vector<uint8_t>(tagged.begin(), tagged.begin() + 40 + 300),
         kMpegNoWholeFrame},
    };
    for (const Case &c : cases) {
        MpegStreamLayout layout{};
        ASSERT_EQ(ScanMpegAudioFrames(c.image.data(), static_cast<int>(c.image.size()), &layout), c.result) << c.name;
        if (c.result == 0) {
            EXPECT_EQ(layout.dataStart, c.dataStart) << c.name;
            EXPECT_EQ(layout.dataEnd, c.dataEnd) << c.name;
            EXPECT_EQ(layout.frames, c.frames) << c.name;
            EXPECT_EQ(layout.frameSamples, 1152 * c.frames) << c.name;
            EXPECT_EQ(layout.encoderDelay, c.delay) << c.name;
            EXPECT_EQ(layout.encoderPadding, c.padding) << c.name;
            // Where a run of another layer or rate stopped the scan, and of what it is
            const bool stopped = c.image == rateRun || c.image == layerRun;
            EXPECT_EQ(layout.otherRunAt, stopped ? 5 * 417 : -1) << c.name;
            if (stopped) {
                EXPECT_EQ(layout.otherRun.sampleRate, c.image == rateRun ? 48000 : 44100) << c.name;
                EXPECT_EQ(layout.otherRun.layer, c.image == rateRun ? 3 : 2) << c.name;
            }
        }
    }
}
