// Lines, line lists and circles: worked cases, clipping and every blend mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <utility>

#include "shape_flat_reference.h"
#include "shape_test_image.h"
#include "softraster/shapes/circle_walk.h"
#include "softraster/shapes/shapes.h"

using namespace Korvo;
using namespace shape_test;

namespace {

using PixelSet = std::set<std::pair<int, int>>;

// Pixels that differ from 0 on an image first cleared to 0.
PixelSet Drawn(TestImage &img)
{
    // Any nonzero value counts as drawn, so callers clear to 0 and draw with a nonzero colour.
    PixelSet out;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.Get(x, y) != 0)
                out.insert({x, y});
    return out;
}

// Blend count per pixel of a circle, walked straight from the rule.
std::map<std::pair<int, int>, int> ReferenceCircleCounts(int cx, int cy, int r, bool filled, RECT clip)
{
    // The result holds counts rather than a set, because an outline may meet the same pixel more
    // than once and each meeting blends again.
    std::map<std::pair<int, int>, int> counts;
    // This holds the rows already spanned, so a filled disc blends each row once even when several
    // steps reach it.
    std::set<int> rows;
    auto point = [&](int x, int y) {
        // The clip is half-open: right and bottom are excluded.
        if (x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom)
            ++counts[{x, y}];
    };
    auto span = [&](int y, int xa, int xb) {
        // A span is dropped when its row is outside the clip, when it lies wholly left or right of
        // the clip, or when the row was already spanned. Only a span that passes is recorded.
        if (y < clip.top || y >= clip.bottom || xb < clip.left || xa >= clip.right || rows.count(y))
            return;
        rows.insert(y);
        // Both ends of the span are included, then cut to the clip's columns.
        for (int x = std::max<int>(xa, clip.left); x <= std::min<int>(xb, clip.right - 1); ++x)
            ++counts[{x, y}];
    };
    // A midpoint walk over one octant from the top, with x rising and decision value d = 3 - 2r;
    // for r = 10 it starts at -17.
    int x = 0, y = r, d = 3 - 2 * r;
    // A do-while, so radius 0 still makes one step at x = y = 0.
    do {
        // Rows cy ± x get the span of half-width y at every step. Rows cy ± y get half-width x
        // only when d >= 0, the last step before y falls, which is that row's widest. For r = 1
        // this gives the centre row three wide plus one pixel above and below.
        if (filled) {
            span(cy + x, cx - y, cx + y);
            span(cy - x, cx - y, cx + y);
            if (d >= 0) {
                span(cy + y, cx - x, cx + x);
                span(cy - y, cx - x, cx + x);
            }
        } else if (x == 0) {
            // On the axes the eight reflections collapse to four. For r = 0 all four are the
            // centre, which is therefore counted four times.
            point(cx - r, cy), point(cx + r, cy), point(cx, cy + r), point(cx, cy - r);
        } else {
            // These are the eight octant reflections; where x equals y, pairs of them coincide and
            // count twice.
            point(cx - y, cy + x), point(cx + y, cy + x), point(cx - y, cy - x), point(cx + y, cy - x);
            point(cx - x, cy + y), point(cx + x, cy + y), point(cx - x, cy - y), point(cx + x, cy - y);
        }
        // When d < 0, y stays; otherwise y steps in by one. For r = 10, d runs -17, -11, -1, 13,
        // so y first drops at x = 3.
        if (d < 0) {
            d += 4 * x + 6;
        } else {
            d += 4 * (x - y) + 10;
            --y;
        }
        ++x;
    } while (y >= x);
    return counts;
}

}  // namespace

