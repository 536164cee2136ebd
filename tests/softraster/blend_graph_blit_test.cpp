// The one-pass blit through a 32-bit blend graph against its two steps: the
// cross-faded copy drawn by BlendBlitMemImg, or the source drawn by it with the
// blend graph's alpha as the blend image; in every vector form, clipped and
// whole, with and without alpha, key, transparent flag and run table.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "blit_test_images.h"
#include "softraster/blits/blend_graph_blit.h"
#include "softraster/memimg/draw_state.h"
#include "softraster/memimg/memimg_blit.h"
#include "vector_form_choice.h"

using namespace Korvo;
using namespace BlitTest;

namespace {

// A pixel as the cross-fade reads it: its alpha, or 255 (0 for the key when keyed).
uint32_t AsArgb(uint32_t raw, bool hasAlpha, bool keyed, uint32_t key)
{
    // When the pixel has alpha, its top byte already holds the alpha, so the whole word is
    // returned unchanged.
    if (hasAlpha)
        return raw;
    // The colour bytes are kept and the top byte is set to 255. It becomes 0 only when keyed and
    // the whole raw word, top byte included, equals the key.
    return (raw & 0xFFFFFF) | (keyed && raw == key ? 0u : 0xFF000000u);
}

// Random pixels whose alpha is 0 or 255 a third of the time each.
void FillBlendGraph(GuardedImage &blend, std::mt19937 &rng)
{
    // The bytes are random first, so the colour bytes stay random and only byte 3 is reshaped
    // below.
    FillRandomBytes(blend, rng);
    for (int y = 0; y < blend.image.height; ++y)
        for (int x = 0; x < blend.image.width; ++x) {
            uint8_t &alpha = blend.Pixel(x, y)[3];
            // The random alpha byte's value mod 3 picks the case. For example, 6 becomes 0, 7
            // becomes 255 and 8 stays a partial alpha of 8.
            alpha = alpha % 3 == 0 ? 0 : alpha % 3 == 1 ? 255 : alpha;
        }
}

// This is where and how large the source is drawn. clipped selects the clip rect {1, 1, 30, 7}
// instead of the whole destination.
struct Geometry {
    int sourceWidth, sourceHeight, x, y;   // the destination is 40 x 8 unless the source is wider
    bool clipped;
};

// The two steps of the draw, with an image made the way the graphics road makes it.
void DrawInTwoSteps(GuardedImage &destination, GuardedImage &source, GuardedImage &blendGraph, const Geometry &at,
                    const MemImgBlendGraphDraw &draw)
{
    // The work image is filled per pixel and then disposed once either branch has drawn it.
    MEMIMG made{};
    const MemImgBody *sb = source.image.body;
    const bool blendAlpha = blendGraph.image.body->hasAlpha != 0;
    // Cross-fade is made by blending the source with the blend graph pixel by pixel into a new
    // 32-bit image, then drawing that image with no blend image.
    if (draw.use == MEMIMG_BLEND_GRAPH_CROSS_FADE) {
        ASSERT_EQ(CreateWorkMemImg(&made, at.sourceWidth, at.sourceHeight, MEMIMG_KIND_XRGB32, 1), 0);
        for (int y = 0; y < at.sourceHeight; ++y)
            for (int x = 0; x < at.sourceWidth; ++x) {
                uint32_t s, b;
                std::memcpy(&s, source.Pixel(x, y), 4);
                std::memcpy(&b, blendGraph.Pixel(x, y), 4);
                // keySource alone decides whether source pixels equal to the key fade in with
                // alpha 0. The transparent flag is applied later by BlendBlitMemImg.
                const uint32_t drawn = AsArgb(s, sb->hasAlpha != 0, draw.keySource != 0, sb->transparentColor);
                // The blend graph is never keyed, and its alpha reads as 255 when it has none.
                // draw.weight is the cross-fade weight.
                const uint32_t m = CrossFadeArgbPixels(drawn, AsArgb(b, blendAlpha, false, 0),
                                                       static_cast<uint32_t>(draw.weight));
                std::memcpy(made.pixels + y * made.body->pitch + 4 * x, &m, 4);
            }
        BlendBlitMemImg(&destination.image, &made, at.x, at.y, draw.transparentFlag, nullptr);
    } else {
        // The weights step is a one-byte image of the blend graph's alpha, or all 255 when the
        // blend graph has no alpha. The unchanged source is then drawn with it as the blend image.
        ASSERT_EQ(CreateWorkMemImg(&made, at.sourceWidth, at.sourceHeight, MEMIMG_KIND_GRAY8, 0), 0);
        for (int y = 0; y < at.sourceHeight; ++y)
            for (int x = 0; x < at.sourceWidth; ++x)
                made.pixels[y * made.body->pitch + x] = blendAlpha ? blendGraph.Pixel(x, y)[3] : 255;
        BlendBlitMemImg(&destination.image, &source.image, at.x, at.y, draw.transparentFlag, &made);
    }
    DisposeMemImg(&made);
}

class BlendGraphBlit : public ::testing::Test {
protected:
    // The lookup tables are built once, before any test in the suite draws.
    static void SetUpTestSuite() { BuildMemImgLookupTables(); }
};

TEST_F(BlendGraphBlit, CrossFadeRoundsEachByteToTheNearest)
{
    for (uint32_t w : {0u, 1u, 77u, 128u, 200u, 254u, 255u})
        for (uint32_t d = 0; d < 256; ++d)
            for (uint32_t b = 0; b < 256; ++b) {
                const uint32_t want = (b * w + d * (255 - w) + 127) / 255;
                const uint32_t got = CrossFadeArgbPixels(d * 0x01010101u, b * 0x01010101u, w);
                ASSERT_EQ(got, want * 0x01010101u) << "w " << w << " d " << d << " b " << b;
            }
}

TEST_F(BlendGraphBlit, OnePassGivesTheBytesOfTheTwoSteps)
{
    // The first geometry hangs 3 pixels off the left edge and is clipped. The second is 300 wide,
    // which widens the destination to 300.
    const Geometry geometries[] = {{37, 5, -3, 2, true}, {300, 2, 0, 0, false}};
    struct Table {
        int border, range;
    };
    const Table tables[] = {{128, 255}, {100, 30}, {128, 0}};   // masking's identity, a ramp, a hard step
    // The count lets the final check fail if ForEachVectorForm never ran the body.
    int checked = 0;
    vector_forms::ForEachVectorForm([&](int) {
        // The seed restarts for each vector form, so every form draws the same images and states.
        unsigned seed = 1;
        for (const Geometry &at : geometries)
            for (Layout layout : {Layout::Direct32, Layout::Alpha32})
                for (int blendAlpha : {1, 0})
                    for (int use : {MEMIMG_BLEND_GRAPH_CROSS_FADE, MEMIMG_BLEND_GRAPH_WEIGHTS})
                        for (int mode : {0, 1})
                            for (int p : {255, 128, 77, 0})
                                for (int transparent : {0, 1})
                                    for (int variant = 0; variant < 3; ++variant) {
                                        SCOPED_TRACE(::testing::Message()
                                                     << LayoutName(layout) << " " << at.sourceWidth << " blend alpha "
                                                     << blendAlpha << " use " << use << " mode " << mode << " p " << p
                                                     << " transparent " << transparent << " variant " << variant);
                                        std::mt19937 rng(seed++);
                                        // The destination is 40 wide, or as wide as the source
                                        // when the source is wider.
                                        const int dw = at.sourceWidth > 40 ? at.sourceWidth : 40;
                                        GuardedImage source(at.sourceWidth, at.sourceHeight, MEMIMG_KIND_XRGB32, 0,
                                                            AlphaOf(layout), 1);
                                        FillRandomSource(source, layout, rng);
                                        BuildMemImgRunTable(&source.image);
                                        // The blend graph is 2 pixels wider and 1 row taller than
                                        // the source, so its pitch is not the source's.
                                        GuardedImage blend(at.sourceWidth + 2, at.sourceHeight + 1, MEMIMG_KIND_XRGB32,
                                                           0, blendAlpha, 0);
                                        FillBlendGraph(blend, rng);
                                        GuardedImage expected(dw, 8, MEMIMG_KIND_XRGB32, 0, 0, 0);
                                        GuardedImage got(dw, 8, MEMIMG_KIND_XRGB32, 0, 0, 0);
                                        // Copying the engine gives both destinations the same
                                        // random bytes.
                                        std::mt19937 sameBytes = rng;
                                        FillRandomBytes(expected, rng);
                                        FillRandomBytes(got, sameBytes);
                                        got.Snapshot();
                                        const RECT clip = at.clipped ? RECT{1, 1, 30, 7} : RECT{0, 0, dw, 8};
                                        SetMemImgClipRect(&clip);
                                        // The clip, blend state, bright colour and blend-image
                                        // table are global. Both the one-pass blit and the two
                                        // steps read them, so they are set before either draw.
                                        SetMemImgBlendState(mode, p);
                                        SetMemImgBrightColor(0xFFFFFF);
                                        const Table &table = tables[variant];
                                        BuildMemImgBlendImageTable(table.border, table.range);
                                        // The variant picks the table and the weight together: 0
                                        // gives the identity table and weight 128, 1 gives the
                                        // ramp and weight 0, 2 gives the hard step and weight 255.
                                        // The third draw field is off only in variant 1.
                                        const int weight = variant == 0 ? 128 : variant == 1 ? 0 : 255;
                                        const MemImgBlendGraphDraw draw = {use, weight, variant != 1, transparent};
                                        // Every case here must be accepted by the one-pass path,
                                        // or the comparison would not exercise it.
                                        ASSERT_EQ(BlendGraphBlitFits(&got.image, &source.image, &blend.image), 1);
                                        BlitThroughBlendGraphMemImg(&got.image, &source.image, at.x, at.y,
                                                                    &blend.image, draw);
                                        DrawInTwoSteps(expected, source, blend, at, draw);
                                        ASSERT_TRUE(got.GuardIntact());
                                        // Every destination pixel is compared, those outside the
                                        // clip too, so a write outside the clip also fails.
                                        for (int y = 0; y < 8; ++y)
                                            for (int x = 0; x < dw; ++x)
                                                ASSERT_EQ(0, std::memcmp(got.Pixel(x, y), expected.Pixel(x, y), 4))
                                                    << "pixel " << x << "," << y;
                                        ++checked;
                                    }
    });
    EXPECT_GT(checked, 0);
}

// A source whose far edges lie past the end of int lies off the destination:
// nothing is drawn, nothing read or written outside the images.
TEST_F(BlendGraphBlit, ASourceReachingPastTheEndOfIntDrawsNothing)
{
    GuardedImage screen(16, 8, MEMIMG_KIND_XRGB32, 0, 0, 0);
    GuardedImage source(8, 8, MEMIMG_KIND_XRGB32, 0, 0, 0);
    GuardedImage blend(8, 8, MEMIMG_KIND_XRGB32, 0, 1, 0);
    std::mt19937 rng(5);
    FillRandomBytes(screen, rng);
    FillRandomBytes(source, rng);
    FillBlendGraph(blend, rng);
    screen.Snapshot();
    // The screen's pixel bytes are packed row by row, so later copies can be compared without the
    // row padding.
    std::vector<uint8_t> before;
    for (int y = 0; y < 8; ++y)
        before.insert(before.end(), screen.Pixel(0, y), screen.Pixel(16, y));
    const RECT clip = {0, 0, 16, 8};
    SetMemImgClipRect(&clip);
    SetMemImgBlendState(MEMIMG_BLEND_COPY, 255);
    SetMemImgBrightColor(0xFFFFFF);
    BuildMemImgBlendImageTable(128, 255);
    const struct {
        int x, y;
    } places[] = {{INT_MAX - 4, 0}, {0, INT_MAX - 4}, {INT_MAX, INT_MAX}};
    for (const auto &at : places)
        for (int use : {MEMIMG_BLEND_GRAPH_CROSS_FADE, MEMIMG_BLEND_GRAPH_WEIGHTS}) {
            const MemImgBlendGraphDraw draw = {use, 128, 1, 0};
            BlitThroughBlendGraphMemImg(&screen.image, &source.image, at.x, at.y, &blend.image, draw);
            std::vector<uint8_t> after;
            for (int y = 0; y < 8; ++y)
                after.insert(after.end(), screen.Pixel(0, y), screen.Pixel(16, y));
            // Both the pixel bytes and the guard around the screen must be unchanged after every
            // place and use.
            EXPECT_TRUE(after == before && screen.GuardIntact()) << "at " << at.x << ", " << at.y << " use " << use;
        }
}

// Fits accepts only the first combination. It refuses a blend graph one pixel narrower than the
// source, a palette source, RGB565 images, blend mode 2 and a bright colour other than white.
TEST_F(BlendGraphBlit, OtherImagesAndStatesAreLeftToTheTwoSteps)
{
    GuardedImage screen(8, 8, MEMIMG_KIND_XRGB32, 0, 0, 0);
    GuardedImage source(8, 8, MEMIMG_KIND_XRGB32, 0, 0, 0);
    GuardedImage blend(8, 8, MEMIMG_KIND_XRGB32, 0, 1, 0);
    GuardedImage small(7, 8, MEMIMG_KIND_XRGB32, 0, 1, 0);
    GuardedImage palette(8, 8, MEMIMG_KIND_XRGB32, 1, 0, 0);
    GuardedImage wide565(8, 8, MEMIMG_KIND_RGB565, 0, 0, 0);
    SetMemImgBrightColor(0xFFFFFF);
    SetMemImgBlendState(1, 255);
    EXPECT_EQ(BlendGraphBlitFits(&screen.image, &source.image, &blend.image), 1);
    EXPECT_EQ(BlendGraphBlitFits(&screen.image, &source.image, &small.image), 0);
    EXPECT_EQ(BlendGraphBlitFits(&screen.image, &palette.image, &blend.image), 0);
    EXPECT_EQ(BlendGraphBlitFits(&wide565.image, &wide565.image, &blend.image), 0);
    SetMemImgBlendState(2, 255);
    EXPECT_EQ(BlendGraphBlitFits(&screen.image, &source.image, &blend.image), 0);
    SetMemImgBlendState(1, 255);
    SetMemImgBrightColor(0x808080);
    EXPECT_EQ(BlendGraphBlitFits(&screen.image, &source.image, &blend.image), 0);
    // Bright colour is global state, so white is restored for the tests that follow.
    SetMemImgBrightColor(0xFFFFFF);
}

}  // namespace
