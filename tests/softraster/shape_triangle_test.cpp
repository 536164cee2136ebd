// Triangles: scan conversion and texture mapping, the worked values of every
// blend mode, and every variant against the scalar reference.
#include <gtest/gtest.h>

#include <random>

#include "shape_test_image.h"
#include "shape_triangle_reference.h"
#include "softraster/shapes/shapes.h"

using namespace Korvo;
using namespace shape_test;

namespace {

// Draw the graphics subsystem's quad: corners c0..c3 over texel corners (0,0)..(w,h).
void DrawQuad(MEMIMG *dst, const MEMIMG *src, int x0, int y0, int x1, int y1, int key = 0,
              const MEMIMG *blend = nullptr, uint32_t color = 0)
{
    // Without a source the texel corners span 1x1, so a flat quad still has texel corners to pass.
    const int w = src ? src->width : 1, h = src ? src->height : 1;
    // Corners run top-left, top-right, bottom-left, bottom-right, so triangles c[0..2] and c[1..3]
    // share the diagonal from top-right to bottom-left and together cover the rectangle.
    const MemImgTriangleVertex c[4] = {{x0, y0, 0, 0}, {x1, y0, w, 0}, {x0, y1, 0, h}, {x1, y1, w, h}};
    RasterTriangleMemImg(dst, src, &c[0], key, blend, color);
    RasterTriangleMemImg(dst, src, &c[1], key, blend, color);
}

// A 32-bit source whose texel (x, y) reads 0x80000000 | x << 12 | y.
void FillProbe(TestImage &src)
{
    // The set top bit keeps every texel nonzero, even (0,0), so a zero probe pixel means
    // uncovered; e.g. texel (3,2) reads 0x80003002.
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x)
            src.Set(x, y, 0x80000000u | static_cast<uint32_t>(x << 12) | static_cast<uint32_t>(y));
}

uint32_t Texel(int x, int y) { return 0x80000000u | static_cast<uint32_t>(x << 12) | static_cast<uint32_t>(y); }

// One pixel drawn by the quad of a 1x1 source onto a 1x1 destination.
uint32_t DrawOne(TexelCase c, uint32_t d)
{
    // Paletted sources take one byte a pixel, kind 1 or alpha-flagged sources four, others two;
    // the destination takes four bytes for kind 1 and two for kind 0.
    const int srcBytes = c.paletted ? 1 : (c.kind == 1 || c.alphaFlag) ? 4 : 2;
    TestImage src(1, 1, c.kind, srcBytes, c.alphaFlag, c.paletted);
    TestImage dst(1, 1, c.kind, c.kind == 1 ? 4 : 2);
    // A one-byte kind 2 image holding the gate value, passed only when c.blend is set.
    TestImage blend(1, 1, 2, 1);
    // The reset comes first, so the case's mode, parameter and bright colour override it.
    ResetDrawState(1, 1);
    SetMemImgBlendState(c.mode, c.p);
    SetMemImgBrightColor(c.bright);
    src.Set(0, 0, c.raw);
    src.body()->transparentColor = c.transparent;
    // The palette stride matches the destination pixel size, four bytes for kind 1 and two for
    // kind 0, and the entry goes at the index held in the low byte of raw.
    if (c.paletted)
        std::memcpy(src.palette() + (c.raw & 255) * (c.kind == 1 ? 4 : 2), &c.paletteEntry, c.kind == 1 ? 4 : 2);
    blend.Set(0, 0, static_cast<uint32_t>(c.gate));
    dst.Set(0, 0, d);
    // A 1x1 quad over pixel (0,0); the old value d remains wherever the mode leaves the pixel
    // alone.
    DrawQuad(dst.image(), src.image(), 0, 0, 1, 1, c.key ? 1 : 0, c.blend ? blend.image() : nullptr);
    return dst.Get(0, 0);
}

// Red in bits 16..23, green 8..15, blue 0..7; Rgb565 packs 5-6-5 bits, e.g. Rgb565(31, 0, 0) is
// 0xF800.
uint32_t Rgb(int r, int g, int b) { return static_cast<uint32_t>(b | (g << 8) | (r << 16)); }
uint32_t Rgb565(int r, int g, int b) { return static_cast<uint32_t>(b | (g << 5) | (r << 11)); }

