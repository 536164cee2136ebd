// Draw entries on both roads: the software road against the rasteriser called
// directly, the Direct3D road against a recording device.

#include "tests/graphics/recording_device.h"

#include "graphics/device/draw_settings.h"
#include "graphics/device/graphics_state.h"
#include "graphics/device/screen_request.h"
#include "graphics/draw/draw_front_end.h"
#include "graphics/draw/draw_target.h"
#include "graphics/graphs/graph_record.h"
#include "graphics/public_api.h"
#include "graphics/state/device_state_cache.h"
#include "image/pixel_access.h"
#include "softraster/memimg/draw_state.h"
#include "softraster/shapes/shapes.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>

using namespace Korvo;

namespace {

// Every test uses a 160x120 screen. The helpers below copy kWidth * 4 bytes per row, so they read
// pixels as 32-bit values.
constexpr int kWidth = 160;
constexpr int kHeight = 120;

// Graphics as a started library leaves it, on the software or the Direct3D road.
void StartGraphicsOnRoad(bool direct3D, int bits = 32)
{
    // Reset first so that device calls recorded by an earlier test don't leak into this setup.
    RecordingDevice::Reset();
    // The flags are set directly instead of going through library start-up. The Direct3D road then
    // draws only into the recording device.
    GraphicsState.started = 1;
    GraphicsState.direct3DModeActive = direct3D ? 1 : 0;
    StoreMainScreenSize(kWidth, kHeight);
    StoreScreenDepth(bits);
    BuildMemImgLookupTables();
    if (!direct3D) {
        // Only the software road gets a software screen. On the Direct3D road, pixels are judged
        // from the recorded vertices.
        CreateSoftwareScreen();
    }
    // A default-built cache, so no state cached by an earlier test carries into this one.
    StateCache = DeviceStateCache{};
    DeviceCaps.blendOp = 1;
    ResetDrawSettings();
    // Anything staged or recorded during setup is flushed and then wiped by the second Reset. Each
    // test then sees only the device calls its own draws make.
    FlushStagedVertices(0);
    RecordingDevice::Reset();
}

void StopGraphics()
{
    // This is called on both roads, including the Direct3D road, where StartGraphicsOnRoad made no
    // software screen. It must run before the next StartGraphicsOnRoad in the loops below.
    DisposeSoftwareScreen();
    GraphicsState.started = 0;
    GraphicsState.direct3DModeActive = 0;
}

// The back screen as LockDrawScreenBuffer shows it, row by row.
std::vector<uint32_t> ReadBackScreen()
{
    RasterImage image;
    RECT all = {0, 0, kWidth, kHeight};
    // The lock covers the whole screen. Every lock here is matched by the UnlockDrawScreenBuffer
    // below before returning.
    EXPECT_EQ(LockDrawScreenBuffer(&all, &image, -1, 1, 0), 0);
    std::vector<uint32_t> pixels(kWidth * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        // Rows are stepped by the image's pitch rather than by kWidth * 4, because a row may carry
        // padding past its last pixel.
        std::memcpy(&pixels[y * kWidth], static_cast<uint8_t *>(image.pixels) + y * image.pitch, kWidth * 4);
    }
    UnlockDrawScreenBuffer();
    return pixels;
}

std::vector<uint32_t> ReadImage(const MEMIMG &image)
{
    // Same row-by-row layout as ReadBackScreen, so the two vectors can be compared element by
    // element.
    std::vector<uint32_t> pixels(kWidth * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        std::memcpy(&pixels[y * kWidth], image.pixels + y * image.body->pitch, kWidth * 4);
    }
    return pixels;
}

// Plain vertices of every recorded draw, as (x, y) pairs.
std::vector<std::pair<float, float>> RecordedPositions()
{
    std::vector<std::pair<float, float>> out;
    for (const auto &batch : RecordingDevice::DrawnVertices) {
        // The loop condition skips a trailing partial vertex. Only the first two floats of each
        // stride are read, whatever else the vertex format holds.
        for (size_t at = 0; at + batch.stride <= batch.bytes.size(); at += batch.stride) {
            float xy[2];
            std::memcpy(xy, &batch.bytes[at], sizeof(xy));
            out.emplace_back(xy[0], xy[1]);
        }
    }
    return out;
}

TEST(DrawEntriesTest, ScreenColoursPackForTheScreenAndFor32BitsBeforeStartUp)
{
    // Stopping first ensures started is 0 whatever the previous test left behind.
    StopGraphics();
    EXPECT_EQ(static_cast<uint32_t>(PackScreenColor(255, 255, 255)), 0xFFFFFFFFu) << "before start-up";
    // Only the low byte of each channel counts. For example, 0x1FF keeps 0xFF, giving 0xFFFF0080.
    EXPECT_EQ(static_cast<uint32_t>(PackScreenColor(0x1FF, 0, 0x80)), 0xFFFF0080u) << "low 8 bits only";
    struct Case {
        int bits;
        int r, g, b;
        uint32_t packed;
    };
    // At 16 bits the result is R5G6B5 with no alpha: white packs to 0xFFFF and pure red to 0xF800.
    // At 32 bits alpha is 0xFF.
    const Case cases[] = {{32, 255, 255, 255, 0xFFFFFFFFu}, {32, 0, 128, 1, 0xFF008001u},
                          {16, 255, 255, 255, 0xFFFFu},     {16, 255, 0, 0, 0xF800u}};
    for (const Case &c : cases) {
        for (bool direct3D : {false, true}) {
            StartGraphicsOnRoad(direct3D, c.bits);
            EXPECT_EQ(static_cast<uint32_t>(PackScreenColor(c.r, c.g, c.b)), c.packed) << c.bits;
            int r = -1, g = -1, b = -1;
            UnpackScreenColor(static_cast<int>(c.packed), &r, &g, &b);
            // The unpack is checked exactly at 32 bits. At 16 bits it is checked only for the
            // 0xF800 case, which must give back full red.
            if (c.bits == 32) {
                EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{c.r, c.g, c.b}));
            } else if (c.packed == 0xF800u) {
                EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{255, 0, 0}));
            }
            StopGraphics();
        }
    }
}

