// Sound files as other tools write them (tools/make_sound_fixtures.sh: SoX and
// lame with their defaults), loaded the way programs load them and played out
// through the recording voice back-end: each row checks the length in samples
// and the PCM played against SoX's own decode of the same file (GStreamer's for
// MS ADPCM, which SoX decodes its own way; ffmpeg's for the MP3s SoX does not
// trim), and that every other road of a load gives the same length, a stream
// sound playing the same sound to its end. Rows whose files need the platform's codecs (ADPCM, MP3, Wave64) load
// where the compression manager is, in the Windows tests; elsewhere they must
// be refused with -1 and a log line, like the six-channel file and the Ogg
// chains whose parts differ in format everywhere. A refusal's log gives each
// message a line of its own. Damaged files (cut, changed, joined) that the
// library's own readers recognise are refused by them on every road of a load,
// never handed on to the platform's media graph, which would try them for as
// long as its bound.

#include "sound_fakes.h"
#include "sound_fixture_files.h"
#include "tests/core/log_capture.h"
#include "tests/sound/hang_watchdog.h"

#include "core/memory/handle_manager.h"
#include "core/threads/async_load.h"
#include "core/threads/thread_event.h"
#include "core/threads/thread_record.h"
#include "sound/handles/sound_handle.h"
#include "sound/startup_entries.h"
#include "sound/handles/stream_sound.h"
#include "tests/support/wait_backstop.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

using namespace Korvo;