// The first pixel of dst that does not hold the reference result: where the
// probe drawing (a copy of a coordinate texture, FillProbe) shows a texel, the
// variant's result on that texel over the pixel's old value; elsewhere the old value.
testing::AssertionResult PixelsMatchReference(TestImage &dst, const std::vector<uint32_t> &before, TestImage &probe,
                                              TestImage &src, TestImage &blend, TexelCase c)
{
    for (int y = 0; y < dst.height(); ++y)
        for (int x = 0; x < dst.width(); ++x) {
            const uint32_t d = before[y * dst.width() + x];
            uint32_t expected = d;
            const uint32_t hit = probe.Get(x, y);
            if (hit != 0) {
                // Unpacks the texel coordinates that FillProbe stored; e.g. 0x80003002 gives tu 3
                // and tv 2.
                const int tu = static_cast<int>((hit >> 12) & 0xFFF), tv = static_cast<int>(hit & 0xFFF);
                // The case is rebuilt for each covered pixel from the blend byte, source texel,
                // palette entry and key colour at that texel, then handed to the reference.
                c.gate = static_cast<int>(blend.Get(tu, tv) & 0xFF);
                c.raw = src.Get(tu, tv);
                if (c.paletted)
                    std::memcpy(&c.paletteEntry, src.palette() + c.raw * (c.kind == 1 ? 4 : 2), c.kind == 1 ? 4 : 2);
                c.transparent = src.body()->transparentColor;
                // A reference result with no value means the pixel keeps its old value.
                expected = ReferenceTexelPixel(c, d).value_or(d);
            }
            // Pixels the probe did not reach must still hold their value from before the draw.
            if (dst.Get(x, y) != expected)
                return testing::AssertionFailure() << "at " << x << "," << y << ": " << std::hex << dst.Get(x, y)
                                                   << " where the reference gives " << expected;
        }
    return testing::AssertionSuccess();
}

}  // namespace

TEST(ShapeTriangle, RightTriangleRowsAndColumns)
{
    TestImage dst(8, 8, 1, 4);
    ResetDrawState(8, 8);
    const MemImgTriangleVertex v[3] = {{0, 0, 0, 0}, {4, 0, 0, 0}, {0, 4, 0, 0}};
    // A flat triangle with colour 1 drawn over zeros.
    RasterTriangleMemImg(dst.image(), nullptr, v, 0, nullptr, 1);
    // Row 0 is expected to cover x 0 through 4, including the right vertex column, while row 4,
    // the bottom vertex row, gets nothing.
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(dst.Get(x, 0), x <= 4 ? 1u : 0u) << x;
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(dst.Get(x, 4), 0u);
    EXPECT_EQ(dst.Get(0, 3), 1u);
}

TEST(ShapeTriangle, CollinearVerticesDrawNothing)
{
    TestImage dst(8, 8, 0, 2);
    ResetDrawState(8, 8);
    const MemImgTriangleVertex line[3] = {{0, 0, 0, 0}, {3, 3, 0, 0}, {6, 6, 0, 0}};
    const MemImgTriangleVertex flat[3] = {{0, 2, 0, 0}, {5, 2, 0, 0}, {7, 2, 0, 0}};
    const MemImgTriangleVertex point[3] = {{4, 4, 0, 0}, {4, 4, 0, 0}, {4, 4, 0, 0}};
    // A diagonal, a horizontal run at y 2 and one repeated point; none has area, so every pixel
    // must stay zero.
    RasterTriangleMemImg(dst.image(), nullptr, line, 0, nullptr, 0xFFFF);
    RasterTriangleMemImg(dst.image(), nullptr, flat, 0, nullptr, 0xFFFF);
    RasterTriangleMemImg(dst.image(), nullptr, point, 0, nullptr, 0xFFFF);
    for (uint32_t p : dst.Pixels())
        ASSERT_EQ(p, 0u);
}