// Software screens of every depth but 32 have a 16-bit screen image: colours are
// packed for it, and read back as drawn.
TEST(DrawEntriesTest, SoftwareScreensBelow32BitsPackAndDrawForTheirR5G6B5Image)
{
    struct Case {
        int bits;
        int r, g, b;
        uint32_t packed;
    };
    // Both 8 and 24 bits end up with the 16-bit image. For example, blue 255 packs to 0x001F and
    // green 255 to 0x07E0.
    const Case cases[] = {{8, 255, 0, 0, 0xF800u}, {8, 0, 0, 255, 0x001Fu}, {24, 0, 255, 0, 0x07E0u}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bits);
        StartGraphicsOnRoad(false, c.bits);
        ASSERT_EQ(SoftwareScreen.body->pixelKind, MEMIMG_KIND_RGB565);
        const int colour = PackScreenColor(c.r, c.g, c.b);
        EXPECT_EQ(static_cast<uint32_t>(colour), c.packed);
        ASSERT_EQ(FillColorBox(0, 0, 10, 10, colour), 0);
        // Pixel (5, 5) lies inside the 10x10 fill and is read as one 16-bit value.
        const uint8_t *row = SoftwareScreen.pixels + 5 * SoftwareScreen.body->pitch;
        EXPECT_EQ(reinterpret_cast<const uint16_t *>(row)[5], c.packed);
        StopGraphics();
    }
}