TEST(ShapeLine, HalfOpenWalks)
{
    TestImage img(12, 12, 1, 4);
    ResetDrawState(12, 12);
    // The end point is excluded: four pixels from (0,0) up to but not including (4,0).
    RasterLineMemImg(img.image(), 0, 0, 4, 0, 1);
    EXPECT_EQ(Drawn(img), (PixelSet{{0, 0}, {1, 0}, {2, 0}, {3, 0}}));
    img.Fill(0);
    // Reversed, the walk starts at the first point and again stops before the second.
    RasterLineMemImg(img.image(), 4, 0, 0, 0, 1);
    EXPECT_EQ(Drawn(img), (PixelSet{{4, 0}, {3, 0}, {2, 0}, {1, 0}}));
    img.Fill(0);
    // The minor axis moves late: row k * 1 / 4 truncates to 0 for k = 0..3, so the line never
    // reaches row 1.
    RasterLineMemImg(img.image(), 0, 0, 4, 1, 1);
    EXPECT_EQ(Drawn(img), (PixelSet{{0, 0}, {1, 0}, {2, 0}, {3, 0}}));
    img.Fill(0);
    // Row k * 2 / 4 gives 0, 0, 1, 1.
    RasterLineMemImg(img.image(), 0, 0, 4, 2, 1);
    EXPECT_EQ(Drawn(img), (PixelSet{{0, 0}, {1, 0}, {2, 1}, {3, 1}}));
    img.Fill(0);
    // A zero-length line has no steps and draws nothing.
    RasterLineMemImg(img.image(), 3, 3, 3, 3, 1);
    EXPECT_TRUE(Drawn(img).empty());
}

TEST(ShapeLine, ClippedEnds)
{
    TestImage img(100, 100, 0, 2);
    ResetDrawState(100, 100);
    // Both ends lie beyond the image and are cut to columns 0..99.
    RasterLineMemImg(img.image(), -10, 5, 200, 5, 1);
    PixelSet row;
    for (int x = 0; x < 100; ++x)
        row.insert({x, 5});
    EXPECT_EQ(Drawn(img), row);

    img.Fill(0);
    // Rows 50..99 remain, 50 pixels. The set orders by column then row, so its first element has
    // the lowest row.
    RasterLineMemImg(img.image(), 50, 50, 50, 100, 1);
    EXPECT_EQ(Drawn(img).size(), 50u);
    EXPECT_EQ(Drawn(img).begin()->second, 50);

    img.Fill(0);
    // Every point has x + y = -40, so no point has both coordinates non-negative.
    RasterLineMemImg(img.image(), -50, 10, 10, -50, 1);    // passes beside the clip's corner
    EXPECT_TRUE(Drawn(img).empty());

    img.Fill(0);
    // Every x lies in -50..-5, so the line's bounding box misses the clip.
    RasterLineMemImg(img.image(), -50, -10, -5, 300, 1);    // box misses the clip
    EXPECT_TRUE(Drawn(img).empty());
    EXPECT_TRUE(img.GuardIntact());
}

// An empty clip draws no column; a clip beyond the image stays inside it.
TEST(ShapeLine, EmptyOrOversizedClip)
{
    TestImage img(20, 20, 1, 4);
    ResetDrawState(20, 20);
    // Left equals right, so the clip has no columns.
    RECT empty{5, 0, 5, 20};
    SetMemImgClipRect(&empty);
    RasterLineMemImg(img.image(), 0, 10, 19, 10, 1);
    RasterLineMemImg(img.image(), 5, 0, 5, 19, 1);
    EXPECT_TRUE(Drawn(img).empty());

    RECT huge{-30, -30, 500, 500};
    SetMemImgClipRect(&huge);
    // The diagonal passes (19,19) at step 119 of 500, and the draw must stay inside the 20 by 20
    // image although the clip reaches 500.
    RasterLineMemImg(img.image(), -100, -100, 400, 400, 1);
    RasterLineMemImg(img.image(), 400, -3, -400, 25, 1);
    EXPECT_TRUE(img.GuardIntact());
    EXPECT_TRUE(Drawn(img).count({19, 19}));
}