TEST(ShapeTriangle, QuadMapsTexelsAndClipKeepsThem)
{
    TestImage src(4, 4, 1, 4);
    FillProbe(src);
    TestImage dst(12, 12, 1, 4);
    ResetDrawState(12, 12);
    // A 4x4 source over 4x4 pixels: pixels 2..5 get texel (x-2, y-2), and column 6 and row 6 stay
    // empty.
    DrawQuad(dst.image(), src.image(), 2, 2, 6, 6);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            const bool in = x >= 2 && x <= 5 && y >= 2 && y <= 5;
            ASSERT_EQ(dst.Get(x, y), in ? Texel(x - 2, y - 2) : 0u) << x << "," << y;
        }

    dst.Fill(0);
    DrawQuad(dst.image(), src.image(), 2, 2, 10, 10);
    // At double size each texel covers 2x2 pixels, e.g. x 7 maps to texel column (7 - 2) / 2 = 2.
    for (int y = 2; y < 10; ++y)
        for (int x = 2; x < 10; ++x)
            ASSERT_EQ(dst.Get(x, y), Texel((x - 2) / 2, (y - 2) / 2)) << x << "," << y;

    dst.Fill(0);
    // The clip keeps only columns 3 and 4, rows 3..5 come from the clip top and the quad bottom,
    // and each texel stays at its unclipped position.
    RECT clip{3, 3, 5, 12};
    SetMemImgClipRect(&clip);
    DrawQuad(dst.image(), src.image(), 2, 2, 6, 6);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            const bool in = x >= 3 && x <= 4 && y >= 3 && y <= 5;
            ASSERT_EQ(dst.Get(x, y), in ? Texel(x - 2, y - 2) : 0u) << x << "," << y;
        }

    // The flat quad fills the right column that the texture leaves.
    dst.Fill(0);
    // Resets the clip to the whole destination before the flat quad.
    ResetDrawState(12, 12);
    DrawQuad(dst.image(), nullptr, 2, 2, 6, 6, 0, nullptr, 9);
    // The flat quad is expected to fill column 6 but not row 6.
    EXPECT_EQ(dst.Get(6, 3), 9u);
    EXPECT_EQ(dst.Get(3, 6), 0u);
}

TEST(ShapeTriangle, EntryChecksAndRefusals)
{
    TestImage src16(4, 4, 0, 2);
    TestImage src32(4, 4, 1, 4);
    src32.Fill(0x11223344);
    TestImage dst(8, 8, 1, 4);
    TestImage dstAlpha(8, 8, 1, 4, true);
    TestImage dstPalette(8, 8, 1, 1, false, true);
    ResetDrawState(8, 8);
    // Each of these three draws is expected to be refused: a 16-bit source on a 32-bit
    // destination, and destinations with the alpha flag or a palette.
    DrawQuad(dst.image(), src16.image(), 0, 0, 4, 4);
    DrawQuad(dstAlpha.image(), src32.image(), 0, 0, 4, 4);
    DrawQuad(dstPalette.image(), src32.image(), 0, 0, 4, 4);
    // Modes outside the set the textured draws use, negative and large values included, are
    // expected to leave the destination untouched for both textured and flat quads.
    for (int mode : {5, 6, 7, 8, 9, 12, 100, -1}) {
        SetMemImgBlendState(mode, 128);
        DrawQuad(dst.image(), src32.image(), 0, 0, 4, 4);
        DrawQuad(dst.image(), nullptr, 0, 0, 4, 4, 0, nullptr, 5);
    }
    // Coordinates beyond the set-up's ranges and a blend image smaller than the source.
    ResetDrawState(8, 8);
    // One vertex past MEMIMG_TRIANGLE_POSITION_MAX, then one texel coordinate of -9000; neither
    // call may draw.
    const MemImgTriangleVertex beyondRange[3] = {{0, 0, 0, 0}, {MEMIMG_TRIANGLE_POSITION_MAX + 1, 0, 4, 0}, {0, 5, 0, 4}};
    RasterTriangleMemImg(dst.image(), src32.image(), beyondRange, 0, nullptr, 0);
    const MemImgTriangleVertex beyondTexelRange[3] = {{0, 0, 0, 0}, {5, 0, -9000, 0}, {0, 5, 0, 4}};
    RasterTriangleMemImg(dst.image(), src32.image(), beyondTexelRange, 0, nullptr, 0);
    // A 2x2 blend image with a 4x4 source is expected to be refused as well.
    TestImage smallBlend(2, 2, 2, 1);
    DrawQuad(dst.image(), src32.image(), 0, 0, 4, 4, 0, smallBlend.image());
    for (uint32_t p : dst.Pixels())
        ASSERT_EQ(p, 0u);
    for (uint32_t p : dstAlpha.Pixels())
        ASSERT_EQ(p, 0u);
    for (uint32_t p : dstPalette.Pixels())
        ASSERT_EQ(p, 0u);

    // A paletted source on a direct-colour destination of its kind is drawn.
    TestImage pal(2, 2, 1, 1, false, true);
    const uint32_t entry = 0xCAFEBABE;
    std::memcpy(pal.palette() + 4 * 0, &entry, 4);
    // The new image's pixels are all 0, so every drawn pixel reads palette entry 0.
    DrawQuad(dst.image(), pal.image(), 0, 0, 2, 2);
    EXPECT_EQ(dst.Get(1, 1), entry);
}