namespace {

// What a row expects of its load.
enum Expect {
    kSame,      // the length and every byte SoX's
    kSteps,     // SoX's length; samples within `steps` of SoX's
    kTrimmed,   // the length the source had (the encoder's delay and padding cut away);
                // samples within `steps` of SoX's at the offset that fits best
    kRefused,   // -1 and a log line
    kWholeOrRefused, // as kSame, or refused: what the platform's media graph gives (no reader
                     // of the library's takes it), or -1
    kLength,    // the length sourceFrames; samples not compared (a cut file, which no two
                // decoders read alike)
    kNear,      // a length within 2 % of the reference's; samples not compared (a damaged
                // file, which no two decoders read alike)
    kSeam,      // a length within a frame of the reference's; samples within `steps` of it at
                // the offset that fits best, but in one stretch of up to two frames: where a
                // part of joined files or the sound after a damaged frame begins, two
                // decoders agree only once their filters are filled
};

// MPEG frames of the most samples (layers 2 and 3 of MPEG-1).
constexpr long kLongestMpegFrame = 1152;

struct Row {
    const char *name;
    Expect expect;
    int steps;
    bool platformCodec; // ADPCM, MP3: the compression manager converts it
    int sourceFrames;   // kTrimmed: the frames the encoder was given
    // kRefused: the log line that says why; a row that loads part of its file:
    // the log line that says why, which goes on with the millisecond it stops at
    const char *reason = nullptr;
    // kRefused: the library's own readers refuse it, on every road, without
    // the media graph
    bool ownRefusal = false;
    // A hang backstop of the row's own for each load (0: the test's): a file
    // the platform's media graph would hold until its own bound
    int hangSeconds = 0;
};
// Far above a load of a small file, below the media graph's bound.
constexpr int kSmallFileHangSeconds = 10;

// Every file of the fixture list, with its expectation.
const Row Rows[] = {
    {"u8_mono_8000_even", kSame, 0, false, 0},
    {"u8_stereo_22050_odd", kSame, 0, false, 0},
    {"s16_mono_44100_odd", kSame, 0, false, 0},
    {"s16_stereo_48000_even", kSame, 0, false, 0},
    {"s24_mono_48000_odd", kSame, 0, false, 0},
    {"s24_stereo_96000_even", kSame, 0, false, 0},
    {"s24_plain_mono_22050_odd", kSame, 0, false, 0},
    {"s32_stereo_44100_odd", kSame, 0, false, 0},
    {"s32_plain_mono_8000_even", kSame, 0, false, 0},
    {"f32_mono_44100_odd", kSteps, 1, false, 0},   // truncated toward zero, SoX rounds
    {"f64_stereo_48000_even", kSteps, 1, false, 0},
    {"s16_6ch_48000_even", kRefused, 0, false, 0}, // play buffers serve mono and stereo
    {"mulaw_mono_48000_odd", kSame, 0, false, 0},
    {"mulaw_stereo_8000_even", kSame, 0, false, 0},
    {"alaw_mono_48000_odd", kSame, 0, false, 0},
    {"alaw_stereo_22050_even", kSame, 0, false, 0},
    {"ima_mono_22050_odd", kSame, 0, true, 0},
    {"ima_stereo_44100_even", kSame, 0, true, 0},
    {"msadpcm_mono_8000_odd", kSame, 0, true, 0},       // against GStreamer's decode
    {"msadpcm_stereo_48000_even", kSame, 0, true, 0},
    {"ogg_mono_22050_odd", kSteps, 1, false, 0},   // two builds of the same decoder
    {"ogg_stereo_44100_even", kSteps, 1, false, 0},
    {"mp3_cbr_mono_32000", kTrimmed, 8, true, 16001},
    {"mp3_cbr_stereo_44100", kTrimmed, 8, true, 22050},
    {"mp3_cbr_stereo_48000", kTrimmed, 8, true, 24000},
    {"mp3_vbr_mono_44100", kTrimmed, 8, true, 22051},
    {"mp3_vbr_stereo_48000", kTrimmed, 8, true, 24000},
    {"mp3_crc_stereo_44100", kTrimmed, 8, true, 22050},       // against ffmpeg's decode
    {"mp3_ffmpeg_stereo_44100", kTrimmed, 8, true, 22050},
    {"w64_stereo_44100", kWholeOrRefused, 0, true, 0},       // the media graph's
    {"ogg_chain_44100_48000", kRefused, 0, false, 0, "Ogg Vorbis の 2 番目のストリーム", true},
    {"ogg_chain_stereo_mono", kRefused, 0, false, 0, "Ogg Vorbis の 2 番目のストリーム", true},
    {"mp3_ffmpeg_mono_8000", kTrimmed, 8, true, 8001}, // MPEG-2.5
    {"mp3_ffmpeg_mono_11025", kTrimmed, 8, true, 11025},
    {"mp3_ffmpeg_stereo_12000", kTrimmed, 8, true, 12000},
    {"w64_sine_mono_22050", kWholeOrRefused, 0, true, 0}, // the media graph's, never the MP3 reader's
    {"msadpcm_cut_after_header", kRefused, 0, false, 0, "WAVE ファイルの data チャンクに１ブロック分", true},
    {"msadpcm_cut_in_first_block", kRefused, 0, false, 0, "WAVE ファイルの data チャンクに１ブロック分", true},
    {"gsm_cut_after_header", kRefused, 0, false, 0, "WAVE ファイルの data チャンクに１ブロック分", true},
    {"g726_cut_after_header", kRefused, 0, false, 0, "WAVE ファイルの data チャンクに１ブロック分", true},
    {"g726_cut_in_first_block", kRefused, 0, false, 0, "WAVE ファイルの data チャンクに１ブロック分", true},
    {"wave_cut_in_fmt", kRefused, 0, false, 0, "WAVE ファイルの fmt チャンクが壊れているか", true},
    {"wave_odd_chunk_unpadded", kRefused, 0, false, 0, "WAVE ファイルのチャンクがファイルの終わりを越えています", true},
    {"ogg_crlf", kRefused, 0, false, 0, "Ogg Vorbis ファイルが壊れているため", true},
    {"ogg_bytes_changed", kRefused, 0, false, 0, "Ogg Vorbis ファイルが壊れているため", true},
    {"ogg_chain_one_serial_two_formats", kRefused, 0, false, 0, "Ogg Vorbis の 2 個のストリームのうち 1 個が", true},
    {"ogg_chain_one_serial_one_format", kRefused, 0, false, 0, "Ogg Vorbis の 2 個のストリームのうち 1 個が", true},
    // Its open leaks inside a vorbisfile without this build's fix
    {"ogg_chain_last_part_cut", kRefused, 0, false, 0, "Ogg Vorbis ファイルが壊れているため", true},
    // Pages a fuzzer rearranged: the seek to its start read moved bytes in a vorbisfile without this build's fix
    {"ogg_fuzzed_pages", kSteps, 1, false, 0}, // against GStreamer's decode
    // Low rates: more than a second of sound from each codec call's input
    {"gsm_sox_mono_8000_2s", kSame, 0, true, 0},
    {"gsm_ffmpeg_mono_8000_5s", kSame, 0, true, 0},
    {"mp3_lame_mono_8000_5s", kSteps, 8, true, 0}, // no tag frame: ffmpeg's whole decode
    {"mp3_ffmpeg_mono_8000_5s", kTrimmed, 8, true, 40000},
    {"mp3wave_ffmpeg_mono_8000_5s", kSteps, 8, true, 0},
    {"mp3wave_ffmpeg_mono_8000_short", kSteps, 8, true, 0}, // less data than its block align
    {"mp3wave_ffmpeg_stereo_44100_short", kSteps, 8, true, 0},
    // Frames among tags and header frames
    {"mp3_vbri_stereo_44100", kSteps, 8, true, 0},
    {"mp3_ape_cover_stereo_44100", kTrimmed, 8, true, 22050},
    {"mp3_id3v2_twice_stereo_44100", kTrimmed, 8, true, 22050},
    {"mp3_id3v2_front_twice_stereo_44100", kTrimmed, 8, true, 22050},
    {"mp3_one_frame_mono_11025", kLength, 0, true, 576},
    {"mp3_cut_in_tag_frame", kRefused, 0, true, 0, "MP3 ファイルに完全なフレームがありません", true},
    {"msadpcm_junk_before_fmt", kSame, 0, true, 0}, // against ffmpeg's decode
    {"s16_list_before_fmt", kSame, 0, false, 0},
    // Format fields nothing plays
    {"wave_rate_flipped_byte", kRefused, 0, false, 0, "WAVE ファイルのサンプリングレート", true},
    {"wave_rate_1_hz", kRefused, 0, false, 0, "WAVE ファイルのサンプリングレート", true},
    {"wave_rate_7_mhz", kRefused, 0, false, 0, "WAVE ファイルのサンプリングレート", true},
    {"wave_200_channels", kRefused, 0, false, 0, "WAVE ファイルのチャンネル数", true},
    {"float_block_align_ffff", kRefused, 0, false, 0, "WAVE ファイルのブロックサイズ", true},
    {"msadpcm_bits_0", kRefused, 0, false, 0, "WAVE ファイルのブロックサイズ", true},
    {"msadpcm_bits_7", kRefused, 0, false, 0, "WAVE ファイルのブロックサイズ", true},
    {"mp3wave_no_frame", kRefused, 0, true, 0, "WAVE ファイルの MPEG データにフレームがありません", true},
    // MPEG in WAVE whose format chunk says other channels than its stereo frames
    {"mp3wave_stereo_frames_1ch_chunk", kSteps, 8, true, 0},
    {"mp2wave_stereo_frames_1ch_chunk", kSteps, 8, true, 0},
    {"mp3wave_stereo_frames_40ch_chunk", kSteps, 8, true, 0},
    // Holes (zeros, 0xFF, random bytes) written over the sound or put into it:
    // against GStreamer's decode of the holed file
    {"mp3_hole_lame_zeros_over_2000_quarter", kNear, 0, true, 0},
    {"mp3_hole_lame_zeros_in_4096_middle", kNear, 0, true, 0},
    {"mp3_hole_lame_ff_over_16384_quarter", kNear, 0, true, 0},
    {"mp3_hole_lame_ff_in_2000_middle", kNear, 0, true, 0},
    {"mp3_hole_lame_junk_over_4096_quarter", kNear, 0, true, 0},
    {"mp3_hole_lame_junk_in_16384_middle", kNear, 0, true, 0},
    {"mp3_hole_ffmpeg_zeros_over_2000_quarter", kNear, 0, true, 0},
    {"mp3_hole_ffmpeg_zeros_in_4096_middle", kNear, 0, true, 0},
    {"mp3_hole_ffmpeg_ff_over_16384_quarter", kNear, 0, true, 0},
    {"mp3_hole_ffmpeg_ff_in_2000_middle", kNear, 0, true, 0},
    {"mp3_hole_ffmpeg_junk_over_4096_quarter", kNear, 0, true, 0},
    {"mp3_hole_ffmpeg_junk_in_16384_middle", kNear, 0, true, 0},
    {"mp3wave_hole_ffmpeg_zeros_over_2000_quarter", kNear, 0, true, 0},
    {"mp3wave_hole_ffmpeg_zeros_in_4096_middle", kNear, 0, true, 0},
    {"mp3wave_hole_ffmpeg_ff_over_16384_quarter", kNear, 0, true, 0},
    {"mp3wave_hole_ffmpeg_ff_in_2000_middle", kNear, 0, true, 0},
    {"mp3wave_hole_ffmpeg_junk_over_4096_quarter", kNear, 0, true, 0},
    {"mp3wave_hole_ffmpeg_junk_in_16384_middle", kNear, 0, true, 0},
    // Block codec fields the codecs divide by or index with (one made 0 ended the program)
    {"msadpcm_samples_per_block_0", kRefused, 0, false, 0, "WAVE ファイルの 1 ブロックのサンプル数", true},
    {"msadpcm_samples_per_block_1", kRefused, 0, false, 0, "WAVE ファイルの 1 ブロックのサンプル数", true},
    {"msadpcm_samples_per_block_501", kRefused, 0, false, 0, "WAVE ファイルの 1 ブロックのサンプル数", true},
    {"msadpcm_extra_size_0", kRefused, 0, false, 0, "WAVE ファイルの fmt チャンク（", true},
    {"msadpcm_6_coefficient_pairs", kRefused, 0, false, 0, "WAVE ファイルの MS ADPCM の係数", true},
    {"msadpcm_block_align_2048", kRefused, 0, false, 0, "WAVE ファイルの 1 ブロックのサンプル数", true},
    {"ima_samples_per_block_0", kRefused, 0, false, 0, "WAVE ファイルの 1 ブロックのサンプル数", true},
    {"ima_samples_per_block_1", kRefused, 0, false, 0, "WAVE ファイルの 1 ブロックのサンプル数", true},
    {"ima_samples_per_block_506", kRefused, 0, false, 0, "WAVE ファイルの 1 ブロックのサンプル数", true},
    {"ima_extra_size_0", kRefused, 0, false, 0, "WAVE ファイルの fmt チャンク（", true},
    {"gsm_samples_per_block_0", kRefused, 0, false, 0, "WAVE ファイルの 1 ブロックのサンプル数", true},
    {"gsm_samples_per_block_1", kRefused, 0, false, 0, "WAVE ファイルの 1 ブロックのサンプル数", true},
    {"gsm_samples_per_block_321", kRefused, 0, false, 0, "WAVE ファイルの 1 ブロックのサンプル数", true},
    {"gsm_extra_size_0", kRefused, 0, false, 0, "WAVE ファイルの fmt チャンク（", true},
    // Damaged ADPCM data: the whole blocks, a block whose header no codec reads as silence
    {"msadpcm_cut_in_last_block", kLength, 0, true, 4000},
    {"ima_cut_in_last_block", kLength, 0, true, 4040},
    {"msadpcm_ff_over_two_headers", kLength, 0, true, 4500},
    // Blocks of more than a second of sound
    {"msadpcm_ffmpeg_mono_8000_block_8192", kSame, 0, true, 0}, // against ffmpeg's decode
    {"ima_ffmpeg_mono_8000_block_8192", kSame, 0, true, 0},
    // MPEG files of other channels joined: the second part in the first part's
    // channels, against ffmpeg's decode (which trims no padding at the end)
    {"mp3_joined_stereo_mono", kSeam, 8, true, 0},
    {"mp3_joined_mono_stereo", kSeam, 8, true, 0},
    {"mp3wave_joined_stereo_mono", kSeam, 8, true, 0},
    {"mp3wave_joined_mono_stereo", kSeam, 8, true, 0},
    // A first frame header with a bit of its mode, rate or layer flipped: that
    // frame is damage, against ffmpeg's decode of the file without it
    {"mp3_first_header_mode_stereo", kSteps, 8, true, 0},
    {"mp3_first_header_rate_stereo", kSteps, 8, true, 0},
    {"mp3_first_header_layer_stereo", kSteps, 8, true, 0},
    {"mp3_first_header_mode_mono", kSteps, 8, true, 0},
    {"mp3_first_header_rate_mono", kSteps, 8, true, 0},
    {"mp3_first_header_layer_mono", kSteps, 8, true, 0},
    {"mp3wave_first_header_mode_stereo", kSeam, 8, true, 0},
    {"mp3wave_first_header_rate_stereo", kSeam, 8, true, 0},
    {"mp3wave_first_header_layer_stereo", kSeam, 8, true, 0},
    // MPEG files of other rates or layers joined: the first part, and a log
    // line, against ffmpeg's decode of the first file
    {"mp3_joined_22050_44100", kTrimmed, 8, true, 110250,
     "MPEG 音声のレイヤーかサンプリングレートがレイヤー 3 22050 Hz からレイヤー 3 44100 Hz に変わる所"},
    {"mp3_joined_44100_22050", kTrimmed, 8, true, 88200,
     "MPEG 音声のレイヤーかサンプリングレートがレイヤー 3 44100 Hz からレイヤー 3 22050 Hz に変わる所"},
    {"mp3_joined_layer3_layer2", kTrimmed, 8, true, 88200,
     "MPEG 音声のレイヤーかサンプリングレートがレイヤー 3 44100 Hz からレイヤー 2 44100 Hz に変わる所"},
    {"mp3wave_joined_44100_22050", kSteps, 8, true, 0,
     "MPEG 音声のレイヤーかサンプリングレートがレイヤー 3 44100 Hz からレイヤー 3 22050 Hz に変わる所"},
    // GSM 6.10 fields its decoding reads nothing from, damaged or rounded as
    // its writer rounds them (SoX's byte rate at 22.05 kHz): the platform's
    // codec refused them, and its media graph held ffmpeg's (an odd number of
    // blocks) until its bound
    {"gsm_sox_mono_22050_1s", kSame, 0, true, 0, nullptr, false, kSmallFileHangSeconds},
    {"gsm_ffmpeg_bits_3", kSame, 0, true, 0, nullptr, false, kSmallFileHangSeconds},
    {"gsm_ffmpeg_bits_8", kSame, 0, true, 0, nullptr, false, kSmallFileHangSeconds},
    {"gsm_ffmpeg_byte_rate_0", kSame, 0, true, 0, nullptr, false, kSmallFileHangSeconds},
    {"gsm_ffmpeg_rate_200000", kSame, 0, true, 0, nullptr, false, kSmallFileHangSeconds},
    {"gsm_sox_bits_3", kSame, 0, true, 0, nullptr, false, kSmallFileHangSeconds},
    {"gsm_sox_bits_8", kSame, 0, true, 0, nullptr, false, kSmallFileHangSeconds},
    {"gsm_sox_byte_rate_0", kSame, 0, true, 0, nullptr, false, kSmallFileHangSeconds},
    {"gsm_sox_rate_200000", kSame, 0, true, 0, nullptr, false, kSmallFileHangSeconds},
};


// The roads of a load other than the memory sound of the main test; each
// refuses what that one refuses, and gives what it loads its length.
struct Road {
    const char *name;
    int (*load)(const std::string &path); // the handle, or -1
    bool stream;
};
int LoadSettingsRoad(const std::string &path, int dataKind, int bufferCount, int async)
{
    SoundCreateSettings settings;
    CopySoundCreateSettings(&settings);
    settings.dataKind = dataKind;
    int handle = LoadSoundFileWithSettings(&settings, path.c_str(), bufferCount, -1, async, nullptr);
    if (async != 0 && handle != -1) {
        KorvoTest::Backstop backstop("a background load", KorvoTest::kWaitBackstopSeconds);
        while (GetQueuedAsyncJobCount() > 0 && !backstop.Passed()) {
            SleepMilliseconds(1);
        }
        return FindSoundHandleRecord(handle, 1) != nullptr ? handle : -1;
    }
    return handle;
}
int LoadFromMemory(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    std::vector<char> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    SoundCreateSettings settings;
    CopySoundCreateSettings(&settings);
    int handle = CreateSoundHandleRecord(0);
    if (LoadSoundDataIntoHandle(handle, &settings, image.data(), static_cast<int>(image.size()), 1, -1, 0) != 0) {
        DeleteHandleRecord(handle);
        return -1;
    }
    return handle;
}
const Road OtherRoads[] = {
    {"stream sound (no buffers)", [](const std::string &path) { return LoadSoundFileAsHandle(path.c_str(), 0, -1); }, true},
    {"stream sound read from the file", [](const std::string &path) { return LoadSettingsRoad(path, STREAM_SOURCE_STREAM, 1, 0); }, true},
    {"background load", [](const std::string &path) { return LoadSettingsRoad(path, 0, 1, 1); }, false},
    {"from a file image in memory", LoadFromMemory, false},
};

// Play a loaded sound on its voice until it stops; what the voice played.
std::vector<uint8_t> PlayOut(int handle)
{
    SoundFakes::FakeVoice *voice = SoundFakes::Voices.empty() ? nullptr : SoundFakes::Voices.back();
    if (voice == nullptr || StartSoundHandlePlayback(handle, PlayBackground, 1) != 0) {
        return {};
    }
    for (int pass = 0; pass < 100000 && IsSoundHandlePlaying(handle) == 1; ++pass) {
        SoundFakes::PullVoice(voice, voice->format.avgBytesPerSec / 100);
        RefillAllStreamSounds();
    }
    return voice->captured;
}

// No block lost so far, where the leak checker runs
bool NoLeakSoFar()
{
#if defined(__SANITIZE_ADDRESS__)
    return __lsan_do_recoverable_leak_check() == 0;
#else
    return true;
#endif
}

// A fixture row: its file and the shape of SoX's decode.
struct Fixture {
    std::string file;
    int channels = 0;
    int rate = 0;
    int bits = 0;
};

std::map<std::string, Fixture> ReadFixtureList()
{
    std::map<std::string, Fixture> list;
    std::vector<uint8_t> text = ReadSoundFixture("matrix/rows.txt");
    std::istringstream lines(std::string(text.begin(), text.end()));
    std::string name;
    Fixture fixture;
    while (lines >> name >> fixture.file >> fixture.channels >> fixture.rate >> fixture.bits) {
        list[name] = fixture;
    }
    return list;
}

// Whether a line of the log (past its time stamp) starts with text
bool LogHasLineStartingWith(const std::string &log, const std::string &text)
{
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        size_t stamp = line.find(':');
        if (stamp != std::string::npos && line.compare(stamp + 1, text.size(), text) == 0) {
            return true;
        }
    }
    return false;
}

