// The WAVE PCM reader: which files it accepts, what PCM comes out, seeking.

#include "sound_fakes.h"

#include "core/streams/stream_table.h"
#include "core/memory/tracked_alloc.h"
#include "sound/decode/sound_decode.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Korvo;
using SoundFakes::WaveImage;

namespace {

// Builds one chunk: four id bytes, the body size as a little-endian 32-bit value, the body, then a
// zero pad byte when the size is odd. The size field counts only the body, so Chunk("LIST", {9, 9,
// 9}) is 12 bytes long but says 3.
std::vector<uint8_t> Chunk(const char *id, std::vector<uint8_t> body)
{
    std::vector<uint8_t> out(id, id + 4);
    uint32_t size = static_cast<uint32_t>(body.size());
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(size >> (8 * i)));
    }
    out.insert(out.end(), body.begin(), body.end());
    // The pad keeps the next chunk on an even offset; the "odd chunk between" case needs the
    // reader to step over this byte to find the data chunk.
    if (size & 1u) {
        out.push_back(0);
    }
    return out;
}

// Decode a whole image; the PCM, or an empty optional-like flag on failure.
bool DecodeImage(const std::vector<uint8_t> &image, int mask, std::vector<uint8_t> *pcm, SoundWaveFormat *format)
{
    // The memory stream must outlive the decode state, so it is freed last, after EndSoundDecode.
    MemoryReadStream *memory = OpenMemoryReadStream(image.data(), static_cast<int>(image.size()));
    AudioDecodeState state;
    // The platform's media graph (16) decodes what it likes; these cases are about the WAVE reader.
    bool ok = SetupSoundDecode(&state, GetMemoryStreamOpsTable(), reinterpret_cast<uintptr_t>(memory), mask | 16, 2,
                               0) == 0;
    if (ok) {
        void *data = nullptr;
        int size = 0;
        // The decoded buffer is copied into the vector and released with TrackedFree, so the
        // caller holds only the vector.
        ok = DecodeWholeSound(&state, format, &data, &size) == 0;
        if (ok) {
            pcm->assign(static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + size);
            TrackedFree(data);
        }
        // Runs only when setup succeeded; a failed setup leaves nothing to end.
        EndSoundDecode(&state);
    }
    FreeMemoryReadStream(memory);
    return ok;
}

} // namespace

