// Packed add and subtract, and filled rectangles in every blend mode.
#include <gtest/gtest.h>

#include <random>

#include "shape_flat_reference.h"
#include "shape_test_image.h"
#include "softraster/shapes/shapes.h"
#include "softraster/vector_forms/packed_add_sub.h"
#include "vector_form_choice.h"

using namespace Korvo;
using namespace shape_test;

namespace {

// Packs three channels the way the 32-bit kind lays them out: blue in bits 0-7, green in 8-15, red
// in 16-23, fourth byte 0. Nothing is masked, so arguments must stay within 0..255. For example,
// Rgb(250, 3, 200) is 0x00FA03C8.
uint32_t Rgb(int r, int g, int b) { return static_cast<uint32_t>(b | (g << 8) | (r << 16)); }
// Packs R5G6B5, unmasked: blue in bits 0-4, green in 5-10, red in 11-15. Rgb565(30, 62, 30) is
// 0x1E | 0x7C0 | 0xF000 = 0xF7DE.
uint32_t Rgb565(int r, int g, int b) { return static_cast<uint32_t>(b | (g << 5) | (r << 11)); }

}  // namespace

// The saturation is deliberately inexact in the low bits of green and red.
TEST(ShapePackedOps, AddKeepsItsInexactLowBits)
{
    // By the reference rule, blue 0x80 + 0x80 = 256 clamps to 255. Green and red add their halves,
    // 64 + 64 = 128 > 127, so both clamp to 255, and red's overflow sets the fourth byte to 1.
    EXPECT_EQ(PackedAddPixel32(0x00808080, 0x00808080), 0x01FFFFFFu);
    // Green adds its halves (0 + 0) and ORs the low bits back in, so 1 + 1 gives 0 * 2 + 1 = 1,
    // not 2.
    EXPECT_EQ(PackedAddPixel32(Rgb(0, 1, 0), Rgb(0, 1, 0)), Rgb(0, 1, 0));   // green 1 + 1 stays 1
    // Blue, unlike green and red, is added whole: 1 + 1 = 2.
    EXPECT_EQ(PackedAddPixel32(Rgb(0, 0, 1), Rgb(0, 0, 1)), Rgb(0, 0, 2));
    // The destination's fourth byte takes no part. The result's fourth byte comes only from red's
    // half-sum passing 127, which 0x12 does not do.
    EXPECT_EQ(PackedAddPixel32(0xFF123456, 0), 0x00123456u);                  // fourth byte lost
    // Blue 1 + 31 = 32 passes 31, so blue clamps to 31 and the overflow lands in green's low bit:
    // 0x1F | 1 << 5 = 0x3F.
    EXPECT_EQ(PackedAddPixel16(0x0001, 0x001F), 0x003Fu);
    // Green halves 31 + 31 = 62 pass 31, so green becomes 31 * 2 + 1 = 63 and the overflow sets
    // red's low bit: 63 << 5 | 1 << 11 = 0x0FE0.
    EXPECT_EQ(PackedAddPixel16(Rgb565(0, 63, 0), Rgb565(0, 63, 0)), 0x0FE0u);
    // Every channel clamps: blue 62 to 31, green's halves to 63, and red's halves 30 > 15 to 31,
    // giving all ones.
    EXPECT_EQ(PackedAddPixel16(0xFFFF, 0xFFFF), 0xFFFFu);
    // Green saturates at 62 and carries into red's low bit.
    EXPECT_EQ(PackedAddPixel16(Rgb565(0, 62, 0), Rgb565(0, 2, 0)), Rgb565(1, 62, 0));
}

