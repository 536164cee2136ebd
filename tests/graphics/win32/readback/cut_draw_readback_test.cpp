// Draws cut by the screen's edge or by the draw area, read back on Direct3D:
// the part that remains shows what the whole draw shows there (the same draw
// moved whole inside the screen, or drawn with the whole screen as its area).
// Stretches by factors other than a whole number, flipped, mirrored and at
// half-pixel corners, an upright quad at such a factor, and quads turned at
// several angles.

#include "tests/graphics/win32/device/library_session.h"

#include "image/public_api.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace Korvo;

namespace {

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 240;
constexpr int kGraphWidth = 64;
constexpr int kGraphHeight = 48;
// The road's arithmetic may differ by this much per channel.
constexpr int kTolerance = 3;
// A turned quad's outline or texel edge can pass within the device's rounding
// of a pixel centre (its clipping moves an outline by up to 1/512 of a pixel):
// such a pixel may go either way. Texel edges along a whole line of centres
// (hundreds of pixels on the old road) may not.
constexpr int kTurnedQuadSlack = 2;

// Each texel unlike its neighbours, so a texel shifted anywhere shows.
uint32_t Texel(int x, int y)
{
    return static_cast<uint32_t>((x * 37 & 0xFF) << 16 | (y * 53 & 0xFF) << 8 | ((x + 2 * y) * 29 & 0xFF));
}

int MakePictureGraph()
{
    RasterImage image = {};
    if (AllocXrgb32Image(kGraphWidth, kGraphHeight, &image) != 0) {
        return -1;
    }
    for (int y = 0; y < kGraphHeight; ++y) {
        for (int x = 0; x < kGraphWidth; ++x) {
            const uint32_t c = Texel(x, y);
            WriteImagePixelRgba(&image, x, y, static_cast<int>(c >> 16), static_cast<int>((c >> 8) & 0xFF),
                                static_cast<int>(c & 0xFF), 255);
        }
    }
    int handle = BuildGraphFromBaseImages(&image, nullptr, 0);
    FreeImageRecord(&image);
    return handle;
}

bool Near(uint32_t a, uint32_t b)
{
    for (int shift : {16, 8, 0}) {
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > kTolerance) {
            return false;
        }
    }
    return true;
}

// A draw placed with the top left of its box at whole (x, y); the box's size.
struct Form {
    std::string name;
    int width, height;
    std::function<int(int graph, int x, int y)> draw;
    int slack;
};

std::vector<Form> Forms()
{
    std::vector<Form> forms = {
        {"stretched 1.5x", 96, 72, [](int g, int x, int y) { return DrawGraphStretched(x, y, x + 96, y + 72, g, 0); },
         0},
        {"stretched 0.7x, flipped", 45, 34,
         [](int g, int x, int y) { return DrawGraphStretched(x, y + 34, x + 45, y, g, 0); }, 0},
        {"stretched 0.7x, mirrored", 45, 34,
         [](int g, int x, int y) { return DrawGraphStretched(x + 45, y, x, y + 34, g, 0); }, 0},
        {"stretched to 100x75", 100, 75,
         [](int g, int x, int y) { return DrawGraphStretched(x, y, x + 100, y + 75, g, 0); }, 0},
        {"float corners at half pixels", 97, 73,
         [](int g, int x, int y) {
             const float l = static_cast<float>(x) + 0.5f, t = static_cast<float>(y) + 0.5f;
             return DrawGraphStretchedF(l, t, l + 96.0f, t + 72.0f, g, 0);
         },
         0},
        {"upright quad 0.7x", 46, 35,
         [](int g, int x, int y) {
             const float l = static_cast<float>(x), t = static_cast<float>(y);
             return DrawGraphOnQuadF(l, t, l + 45, t, l + 45, t + 34, l, t + 34, g, 0);
         },
         0},
    };
    // Turned about the box's centre, float corners and corners at whole pixels.
    const struct {
        int degrees;
        double scale;
        bool whole;
    } turns[] = {{10, 1.0, false}, {10, 1.5, false}, {45, 1.0, false}, {45, 1.5, false}, {135, 1.0, false},
                 {135, 1.5, false}, {30, 1.0, true}, {45, 1.0, true}, {225, 0.7, true}};
    for (const auto &turn : turns) {
        const int degrees = turn.degrees;
        const double scale = turn.scale;
        const bool whole = turn.whole;
        const double radians = degrees * 3.14159265358979 / 180.0;
        const double c = std::cos(radians), s = std::sin(radians);
        const double hw = kGraphWidth * scale / 2, hh = kGraphHeight * scale / 2;
        const double half[2] = {std::fabs(hw * c) + std::fabs(hh * s), std::fabs(hw * s) + std::fabs(hh * c)};
        forms.push_back({"turned " + std::to_string(degrees) + " degrees at " + std::to_string(scale).substr(0, 3) +
                             "x" + (whole ? ", whole corners" : ""),
                         static_cast<int>(std::ceil(2 * half[0])), static_cast<int>(std::ceil(2 * half[1])),
                         [=](int g, int x, int y) {
                             const int signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
                             float p[8];
                             for (int i = 0; i < 4; ++i) {
                                 const double dx = signs[i][0] * hw, dy = signs[i][1] * hh;
                                 const double px = x + half[0] + dx * c - dy * s;
                                 const double py = y + half[1] + dx * s + dy * c;
                                 p[2 * i] = static_cast<float>(whole ? std::round(px) : px);
                                 p[2 * i + 1] = static_cast<float>(whole ? std::round(py) : py);
                             }
                             return DrawGraphOnQuadF(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], g, 0);
                         },
                         kTurnedQuadSlack});
    }
    return forms;
}