// Whether the log has the line of a load that stopped `frames` into the sound
bool LogTellsStop(const Row &row, long frames, int rate)
{
    return LogHasLineStartingWith(KorvoTest::ReadLogFile(),
                                  row.reason + ("（" + std::to_string(frames * 1000 / rate) + " ミリ秒）"));
}

// Sample value i of little-endian PCM of the given bits (8-bit unsigned, centred).
int Sample(const std::vector<uint8_t> &pcm, int bits, size_t i)
{
    int bytes = bits / 8;
    const uint8_t *at = &pcm[i * bytes];
    if (bytes == 1) {
        return at[0] - 128;
    }
    int32_t value = 0;
    for (int b = 0; b < bytes; ++b) {
        value |= static_cast<int32_t>(at[b]) << (8 * b + 32 - 8 * bytes);
    }
    return value >> (32 - 8 * bytes);
}

// Largest difference of the samples a[i] and b[i + shift] where both exist.
int64_t LargestStep(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, int bits, long shift)
{
    size_t count = a.size() / (bits / 8);
    size_t other = b.size() / (bits / 8);
    int64_t largest = 0;
    for (size_t i = 0; i < count; ++i) {
        long j = static_cast<long>(i) + shift;
        if (j >= 0 && static_cast<size_t>(j) < other) {
            largest = std::max<int64_t>(largest, std::llabs(Sample(a, bits, i) - Sample(b, bits, j)));
        }
    }
    return largest;
}