TEST(WavePcmReaderTest, AcceptsOrRefusesFilesAsTheirChunksSay)
{
    SoundWaveFormat stereo = MakePcmWaveFormat(2, 22050, 16);
    std::vector<uint8_t> pcm = SoundFakes::SinePcm16(22050, 2, 0.1, 440.0);
    std::vector<uint8_t> plain = WaveImage(stereo, pcm);
    // Cutting 100 bytes from the end of the data leaves the chunk's size field too large; 100 is
    // 25 whole 4-byte stereo frames, so exactly pcm.size() - 100 bytes are expected.
    std::vector<uint8_t> truncated(plain.begin(), plain.end() - 100);
    // Cutting 101 bytes leaves 3 bytes of a partial frame, which are dropped: 101 rounds up to
    // 104, the next multiple of 4.
    std::vector<uint8_t> cutInFrame(plain.begin(), plain.end() - 101);
    std::vector<uint8_t> notWave = plain;
    // Offset 8 of a RIFF file holds the form type, so this keeps a valid RIFF header that is not a
    // WAVE.
    std::memcpy(notWave.data() + 8, "AVI ", 4);
    SoundWaveFormat adpcm = stereo;
    adpcm.formatTag = 2;
    SoundWaveFormat damagedRate = stereo;
    // A byte rate that no longer matches block align times rate; the format check below expects
    // the stereo value, so the reader has to restore it rather than pass the 1 through.
    damagedRate.avgBytesPerSec = 1;
    struct Case {
        const char *name;
        std::vector<uint8_t> image;
        int mask;
        bool accepted;
        size_t pcmBytes;
    } cases[] = {
        {"plain", plain, 0, true, pcm.size()},
        {"bext before fmt", WaveImage(stereo, pcm, {Chunk("bext", {1, 2, 3})}), 0, true, pcm.size()},
        {"odd chunk between", [&] {
             // With no PCM, the image ends in the 8-byte header of an empty data chunk, which is
             // cut so a padded LIST chunk and a new data chunk can follow fmt.
             std::vector<uint8_t> image = WaveImage(stereo, {});
             image.resize(image.size() - 8); // drop the empty data chunk
             auto odd = Chunk("LIST", {9, 9, 9});
             auto data = Chunk("data", pcm);
             image.insert(image.end(), odd.begin(), odd.end());
             image.insert(image.end(), data.begin(), data.end());
             return image;
         }(), 0, true, pcm.size()},
        {"a data chunk cut short gives the bytes present", truncated, 0, true, pcm.size() - 100},
        {"a data chunk cut inside a frame ends with the last whole one", cutInFrame, 0, true, pcm.size() - 104},
        {"a damaged byte rate follows block align and rate", WaveImage(damagedRate, pcm), 0, true, pcm.size()},
        {"fmt found past chunks before it", WaveImage(stereo, pcm, {Chunk("JUNK", {0, 0}), Chunk("LIST", {1, 2, 3})}), 0, true, pcm.size()},
        {"not WAVE", notWave, 0, false, 0},
        {"compressed tag is not this reader's", WaveImage(adpcm, pcm), 0, false, 0},
        {"mask bits 1 and 2 disable both WAVE readers", plain, 3, false, 0},
        {"mask -5 leaves only the Ogg reader", plain, -5, false, 0},
        {"empty input", {}, 0, false, 0},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> out;
        SoundWaveFormat format{};
        bool accepted = DecodeImage(c.image, c.mask, &out, &format);
        EXPECT_EQ(accepted, c.accepted) << c.name;
        // PCM and format are compared only when both sides say accepted, so a wrong accept or
        // refuse gives one failure and no comparison against empty output.
        if (accepted && c.accepted) {
            EXPECT_EQ(out.size(), c.pcmBytes) << c.name;
            // Only out's length is compared, so truncated outputs must match the source as a
            // prefix.
            EXPECT_TRUE(std::equal(out.begin(), out.end(), pcm.begin())) << c.name;
            EXPECT_EQ(std::memcmp(&format, &stereo, 16), 0) << c.name;
        }
    }
}

TEST(WavePcmReaderTest, FloatBecomesClampedSixteenBitPcm)
{
    const float samples[] = {0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 2.5f, -3.0f, 0.99999f, -0.000031f};
    // The floats' bytes are copied as they lie in memory, giving the data chunk the host's float
    // layout.
    std::vector<uint8_t> data(reinterpret_cast<const uint8_t *>(samples),
                              reinterpret_cast<const uint8_t *>(samples) + sizeof(samples));
    SoundWaveFormat format = MakePcmWaveFormat(1, 8000, 32);
    format.formatTag = kWaveFormatIeeeFloat;
    std::vector<uint8_t> out;
    SoundWaveFormat decoded{};
    ASSERT_TRUE(DecodeImage(WaveImage(format, data), 0, &out, &decoded));
    EXPECT_EQ(decoded.formatTag, kWaveFormatPcm);
    EXPECT_EQ(decoded.bitsPerSample, 16);
    EXPECT_EQ(decoded.blockAlign, 2);
    // 0.5 maps to 16384, so the scale is 32768; 1.0, 2.5 and 0.99999 (32767.67) all land on 32767,
    // while -1.0 and -3.0 land on -32768, and -0.000031 gives -1.
    const int16_t expected[] = {0, 16384, -16384, 32767, -32768, 32767, -32768, 32767, -1};
    ASSERT_EQ(out.size(), sizeof(expected));
    for (size_t i = 0; i < sizeof(expected) / 2; ++i) {
        int16_t value;
        std::memcpy(&value, out.data() + 2 * i, 2);
        EXPECT_EQ(value, expected[i]) << i;
    }
}