// Every channel saturates exactly at 0, with no borrow or guard bit left in the
// channel above; the fourth byte becomes 0.
TEST(ShapePackedOps, SubtractIsExactInEveryChannel)
{
    // Plain channel differences, 128 - 64 in each.
    EXPECT_EQ(PackedSubtractPixel32(Rgb(128, 128, 128), Rgb(64, 64, 64)), Rgb(64, 64, 64));
    // Equal inputs cancel to zero in every channel.
    EXPECT_EQ(PackedSubtractPixel32(Rgb(255, 255, 255), Rgb(255, 255, 255)), 0u);
    // Blue 0 - 255 clamps to 0 without borrowing from green or red, so red stays 10.
    EXPECT_EQ(PackedSubtractPixel32(Rgb(10, 0, 0), Rgb(0, 0, 255)), Rgb(10, 0, 0));
    // Red 100 - 31 = 69, green 7 - 9 clamps to 0, and blue 3 - 3 = 0.
    EXPECT_EQ(PackedSubtractPixel32(Rgb(100, 7, 3), Rgb(31, 9, 3)), Rgb(69, 0, 0));
    // The destination's fourth byte 0xFF is dropped while the colour bits pass through.
    EXPECT_EQ(PackedSubtractPixel32(0xFF000000u | Rgb(128, 128, 128), 0), Rgb(128, 128, 128));
    EXPECT_EQ(PackedSubtractPixel16(0xFFFF, 0), 0xFFFFu);
    EXPECT_EQ(PackedSubtractPixel16(0xFFFF, 0xFFFF), 0u);
    // Per channel: red 16 - 8 = 8, green 33 - 17 = 16, blue 16 - 9 = 7.
    EXPECT_EQ(PackedSubtractPixel16(Rgb565(16, 33, 16), Rgb565(8, 17, 9)), Rgb565(8, 16, 7));
    // Green 0 - 1 clamps to 0 and leaves red 3 and blue 31 unchanged.
    EXPECT_EQ(PackedSubtractPixel16(Rgb565(3, 0, 31), Rgb565(0, 1, 0)), Rgb565(3, 0, 31));
    // Two R5G6B5 pixels in one word: neither borrows from the other.
    EXPECT_EQ(PackedSubtractPixelPair16(Rgb565(0, 0, 5) << 16 | Rgb565(31, 63, 0),
                                        Rgb565(0, 0, 6) << 16 | Rgb565(1, 1, 1)),
              Rgb565(30, 62, 0));
}

// The word operations agree with the per-channel rules on every kind of input.
TEST(ShapePackedOps, MatchPerChannelRules)
{
    // A fixed seed makes any failing input reproducible from the printed hex values.
    std::mt19937 rng(7);
    for (int i = 0; i < 200000; ++i) {
        // Only the source's fourth byte is cleared. The destination keeps a random one, which add
        // and subtract must ignore.
        const uint32_t d = rng(), s = rng() & 0x00FFFFFF;
        const uint32_t pair = rng(), pairSource = rng();
        // Each half of the word must match an independent 16-bit reference subtract, with the high
        // half shifted back up, so no borrow may cross bit 16.
        ASSERT_EQ(PackedSubtractPixelPair16(pair, pairSource),
                  ReferencePackedSubtract(0, pair & 0xFFFF, pairSource & 0xFFFF) |
                      ReferencePackedSubtract(0, pair >> 16, pairSource >> 16) << 16);
        ASSERT_EQ(PackedAddPixel32(d, s), ReferencePackedAdd(1, d, s)) << std::hex << d << " " << s;
        ASSERT_EQ(PackedSubtractPixel32(d, s), ReferencePackedSubtract(1, d, s)) << std::hex << d << " " << s;
        // The 16-bit forms take the low halves of the same random words.
        const uint32_t d16 = d & 0xFFFF, s16 = s & 0xFFFF;
        ASSERT_EQ(PackedAddPixel16(d16, s16), ReferencePackedAdd(0, d16, s16));
        ASSERT_EQ(PackedSubtractPixel16(d16, s16), ReferencePackedSubtract(0, d16, s16));
    }
}

TEST(ShapeFillRect, CornersInAnyOrderAndClip)
{
    // The reference splits kind 1 into 8-bit channels, and here the fill's colour is stored whole,
    // fourth byte included.
    TestImage img(32, 32, 1, 4);
    // The checks below rely on the reset state writing the colour unchanged and clipping to the
    // image.
    ResetDrawState(32, 32);
    // Right and bottom lie left of and above left and top. The expected area is columns 5..9 and
    // rows 8..19, with the larger corner excluded.
    RECT reversed{10, 20, 5, 8};
    FillBlendRectMemImg(img.image(), &reversed, static_cast<int32_t>(0xAB112233));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(img.Get(x, y), (x >= 5 && x < 10 && y >= 8 && y < 20) ? 0xAB112233u : 0u) << x << "," << y;

    img.Fill(0);
    // Left equals right, so the area has no columns and nothing is drawn.
    RECT empty{4, 4, 4, 9};
    FillBlendRectMemImg(img.image(), &empty, 1);
    // The clip is cut to the three-by-three corner, then an area wholly outside it is filled, so
    // still nothing is drawn.
    RECT clip{0, 0, 3, 3};
    SetMemImgClipRect(&clip);
    RECT outside{5, 5, 9, 9};
    FillBlendRectMemImg(img.image(), &outside, 1);
    // Every pixel must still be 0 after both the empty area and the clipped-away area.
    for (uint32_t v : img.Pixels())
        ASSERT_EQ(v, 0u);
}