// A clip larger than the destination never writes outside it.
TEST(ShapeTriangle, OversizedClipStaysInside)
{
    TestImage src(4, 4, 0, 2);
    src.Fill(0x1234);
    TestImage dst(10, 6, 0, 2);
    ResetDrawState(10, 6);
    // A clip far larger than the 10x6 destination; drawing must still stay inside the pixels, as
    // GuardIntact checks.
    RECT clip{-50, -50, 500, 500};
    SetMemImgClipRect(&clip);
    DrawQuad(dst.image(), src.image(), -20, -20, 40, 40);
    DrawQuad(dst.image(), nullptr, -20, -20, 40, 40, 0, nullptr, 0x4321);
    EXPECT_TRUE(dst.GuardIntact());
    // The flat quad over the whole image reaches the last pixel, (9,5).
    EXPECT_EQ(dst.Get(9, 5), 0x4321u);
}

// One pixel of each blend mode, worked by hand: the texel as stored over the old
// pixel, on both kinds, with the alpha flag, the key and the blend image.
TEST(ShapeTriangle, WorkedValuesOfEveryBlendMode)
{
    // A case, the old pixel, the worked result, and a mask choosing the bytes compared.
    struct Worked {
        TexelCase c;
        uint32_t before;
        uint32_t expected;
        uint32_t mask = 0xFFFFFFFF; // the bytes the value is worked for
    };
    // Designated initializers leave the other fields at their TexelCase defaults; e.g. a texel
    // with alpha 255 and blue 255 over 0 gives blue 254 alone, 255 with the key and 253 with the
    // blend image.
    const Worked cases[] = {
        {{.raw = 0x7A102030}, 0xFF000000, 0x7A102030u},  // fourth byte copied
        {{.bright = 0xFFFFFE, .raw = 0x7A102030}, 0xFF000000, 0xFF000000u, 0xFF000000},  // kept with bright
        {{.alphaFlag = true, .raw = 0xFF0000FF}, 0, 254u, 0xFF},  // Lerp by 255
        {{.alphaFlag = true, .key = true, .raw = 0xFF0000FF}, 0, 255u, 0xFF},
        {{.alphaFlag = true, .key = true, .raw = 0x000000FF}, 0x12345678, 0x12345678u},
        {{.alphaFlag = true, .blend = true, .raw = 0xFF0000FF}, 0, 253u, 0xFF},  // g and a 255: 253
        {{.alphaFlag = true, .key = true, .blend = true, .raw = 0xFF0000FF}, 0, 254u, 0xFF},
        {{.kind = 0, .alphaFlag = true, .raw = 0x00FF0000u | Rgb565(31, 0, 0)}, 0, Rgb565(30, 0, 0)},
        {{.paletted = true, .key = true, .raw = 3, .paletteEntry = 0x00ABCDEF, .transparent = 3}, 0x55, 0x55u},  // keyed on the index
        {{.paletted = true, .key = true, .raw = 3, .paletteEntry = 0x00ABCDEF, .transparent = 0x00ABCDEF}, 0x55, 0x00ABCDEFu},
        {{.mode = 1, .p = 254, .raw = Rgb(255, 0, 255)}, Rgb(0, 255, 0), Rgb(253, 1, 253)},
        {{.mode = 1, .p = 1, .raw = Rgb(255, 0, 255)}, Rgb(0, 255, 0), Rgb(0, 254, 0)},
        {{.kind = 0, .mode = 1, .p = 254, .raw = Rgb565(31, 0, 31)}, Rgb565(0, 63, 0), Rgb565(30, 1, 30)},
        {{.kind = 0, .mode = 1, .p = 254, .alphaFlag = true, .raw = (100u << 16) | Rgb565(0, 63, 0)}, 0, Rgb565(0, 24, 0)},
        {{.kind = 0, .mode = 1, .p = 254, .alphaFlag = true, .raw = (100u << 16) | Rgb565(0, 0, 0)}, Rgb565(0, 63, 0), Rgb565(0, 38, 0)},
        {{.mode = 1, .p = 254, .alphaFlag = true, .raw = 0xFF0000FF}, 0, 252u, 0xFF},
        {{.mode = 1, .p = 254, .alphaFlag = true, .key = true, .raw = 0xFF0000FF}, 0, 253u, 0xFF},
        {{.mode = 1, .p = 254, .blend = true, .raw = 0xFF}, 0, 252u, 0xFF},
        {{.mode = 1, .p = 254, .blend = true, .gate = 0, .raw = 0xFF}, 0x77777777, 0x77777777u},
        {{.mode = 2, .blend = true, .raw = 0xFF}, 0, 253u, 0xFF},
        {{.mode = 2, .alphaFlag = true, .blend = true, .raw = 0xFF0000FF}, 0, 252u, 0xFF},
        {{.mode = 2, .alphaFlag = true, .key = true, .blend = true, .raw = 0xFF0000FF}, 0, 253u, 0xFF},
        {{.mode = 2, .alphaFlag = true, .key = true, .raw = 0xFF0000FF}, 0, 255u, 0xFF},
        {{.mode = 2, .alphaFlag = true, .raw = 0xFF0000FF}, 0, 253u, 0xFF},
        {{.kind = 0, .mode = 2, .blend = true, .raw = Rgb565(31, 0, 0)}, 0, Rgb565(30, 0, 0)},
        {{.mode = 3, .raw = Rgb(64, 64, 64)}, Rgb(128, 128, 128), Rgb(64, 64, 64)},
        {{.mode = 3, .alphaFlag = true, .raw = 0x00FFFFFF}, 0xFF000000u | Rgb(128, 128, 128), Rgb(128, 128, 128)},  // a = 0 still writes
        {{.mode = 3, .alphaFlag = true, .key = true, .raw = 0xFEFFFFFF}, 0xFFFFFFFF, Rgb(3, 3, 3)},
        {{.kind = 0, .mode = 3, .alphaFlag = true, .raw = 0x00FF0000u | 0xFFFF}, 0xFFFF, Rgb565(1, 1, 1)},
        {{.kind = 0, .mode = 3, .alphaFlag = true, .key = true, .raw = 0x00FF0000u | 0xFFFF}, 0xFFFF, 0u},
        // Parameter 0: a paletted source still rewrites the pixel with a zero source.
        {{.mode = 3, .p = 0, .paletted = true, .paletteEntry = 0xFFFFFF}, 0xFF000000u | Rgb(128, 128, 128), Rgb(128, 128, 128)},
        {{.mode = 3, .p = 0, .raw = 0xFFFFFF}, 0xFF000000u | Rgb(128, 128, 128), 0xFF000000u | Rgb(128, 128, 128)},
        {{.mode = 4, .p = 0, .raw = 0xFFFFFF}, 0x42FF0001, 0x42FE0000u},
        {{.kind = 0, .mode = 4, .p = 0, .raw = 0xFFFF}, 0xFFFF, Rgb565(30, 62, 30)},
        {{.kind = 0, .mode = 4, .p = 0, .alphaFlag = true, .blend = true, .raw = 0x00FF0000u | 0xFFFF}, 0xFFFF, Rgb565(29, 61, 29)},
        {{.mode = 4, .alphaFlag = true, .key = true, .raw = 0x00FFFFFF}, 0x11FFFFFF, 0x11000000u},  // alpha 0 blackens
        {{.mode = 10}, 0, Rgb(254, 254, 254)},
        {{.mode = 10, .p = 128}, 0, 127u, 0xFF},
        {{.kind = 0, .mode = 10, .p = 128}, 0, Rgb565(15, 31, 15)},
        {{.kind = 0, .mode = 10}, 0, 0xFFFFu},
        {{.mode = 10, .bright = 0x808080, .raw = 0xFFFFFF}, 0x00FFFFFF, 0u},  // target S[128][0] = 0
        {{.mode = 11, .raw = 0xFF}, 200, 199u, 0xFF},
        {{.mode = 11, .blend = true}, 255, 1u, 0xFF},
        {{.mode = 11, .alphaFlag = true, .blend = true, .raw = 0xFF000000}, 255, 2u, 0xFF},
        {{.mode = 11, .alphaFlag = true, .key = true, .blend = true, .raw = 0xFF000000}, 255, 1u, 0xFF},
        {{.kind = 0, .mode = 11, .alphaFlag = true, .raw = (200u << 16) | Rgb565(0, 50, 0)}, Rgb565(0, 40, 0), Rgb565(0, 33, 0)},  // fine green
        {{.kind = 0, .mode = 11, .bright = 0xFFFFFE, .alphaFlag = true, .raw = (200u << 16) | Rgb565(0, 50, 0)}, Rgb565(0, 40, 0), Rgb565(0, 32, 0)},
        {{.kind = 0, .mode = 11, .p = 128}, Rgb565(31, 0, 0), Rgb565(16, 0, 0)},
    };
    for (const Worked &w : cases) {
        // The mask is applied only to the drawn value, since each expected value already lies
        // within its mask.
        const uint32_t got = DrawOne(w.c, w.before) & w.mask;
        EXPECT_EQ(got, w.expected) << "mode " << w.c.mode << " kind " << w.c.kind << " p " << w.c.p << std::hex
                                   << " texel " << w.c.raw << " over " << w.before;
    }
}

