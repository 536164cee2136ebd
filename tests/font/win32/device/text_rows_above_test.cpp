// A text run starts half its font's top trim above y (left of x when vertical),
// so the tops of brackets and of tall kanji lie above the point drawn at. The
// software road composes smoothed and blended text in a work image first: the
// pixels it blends onto the screen are those the run composed straight into an
// image draws, at the screen's edge and inside a draw area too, and Direct3D
// inks as many rows above y (columns left of x).

#include "font/font_record.h"

#include "core/memory/handle_manager.h"
#include "core/public_api.h"
#include "graphics/device/graphics_state.h"
#include "graphics/public_api.h"
#include "softraster/memimg/memimg.h"
#include "tests/graphics/win32/device/library_session.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <tuple>
#include <vector>

using namespace Korvo;

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr uint32_t kUntouched = 0x5A5A5A5A;
const char kText[] = "「本戦」[時]{gy}";

struct Style {
    const char *name;
    int type, blendMode, blendParam;
};
const Style kStyles[] = {
    {"smoothed", FontSmoothed, 0, 0},          {"smoothed, outlined", FontSmoothedEdge, 0, 0},
    {"smoothed 4x", FontSmoothed4x, 0, 0},     {"smoothed 4x, outlined", FontSmoothed4xEdge, 0, 0},
    {"outlined, alpha 160", FontEdge, 1, 160}, {"plain, alpha 160", FontPlain, 1, 160},
    {"plain, add 255", FontPlain, 2, 255},     {"smoothed, add 255", FontSmoothed, 2, 255},
};
const int kSizes[] = {18, 24, 64, 100};

// Where the run goes: inside the screen, cut by its top (left) edge, or cut by a
// draw area one pixel above y (left of x).
enum Placement { Inside, AtScreenEdge, InDrawArea };

struct Draw {
    int x, y;
    RECT area;
};

Draw PlaceRun(Placement placement, int vertical)
{
    int across = placement == Inside ? 40 : (placement == AtScreenEdge ? 1 : 30);
    Draw draw = {vertical != 0 ? across : 10, vertical != 0 ? 10 : across, {0, 0, kWidth, kHeight}};
    if (placement == InDrawArea) {
        (vertical != 0 ? draw.area.left : draw.area.top) = across - 1;
    }
    return draw;
}

// The number of rows above y (columns left of x) holding ink
int LinesBeforeRun(const std::vector<bool> &ink, const Draw &draw, int vertical)
{
    int lines = 0;
    for (int line = 0; line < (vertical != 0 ? draw.x : draw.y); ++line) {
        bool inked = false;
        for (int along = 0; along < (vertical != 0 ? kHeight : kWidth) && !inked; ++along) {
            inked = vertical != 0 ? ink[along * kWidth + line] : ink[line * kWidth + along];
        }
        lines += inked ? 1 : 0;
    }
    return lines;
}

std::vector<bool> PixelsOtherThan(const std::vector<uint32_t> &pixels, uint32_t untouched)
{
    std::vector<bool> ink(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) {
        ink[i] = pixels[i] != untouched;
    }
    return ink;
}

// The pixels the run writes composed straight into an image, clipped to the draw area
std::vector<bool> InkComposedDirectly(int font, const Draw &draw, int vertical, int colour, int edge)
{
    std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight, kUntouched);
    MEMIMG image = {};
    EXPECT_EQ(AllocateMemImg(&image, kWidth, kHeight, kWidth * 4, 0, MEMIMG_KIND_XRGB32, 0, 0, 0, pixels.data()), 0);
    RenderTextRun(1, draw.x, draw.y, 0, 1.0, 1.0, kText, colour, &image, &draw.area, 1, font, edge, -1, vertical,
                  nullptr);
    DisposeMemImg(&image);
    return PixelsOtherThan(pixels, kUntouched);
}

TEST(TextRowsAbove, TheRowsAboveYAreDrawnOnEveryRoadAndPath)
{
    const int colour = PackScreenColor(250, 250, 250);
    const int edge = PackScreenColor(200, 20, 20);
    // (style, size, vertical) -> lines inked before the run inside the screen, on the software road
    std::map<std::tuple<int, int, int>, int> softwareLines;
    for (bool direct3D : {false, true}) {
        SCOPED_TRACE(direct3D ? "Direct3D" : "software");
        ASSERT_EQ(GraphicsTest::StartLibraryOnRoad(direct3D, "KorvoFontTest", kWidth, kHeight), 0);
        ASSERT_EQ(GraphicsState.direct3DModeActive != 0, direct3D);
        SelectDrawTarget(-2);
        for (int s = 0; s < static_cast<int>(std::size(kStyles)); ++s) {
            const Style &style = kStyles[s];
            SCOPED_TRACE(style.name);
            for (int size : kSizes) {
                SCOPED_TRACE(size);
                const int font = CreateFontHandleWithSettings(nullptr, nullptr, size, -1, style.type, -1, -1, 0, -1, 0);
                ASSERT_NE(font, -1);
                for (int vertical : {0, 1}) {
                    SCOPED_TRACE(vertical != 0 ? "vertical" : "horizontal");
                    for (Placement placement : {Inside, AtScreenEdge, InDrawArea}) {
                        SCOPED_TRACE(placement);
                        if (direct3D && placement != Inside) {
                            continue;
                        }
                        const Draw draw = PlaceRun(placement, vertical);
                        ClearDrawScreen();
                        SetDrawClipArea(draw.area.left, draw.area.top, draw.area.right, draw.area.bottom);
                        SetBlendModeAndParam(style.blendMode, style.blendParam);
                        ASSERT_EQ(DrawTextToHandle(draw.x, draw.y, kText, colour, font, edge, vertical), 0);
                        SetBlendModeAndParam(0, 0);
                        SetDrawClipArea(0, 0, kWidth, kHeight);
                        const std::vector<bool> ink = PixelsOtherThan(
                            GraphicsTest::ReadScreenPixels(kWidth, kHeight, 0), GraphicsTest::kBackground);
                        const int lines = LinesBeforeRun(ink, draw, vertical);
                        if (direct3D) {
                            EXPECT_EQ(lines, (softwareLines[{s, size, vertical}]));
                            continue;
                        }
                        const std::vector<bool> direct = InkComposedDirectly(font, draw, vertical, colour, edge);
                        const int directLines = LinesBeforeRun(direct, draw, vertical);
                        if (placement == Inside) {
                            if (vertical == 0 && size >= 24) {
                                EXPECT_GT(directLines, 0) << "the text reaches above y";
                            }
                            softwareLines[{s, size, vertical}] = lines;
                        }
                        EXPECT_EQ(lines, directLines);
                        EXPECT_TRUE(ink == direct) << "pixels inked otherwise than composed directly";
                    }
                }
                DeleteHandleRecord(font);
            }
        }
        ASSERT_EQ(ShutdownLibrary(), 0);
    }
}

} // namespace