TEST(DrawEntriesTest, TheDrawSettingsResetLeavesAPerspectiveOfTheTargetsAspect)
{
    for (bool direct3D : {false, true}) {
        SCOPED_TRACE(direct3D ? "Direct3D" : "software");
        StartGraphicsOnRoad(direct3D);
        RowMatrix4 expected;
        // An aspect of 0.75 is kHeight / kWidth (120 / 160). The reset's projection must match
        // this one within 1e-4 on both roads.
        ASSERT_EQ(BuildPerspectiveProjection(&expected, 1.0471976f, 10.0f, 10000.0f, 0.75f), 0);
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 4; ++column) {
                EXPECT_NEAR(StateCache.projection.m[row][column], expected.m[row][column], 1e-4f)
                    << row << ", " << column;
            }
        }
        StopGraphics();
    }
}

TEST(DrawEntriesTest, ARefusedDrawTargetLeavesTargetAndDrawAreaAsTheyWere)
{
    StartGraphicsOnRoad(true);
    // -2 is selected first, so every refused target can be checked against a known earlier choice.
    ASSERT_EQ(SelectDrawTarget(-2), 0);
    ASSERT_EQ(SetDrawClipArea(10, 20, 100, 90), 0);
    // Reset here so the empty Calls check below covers only the refused selections.
    RecordingDevice::Reset();
    // Each of these values must return -1 and leave both the selection and the draw area
    // unchanged.
    for (int refused : {-1, -6, 0, 12345}) {
        EXPECT_EQ(SelectDrawTarget(refused), -1);
        EXPECT_EQ(GetSelectedDrawTarget(), -2);
        EXPECT_EQ(Draw.drawArea.left, 10);
        EXPECT_EQ(Draw.drawArea.bottom, 90);
    }
    EXPECT_TRUE(RecordingDevice::Calls.empty()) << "no device call for a refused target";
    ASSERT_EQ(SelectDrawTarget(-4), 0);
    EXPECT_EQ(Draw.drawArea.left, 10) << "a target of the same size keeps the DrawArea";
    StopGraphics();
}

TEST(DrawEntriesTest, SettersClampStoreAndSkipRepeats)
{
    StartGraphicsOnRoad(true);
    // 300 clamps to 255, and the clamped value is stored both in Draw and in the rasteriser's
    // MemImgState.
    EXPECT_EQ(SetBlendModeAndParam(1, 300), 0);
    EXPECT_EQ(Draw.blendParam, 255);
    EXPECT_EQ(MemImgState.blendParam, 255);
    EXPECT_EQ(DrawVertexColor, 0xFFFFFFFFu);
    SetDrawBrightRGB(10, 20, 300);
    // Red 10 is 0x0A, green 20 is 0x14, and blue 300 clamps to 0xFF.
    EXPECT_EQ(Draw.brightColor, 0x0A14FFu);
    EXPECT_EQ(MemImgState.brightColor, 0x0A14FFu);
    SetBlendModeAndParam(2, 128);
    // The bright colour fills the low 24 bits. Mode 2 at 128 puts 0x80 into the alpha byte.
    EXPECT_EQ(DrawVertexColor, 0x800A14FFu);
    SetBlendModeAndParam(1, 200);
    EXPECT_EQ(DrawVertexColor, 0xC80A14FFu) << "an alpha blend's vertex alpha is its parameter";
    SetBlendModeAndParam(0, 128);
    EXPECT_EQ(DrawVertexColor >> 24, 0xFFu) << "no blending: opaque vertices";

    // The corners are ordered and then clamped to the screen. x runs from -5 to 200, which clamps
    // to 0..160. y runs from 10 to 50, so top is 10 and bottom is 50.
    EXPECT_EQ(SetDrawClipArea(200, 50, -5, 10), 0);
    EXPECT_EQ(Draw.drawArea.left, 0);
    EXPECT_EQ(Draw.drawArea.top, 10);
    EXPECT_EQ(Draw.drawArea.right, kWidth);
    EXPECT_EQ(Draw.drawArea.bottom, 50);
    EXPECT_EQ(MemImgState.clipRect.right, kWidth);
    StopGraphics();
}