// Sample frames from the first to the last of a[i] more than `limit` from b[i + shift]; 0 when none is
long StretchOfStepsAbove(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, int bits, long shift,
                         int64_t limit, int channels)
{
    long first = -1;
    long last = -1;
    long count = static_cast<long>(a.size() / (bits / 8));
    long other = static_cast<long>(b.size() / (bits / 8));
    for (long i = std::max(0L, -shift); i < count && i + shift < other; ++i) {
        if (std::llabs(Sample(a, bits, static_cast<size_t>(i)) - Sample(b, bits, static_cast<size_t>(i + shift))) > limit) {
            first = first < 0 ? i : first;
            last = i;
        }
    }
    return first < 0 ? 0 : (last - first) / channels + 1;
}

// The sample shift (whole frames) within reach that brings b nearest to a.
long BestShift(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, int channels, long reach)
{
    long best = 0;
    double bestError = -1;
    for (long frames = -reach; frames <= reach; ++frames) {
        long shift = frames * channels;
        double error = 0;
        size_t count = a.size() / 2;
        for (size_t i = 0; i < count; i += 3) {
            long j = static_cast<long>(i) + shift;
            double d = j >= 0 && static_cast<size_t>(j) < b.size() / 2 ? Sample(a, 16, i) - Sample(b, 16, j) : 0;
            error += d * d;
        }
        if (bestError < 0 || error < bestError) {
            bestError = error;
            best = shift;
        }
    }
    return best;
}

class SoundFileMatrixTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KorvoTest::StartFreshLog();
        ASSERT_EQ(SoundFakes::StartVoicesForFileLoads(), 0);
        ASSERT_EQ(InitAsyncLoadLock(GetCurrentThreadIdentifier()), 0);
        ASSERT_EQ(StartAsyncLoadWorkers(2), 0);
    }
    void TearDown() override
    {
        StopAsyncLoadWorkers();
        DeleteAsyncLoadLock();
        SoundFakes::Stop();
    }
};

} // namespace

TEST_F(SoundFileMatrixTest, FilesOfOtherToolsLoadWithTheirLengthAndSamplesOrAreRefused)
{
    std::map<std::string, Fixture> fixtures = ReadFixtureList();
    ASSERT_EQ(fixtures.size(), sizeof(Rows) / sizeof(Rows[0])) << "tools/make_sound_fixtures.sh made another list";
    // A load that never returns ends the program here, not at the test runner's limit.
    SoundTestFiles::HangWatchdog watchdog(120);
    for (const Row &row : Rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(fixtures.count(row.name), 1u);
        const Fixture &fixture = fixtures[row.name];
        std::vector<uint8_t> reference = ReadSoundFixture("matrix/" + std::string(row.name) + ".ref");
        std::string path = SoundFakes::WriteFile(fixture.file, ReadSoundFixture("matrix/" + fixture.file));
        bool refused = row.expect == kRefused || (row.platformCodec && AcmFunctionsLoaded == 0);

        KorvoTest::StartFreshLog();
        watchdog.Time(std::string("loading ") + row.name, row.hangSeconds);
        const int graphTurns = MediaGraphTurnCount.load();
        int handle = LoadSoundFileAsHandle(path.c_str(), 1, -1);
        if (row.expect == kWholeOrRefused) {
            EXPECT_GT(MediaGraphTurnCount.load(), graphTurns) << "taken by one of the library's own readers";
        }
        if (refused || (row.expect == kWholeOrRefused && handle == -1)) {
            EXPECT_EQ(handle, -1);
            std::string log = KorvoTest::ReadLogFile();
            EXPECT_NE(log.find(path), std::string::npos) << "the log names the file";
            EXPECT_TRUE(LogHasLineStartingWith(log, "右記の音声ファイルのロードに失敗しました_2：")) << log;
            // Without the platform's codecs a file of theirs is no reader's here.
            const bool judged = !row.platformCodec || AcmFunctionsLoaded != 0;
            if (row.reason != nullptr && judged) {
                EXPECT_TRUE(LogHasLineStartingWith(log, row.reason)) << log;
            }
            if (row.ownRefusal && judged) {
                for (const Road &road : OtherRoads) {
                    watchdog.Time(std::string("loading ") + row.name + " as a " + road.name, row.hangSeconds);
                    EXPECT_EQ(road.load(path), -1) << road.name;
                }
                EXPECT_EQ(MediaGraphTurnCount.load(), graphTurns) << "handed to the media graph";
                EXPECT_EQ(HandleTypeTable[HANDLE_KIND_SOUND].liveCount, 0);
                EXPECT_TRUE(NoLeakSoFar()) << "a refusal left memory behind";
            }
            std::printf("%-26s refused with -1%s\n", row.name,
                        refused && row.expect != kRefused ? " (no platform codecs here)" : "");
            continue;
        }
        if (row.expect != kWholeOrRefused) {
            EXPECT_EQ(MediaGraphTurnCount.load(), graphTurns) << "not read by the library's own readers";
        }
        // Every row is tried, whichever fails.
        if (handle == -1) {
            ADD_FAILURE() << "refused: " << KorvoTest::ReadLogFile();
            continue;
        }
        SoundFakes::FakeVoice *voice = SoundFakes::Voices.size() == 1 ? SoundFakes::Voices[0] : nullptr;
        if (voice == nullptr || voice->format.channels != fixture.channels ||
            voice->format.samplesPerSec != static_cast<uint32_t>(fixture.rate) ||
            voice->format.bitsPerSample != fixture.bits || StartSoundHandlePlayback(handle, PlayBackground, 1) != 0) {
            ADD_FAILURE() << "not one voice of the file's shape that plays";
            DeleteHandleRecord(handle);
            continue;
        }
        for (int pass = 0; pass < 100000 && voice->started; ++pass) {
            SoundFakes::PullVoice(voice, voice->format.avgBytesPerSec / 100);
        }
        const std::vector<uint8_t> played = voice->captured;
        int frameBytes = fixture.channels * fixture.bits / 8;
        long frames = GetSoundHandleLengthSamples(handle);
        long soxFrames = static_cast<long>(reference.size()) / frameBytes;
        EXPECT_EQ(static_cast<long>(played.size()), frames * frameBytes) << "what plays is the length";

        long shift = 0;
        if (row.expect == kTrimmed || row.expect == kLength) {
            EXPECT_EQ(frames, row.sourceFrames);
            shift = row.expect == kTrimmed ? BestShift(played, reference, fixture.channels, 2400) : 0;
        } else if (row.expect == kNear) {
            EXPECT_LE(std::labs(frames - soxFrames), soxFrames / 50);
        } else if (row.expect == kSeam) {
            EXPECT_LE(std::labs(frames - soxFrames), kLongestMpegFrame);
            shift = BestShift(played, reference, fixture.channels, kLongestMpegFrame);
        } else {
            EXPECT_EQ(frames, soxFrames);
        }
        if (row.reason != nullptr) {
            EXPECT_TRUE(LogTellsStop(row, frames, fixture.rate)) << KorvoTest::ReadLogFile();
        }
        int64_t steps = LargestStep(played, reference, fixture.bits, shift);
        std::printf("%-26s %6ld frames (reference %6ld), largest step %lld at shift %ld\n", row.name, frames, soxFrames,
                    static_cast<long long>(steps), shift / fixture.channels);
        if (row.expect == kSame || row.expect == kWholeOrRefused) {
            EXPECT_TRUE(played == reference) << "largest step " << steps;
        } else if (row.expect == kSeam) {
            EXPECT_LE(StretchOfStepsAbove(played, reference, fixture.bits, shift, row.steps, fixture.channels),
                      2 * kLongestMpegFrame);
        } else if (row.expect != kLength && row.expect != kNear) {
            EXPECT_LE(steps, row.steps);
        }
        DeleteHandleRecord(handle);
        // Every other road: the same length, and a stream sound plays that
        // sound to its end (silence may follow).
        for (const Road &road : OtherRoads) {
            watchdog.Time(std::string("loading ") + row.name + " as a " + road.name, row.hangSeconds);
            KorvoTest::StartFreshLog();
            int other = road.load(path);
            if (other == -1) {
                ADD_FAILURE() << road.name << " refused: " << KorvoTest::ReadLogFile();
                continue;
            }
            EXPECT_EQ(GetSoundHandleLengthSamples(other), frames) << road.name;
            if (row.reason != nullptr) {
                EXPECT_TRUE(LogTellsStop(row, frames, fixture.rate)) << road.name << ": " << KorvoTest::ReadLogFile();
            }
            if (road.stream) {
                std::vector<uint8_t> streamed = PlayOut(other);
                EXPECT_TRUE(streamed.size() >= played.size() && std::equal(played.begin(), played.end(), streamed.begin()))
                    << road.name << ": " << streamed.size() << " bytes played for " << played.size();
            }
            DeleteHandleRecord(other);
        }
    }
    watchdog.Time("the end of the test");
}