// A clip rectangle larger than the image, or with a negative corner, still
// fills only the image's own pixels.
TEST(ShapeFillRect, ClipLargerThanImageStaysInside)
{
    TestImage img(16, 8, 0, 2);
    ResetDrawState(16, 8);
    // A clip running past every edge must be cut back to the image before filling.
    RECT huge{-100, -50, 1000, 1000};
    SetMemImgClipRect(&huge);
    // A null rectangle fills the whole clipped area, which here is every pixel.
    FillBlendRectMemImg(img.image(), nullptr, 0x1234);
    RECT big{-40, -40, 400, 400};
    FillBlendRectMemImg(img.image(), &big, 0x1234);
    // The guard band around the pixels shows whether any write went past the image.
    EXPECT_TRUE(img.GuardIntact());
    for (uint32_t v : img.Pixels())
        ASSERT_EQ(v, 0x1234u);
}

TEST(ShapeFillRect, RefusesPalettedAndAlphaImages)
{
    // Both images must stay all zero: the fill leaves these kinds untouched instead of writing 7.
    TestImage paletted(8, 8, 1, 1, false, true);
    TestImage alpha(8, 8, 1, 4, true);
    ResetDrawState(8, 8);
    FillBlendRectMemImg(paletted.image(), nullptr, 7);
    FillBlendRectMemImg(alpha.image(), nullptr, 7);
    for (uint32_t v : paletted.Pixels())
        ASSERT_EQ(v, 0u);
    for (uint32_t v : alpha.Pixels())
        ASSERT_EQ(v, 0u);
}

TEST(ShapeFillRect, WorkedValues)
{
    TestImage img(4, 1, 1, 4);
    ResetDrawState(4, 1);
    // The destination holds red 250, green 3 and blue 200, with fourth byte 0x7F.
    img.Fill(0x7F000000u | Rgb(250, 3, 200));
    SetMemImgBlendState(MEMIMG_BLEND_ADD, 255);
    // Blue 200 + 100 = 300 clamps to 255. Green's halves 1 + 0, doubled, plus the low bit of 3
    // give 3. Red's halves 125 + 5 = 130 pass 127, so red is 255 and the fourth byte becomes 1,
    // replacing 0x7F.
    FillBlendRectMemImg(img.image(), nullptr, static_cast<int32_t>(Rgb(10, 0, 100)));
    EXPECT_EQ(img.Get(0, 0), 0x01000000u | Rgb(255, 3, 255));     // red saturates: fourth byte 1
    SetMemImgBlendState(MEMIMG_BLEND_SUBTRACT, 255);
    // Subtracting 0 keeps the colours but clears the fourth byte.
    FillBlendRectMemImg(img.image(), nullptr, 0);
    EXPECT_EQ(img.Get(0, 0) >> 24, 0u);

    // Bright 0xFFFFFE: a white colour drops one step, blue to 253.
    img.Fill(0);
    SetMemImgBlendState(MEMIMG_BLEND_COPY, 0);
    // The bright colour is not all ones, so each channel is scaled: blue 255 * 254 >> 8 = 253,
    // green and red 255 * 255 >> 8 = 254. The colour's fourth byte 0xFF is kept.
    SetMemImgBrightColor(0xFFFFFE);
    FillBlendRectMemImg(img.image(), nullptr, static_cast<int32_t>(0xFFFFFFFFu));
    EXPECT_EQ(img.Get(1, 0), 0xFF000000u | Rgb(254, 254, 253));

    TestImage img16(3, 1, 0, 2);
    ResetDrawState(3, 1);
    img16.Fill(0xFFFF);
    // Multiply takes each product shifted down by the channel width: blue and red 31 * 31 >> 5 =
    // 30, green 63 * 63 >> 6 = 62.
    SetMemImgBlendState(MEMIMG_BLEND_MULTIPLY, 0);
    FillBlendRectMemImg(img16.image(), nullptr, 0xFFFF);
    EXPECT_EQ(img16.Get(2, 0), Rgb565(30, 62, 30));
}