// Every primitive entry in blend modes 0, 1 and 2 on the software road equals
// the rasteriser's own result on an image of the same size.
TEST(DrawEntriesTest, SoftwarePrimitivesEqualTheRasteriserCalledDirectly)
{
    // In each mode, the expected image is built with the rasteriser's own calls. It is compared
    // with the screen after the public entries have drawn the same shapes.
    for (int mode : {0, 1, 2}) {
        StartGraphicsOnRoad(false);
        MEMIMG expected = {};
        ASSERT_EQ(CreateScreenMemImg(&expected, kWidth, kHeight, 1), 0);
        // Both images start from the same colour, so the blend modes mix with identical pixels.
        FillMemImgRectRaw(&expected, nullptr, 0x203040);
        FillMemImgRectRaw(&SoftwareScreen, nullptr, 0x203040);
        SetBlendModeAndParam(mode, 160);
        SetDrawClipArea(5, 5, 150, 110);
        const int red = PackScreenColor(250, 40, 10);
        const int green = PackScreenColor(30, 240, 90);
        FillColorBox(10, 10, 60, 50, red);
        DrawColorBox(30, 30, 120, 100, green, 0);
        DrawColorCircle(80, 60, 30, green, 1);
        DrawColorCircle(20, 100, 25, red, 0);

        // Mirrors SetDrawClipArea and SetBlendModeAndParam above, applied straight to the
        // rasteriser state.
        const RECT clip = {5, 5, 150, 110};
        SetMemImgClipRect(&clip);
        SetMemImgBlendState(mode, 160);
        const RECT box = {10, 10, 60, 50};
        FillBlendRectMemImg(&expected, &box, red);
        // DrawColorBox(30, 30, 120, 100) is expected to outline pixels 30..119 by 30..99. Its
        // right and bottom ends are exclusive, so the lines close at 119 and 99.
        const MemImgLineRecord lines[4] = {{30, 30, 119, 30, green, 0},
                                           {119, 30, 119, 99, green, 0},
                                           {119, 99, 30, 99, green, 0},
                                           {30, 99, 30, 30, green, 0}};
        RasterLineListMemImg(&expected, lines, 4);
        RasterCircleMemImg(&expected, 80, 60, 30, green, 1);
        RasterCircleMemImg(&expected, 20, 100, 25, red, 0);

        EXPECT_EQ(ReadBackScreen(), ReadImage(expected)) << "blend mode " << mode;
        DisposeMemImg(&expected);
        StopGraphics();
    }
}

TEST(DrawEntriesTest, AnEmptyDrawAreaOrANegativeRadiusDrawsNothing)
{
    StartGraphicsOnRoad(false);
    FillMemImgRectRaw(&SoftwareScreen, nullptr, 0);
    const std::vector<uint32_t> before = ReadBackScreen();
    // This draw area has zero width (left 10, right 10). Draws still return 0 but touch no pixel.
    SetDrawClipArea(10, 10, 10, 50);
    EXPECT_EQ(FillColorBox(0, 0, 50, 50, PackScreenColor(255, 0, 0)), 0);
    EXPECT_EQ(DrawColorCircle(20, 20, 5, PackScreenColor(255, 0, 0), 1), 0);
    SetDrawClipArea(0, 0, kWidth, kHeight);
    // With the full area restored, only the negative radius keeps this circle from drawing.
    EXPECT_EQ(DrawColorCircle(20, 20, -1, PackScreenColor(255, 0, 0), 1), 0);
    EXPECT_EQ(ReadBackScreen(), before);
    StopGraphics();
}