TEST(WavePcmReaderTest, SeekMovesToTheFrameUnlessWithinFifteenBytes)
{
    SoundWaveFormat mono = MakePcmWaveFormat(1, 8000, 16);
    // 4000 bytes of 2-byte mono frames: frames 0 to 1999.
    std::vector<uint8_t> pcm(4000);
    for (size_t i = 0; i < pcm.size(); ++i) {
        pcm[i] = static_cast<uint8_t>(i * 7);
    }
    std::vector<uint8_t> image = WaveImage(mono, pcm);
    MemoryReadStream *memory = OpenMemoryReadStream(image.data(), static_cast<int>(image.size()));
    AudioDecodeState state;
    ASSERT_EQ(SetupSoundDecode(&state, GetMemoryStreamOpsTable(), reinterpret_cast<uintptr_t>(memory), 0, 2, 0), 0);
    uint8_t got[4];
    struct Step {
        int seekFrame;
        size_t expectedOffset;
    } steps[] = {
        {-1, 0},      // no seek: the start
        {1000, 2000}, // frame 1000 of 2-byte frames
        {1007, 2002}, // 12 bytes from the output position (2002): stays
        {0, 0},
        {1999, 3998},
    };
    // Each step reads 2 bytes, so after the check the output position sits 2 bytes past the
    // expected offset, and the next seek is measured from there.
    for (const Step &step : steps) {
        if (step.seekFrame >= 0) {
            ASSERT_EQ(SeekDecodedSamples(&state, step.seekFrame), 0);
        }
        ASSERT_EQ(ReadDecodedBytes(&state, got, 2), 2);
        EXPECT_EQ(got[0], pcm[step.expectedOffset]) << step.seekFrame;
        EXPECT_EQ(got[1], pcm[step.expectedOffset + 1]) << step.seekFrame;
    }
    // The last step read frame 1999 (bytes 3998 and 3999), so no bytes remain.
    EXPECT_EQ(ReadDecodedBytes(&state, got, 4), 0); // at the end
    // The decode state is ended before the memory stream it reads from is freed.
    EndSoundDecode(&state);
    FreeMemoryReadStream(memory);
}

TEST(WavePcmReaderTest, ASeekWithinFifteenBytesLetsAnInputThatRanDryReadOn)
{
    // 8-bit mono: a byte a frame. The input holds back its data from byte 40 of
    // it on; the conversion reads up to there, finds nothing more and ends.
    std::vector<uint8_t> pcm(100);
    for (size_t i = 0; i < pcm.size(); ++i) {
        pcm[i] = static_cast<uint8_t>(i * 3 + 1);
    }
    struct Case {
        int seekFrame;
        size_t expectedOffset;
    } cases[] = {
        {40, 40}, {25, 40}, {55, 40}, // within 15 bytes: stays, and reads on from where it stood
        {24, 24},                     // beyond: moves
    };
    for (const Case &c : cases) {
        SoundFakes::HeldBackStream stream;
        stream.image = WaveImage(MakePcmWaveFormat(1, 8000, 8), pcm);
        // The header length (image size minus PCM size) plus 40 puts the held-back point at byte
        // 40 of the data.
        stream.heldFrom = static_cast<int>(stream.image.size() - pcm.size()) + 40;
        AudioDecodeState state;
        // The same 16 bit as in DecodeImage keeps the case on the WAVE reader.
        ASSERT_EQ(SetupSoundDecode(&state, SoundFakes::HeldBackStreamOps(), reinterpret_cast<uintptr_t>(&stream), 16, 2,
                                   0),
                  0);
        uint8_t got[8];
        std::vector<uint8_t> start(40);
        ASSERT_EQ(ReadDecodedBytes(&state, start.data(), 40), 40);
        // Reading past byte 40 finds nothing and returns 0; the reader stands at 40.
        ASSERT_EQ(ReadDecodedBytes(&state, got, 8), 0) << "ran dry";
        stream.held = false; // the rest has come
        // From position 40, frames 25 and 55 are both exactly 15 bytes away and keep the position,
        // while frame 24 is 16 away and moves; the limit is inclusive.
        ASSERT_EQ(SeekDecodedSamples(&state, c.seekFrame), 0);
        ASSERT_EQ(ReadDecodedBytes(&state, got, 8), 8) << "seek to " << c.seekFrame;
        EXPECT_EQ(std::memcmp(got, &pcm[c.expectedOffset], 8), 0) << "seek to " << c.seekFrame;
        EndSoundDecode(&state);
    }
}