TEST(ShapeLine, RefusesPalettedAndAlphaImages)
{
    TestImage paletted(8, 8, 1, 1, false, true);
    // Here the alpha image is of kind 0 with four bytes per pixel.
    TestImage alpha(8, 8, 0, 4, true);
    ResetDrawState(8, 8);
    RasterLineMemImg(paletted.image(), 0, 0, 7, 7, 3);
    RasterLineMemImg(alpha.image(), 0, 0, 7, 7, 3);
    EXPECT_TRUE(Drawn(paletted).empty());
    EXPECT_TRUE(Drawn(alpha).empty());
}

TEST(ShapeLine, ListDrawsEachRecordInOrder)
{
    TestImage img(10, 10, 1, 4);
    ResetDrawState(10, 10);
    SetMemImgBlendState(MEMIMG_BLEND_ADD, 255);
    // Both records draw the same line, colour 0x10, from (0,0) towards (5,0).
    const MemImgLineRecord records[2] = {{0, 0, 5, 0, 0x10, 77}, {0, 0, 5, 0, 0x10, -5}};
    // Counts of 0 and below draw no record.
    RasterLineListMemImg(img.image(), records, 0);
    RasterLineListMemImg(img.image(), records, -3);
    EXPECT_TRUE(Drawn(img).empty());
    RasterLineListMemImg(img.image(), records, 2);
    // Add at 255 applied twice gives blue 0x10 + 0x10 = 0x20, so both records were drawn.
    EXPECT_EQ(img.Get(2, 0), 0x20u);
    // The half-open walk leaves end column 5 untouched by either record.
    EXPECT_EQ(img.Get(5, 0), 0u);
}

// Lines inside the clip, every mode and kind: pixel k sits where the late-moving
// minor axis puts it, and takes the flat operation once.
TEST(ShapeLine, EveryModeMatchesReference)
{
    std::mt19937 rng(5);
    // Mode 7 falls to the reference default and must leave every pixel unchanged.
    const int modes[] = {0, 1, 2, 3, 4, 10, 11, 7};
    for (int kind = 0; kind <= 1; ++kind) {
        TestImage img(40, 30, kind, kind == 1 ? 4 : 2);
        for (int trial = 0; trial < 300; ++trial) {
            ResetDrawState(40, 30);
            const int mode = modes[trial % 8];
            const int p = static_cast<int>(rng() % 256);
            const uint32_t bright = trial % 2 ? 0xFFFFFF : (rng() & 0xFFFFFF);
            SetMemImgBlendState(mode, p);
            SetMemImgBrightColor(bright);
            img.FillRandom(rng);
            const std::vector<uint32_t> before = img.Pixels();
            // The endpoints lie inside the 40 by 30 image, so no clipping is involved.
            const int x1 = rng() % 40, y1 = rng() % 30, x2 = rng() % 40, y2 = rng() % 30;
            const uint32_t color = kind == 1 ? rng() : (rng() & 0xFFFF);
            RasterLineMemImg(img.image(), x1, y1, x2, y2, static_cast<int32_t>(color));
            const int ax = std::abs(x2 - x1), ay = std::abs(y2 - y1);
            const int sx = x2 < x1 ? -1 : 1, sy = y2 < y1 ? -1 : 1;
            std::set<std::pair<int, int>> line;
            // Step k of the major axis puts the minor axis at k * minor / major, truncated. The
            // loop has no steps when both lengths are 0, so the division never sees 0.
            for (int k = 0; k < std::max(ax, ay); ++k)
                line.insert(ax >= ay ? std::make_pair(x1 + sx * k, y1 + sy * (k * ay / ax))
                                     : std::make_pair(x1 + sx * (k * ax / ay), y1 + sy * k));
            const uint32_t prepared = ReferenceShiftedColor(kind, color, bright);
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 40; ++x) {
                    const uint32_t d = before[y * 40 + x];
                    // A line never revisits a pixel, so each pixel on it blends exactly once.
                    const uint32_t expected = line.count({x, y}) ? ReferenceFlatPixel(kind, mode, p, prepared, d) : d;
                    ASSERT_EQ(img.Get(x, y), expected) << "mode " << mode << " at " << x << "," << y;
                }
        }
    }
}