// Outlines whose sides lie at the ends of int draw, on the screen, the sides
// that cross it (each corner order; before, an edge at INT_MIN overflowed).
TEST(DrawEntriesTest, SoftwareOutlinesReachingTheEndsOfIntDrawTheSidesCrossingTheScreen)
{
    // Rows are outlined horizontally across the screen, columns vertically. A case whose sides all
    // lie off screen leaves it black.
    const struct {
        int x1, y1, x2, y2;
        // Reversing the corners moves the drawn rows from 10 and 19 to 20 and 9. Corner order
        // decides which end is exclusive.
        int row1, row2, column1, column2;  // sides drawn across the screen, -1 for none
    } cases[] = {
        {INT_MIN, 10, INT_MAX, 20, 10, 19, -1, -1},
        {INT_MAX, 20, INT_MIN, 10, 20, 9, -1, -1},
        {5, INT_MAX, 9, INT_MIN, -1, -1, 5, 8},
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX, -1, -1, -1, -1},
        {INT_MAX, INT_MAX, INT_MIN, INT_MIN, -1, -1, -1, -1},
    };
    for (const auto &c : cases) {
        StartGraphicsOnRoad(false);
        FillMemImgRectRaw(&SoftwareScreen, nullptr, 0);
        const int white = PackScreenColor(255, 255, 255);
        EXPECT_EQ(DrawColorBox(c.x1, c.y1, c.x2, c.y2, white, 0), 0);
        const std::vector<uint32_t> screen = ReadBackScreen();
        int off = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const bool side = y == c.row1 || y == c.row2 || x == c.column1 || x == c.column2;
                // Only the low 24 bits count. Each pixel on a listed side must be white and every
                // other pixel black.
                off += (screen[y * kWidth + x] & 0xFFFFFF) != (side ? 0xFFFFFFu : 0u);
            }
        }
        EXPECT_EQ(off, 0) << "box " << c.x1 << ", " << c.y1 << ", " << c.x2 << ", " << c.y2;
        StopGraphics();
    }
}

// Circles draw the same pixels on both roads, at any radius up to INT_MAX
// (whose walk overflowed int on Direct3D and drew nothing there): every
// outline pixel within a pixel of the circle, the disc covering what lies
// inside and nothing outside.
TEST(DrawEntriesTest, CirclesCoverTheSamePixelsOnBothRoadsAtAnyRadius)
{
    // Centres up and left of the screen by the radius over sqrt(2).
    const int64_t diagonal = 1518500250, smallerDiagonal = 70710678;
    // At radius INT_MAX centred on the screen, the outline lies far outside, so only the filled
    // form shows pixels.
    const struct {
        int64_t cx, cy, radius;
        bool outlineShown;
    } circles[] = {{80, 60, 37, true},
                   {-300, 200, 400, true},
                   {80, 60, INT_MAX, false},
                   {100 - int64_t{INT_MAX}, 60, INT_MAX, true},
                   {80, INT_MIN + 5, INT_MAX, true},
                   {80 - diagonal, 60 - diagonal, INT_MAX, true},
                   {80 - smallerDiagonal, 60 + smallerDiagonal, 100000000, true}};
    for (const auto &c : circles) {
        for (int fill : {0, 1}) {
            const std::string what = "circle at " + std::to_string(c.cx) + ", " + std::to_string(c.cy) +
                                     " of radius " + std::to_string(c.radius) + (fill != 0 ? " filled" : "");
            const int white = PackScreenColor(255, 255, 255);
            // Every listed value fits an int. The 64-bit fields only keep the later square
            // arithmetic from overflowing.
            const int cx = static_cast<int>(c.cx), cy = static_cast<int>(c.cy), radius = static_cast<int>(c.radius);
            StartGraphicsOnRoad(false);
            FillMemImgRectRaw(&SoftwareScreen, nullptr, 0);
            EXPECT_EQ(DrawColorCircle(cx, cy, radius, white, fill), 0);
            const std::vector<uint32_t> software = ReadBackScreen();
            StopGraphics();
            StartGraphicsOnRoad(true);
            EXPECT_EQ(DrawColorCircle(cx, cy, radius, white, fill), 0);
            // Points, or lines from a row's first pixel to past its last.
            std::vector<uint32_t> device(kWidth * kHeight, 0);
            const auto positions = RecordedPositions();
            // Outlines record one point per pixel, so the step is 1. Fills record lines as vertex
            // pairs, so the step is 2 and the second vertex's x is the exclusive end.
            for (size_t i = 0; i + fill < positions.size(); i += 1 + fill) {
                const int row = static_cast<int>(positions[i].second);
                const int first = static_cast<int>(positions[i].first);
                const int end = fill != 0 ? static_cast<int>(positions[i + 1].first) : first + 1;
                for (int x = first; x < end; ++x) {
                    device[row * kWidth + x] = 1;
                }
            }
            StopGraphics();
            int apart = 0, off = 0, drawn = 0;
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    const bool shown = software[y * kWidth + x] != 0;
                    // At radius INT_MAX the square reaches about 2^62. That still fits int64,
                    // while it would overflow int.
                    const int64_t dx = x - c.cx, dy = y - c.cy, square = dx * dx + dy * dy;
                    // Pixels strictly between radius - 1 and radius + 1 from the centre fall in a
                    // tolerance band and are not judged.
                    const bool inside = square <= (c.radius - 1) * (c.radius - 1);
                    const bool outside = square >= (c.radius + 1) * (c.radius + 1);
                    apart += shown != (device[y * kWidth + x] != 0);
                    // For a fill, anything inside must be shown and nothing outside. For an
                    // outline, nothing may be shown either inside or outside the band.
                    off += fill != 0 ? (inside && !shown) || (outside && shown) : shown && (inside || outside);
                    drawn += shown;
                }
            }
            EXPECT_EQ(apart, 0) << what;
            EXPECT_EQ(off, 0) << what;
            // Fills always cover some of the screen in these cases. Outlines do so only where
            // outlineShown says the ring crosses it.
            EXPECT_EQ(drawn > 0, fill != 0 || c.outlineShown) << what;
        }
    }
}

