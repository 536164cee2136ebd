// Files of formats the library has no reader of, as ffmpeg writes them
// (tools/make_other_format_sounds.sh: Opus, WMA, AC-3, WavPack, TTA, Matroska,
// AIFF, AU, M4A, VOC, FLAC, AAC at several lengths and rates). Their bytes hold
// pairs that look like MPEG frame headers: none may be taken for MPEG audio,
// so each goes to the platform's media graph, which decodes it to about
// ffmpeg's length, or the load is refused.

#include "sound_fakes.h"
#include "sound_fixture_files.h"
#include "tests/core/log_capture.h"
#include "tests/sound/hang_watchdog.h"

#include "core/memory/handle_manager.h"
#include "sound/decode/mpeg_audio_scan.h"
#include "sound/handles/sound_handle.h"
#include "sound/startup_entries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

using namespace Korvo;

namespace {

// A file of the list, with the shape and length of ffmpeg's decode of it.
struct OtherFormatFile {
    std::string file;
    int channels = 0;
    int rate = 0;
    long frames = 0;
};

std::vector<OtherFormatFile> ReadOtherFormatList()
{
    std::vector<uint8_t> text = ReadSoundFixture("others/list.txt");
    std::istringstream lines(std::string(text.begin(), text.end()));
    std::vector<OtherFormatFile> list;
    OtherFormatFile entry;
    while (lines >> entry.file >> entry.channels >> entry.rate >> entry.frames) {
        list.push_back(entry);
    }
    return list;
}

class OtherFormatLoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KorvoTest::StartFreshLog();
        ASSERT_EQ(SoundFakes::StartVoicesForFileLoads(), 0);
    }
    void TearDown() override { SoundFakes::Stop(); }
};

} // namespace

TEST(OtherFormatScanTest, NoneIsTakenForMpegAudio)
{
    std::vector<OtherFormatFile> list = ReadOtherFormatList();
    ASSERT_EQ(list.size(), 36u) << "tools/make_other_format_sounds.sh made another list";
    for (const OtherFormatFile &entry : list) {
        std::vector<uint8_t> image = ReadSoundFixture("others/" + entry.file);
        MpegStreamLayout layout{};
        int scanned = ScanMpegAudioFrames(image.data(), static_cast<int>(image.size()), &layout);
        EXPECT_NE(scanned, 0) << entry.file << ": " << layout.frames << " frames at " << layout.dataStart;
    }
}

TEST_F(OtherFormatLoadTest, EachGoesToTheMediaGraphAndLoadsWithItsLengthOrIsRefused)
{
    SoundTestFiles::HangWatchdog watchdog(120);
    for (const OtherFormatFile &entry : ReadOtherFormatList()) {
        SCOPED_TRACE(entry.file);
        std::string path = SoundFakes::WriteFile(entry.file, ReadSoundFixture("others/" + entry.file));
        watchdog.Time("loading " + entry.file);
        const int graphTurns = MediaGraphTurnCount.load();
        int handle = LoadSoundFileAsHandle(path.c_str(), 1, -1);
        EXPECT_EQ(MediaGraphTurnCount.load(), graphTurns + 1) << "taken by one of the library's own readers";
        if (handle == -1) {
            std::printf("%-20s refused with -1\n", entry.file.c_str());
            continue;
        }
        long frames = GetSoundHandleLengthSamples(handle);
        int rate = SoundFakes::Voices.empty() ? 0 : static_cast<int>(SoundFakes::Voices.back()->format.samplesPerSec);
        double seconds = rate > 0 ? static_cast<double>(frames) / rate : 0.0;
        double ffmpegSeconds = static_cast<double>(entry.frames) / entry.rate;
        std::printf("%-20s %7ld frames at %5d Hz (ffmpeg's %7ld at %5d Hz)\n", entry.file.c_str(), frames, rate,
                    entry.frames, entry.rate);
        // The decoders trim a codec's priming and padding their own ways: they
        // may differ by a block of the codec (AAC 1,024 samples, WMA 2,048).
        double block = rate > 0 ? 2048.0 / rate : 0.0;
        EXPECT_NEAR(seconds, ffmpegSeconds, std::max(ffmpegSeconds * 0.03, block)) << frames << " frames at " << rate << " Hz";
        DeleteHandleRecord(handle);
    }
    watchdog.Time("the end of the test");
}
