// Frame time of drawing text whose glyphs are not cached yet, right after
// queuing background loads (pictures and sounds), against the same frames with
// no loads queued, in turns, on one road.
//
//   bench_text_beside_loads.exe [direct3d|software] [rounds] [pictures] [sounds]
//
// A round queues the loads (or none), then draws frames as a title screen
// would until the loads have ended (at least kFramesPerRound): clear, a line of
// 20 characters with its glyphs dropped from the cache first, present, a 16 ms
// pumping wait. Prints, for the frames with loads and without, the median and
// worst time of the text draw, of the pumping wait, and of the whole frame.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "korvo.h"
#include "core/memory/handle_manager.h"
#include "font/font_record.h"
#include "tests/graphics/bmp_file_image.h"
#include "tests/sound/sound_fakes.h"

using namespace Korvo;

namespace {

constexpr int kFramesPerRound = 30;
constexpr int kPictureSide = 512;
constexpr int kSoundSeconds = 3;

double NowMs()
{
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return 1000.0 * static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Pictures of noise (no run of equal pixels a decoder could skip) and sine tones.
void WriteLoadFiles(int pictures, int sounds, std::vector<std::string> *pictureNames,
                    std::vector<std::string> *soundNames)
{
    uint32_t seed = 20261213u;
    for (int i = 0; i < pictures; ++i) {
        pictureNames->push_back(SoundFakes::WriteFile(
            "beside_loads_picture" + std::to_string(i) + ".bmp",
            GraphTest::Bmp24FileImage(kPictureSide, kPictureSide, [&seed](int, int) {
                seed = seed * 1664525u + 1013904223u;
                return seed >> 8;
            })));
    }
    const Korvo::SoundWaveFormat format = {1, 2, 44100, 44100 * 4, 4, 16, 0};
    for (int i = 0; i < sounds; ++i) {
        soundNames->push_back(SoundFakes::WriteFile(
            "beside_loads_sound" + std::to_string(i) + ".wav",
            SoundFakes::WaveImage(format, SoundFakes::SinePcm16(44100, 2, kSoundSeconds, 220.0 + 40.0 * i))));
    }
}

struct FrameTimes {
    std::vector<double> text, pump, frame;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

double Worst(const std::vector<double> &values)
{
    return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
}

void PrintRow(const char *what, const std::vector<double> &values)
{
    std::printf("  %-22s median %8.2f ms   worst %8.2f ms\n", what, Median(values), Worst(values));
}

} // namespace

int main(int argc, char **argv)
{
    const bool direct3D = argc < 2 || std::strcmp(argv[1], "software") != 0;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 4;
    const int pictures = argc > 3 ? std::max(0, std::atoi(argv[3])) : 13;
    const int sounds = argc > 4 ? std::max(0, std::atoi(argv[4])) : 13;

    std::vector<std::string> pictureNames, soundNames;
    WriteLoadFiles(pictures, sounds, &pictureNames, &soundNames);

    SetAppWindowTitle("KorvoTextBesideLoads");
    SetScreenResolutionAndDepth(640, 480, 32, 60);
    EnableLogFileOutput(0);
    ChangeWindowMode(1);
    SetHardwareRenderingWanted(direct3D ? 1 : 0);
    if (StartLibrary() != 0) {
        return 1;
    }
    const int font = CreateFontHandleWithSettings(nullptr, nullptr, 24, -1, -1, -1, -1, 0, -1, 0);
    const char line[] = "ステージ1 開始まであと10秒です！！。"; // 20 characters
    const int white = PackScreenColor(255, 255, 255);

    FrameTimes withLoads, withoutLoads;
    for (int round = 0; round < 2 * rounds; ++round) {
        const bool loading = round % 2 == 0;
        FrameTimes &times = loading ? withLoads : withoutLoads;
        std::vector<int> handles;
        if (loading) {
            SetLoadInBackgroundFlag(1);
            for (const std::string &name : pictureNames) {
                handles.push_back(CreateGraphFromImageFile(name.c_str(), 0));
            }
            for (const std::string &name : soundNames) {
                handles.push_back(LoadSoundFileAsHandle(name.c_str(), 1, -1));
            }
            SetLoadInBackgroundFlag(0);
        }
        for (int frame = 0; frame < kFramesPerRound || GetQueuedAsyncJobCount() > 0; ++frame) {
            const double start = NowMs();
            ClearDrawScreen();
            ResetFontGlyphCache(font, 0);
            const double textStart = NowMs();
            DrawTextToHandle(20, 200, line, white, font, 0, 0);
            const double textEnd = NowMs();
            PresentBackScreen();
            const double pumpStart = NowMs();
            if (WaitMillisecondsPumping(16) != 0) {
                break;
            }
            const double end = NowMs();
            // Only the frames while loads run count on the loading side.
            if (!loading || GetQueuedAsyncJobCount() > 0 || frame == 0) {
                times.text.push_back(textEnd - textStart);
                times.pump.push_back(end - pumpStart);
                times.frame.push_back(end - start);
            }
        }
        for (int handle : handles) {
            if (handle == -1) {
                continue;
            }
            DeleteHandleRecord(handle);
        }
    }
    std::printf("Text of 20 new glyphs on %s, %d pictures (%dx%d BMP) and %d sounds (%d s WAVE) queued, %d rounds\n",
                direct3D ? "Direct3D" : "the software road", pictures, kPictureSide, kPictureSide, sounds,
                kSoundSeconds, rounds);
    std::printf(" while the loads run (%zu frames):\n", withLoads.frame.size());
    PrintRow("text draw", withLoads.text);
    PrintRow("pumping wait (16 ms)", withLoads.pump);
    PrintRow("whole frame", withLoads.frame);
    std::printf(" with no loads (%zu frames):\n", withoutLoads.frame.size());
    PrintRow("text draw", withoutLoads.text);
    PrintRow("pumping wait (16 ms)", withoutLoads.pump);
    PrintRow("whole frame", withoutLoads.frame);
    std::printf(" with loads / without: text draw median %.2f, worst %.2f; whole frame worst %.2f\n",
                Median(withLoads.text) / Median(withoutLoads.text), Worst(withLoads.text) / Worst(withoutLoads.text),
                Worst(withLoads.frame) / Worst(withoutLoads.frame));
    ShutdownLibrary();
    return 0;
}