TEST(DrawEntriesTest, DeviceBoxesBatchAndOutlineCirclesStayInsideTheDrawArea)
{
    StartGraphicsOnRoad(true);
    SetDrawClipArea(50, 0, kWidth, kHeight);
    for (int i = 0; i < 20; ++i) {
        FillColorBox(40 + i, 10, 80 + i, 30, PackScreenColor(255, 0, 0));
    }
    // Each box stages six vertices, so 20 boxes make 120 vertices.
    EXPECT_EQ(GetStagedVertexCount(), 120) << "boxes wait in the staging buffer";
    FlushStagedVertices(0);
    // Twenty boxes are sent in a single draw call.
    ASSERT_EQ(RecordingDevice::DrawnVertices.size(), 1u) << "20 boxes, one draw call";
    for (const auto &[x, y] : RecordedPositions()) {
        EXPECT_GE(x, 50.0f) << "boxes are clipped to the DrawArea";
    }

    RecordingDevice::Reset();
    // A centre at x 52 with radius 20 crosses the left clip edge at 50, so every recorded point
    // must be clipped to it.
    DrawColorCircle(52, 60, 20, PackScreenColor(0, 255, 0), 0);
    ASSERT_FALSE(RecordingDevice::DrawnVertices.empty());
    size_t points = 0;
    for (const auto &[x, y] : RecordedPositions()) {
        EXPECT_GE(x, 50.0f) << "outline point left of the DrawArea at y " << y;
        ++points;
    }
    EXPECT_GT(points, 20u);

    RecordingDevice::Reset();
    SetDrawClipArea(0, 0, kWidth, kHeight);
    // A filled circle of radius 0 records a single line from (30, 30) to (31, 30), covering one
    // pixel.
    DrawColorCircle(30, 30, 0, PackScreenColor(0, 255, 0), 1);
    const auto zero = RecordedPositions();
    ASSERT_EQ(zero.size(), 2u) << "radius 0 fills one pixel: one line";
    EXPECT_EQ(zero[0], std::make_pair(30.0f, 30.0f));
    EXPECT_EQ(zero[1], std::make_pair(31.0f, 30.0f));
    StopGraphics();
}