TEST(ShapeCircle, SmallRadii)
{
    TestImage img(30, 30, 1, 4);
    ResetDrawState(30, 30);
    // Add at full strength with colour 1 makes each pixel's value equal to its blend count.
    SetMemImgBlendState(MEMIMG_BLEND_ADD, 255);
    RasterCircleMemImg(img.image(), 5, 5, 0, 1, 1);
    EXPECT_EQ(img.Get(5, 5), 1u);                   // filled: once
    RasterCircleMemImg(img.image(), 15, 5, 0, 1, 0);
    // For r = 0 all the outline's axis points land on the centre, blending it four times.
    EXPECT_EQ(img.Get(15, 5), 4u);                  // outline: four times

    img.Fill(0);
    SetMemImgBlendState(MEMIMG_BLEND_COPY, 0);
    // A filled circle with r = 1 gives the centre row three wide plus one pixel above and below.
    RasterCircleMemImg(img.image(), 5, 5, 1, 9, 1);
    EXPECT_EQ(Drawn(img), (PixelSet{{5, 5}, {4, 5}, {6, 5}, {5, 4}, {5, 6}}));
    img.Fill(0);
    // The outline leaves out the centre.
    RasterCircleMemImg(img.image(), 5, 5, 1, 9, 0);
    EXPECT_EQ(Drawn(img), (PixelSet{{4, 5}, {6, 5}, {5, 4}, {5, 6}}));
    img.Fill(0);
    // A negative radius draws nothing.
    RasterCircleMemImg(img.image(), 5, 5, -1, 9, 1);
    EXPECT_TRUE(Drawn(img).empty());
}

TEST(ShapeCircle, RadiusTenRowExtents)
{
    TestImage img(30, 30, 0, 2);
    ResetDrawState(30, 30);
    for (int fill = 0; fill <= 1; ++fill) {
        img.Fill(0);
        RasterCircleMemImg(img.image(), 15, 15, 10, 0xFFFF, fill);
        // The result is the offsets of a row's leftmost and rightmost drawn pixels from the centre
        // column; an empty row gives (84, -114).
        auto extent = [&](int y) {
            int lo = 99, hi = -99;
            for (int x = 0; x < 30; ++x)
                if (img.Get(x, y)) {
                    lo = std::min(lo, x);
                    hi = std::max(hi, x);
                }
            return std::make_pair(lo - 15, hi - 15);
        };
        // For rows cy ± 10, y stays 10 for x = 0..3, so both the disc span and the outline points
        // reach ±3.
        EXPECT_EQ(extent(5), std::make_pair(-3, 3));
        EXPECT_EQ(extent(25), std::make_pair(-3, 3));
        // At x = 5, d = 17 with y = 9, so rows cy ± 9 reach ±5 in both forms.
        EXPECT_EQ(extent(6), std::make_pair(-5, 5));
        // Rows cy ± x for x = 0..3 still have y = 10, so each reaches ±10.
        for (int y = 12; y <= 18; ++y)
            EXPECT_EQ(extent(y), std::make_pair(-10, 10)) << y;
    }
}

// Negative or oversized clip rectangles never index row flags below 0 or draw outside.
TEST(ShapeCircle, ClipOutsideTheImage)
{
    TestImage img(16, 12, 1, 4);
    ResetDrawState(16, 12);
    // The clip reaches far past every edge and has negative corners.
    RECT clip{-20, -20, 100, 100};
    SetMemImgClipRect(&clip);
    // The disc is centred four rows above the image with radius 9, so it reaches rows 0..5; row 0
    // is cy + 4.
    RasterCircleMemImg(img.image(), 3, -4, 9, 5, 1);
    RasterCircleMemImg(img.image(), 12, 14, 9, 5, 0);
    EXPECT_TRUE(img.GuardIntact());
    EXPECT_EQ(img.Get(3, 0), 5u);
    // Row 6 is ten rows below the disc's centre, beyond its radius. The outline centred at (12,14)
    // is about 12 away from this pixel, so it stays 0.
    EXPECT_EQ(img.Get(3, 6), 0u);
}