// Alpha blend at 255 is the copy; at 0 nothing changes; the same for flat triangles.
TEST(ShapeTriangle, AlphaBlendEndsMatchCopy)
{
    std::mt19937 rng(3);
    // An alpha-flagged random source; b is then made a pixel-for-pixel copy of a.
    TestImage src(6, 5, 1, 4, true);
    src.FillRandom(rng);
    TestImage a(20, 20, 1, 4), b(20, 20, 1, 4);
    a.FillRandom(rng);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            b.Set(x, y, a.Get(x, y));
    const std::vector<uint32_t> before = a.Pixels();
    ResetDrawState(20, 20);
    SetMemImgBlendState(MEMIMG_BLEND_ALPHA, 0);
    // Key 1 here; at parameter 0 neither the keyed textured quad nor the flat quad may change a.
    DrawQuad(a.image(), src.image(), 1, 2, 17, 19, 1);
    DrawQuad(a.image(), nullptr, 1, 2, 17, 19, 0, nullptr, 0x123456);
    EXPECT_EQ(a.Pixels(), before);
    // At 255 the alpha draws on a must equal the copy-mode draws on b; the copy's parameter 17 is
    // expected to make no difference.
    SetMemImgBlendState(MEMIMG_BLEND_ALPHA, 255);
    DrawQuad(a.image(), src.image(), 1, 2, 17, 19, 1);
    DrawQuad(a.image(), nullptr, 3, 1, 9, 9, 0, nullptr, 0x123456);
    SetMemImgBlendState(MEMIMG_BLEND_COPY, 17);
    DrawQuad(b.image(), src.image(), 1, 2, 17, 19, 1);
    DrawQuad(b.image(), nullptr, 3, 1, 9, 9, 0, nullptr, 0x123456);
    EXPECT_EQ(a.Pixels(), b.Pixels());
}