TEST(DrawEntriesTest, DeviceOutlineBoxesCoverEachBorderPixelOnce)
{
    StartGraphicsOnRoad(true);
    DrawColorBoxOutline(10, 10, 12, 12, PackScreenColor(255, 255, 255));
    FlushStagedVertices(0);
    const auto v = RecordedPositions();
    // Four strips of six vertices each. The bottom strip is recorded even though it covers no
    // pixel.
    ASSERT_EQ(v.size(), 24u);
    // Top strip 10..12 x 10..11, right 11..12 x 11..12, left 10..11 x 11..12, bottom of zero width.
    EXPECT_EQ(v[0], std::make_pair(10.0f, 10.0f));
    EXPECT_EQ(v[3], std::make_pair(12.0f, 11.0f));
    EXPECT_EQ(v[6], std::make_pair(11.0f, 11.0f));
    EXPECT_EQ(v[12], std::make_pair(10.0f, 11.0f));
    // The bottom strip's vertices 18 and 19 share an x, so the strip has zero width.
    EXPECT_EQ(v[18].first, v[19].first) << "the bottom strip is empty";
    StopGraphics();
}

// A software graph of solid colour.
int MakeSolidGraph(int width, int height, uint32_t colour)
{
    RasterImage image = {};
    // Writes step by the image's pitch, as in ReadBackScreen. The caller checks for a negative
    // handle.
    AllocXrgb32Image(width, height, &image);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(image.pixels) + y * image.pitch)[x] = colour;
        }
    }
    int handle = BuildGraphFromBaseImages(&image, nullptr, 0);
    FreeImageRecord(&image);
    return handle;
}

TEST(DrawEntriesTest, SourceRectStretchedDrawsReportARefusedDrawAsAFailure)
{
    StartGraphicsOnRoad(false);
    // Graph handles can exist only between InitGraphHandleType and TermGraphHandleType, so the
    // test brackets its graphs with them.
    InitGraphHandleType();
    const int graph = MakeSolidGraph(16, 16, 0xFF2040);
    const int smallBlend = MakeSolidGraph(4, 4, 0x808080);
    ASSERT_GE(graph, 0);
    ASSERT_GE(smallBlend, 0);
    // The 8x8 part at (4, 4) is stretched onto 32x32. Pixel (5, 5) shows the solid colour.
    EXPECT_EQ(DrawGraphSourceRectStretchedF(0, 0, 32, 32, 4, 4, 8, 8, graph, 0), 0);
    EXPECT_EQ(ReadBackScreen()[5 * kWidth + 5], 0xFF2040u);
    // A zero-width part fails with -1.
    EXPECT_EQ(DrawGraphSourceRectStretchedF(0, 0, 32, 32, 4, 4, 0, 8, graph, 0), -1) << "empty part";
    // Source x 16 is the graph's width, so the part starts outside it.
    EXPECT_EQ(DrawGraphSourceRectStretchedF(0, 0, 32, 32, 16, 0, 4, 4, graph, 0), -1) << "part starts outside";
    // A part reaching past the edge is cut there: its 4x4 texels fill the rectangle.
    EXPECT_EQ(DrawGraphSourceRectStretchedF(40, 0, 72, 32, 12, 12, 8, 8, graph, 0), 0);
    // Pixel (70, 30) lies inside the target 40..72 by 0..32.
    EXPECT_EQ(ReadBackScreen()[30 * kWidth + 70], 0xFF2040u);
    // A 4x4 blend graph is smaller than the 8x8 part, so the draw is refused.
    Draw.blendGraph = smallBlend;
    EXPECT_EQ(DrawGraphSourceRectStretchedF(0, 0, 32, 32, 0, 0, 8, 8, graph, 0), -1)
        << "the blend graph is smaller than the part: the draw is refused";
    // The blend graph is cleared first, so the next refusal comes from the handle alone.
    Draw.blendGraph = -1;
    EXPECT_EQ(DrawGraphSourceRectStretchedF(0, 0, 32, 32, 0, 0, 8, 8, 12345, 0), -1) << "invalid graph";
    DestroyGraphHandle(graph, 0);
    DestroyGraphHandle(smallBlend, 0);
    TermGraphHandleType();
    StopGraphics();
}