// Pixels of `cut` inside `visible` unlike those of `whole` (dx, dy) away.
int PixelsApart(const std::vector<uint32_t> &cut, const std::vector<uint32_t> &whole, const RECT &visible, int dx,
                int dy)
{
    int off = 0;
    for (int y = visible.top; y < visible.bottom; ++y) {
        for (int x = visible.left; x < visible.right; ++x) {
            off += Near(cut[static_cast<size_t>(y) * kScreenWidth + x],
                        whole[static_cast<size_t>(y + dy) * kScreenWidth + x + dx]) ? 0 : 1;
        }
    }
    return off;
}

// Pixels of a draw cut by `clip` inside `box` unlike those of the same draw
// moved by (dx, dy) and drawn with the whole screen as the area; how many
// pixels the whole draw shows in the moved box goes to *shown.
int CutPixelsApartFromWhole(const std::function<int(int dx, int dy)> &drawMovedBy, const RECT &clip, RECT box,
                            int dx, int dy, int *shown)
{
    auto shot = [] { return GraphicsTest::ReadScreenPixels(kScreenWidth, kScreenHeight, 0xDEADBEEF); };
    EXPECT_EQ(SetDrawClipArea(clip.left, clip.top, clip.right, clip.bottom), 0);
    EXPECT_EQ(ClearDrawScreen(), 0);
    EXPECT_EQ(drawMovedBy(0, 0), 0);
    const std::vector<uint32_t> cut = shot();
    EXPECT_EQ(SetDrawClipArea(0, 0, kScreenWidth, kScreenHeight), 0);
    EXPECT_EQ(ClearDrawScreen(), 0);
    EXPECT_EQ(drawMovedBy(dx, dy), 0);
    const std::vector<uint32_t> whole = shot();
    box = {std::max(box.left, clip.left), std::max(box.top, clip.top), std::min(box.right, clip.right),
           std::min(box.bottom, clip.bottom)};
    *shown = 0;
    for (int y = box.top; y < box.bottom; ++y) {
        for (int x = box.left; x < box.right; ++x) {
            *shown += (whole[static_cast<size_t>(y + dy) * kScreenWidth + x + dx] & 0xFFFFFF) != 0 ? 1 : 0;
        }
    }
    return PixelsApart(cut, whole, box, dx, dy);
}