// Every variant of every mode on random triangles: the covered pixels and
// their texels come from a probe drawing (copy of a coordinate texture); each
// covered pixel must hold the reference result, every other pixel its old value.
TEST(ShapeTriangle, EveryVariantMatchesReference)
{
    std::mt19937 rng(1234);
    // combo % 7 picks the mode, and the bits of combo pick the rest.
    const int modes[] = {0, 1, 2, 3, 4, 10, 11};
    const int W = 24, H = 20, SW = 7, SH = 6;
    for (int kind = 0; kind <= 1; ++kind) {
        for (int form = 0; form < 3; ++form) {        // direct, direct with alpha, paletted
            const bool paletted = form == 2, alphaFlag = form == 1;
            const int srcBytes = paletted ? 1 : (kind == 1 || alphaFlag) ? 4 : 2;
            TestImage src(SW, SH, kind, srcBytes, alphaFlag, paletted);
            // One column wider than the source, one byte a pixel.
            TestImage blend(SW + 1, SH, 2, 1);
            TestImage probeSrc(SW, SH, 1, 4);
            FillProbe(probeSrc);
            TestImage probe(W, H, 1, 4);
            TestImage dst(W, H, kind, kind == 1 ? 4 : 2);
            // 224 combinations: bit 0 makes a half quad, bit 3 adds the blend image, bit 4 a
            // random bright colour, bit 5 the key, and bits 6..7 give parameter 0, 255 or a random
            // 1..254.
            for (int combo = 0; combo < 8 * 7 * 4; ++combo) {
                const int mode = modes[combo % 7];
                const bool blendOn = combo & 8, brightOn = combo & 16, key = combo & 32;
                const int pChoice = (combo >> 6) & 3;
                const int p = pChoice == 0 ? 0 : pChoice == 1 ? 255 : 1 + static_cast<int>(rng() % 254);
                const uint32_t bright = brightOn ? (rng() & 0xFFFFFF) : 0xFFFFFF;

                src.FillRandom(rng);
                if (kind == 0 && !alphaFlag && !paletted)
                    for (int y = 0; y < SH; ++y)
                        for (int x = 0; x < SW; ++x)
                            src.Set(x, y, src.Get(x, y) & 0xFFFF);
                // Every other column gets alpha of exactly 0 or 255, so both ends of the alpha
                // range occur often.
                if (alphaFlag)   // many alpha 0 and 255 texels
                    for (int y = 0; y < SH; ++y)
                        for (int x = 0; x < SW; x += 2)
                            src.Set(x, y, (src.Get(x, y) & 0x00FFFFFF) | ((rng() & 1) ? 0xFF000000u : 0u));
                if (paletted)
                    for (int i = 0; i < 1024; ++i)
                        src.palette()[i] = static_cast<uint8_t>(rng());
                // A transparent colour that some texels hold.
                src.body()->transparentColor = src.Get(static_cast<int>(rng() % SW), static_cast<int>(rng() % SH));
                blend.FillRandom(rng);
                dst.FillRandom(rng);
                if (kind == 0)
                    for (int y = 0; y < H; ++y)
                        for (int x = 0; x < W; ++x)
                            dst.Set(x, y, dst.Get(x, y) & 0xFFFF);
                const std::vector<uint32_t> before = dst.Pixels();

                MemImgTriangleVertex v[3];
                // Positions reach 8 columns and 4 rows past the destination, and texels reach 2
                // past the source, so clipping and texels outside the source are both covered.
                for (auto &vx : v)
                    vx = {static_cast<int>(rng() % (W + 16)) - 8, static_cast<int>(rng() % (H + 8)) - 4,
                          static_cast<int>(rng() % (SW + 4)) - 2, static_cast<int>(rng() % (SH + 4)) - 2};
                // With v1 level with v0 and v2 straight below it, every span reads a single texel
                // row.
                if (combo & 1) {
                    // Half of an upright quad: the texel row is constant along each span.
                    v[1].y = v[0].y;
                    v[1].v = v[0].v;
                    v[2].x = v[0].x;
                    v[2].u = v[0].u;
                }
                // Each clip edge is inset by 0..4 pixels.
                RECT clip{static_cast<LONG>(rng() % 5), static_cast<LONG>(rng() % 5), static_cast<LONG>(W - rng() % 5),
                          static_cast<LONG>(H - rng() % 5)};

                // The reset gives the probe copy mode, white bright and the identity gate table;
                // the clip applies to both draws, so the probe covers the same clipped area as the
                // real draw.
                ResetDrawState(W, H);
                SetMemImgClipRect(&clip);
                probe.Fill(0);
                // A copy of the coordinate texture with no key and no blend image, so each covered
                // pixel records its own texel.
                RasterTriangleMemImg(probe.image(), probeSrc.image(), v, 0, nullptr, 0);

                SetMemImgBlendState(mode, p);
                SetMemImgBrightColor(bright);
                RasterTriangleMemImg(dst.image(), src.image(), v, key ? 1 : 0, blendOn ? blend.image() : nullptr, 0);

                TexelCase c;
                c.kind = kind;
                c.mode = mode;
                c.p = p;
                c.bright = bright;
                c.paletted = paletted;
                c.alphaFlag = alphaFlag;
                c.key = key;
                c.blend = blendOn;
                ASSERT_TRUE(PixelsMatchReference(dst, before, probe, src, blend, c))
                    << "kind " << kind << " form " << form << " mode " << mode << " p " << p << " blend " << blendOn
                    << " bright " << brightOn << " key " << key;
                // Also checks that no byte outside the pixels changed.
                ASSERT_TRUE(dst.GuardIntact());
            }
        }
    }
}