TEST(ShapeCircle, EveryModeMatchesReference)
{
    std::mt19937 rng(9);
    // Mode 6 falls to the reference default, so nothing may change.
    const int modes[] = {0, 1, 2, 3, 4, 10, 11, 6};
    for (int kind = 0; kind <= 1; ++kind) {
        TestImage img(32, 24, kind, kind == 1 ? 4 : 2);
        for (int trial = 0; trial < 200; ++trial) {
            ResetDrawState(32, 24);
            const int mode = modes[trial % 8];
            // Every fifth trial forces parameter 0.
            const int p = trial % 5 == 0 ? 0 : static_cast<int>(rng() % 256);
            const uint32_t bright = trial % 2 ? 0xFFFFFF : (rng() & 0xFFFFFF);
            SetMemImgBlendState(mode, p);
            SetMemImgBrightColor(bright);
            // The clip has left and top 0..7, right 24..32 and bottom 16..24, so it never passes
            // the image's right or bottom edge.
            RECT clip{static_cast<LONG>(rng() % 8), static_cast<LONG>(rng() % 8), static_cast<LONG>(24 + rng() % 9),
                      static_cast<LONG>(16 + rng() % 9)};
            SetMemImgClipRect(&clip);
            img.FillRandom(rng);
            const std::vector<uint32_t> before = img.Pixels();
            // Centres can lie up to 8 pixels outside the image on the left and top, and beyond it
            // on the right and bottom.
            int cx = static_cast<int>(rng() % 48) - 8, cy = static_cast<int>(rng() % 40) - 8;
            int r = static_cast<int>(rng() % 20);
            if (trial % 5 == 2) {
                // Far larger than the clip, the outline crossing it at any angle.
                r = 150 + static_cast<int>(rng() % 30000);
                const double angle = static_cast<double>(rng() % 6284) / 1000.0;
                // The centre lies r away from (16,12) along the chosen angle, so the outline
                // passes near the image's middle.
                cx = 16 - static_cast<int>(std::lround(r * std::cos(angle)));
                cy = 12 - static_cast<int>(std::lround(r * std::sin(angle)));
            }
            const bool filled = trial % 3 != 0;
            const uint32_t color = kind == 1 ? rng() : (rng() & 0xFFFF);
            RasterCircleMemImg(img.image(), cx, cy, r, static_cast<int32_t>(color), filled ? 1 : 0);
            // The reference counts are cut to the same clip, so pixels outside it must stay
            // unchanged.
            const auto counts = ReferenceCircleCounts(cx, cy, r, filled, clip);
            const uint32_t prepared = ReferenceShiftedColor(kind, color, bright);
            for (int y = 0; y < 24; ++y)
                for (int x = 0; x < 32; ++x) {
                    uint32_t expected = before[y * 32 + x];
                    auto it = counts.find({x, y});
                    // A pixel met n times takes the flat operation n times in a row.
                    for (int n = it == counts.end() ? 0 : it->second; n > 0; --n)
                        expected = ReferenceFlatPixel(kind, mode, p, prepared, expected);
                    ASSERT_EQ(img.Get(x, y), expected) << "mode " << mode << " r " << r << " at " << x << "," << y;
                }
            ASSERT_TRUE(img.GuardIntact());
        }
    }
}

// Huge circles around the image: the outline misses it, the disc covers it.
TEST(ShapeCircle, HugeRadiusAroundTheImage)
{
    TestImage img(8, 8, 1, 4);
    ResetDrawState(8, 8);
    // The outline lies about 3,000,000 away from every pixel, so none is drawn.
    RasterCircleMemImg(img.image(), 4, 4, 3000000, 7, 0);
    EXPECT_TRUE(Drawn(img).empty());
    // The disc covers all 64 pixels.
    RasterCircleMemImg(img.image(), 4, 4, 3000000, 7, 1);
    EXPECT_EQ(Drawn(img).size(), 64u);
}