TEST(CutDrawReadbackTest, ADrawCutByTheScreenOrTheDrawAreaShowsWhatTheWholeDrawShowsThere)
{
    ASSERT_EQ(GraphicsTest::StartLibraryOnRoad(true, "KorvoCutDrawTest", kScreenWidth, kScreenHeight), 0);
    ASSERT_NE(GraphicsState.direct3DModeActive, 0);
    const int graph = MakePictureGraph();
    ASSERT_GT(graph, 0);
    const RECT screen = {0, 0, kScreenWidth, kScreenHeight};
    const RECT area = {90, 70, 230, 170};
    for (const Form &f : Forms()) {
        // The box across each edge by a third of it, and across a corner.
        struct Cut {
            std::string name;
            RECT clip;
            int x, y;
        };
        std::vector<Cut> cuts;
        for (const RECT &r : {screen, area}) {
            const std::string by = r.left == 0 ? "the screen's " : "the draw area's ";
            const int midX = (r.left + r.right - f.width) / 2, midY = (r.top + r.bottom - f.height) / 2;
            const int thirdX = f.width / 3, thirdY = f.height / 3;
            cuts.push_back({by + "left", r, r.left - thirdX, midY});
            cuts.push_back({by + "top", r, midX, r.top - thirdY});
            cuts.push_back({by + "right", r, r.right - 2 * thirdX, midY});
            cuts.push_back({by + "bottom", r, midX, r.bottom - 2 * thirdY});
            cuts.push_back({by + "top left corner", r, r.left - thirdX, r.top - thirdY});
            cuts.push_back({by + "bottom right corner", r, r.right - 2 * thirdX, r.bottom - 2 * thirdY});
        }
        for (const Cut &c : cuts) {
            SCOPED_TRACE(f.name + ", cut by " + c.name);
            // Whole: moved to the screen's middle, or in place with the whole screen as the area.
            const bool byScreen = c.clip.left == 0;
            const int dx = byScreen ? (kScreenWidth - f.width) / 2 - c.x : 0;
            const int dy = byScreen ? (kScreenHeight - f.height) / 2 - c.y : 0;
            int shown = 0;
            EXPECT_LE(CutPixelsApartFromWhole([&](int mx, int my) { return f.draw(graph, c.x + mx, c.y + my); },
                                              c.clip, {c.x, c.y, c.x + f.width + 1, c.y + f.height + 1}, dx, dy,
                                              &shown),
                      f.slack);
        }
    }
    EXPECT_EQ(DestroyGraphHandle(graph, 0), 0);
    ASSERT_EQ(ShutdownLibrary(), 0);
}

// A float stretch whose far edge lies a fraction past the left or top edge
// shows its first column or row; a quad through a blend graph at corners a
// fraction past the edge stands where the same quad stands moved inside.
TEST(CutDrawReadbackTest, FloatCornersAFractionPastTheLeftOrTopEdgeDrawAsTheyDoInside)
{
    ASSERT_EQ(GraphicsTest::StartLibraryOnRoad(true, "KorvoCutDrawTest", kScreenWidth, kScreenHeight), 0);
    const int graph = MakePictureGraph();
    RasterImage white = {};
    ASSERT_EQ(AllocXrgb32Image(kScreenWidth, kScreenHeight, &white), 0);
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            WriteImagePixelRgba(&white, x, y, 255, 255, 255, 255);
        }
    }
    const int openMask = BuildGraphFromBaseImages(&white, nullptr, 0);
    FreeImageRecord(&white);
    ASSERT_GT(graph, 0);
    ASSERT_GT(openMask, 0);
    // The box's size and where it starts before the edge it crosses.
    const struct Row {
        const char *name;
        float width, height, before;
        bool blend;
    } rows[] = {{"a stretch ending 0.7 px past the edge", 20.7f, 20.7f, 20.0f, false},
                {"a quad through a blend graph", 64.0f, 48.0f, 10.5f, true}};
    for (const Row &row : rows) {
        for (const RECT &clip : {RECT{0, 0, kScreenWidth, kScreenHeight}, RECT{90, 70, 230, 170}}) {
            for (const bool top : {false, true}) {
                SCOPED_TRACE(std::string(row.name) + (top ? ", top" : ", left") + " edge of the " +
                             (clip.left == 0 ? "screen" : "draw area"));
                const float left = top ? 150.25f : static_cast<float>(clip.left) - row.before;
                const float up = top ? static_cast<float>(clip.top) - row.before : 110.25f;
                auto draw = [&](int mx, int my) {
                    const float l = left + static_cast<float>(mx), t = up + static_cast<float>(my);
                    const float r = l + row.width, b = t + row.height;
                    if (!row.blend) {
                        return DrawGraphStretchedF(l, t, r, b, graph, 0);
                    }
                    EXPECT_EQ(SetBlendGraphByType(openMask, 2), 0);
                    const int result = DrawGraphOnQuadF(l, t, r, t, r, b, l, b, graph, 0);
                    EXPECT_EQ(SetBlendGraphByType(0, 0), 0);
                    return result;
                };
                const int dx = clip.left == 0 && !top ? 100 : 0;
                const int dy = clip.left == 0 && top ? 100 : 0;
                const RECT box = {static_cast<LONG>(std::floor(left)), static_cast<LONG>(std::floor(up)),
                                  static_cast<LONG>(std::ceil(left + row.width)) + 1,
                                  static_cast<LONG>(std::ceil(up + row.height)) + 1};
                int shown = 0;
                EXPECT_EQ(CutPixelsApartFromWhole(draw, clip, box, dx, dy, &shown), 0);
                EXPECT_GT(shown, 0);
            }
        }
    }
    EXPECT_EQ(DestroyGraphHandle(openMask, 0), 0);
    EXPECT_EQ(DestroyGraphHandle(graph, 0), 0);
    ASSERT_EQ(ShutdownLibrary(), 0);
}

} // namespace
