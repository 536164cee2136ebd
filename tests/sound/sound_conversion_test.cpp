// The reader chain beyond plain WAVE: Ogg Vorbis, and the compression-manager
// readers over the stand-in codec (each input byte becomes one sample), which
// show what bytes reach the codec and where seeks land.

#include "sound_fakes.h"
#include "sound_test_files.h"

#include "core/memory/tracked_alloc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

using namespace Korvo;
using namespace SoundTestFiles;

namespace {

// Every reader but the one of this mask bit.
int Only(int bit)
{
    return 31 & ~bit;
}

// Every reader of this code (the platform's media graph, 16, decodes what it likes).
constexpr int kOwnReaders = 16;

// Stereo blocks of 64 bytes; IMA ADPCM's extra bytes begin with the samples
// of such a block (57).
std::vector<uint8_t> AdpcmLikeFormat(uint16_t tag, uint16_t extra, uint16_t claimedExtra)
{
    SoundWaveFormat format = MakePcmWaveFormat(2, 8000, 4);
    format.formatTag = tag;
    format.blockAlign = 64;
    format.extraSize = claimedExtra;
    std::vector<uint8_t> bytes(reinterpret_cast<uint8_t *>(&format), reinterpret_cast<uint8_t *>(&format) + 18);
    const uint8_t samples[2] = {57, 0};
    bytes.insert(bytes.end(), samples, samples + std::min<int>(extra, 2));
    bytes.resize(18 + extra, 0x33);
    return bytes;
}

// A stand-in manager whose driver calls (format suggestions, stream opens and
// closes) each take a while and count how many are inside at once: the
// platform's keeps its driver lists unlocked.
std::atomic<int> DriverCallsInside{0};
std::atomic<int> DriverCallsAtOnceMost{0};
void InDriverCall()
{
    int inside = ++DriverCallsInside;
    for (int most = DriverCallsAtOnceMost.load(); most < inside;) {
        DriverCallsAtOnceMost.compare_exchange_weak(most, inside);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    --DriverCallsInside;
}
uint32_t KORVO_ACM_CALL CountedSuggest(uintptr_t, SoundWaveFormat *source, SoundWaveFormat *dest, uint32_t, uint32_t)
{
    InDriverCall();
    *dest = MakePcmWaveFormat(source->channels, static_cast<int>(source->samplesPerSec), 16);
    return 0;
}
uint32_t KORVO_ACM_CALL CountedOpen(K_HACMSTREAM *stream, uintptr_t, SoundWaveFormat *, SoundWaveFormat *, void *,
                                    uintptr_t, uintptr_t, uint32_t)
{
    InDriverCall();
    *stream = 1;
    return 0;
}
uint32_t KORVO_ACM_CALL CountedClose(K_HACMSTREAM, uint32_t)
{
    InDriverCall();
    return 0;
}
uint32_t KORVO_ACM_CALL CountedStreamCall(K_HACMSTREAM, K_ACMSTREAMHEADER *, uint32_t)
{
    return 0;
}
uint32_t KORVO_ACM_CALL CountedSize(K_HACMSTREAM, uint32_t in, uint32_t *out, uint32_t)
{
    *out = in;
    return 0;
}

// A codec with one habit of the platform's codecs. Each input byte becomes 16
// samples of its value (x 256), so a second of output comes from less input
// than the reader feeds a codec that cannot say what fills its output.
enum CodecHabit {
    kRefusesMoreThanItsAnswer, // a call carrying more input than what fills the output fails (GSM)
    kAnswersTooLarge,          // the same, and its size answer is four times that
    kHoldsLastUnitUntilEnd,    // the last unit taken comes out only with the end flag (a look-ahead)
};
constexpr uint32_t kHabitUnit = 64;      // the source's block align
constexpr uint32_t kHabitExpansion = 32; // output bytes an input byte becomes
struct HabitCodec {
    CodecHabit habit;
    std::vector<uint8_t> held; // kHoldsLastUnitUntilEnd: input taken, not given yet
    int refusedCalls = 0;
} Habit;

// Input whole units of that fill at most an output of dstBytes (with room
// for a held unit)
uint32_t HabitFits(uint32_t dstBytes)
{
    uint32_t fits = dstBytes / kHabitExpansion / kHabitUnit * kHabitUnit;
    return Habit.habit == kHoldsLastUnitUntilEnd ? fits - kHabitUnit : fits;
}
uint32_t KORVO_ACM_CALL HabitSize(K_HACMSTREAM, uint32_t in, uint32_t *out, uint32_t flags)
{
    if (flags == kAcmStreamSizeSource) {
        *out = in / kHabitUnit * kHabitUnit * kHabitExpansion;
    } else {
        *out = HabitFits(in) * (Habit.habit == kAnswersTooLarge ? 4 : 1);
    }
    return 0;
}
uint32_t KORVO_ACM_CALL HabitConvert(K_HACMSTREAM, K_ACMSTREAMHEADER *header, uint32_t flags)
{
    uint32_t fits = HabitFits(header->cbDstLength);
    if (Habit.habit != kHoldsLastUnitUntilEnd && header->cbSrcLength > fits) {
        ++Habit.refusedCalls;
        return 512; // ACMERR_NOTPOSSIBLE
    }
    uint32_t take = std::min(header->cbSrcLength, fits) / kHabitUnit * kHabitUnit;
    std::vector<uint8_t> input = Habit.held;
    input.insert(input.end(), header->pbSrc, header->pbSrc + take);
    Habit.held.clear();
    if (Habit.habit == kHoldsLastUnitUntilEnd && (flags & kAcmConvertEnd) == 0 && !input.empty()) {
        Habit.held.assign(input.end() - kHabitUnit, input.end());
        input.resize(input.size() - kHabitUnit);
    }
    for (size_t i = 0; i < input.size() * kHabitExpansion / 2; ++i) {
        header->pbDst[2 * i] = 0;
        header->pbDst[2 * i + 1] = input[i / (kHabitExpansion / 2)];
    }
    header->cbSrcLengthUsed = take;
    header->cbDstLengthUsed = static_cast<uint32_t>(input.size()) * kHabitExpansion;
    return 0;
}

// A file image whose seeks, once armed, reach only its start: vorbisfile's
// sample seek, which looks for pages by their places, cannot land on it (as on
// files whose page layout its search does not expect); its reads go on.
struct StartOnlySeeks {
    MemoryReadStream *memory;
    bool armed = false;
    int refused = 0;
};
StartOnlySeeks *Seeks(uintptr_t data)
{
    return reinterpret_cast<StartOnlySeeks *>(data);
}
const StreamOpsTable StartOnlySeekOps = {
    [](uintptr_t data) { return TellMemoryStream(Seeks(data)->memory); },
    [](uintptr_t data, int offset, int origin) {
        StartOnlySeeks *stream = Seeks(data);
        if (stream->armed && (offset != 0 || origin != 0)) {
            ++stream->refused;
            return -1;
        }
        return SeekMemoryStream(stream->memory, offset, origin);
    },
    [](void *buffer, size_t size, size_t count, uintptr_t data) {
        return ReadMemoryStream(buffer, size, count, Seeks(data)->memory);
    },
    [](uintptr_t data) { return IsMemoryStreamAtEnd(Seeks(data)->memory); },
    [](uintptr_t) { return 0; },
    [](uintptr_t) { return 0; },
};

class SoundConversionTest : public ::testing::Test {
protected:
    void SetUp() override { InstallFakeAcm(); }
    void TearDown() override { RemoveFakeAcm(); }
};

} // namespace

TEST_F(SoundConversionTest, ReadersAcceptTheirFilesAndFeedOnlyTheAudio)
{
    std::vector<uint8_t> body(64 * 10);
    for (size_t i = 0; i < body.size(); ++i) {
        body[i] = static_cast<uint8_t>(i * 13 + 1);
    }
    std::vector<uint8_t> mp3 = Mp3Image(4, true, true);
    // The frames, and the first frame's header again (the decoder's look-ahead).
    std::vector<uint8_t> frames(mp3.begin() + 40, mp3.end() - 128);
    frames.insert(frames.end(), mp3.begin() + 40, mp3.begin() + 44);
    struct Case {
        const char *name;
        std::vector<uint8_t> image;
        int mask;
        bool accepted;
        std::vector<uint8_t> codecInput; // what the stand-in codec must have seen
    } cases[] = {
        {"compressed WAVE with its extra format bytes", WaveImageWithFormat(AdpcmLikeFormat(0x11, 32, 32), body), kOwnReaders, true, body},
        {"extra bytes claimed beyond the chunk", WaveImageWithFormat(AdpcmLikeFormat(0x11, 2, 40), body), kOwnReaders, false, {}},
        {"a tag no codec knows", WaveImageWithFormat(AdpcmLikeFormat(0xFFFF, 0, 0), body), kOwnReaders, false, {}},
        {"cut compressed data gives the whole blocks present", [&] {
             std::vector<uint8_t> image = WaveImageWithFormat(AdpcmLikeFormat(0x11, 32, 32), body);
             image.resize(image.size() - 1);
             return image;
         }(), kOwnReaders, true, std::vector<uint8_t>(body.begin(), body.begin() + 4 * 128)},
        {"MP3 without its ID3v2.4 tag and footer and its ID3v1 trailer", mp3, kOwnReaders, true, frames},
        {"MP3 reader disabled", mp3, kOwnReaders | 8, false, {}},
        {"only the compression-manager WAVE reader", WaveImageWithFormat(AdpcmLikeFormat(0x11, 32, 32), body), Only(2), true, body},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> pcm;
        SoundWaveFormat format{};
        bool accepted = DecodeWholeImage(c.image, c.mask, &pcm, &format);
        ASSERT_EQ(accepted, c.accepted) << c.name;
        if (!accepted) {
            continue;
        }
        EXPECT_EQ(format.formatTag, kWaveFormatPcm) << c.name;
        ASSERT_EQ(pcm.size(), 2 * c.codecInput.size()) << c.name;
        for (size_t i = 0; i < c.codecInput.size(); ++i) {
            ASSERT_EQ(pcm[2 * i + 1], c.codecInput[i]) << c.name << " byte " << i;
        }
    }
}

TEST_F(SoundConversionTest, CompressedSeeksLandOnTheRequestedFrame)
{
    std::vector<uint8_t> body(64 * 2 * 100);
    for (size_t i = 0; i < body.size(); ++i) {
        body[i] = static_cast<uint8_t>(i * 7 + i / 256);
    }
    AudioDecodeState state;
    ASSERT_TRUE(SetupDecodeOverImage(&state, WaveImageWithFormat(AdpcmLikeFormat(0x11, 32, 32), body), kOwnReaders));
    ASSERT_EQ(GetDecodedLengthBytes(&state), static_cast<int>(2 * body.size()));
    // Output frames are 4 bytes (16-bit stereo): frame f starts at input byte 2f.
    const int frames[] = {5000, 3, 2999, 3001, 6399, 0, 6000};
    for (int frame : frames) {
        ASSERT_EQ(SeekDecodedSamples(&state, frame), 0) << frame;
        uint8_t got[8];
        ASSERT_EQ(ReadDecodedBytes(&state, got, 8), frame == 6399 ? 4 : 8) << frame;
        EXPECT_EQ(got[1], body[2 * frame]) << frame;
        EXPECT_EQ(got[3], body[2 * frame + 1]) << frame;
    }
    EndDecodeOverImage(&state);
}

TEST(AcmDriverLockTest, SetUpsOnSeveralThreadsCallTheDriversOneAtATime)
{
    // Background loads set conversions up on several workers at once.
    const AcmFunctionTable saved = AcmFunctions;
    const int savedLoaded = AcmFunctionsLoaded;
    AcmFunctions = {CountedSuggest, CountedOpen,       CountedClose,      nullptr,
                    CountedStreamCall, CountedStreamCall, CountedStreamCall, CountedSize};
    AcmFunctionsLoaded = 1;
    DriverCallsAtOnceMost = 0;
    std::vector<uint8_t> image = WaveImageWithFormat(AdpcmLikeFormat(0x11, 32, 32), std::vector<uint8_t>(64 * 4, 1));
    std::atomic<int> setUp{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 8; ++i) {
                AudioDecodeState state;
                if (SetupDecodeOverImage(&state, image, Only(2))) {
                    ++setUp;
                    EndDecodeOverImage(&state);
                }
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    AcmFunctions = saved;
    AcmFunctionsLoaded = savedLoaded;
    EXPECT_EQ(setUp.load(), 32);
    EXPECT_EQ(DriverCallsAtOnceMost.load(), 1);
}

TEST(OggVorbisReaderTest, DecodesWithinTheCodecsToleranceAndSeeksExactly)
{
    std::vector<uint8_t> source = SoundFakes::SinePcm16(22050, 2, 1.0, 440.0);
    std::vector<uint8_t> ogg = OggImage(source, 2, 22050);
    std::vector<uint8_t> pcm;
    SoundWaveFormat format{};
    ASSERT_TRUE(DecodeWholeImage(ogg, Only(4), &pcm, &format));
    SoundWaveFormat expected = MakePcmWaveFormat(2, 22050, 16);
    EXPECT_EQ(std::memcmp(&format, &expected, sizeof(format)), 0);
    EXPECT_EQ(pcm.size(), source.size());
    EXPECT_GT(AlignedSnrDb(source, pcm, 2, 0), 25.0);

    AudioDecodeState state;
    ASSERT_TRUE(SetupDecodeOverImage(&state, ogg, 0));
    EXPECT_EQ(GetDecodedLengthBytes(&state), static_cast<int>(source.size()));
    for (int frame : {15000, 100, 7, 21000}) {
        ASSERT_EQ(SeekDecodedSamples(&state, frame), 0) << frame;
        uint8_t got[64];
        ASSERT_EQ(ReadDecodedBytes(&state, got, 64), 64);
        EXPECT_EQ(std::memcmp(got, &pcm[4 * static_cast<size_t>(frame)], 64), 0) << frame;
    }
    EndDecodeOverImage(&state);

    // One byte per sample: unsigned 8-bit PCM.
    ASSERT_TRUE(SetupDecodeOverImage(&state, ogg, 0, 1));
    GetDecodedFormat(&state, &format);
    EXPECT_EQ(format.bitsPerSample, 8);
    EXPECT_EQ(GetDecodedLengthBytes(&state), static_cast<int>(source.size() / 2));
    EndDecodeOverImage(&state);
}

TEST(OggVorbisReaderTest, WhereTheSampleSeekFailsTheReaderDecodesForwardFromTheStart)
{
    std::vector<uint8_t> ogg = OggImage(SoundFakes::SinePcm16(22050, 2, 1.0, 440.0), 2, 22050);
    std::vector<uint8_t> whole;
    SoundWaveFormat format{};
    ASSERT_TRUE(DecodeWholeImage(ogg, Only(4), &whole, &format));
    StartOnlySeeks stream;
    stream.memory = OpenMemoryReadStream(ogg.data(), static_cast<int>(ogg.size()));
    AudioDecodeState state;
    ASSERT_EQ(SetupSoundDecode(&state, &StartOnlySeekOps, reinterpret_cast<uintptr_t>(&stream), Only(4), 2, 0), 0);
    std::vector<uint8_t> got(4096);
    ASSERT_EQ(ReadDecodedBytes(&state, got.data(), 4096), 4096);
    stream.armed = true;
    // Back to the start, forward, and back again.
    for (int frame : {0, 15000, 7, 21000}) {
        ASSERT_EQ(SeekDecodedSamplesExactly(&state, frame), 0) << frame;
        ASSERT_EQ(ReadDecodedBytes(&state, got.data(), 64), 64) << frame;
        EXPECT_EQ(std::memcmp(got.data(), &whole[4 * static_cast<size_t>(frame)], 64), 0) << frame;
    }
    EXPECT_GT(stream.refused, 0) << "the sample seek was never refused";
    EndSoundDecode(&state);
    FreeMemoryReadStream(stream.memory);
}

TEST(WavePcmReaderTest, EightBitPcmAndShapesNoPcmHas)
{
    std::vector<uint8_t> pcm8 = {0, 127, 128, 255, 1, 2};
    SoundWaveFormat mono8 = MakePcmWaveFormat(1, 11025, 8);
    SoundWaveFormat badAlign = MakePcmWaveFormat(3, 8000, 16);
    badAlign.blockAlign = 7; // not a whole number of bytes per channel
    SoundWaveFormat hugeRate = MakePcmWaveFormat(2, 8000, 16);
    hugeRate.samplesPerSec = 0x40000000;
    struct Case {
        const char *name;
        SoundWaveFormat format;
        bool accepted;
    } cases[] = {
        {"8-bit mono", mono8, true},
        {"block align not a multiple of the channels", badAlign, false},
        {"a second of data larger than any sound", hugeRate, false},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> out;
        SoundWaveFormat format{};
        ASSERT_EQ(DecodeWholeImage(SoundFakes::WaveImage(c.format, pcm8), 0, &out, &format), c.accepted) << c.name;
        if (c.accepted) {
            EXPECT_EQ(out, pcm8) << c.name;
            EXPECT_EQ(format.bitsPerSample, 8) << c.name;
        }
    }
}

TEST_F(SoundConversionTest, CodecsThatRefuseOversizedCallsOrHoldTheirLastBlockGiveAllTheirInput)
{
    // A format no judge knows: 2 channels at 8000 Hz, blocks of 64 bytes.
    SoundWaveFormat format = MakePcmWaveFormat(2, 8000, 4);
    format.formatTag = 0x2222;
    format.blockAlign = static_cast<uint16_t>(kHabitUnit);
    std::vector<uint8_t> formatBytes(reinterpret_cast<uint8_t *>(&format), reinterpret_cast<uint8_t *>(&format) + 18);
    std::vector<uint8_t> body(kHabitUnit * 40);
    for (size_t i = 0; i < body.size(); ++i) {
        body[i] = static_cast<uint8_t>(i * 5 + i / 64);
    }
    std::vector<uint8_t> image = WaveImageWithFormat(formatBytes, body);
    AcmFunctions.acmStreamConvert = HabitConvert;
    AcmFunctions.acmStreamSize = HabitSize;
    struct Case {
        const char *name;
        CodecHabit habit;
        bool noCallRefused; // each call carries what the codec said fits
    } cases[] = {
        {"fed what it says fills its output", kRefusesMoreThanItsAnswer, true},
        {"fed half as much a call while refused", kAnswersTooLarge, false},
        {"told of the end, it gives its last block", kHoldsLastUnitUntilEnd, true},
    };
    for (const Case &c : cases) {
        Habit = HabitCodec();
        Habit.habit = c.habit;
        std::vector<uint8_t> pcm;
        SoundWaveFormat out{};
        ASSERT_TRUE(DecodeWholeImage(image, kOwnReaders, &pcm, &out)) << c.name;
        ASSERT_EQ(pcm.size(), body.size() * kHabitExpansion) << c.name;
        for (size_t i = 0; i < pcm.size() / 2; ++i) {
            ASSERT_EQ(pcm[2 * i + 1], body[i / (kHabitExpansion / 2)]) << c.name << " sample " << i;
        }
        if (c.noCallRefused) {
            EXPECT_EQ(Habit.refusedCalls, 0) << c.name;
        }
    }
}