// The software quad walk cannot place texels past its range: such a graph is
// refused with -1 (it drew nothing and answered 0), one at the limit draws.
TEST(DrawEntriesTest, SoftwareQuadsOfAGraphPastTheTexelRangeAreRefused)
{
    const struct {
        int width, height, result;
    } cases[] = {{MEMIMG_TRIANGLE_TEXEL_MAX, 2, 0}, {MEMIMG_TRIANGLE_TEXEL_MAX + 1, 2, -1},
                 {2, MEMIMG_TRIANGLE_TEXEL_MAX + 1, -1}};
    for (const auto &c : cases) {
        StartGraphicsOnRoad(false);
        InitGraphHandleType();
        const int graph = MakeSolidGraph(c.width, c.height, 0x30C050);
        ASSERT_GE(graph, 0);
        EXPECT_EQ(DrawGraphOnQuadF(0, 0, 40, 0, 40, 30, 0, 30, graph, 0), c.result) << c.width << "x" << c.height;
        // Pixel (10, 10) lies inside the 40x30 quad. It must show the colour after a draw and stay
        // black after a refusal.
        EXPECT_EQ(ReadBackScreen()[10 * kWidth + 10], c.result == 0 ? 0x30C050u : 0u) << c.width << "x" << c.height;
        DestroyGraphHandle(graph, 0);
        TermGraphHandleType();
        StopGraphics();
    }
}

// Graphs at the ends of int, and source rectangles whose offsets reach past
// them, draw nothing on the screen: no edge of theirs overflows int.
TEST(DrawEntriesTest, SoftwareGraphsAtTheEndsOfIntDrawNothingOnTheScreen)
{
    // An 8x8 graph placed at INT_MAX - 4 would end past INT_MAX. Each case must still return 0 and
    // leave the screen black.
    StartGraphicsOnRoad(false);
    InitGraphHandleType();
    const int graph = MakeSolidGraph(8, 8, 0x30C050);
    ASSERT_GE(graph, 0);
    const struct {
        const char *name;
        std::function<int()> draw;
    } cases[] = {
        {"at INT_MAX - 4, 10", [&] { return DrawGraphAtPoint(INT_MAX - 4, 10, graph, 0); }},
        {"at 10, INT_MAX - 4", [&] { return DrawGraphAtPoint(10, INT_MAX - 4, graph, 0); }},
        {"mirrored at INT_MAX - 4, INT_MAX - 4", [&] { return DrawGraphMirrored(INT_MAX - 4, INT_MAX - 4, graph, 0); }},
        {"part 10 wide from INT_MAX - 4", [&] { return DrawGraphSourceRect(INT_MAX - 4, 10, 0, 0, 10, 10, graph, 0, 0); }},
        {"part from source x INT_MIN", [&] { return DrawGraphSourceRect(10, 10, INT_MIN, INT_MIN, 8, 8, graph, 0, 0); }},
        {"mirrored part from source x INT_MAX", [&] { return DrawGraphSourceRect(10, 10, INT_MAX, 0, 8, 8, graph, 0, 1); }},
    };
    for (const auto &c : cases) {
        // The screen is cleared before each case, so a stray pixel is charged to the draw that
        // made it.
        FillMemImgRectRaw(&SoftwareScreen, nullptr, 0);
        EXPECT_EQ(c.draw(), 0) << c.name;
        EXPECT_EQ(ReadBackScreen(), std::vector<uint32_t>(kWidth * kHeight, 0)) << c.name;
    }
    DestroyGraphHandle(graph, 0);
    TermGraphHandleType();
    StopGraphics();
}

} // namespace