// Every mode, parameter and bright colour on both kinds against the reference.
TEST(ShapeFillRect, EveryModeMatchesReference)
{
    std::mt19937 rng(11);
    // Modes 5, 9, 12 and -1 fall to the reference's default, so the fill must leave those pixels
    // as they were.
    const int modes[] = {0, 1, 2, 3, 4, 5, 9, 10, 11, 12, -1};
    for (int kind = 0; kind <= 1; ++kind) {
        TestImage img(13, 9, kind, kind == 1 ? 4 : 2);
        for (int mode : modes) {
            for (int trial = 0; trial < 12; ++trial) {
                ResetDrawState(13, 9);
                // Trials 0 and 1 force the parameter edges 0 and 255, which the reference handles
                // separately for mode 1.
                const int p = trial == 0 ? 0 : trial == 1 ? 255 : static_cast<int>(rng() % 256);
                // Every third trial uses the all-ones bright colour, which leaves the colour
                // unscaled.
                const uint32_t bright = trial % 3 == 0 ? 0xFFFFFF : (rng() & 0xFFFFFF);
                const uint32_t color = kind == 1 ? rng() : (rng() & 0xFFFF);
                SetMemImgBlendState(mode, p);
                SetMemImgBrightColor(bright);
                // Left and top are 0..3 and right and bottom are the image edge, so only the
                // area's top-left side can be cut.
                RECT clip{static_cast<LONG>(rng() % 4), static_cast<LONG>(rng() % 4), 13, 9};
                SetMemImgClipRect(&clip);
                img.FillRandom(rng);
                // The 16-bit kind keeps only the low 16 bits, so the snapshot and the reference
                // see pixel values only.
                if (kind == 0)
                    for (int y = 0; y < 9; ++y)
                        for (int x = 0; x < 13; ++x)
                            img.Set(x, y, img.Get(x, y) & 0xFFFF);
                const std::vector<uint32_t> before = img.Pixels();
                // Each corner is drawn independently from 0..13 and 0..9, so the area may be
                // reversed, empty or reach the image edge.
                RECT area{static_cast<LONG>(rng() % 14), static_cast<LONG>(rng() % 10),
                          static_cast<LONG>(rng() % 14), static_cast<LONG>(rng() % 10)};
                FillBlendRectMemImg(img.image(), &area, static_cast<int32_t>(color));
                const uint32_t prepared = ReferenceShiftedColor(kind, color, bright);
                // The area is ordered and then cut by the clip's left and top. Its right and
                // bottom need no cut, because they never pass 13 and 9, the clip's own right and
                // bottom.
                const int x0 = std::max<int>(std::min(area.left, area.right), clip.left);
                const int x1 = std::max(area.left, area.right);
                const int y0 = std::max<int>(std::min(area.top, area.bottom), clip.top);
                const int y1 = std::max(area.top, area.bottom);
                for (int y = 0; y < 9; ++y)
                    for (int x = 0; x < 13; ++x) {
                        const uint32_t d = before[y * 13 + x];
                        const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
                        // Inside pixels take the flat operation once on their old value; outside
                        // pixels must be unchanged.
                        const uint32_t expected = inside ? ReferenceFlatPixel(kind, mode, p, prepared, d) : d;
                        ASSERT_EQ(img.Get(x, y), expected)
                            << "kind " << kind << " mode " << mode << " p " << p << " at " << x << "," << y;
                    }
                ASSERT_TRUE(img.GuardIntact());
            }
        }
    }
}

// Additive fills in every vector form, on rows long enough for the widest
// steps and their tails, from every start column (so every alignment), against the reference.
TEST(ShapeFillRect, AddMatchesReferenceInEveryVectorForm)
{
    constexpr int kWidth = 71, kHeight = 3;
    std::mt19937 rng(29);
    TestImage img(kWidth, kHeight, 1, 4);
    // The body runs once for each call the helper makes. The form index is unused, since the
    // expected pixels do not depend on the form.
    vector_forms::ForEachVectorForm([&](int) {
        for (int trial = 0; trial < 300; ++trial) {
            ResetDrawState(kWidth, kHeight);
            // The parameter is never 0, which the reference's add treats as drawing nothing.
            const int p = trial % 4 == 0 ? 255 : 1 + static_cast<int>(rng() % 255);
            const uint32_t bright = trial % 3 == 0 ? 0xFFFFFF : (rng() & 0xFFFFFF);
            const uint32_t color = rng();
            SetMemImgBlendState(MEMIMG_BLEND_ADD, p);
            SetMemImgBrightColor(bright);
            img.FillRandom(rng);
            const std::vector<uint32_t> before = img.Pixels();
            // Across 300 trials the start column takes every value 0..70, so every alignment of
            // the row start occurs.
            const LONG left = trial % kWidth;
            // Widths 0..71 are cut at the image edge, so empty areas, short tails and whole rows
            // all occur.
            const LONG right = std::min<LONG>(kWidth, left + static_cast<LONG>(rng() % (kWidth + 1)));
            RECT area{left, 0, right, kHeight};
            FillBlendRectMemImg(img.image(), &area, static_cast<int32_t>(color));
            const uint32_t prepared = ReferenceShiftedColor(1, color, bright);
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    const uint32_t d = before[y * kWidth + x];
                    // Mode 2 in the reference is the add rule.
                    const uint32_t expected = x >= left && x < right ? ReferenceFlatPixel(1, 2, p, prepared, d) : d;
                    ASSERT_EQ(img.Get(x, y), expected) << "p " << p << " columns " << left << ".." << right
                                                       << " at " << x << "," << y;
                }
            ASSERT_TRUE(img.GuardIntact());
        }
    });
}