// Upright quads whose texels step one a pixel (the rows read adjacent texels
// four at a time), in the modes with a four-pixel form, placed so that their
// spans start and end inside, left of and past the source and the clip.
TEST(ShapeTriangle, OneTexelAPixelQuadsMatchReference)
{
    std::mt19937 rng(4321);
    // A 19-texel-wide source under a 40-pixel-wide destination.
    const int W = 40, H = 6, SW = 19, SH = 4;
    TestImage src(SW, SH, 1, 4);
    TestImage blend(SW, SH, 2, 1);
    TestImage probeSrc(SW, SH, 1, 4);
    FillProbe(probeSrc);
    TestImage probe(W, H, 1, 4);
    TestImage dst(W, H, 1, 4);
    struct Draw { int mode, p; bool key; uint32_t bright; };
    // Modes 0..3 with the key, parameters short of 255 and a bright colour other than white.
    const Draw draws[] = {{2, 255, false, 0xFFFFFF}, {2, 200, true, 0xFFFFFF}, {3, 255, false, 0x80C0FF},
                          {1, 128, false, 0xFFFFFF}, {0, 255, true, 0xFFFFFF}, {0, 255, false, 0x80C0FF}};
    // Each half of the quad alone: the probe cannot show a pixel drawn by both.
    for (const Draw &draw : draws)
        for (int x0 = -6; x0 <= 24; x0 += 5)
            for (int u0 : {0, -3, 2})
                for (int half = 0; half < 2; ++half) {
                    src.FillRandom(rng);
                    src.body()->transparentColor = src.Get(static_cast<int>(rng() % SW), 1);
                    dst.FillRandom(rng);
                    const std::vector<uint32_t> before = dst.Pixels();
                    // Seven more columns than texels: the last spans run past the source.
                    const int span = SW + 7;
                    // Each quad spans 26 columns and 26 texels, one texel a pixel; x0 runs -6..24
                    // in steps of 5, and with SW 19 the last columns, plus the offset u0, read
                    // left of or past the source.
                    const MemImgTriangleVertex c[4] = {{x0, 0, u0, 0}, {x0 + span, 0, u0 + span, 0},
                                                       {x0, H, u0, SH}, {x0 + span, H, u0 + span, SH}};
                    // The clip keeps columns 1..37.
                    const RECT clip{1, 0, W - 2, H};
                    ResetDrawState(W, H);
                    SetMemImgClipRect(&clip);
                    probe.Fill(0);
                    RasterTriangleMemImg(probe.image(), probeSrc.image(), &c[half], 0, nullptr, 0);
                    SetMemImgBlendState(draw.mode, draw.p);
                    SetMemImgBrightColor(draw.bright);
                    RasterTriangleMemImg(dst.image(), src.image(), &c[half], draw.key ? 1 : 0, nullptr, 0);
                    // The draw uses no blend image, so t.blend stays unset; the blend image only
                    // fills the gate field.
                    TexelCase t;
                    t.mode = draw.mode;
                    t.p = draw.p;
                    t.bright = draw.bright;
                    t.key = draw.key;
                    ASSERT_TRUE(PixelsMatchReference(dst, before, probe, src, blend, t))
                        << "mode " << draw.mode << " p " << draw.p << " key " << draw.key << " x0 " << x0 << " u0 " << u0
                        << " half " << half;
                    ASSERT_TRUE(dst.GuardIntact());
                }
}