// A circle far larger than the clip, its outline crossing it, walks only the
// steps that reach the clip: the spans or points it hands on stay within a
// bound set by the clip's size, whatever the radius (walking the whole radius
// took seconds at 10^8).
TEST(ShapeCircle, AFarLargerCircleHandsOnOnlyStepsThatReachTheClip)
{
    // These clip bounds are inclusive, as the in() test below treats them: 32 columns and 24 rows.
    const CircleClip clip = {0, 0, 31, 23};
    // Eight points a step, and each row and column of the clip met by at most four steps.
    const int64_t bound = 32 * (clip.right - clip.left + 1 + clip.bottom - clip.top + 1);
    for (int64_t r : {int64_t{5000}, int64_t{100000000}}) {
        for (double angle : {0.3, 0.785, 2.0, 4.4}) {
            for (bool filled : {false, true}) {
                // The centre is placed r away from (16,12), so the outline crosses the clip
                // whatever the radius.
                const int64_t cx = 16 - std::llround(static_cast<double>(r) * std::cos(angle));
                const int64_t cy = 12 - std::llround(static_cast<double>(r) * std::sin(angle));
                int64_t calls = 0, inside = 0;
                auto in = [&](int64_t column, int64_t row) {
                    return column >= clip.left && column <= clip.right && row >= clip.top && row <= clip.bottom;
                };
                WalkCircleShapeInClip(
                    cx, cy, r, clip, filled,
                    [&](int64_t row, int64_t first, int64_t last) {
                        ++calls;
                        // A span counts as reaching the clip when it is non-empty, its row lies in
                        // the clip and it overlaps the clip's columns.
                        inside += in(std::max(first, clip.left), row) && first <= last && last >= clip.left;
                    },
                    [&](int64_t column, int64_t row) {
                        ++calls;
                        inside += in(column, row);
                    });
                // At least one handed-on span or point must meet the clip, so a walk that skipped
                // everything would fail here.
                EXPECT_GT(inside, 0) << "r " << r << " angle " << angle << " filled " << filled;
                // The number of calls may not grow with the radius: at 10^8 it must stay within
                // the same bound as at 5000.
                EXPECT_LE(calls, bound) << "r " << r << " angle " << angle << " filled " << filled;
            }
        }
    }
}

// Discs that cover the whole clip: each clip row still blended exactly once.
TEST(ShapeCircle, DiscCoveringTheClipBlendsEachRowOnce)
{
    std::mt19937 rng(21);
    TestImage img(20, 16, 1, 4);
    for (int trial = 0; trial < 60; ++trial) {
        ResetDrawState(20, 16);
        SetMemImgBlendState(MEMIMG_BLEND_ADD, 255);
        img.Fill(0);
        const int cx = static_cast<int>(rng() % 20), cy = static_cast<int>(rng() % 16);
        // Radii are 20..79 and centres lie inside the image.
        const int r = 20 + static_cast<int>(rng() % 60);
        // Add at full strength with colour 1 makes each pixel equal to its blend count.
        RasterCircleMemImg(img.image(), cx, cy, r, 1, 1);
        // After the reset the clip is the whole 20 by 16 image.
        const auto counts = ReferenceCircleCounts(cx, cy, r, true, RECT{0, 0, 20, 16});
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 20; ++x) {
                auto it = counts.find({x, y});
                // The reference spans each row once, so every pixel it reaches must be exactly 1
                // and every other pixel 0.
                ASSERT_EQ(img.Get(x, y), it == counts.end() ? 0u : static_cast<uint32_t>(it->second))
                    << cx << "," << cy << " r " << r << " at " << x << "," << y;
            }
    }
}