// Flat triangles in every mode: the same coverage as a textured probe with
// the right column included, and the flat operations on a table-scaled colour.
TEST(ShapeTriangle, FlatEveryModeMatchesReference)
{
    std::mt19937 rng(77);
    // Mode 8 joins the seven modes of the textured tests.
    const int modes[] = {0, 1, 2, 3, 4, 10, 11, 8};
    const int W = 20, H = 16;
    for (int kind = 0; kind <= 1; ++kind) {
        TestImage probe(W, H, 1, 4);
        TestImage dst(W, H, kind, kind == 1 ? 4 : 2);
        for (int trial = 0; trial < 400; ++trial) {
            const int mode = modes[trial % 8];
            // Parameter 0 when trial % 7 is 0, 255 when it is 1, random otherwise; odd trials keep
            // the bright colour white.
            const int p = trial % 7 == 0 ? 0 : trial % 7 == 1 ? 255 : static_cast<int>(rng() % 256);
            const uint32_t bright = trial % 2 ? 0xFFFFFF : (rng() & 0xFFFFFF);
            MemImgTriangleVertex v[3];
            for (auto &vx : v)
                vx = {static_cast<int>(rng() % (W + 10)) - 5, static_cast<int>(rng() % (H + 5)), 0, 0};
            ResetDrawState(W, H);
            probe.Fill(0);
            // A flat copy-mode probe with colour 1 leaves each covered pixel nonzero.
            RasterTriangleMemImg(probe.image(), nullptr, v, 0, nullptr, 1);
            dst.FillRandom(rng);
            if (kind == 0)
                for (int y = 0; y < H; ++y)
                    for (int x = 0; x < W; ++x)
                        dst.Set(x, y, dst.Get(x, y) & 0xFFFF);
            const std::vector<uint32_t> before = dst.Pixels();
            const uint32_t color = kind == 1 ? rng() : (rng() & 0xFFFF);
            SetMemImgBlendState(mode, p);
            SetMemImgBrightColor(bright);
            TestImage blend(4, 4, 2, 1);
            RasterTriangleMemImg(dst.image(), nullptr, v, 1, blend.image(), color);   // both ignored
            // The expected colour scales each channel of color by the matching bright channel
            // through ScaleEntry, then rejoins the channels with JoinPixel.
            Channels cc = SplitPixel(kind, color);
            cc.b = ScaleEntry(static_cast<int>(bright & 255), cc.b);
            cc.g = ScaleEntry(static_cast<int>((bright >> 8) & 255), cc.g);
            cc.r = ScaleEntry(static_cast<int>((bright >> 16) & 255), cc.r);
            const uint32_t prepared = JoinPixel(kind, cc, color);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    const uint32_t d = before[y * W + x];
                    const uint32_t expected = probe.Get(x, y) ? ReferenceFlatPixel(kind, mode, p, prepared, d) : d;
                    ASSERT_EQ(dst.Get(x, y), expected) << "kind " << kind << " mode " << mode << " p " << p << " d " << d << " c " << prepared << " at " << x << "," << y;
                }
        }
    }
}
