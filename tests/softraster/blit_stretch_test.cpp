// Stretched blit geometry (same size, clipping, mirroring, scaling) and the
// inputs it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <random>

#include "blit_reference.h"
#include "blit_test_images.h"
#include "softraster/memimg/draw_state.h"
#include "softraster/memimg/memimg_blit.h"

using namespace Korvo;
using namespace BlitTest;

namespace {

// Each test starts from the same state. The 6x5 keyed source has a run table, and the 40x30
// destination is filled with random bytes and snapshotted. The clip covers the whole destination,
// and every draw goes through Stretched, which restores the destination first.
class StretchGeometry : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lookup tables must be built before any blit runs. A bright colour of 0xFFFFFF and
        // blend state (0, 0) are the starting settings every test here inherits.
        BuildMemImgLookupTables();
        SetMemImgBrightColor(0xFFFFFF);
        SetMemImgBlendState(0, 0);
        clip_ = {0, 0, 40, 30};
        SetMemImgClipRect(&clip_);
        std::mt19937 rng(7);
        // The 6x5 size is what the geometry tests assume: rect spans of 6 by 5 are same-size, and
        // the mirror test indexes source columns 5 - x and rows 4 - y.
        source_ = std::make_unique<GuardedImage>(6, 5, MEMIMG_KIND_XRGB32, 0, 0, 1);
        // With the Direct32 layout, about a third of the source pixels equal the random key stored
        // in transparentColor, so keyed draws (flag 1) leave holes.
        FillRandomSource(*source_, Layout::Direct32, rng);
        // The run table is built after the pixels are filled, so it describes the current source
        // contents.
        BuildMemImgRunTable(&source_->image);
        destination_ = std::make_unique<GuardedImage>(40, 30, MEMIMG_KIND_XRGB32, 0, 0, 0);
        FillRandomBytes(*destination_, rng);
        // The snapshot is taken after the random fill, so Restore brings back these exact bytes,
        // guard band included.
        destination_->Snapshot();
    }
    uint32_t At(int x, int y) const
    {
        uint32_t v;
        // Reads one 32-bit pixel through the body's pitch. memcpy avoids an unaligned load, since
        // the view starts at a guard offset inside the buffer.
        std::memcpy(&v, destination_->image.pixels + y * destination_->image.body->pitch + 4 * x, 4);
        return v;
    }
    uint32_t SourceAt(int x, int y) const
    {
        uint32_t v;
        std::memcpy(&v, source_->image.pixels + y * source_->image.body->pitch + 4 * x, 4);
        return v;
    }
    std::vector<uint8_t> Stretched(const int *rect, int flag)
    {
        // Restoring first makes each draw independent of the one before. The guard check then
        // catches any write outside the view. The returned bytes are the view without pitch
        // padding.
        destination_->Restore();
        StretchBlendBlitMemImg(&destination_->image, &source_->image, rect, flag, nullptr);
        EXPECT_TRUE(destination_->GuardIntact());
        return RefBlit::ViewBytes(destination_->image);
    }
    RECT clip_;
    std::unique_ptr<GuardedImage> source_;
    std::unique_ptr<GuardedImage> destination_;
};

TEST_F(StretchGeometry, SameSizeIsThePlainBlitRunTableIncluded)
{
    // {3, 4, 9, 9} is 6 wide and 5 tall, exactly the source size. The keyed stretch must therefore
    // match a keyed plain blit at (3, 4) byte for byte.
    const int rect[4] = {3, 4, 9, 9};
    const auto stretched = Stretched(rect, 1);
    destination_->Restore();
    BlendBlitMemImg(&destination_->image, &source_->image, 3, 4, 1, nullptr);
    EXPECT_EQ(stretched, RefBlit::ViewBytes(destination_->image));
}

TEST_F(StretchGeometry, MirroringIsExact)
{
    // Swapped corners mirror both axes at the same 6x5 size. Destination (3 + x, 4 + y) must hold
    // source (5 - x, 4 - y); for example, destination (3, 4) shows source (5, 4).
    const int rect[4] = {9, 9, 3, 4};   // both directions, same size
    Stretched(rect, 0);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
            ASSERT_EQ(At(3 + x, 4 + y), SourceAt(5 - x, 4 - y)) << x << "," << y;
}

TEST_F(StretchGeometry, DoublingAndHalving)
{
    // A 12x10 target doubles the 6x5 source, so destination x maps to source x / 2. For example, x
    // = 7 shows column 3.
    const int twice[4] = {0, 0, 12, 10};
    Stretched(twice, 0);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x)
            ASSERT_EQ(At(x, y), SourceAt(x / 2, y / 2));
    // A 3x2 target halves the source, and the expected sample is source (2x, 2y). For example,
    // destination (2, 1) shows source (4, 2); the odd columns and rows are never shown.
    const int half[4] = {0, 0, 3, 2};
    Stretched(half, 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            ASSERT_EQ(At(x, y), SourceAt(2 * x, 2 * y));
}

TEST_F(StretchGeometry, ClippedDrawIsTheCropOfTheUnclippedOne)
{
    // The three rects are an enlarging one, the same rect mirrored, and a narrow tall one.
    const int rects[][4] = {{2, 3, 19, 14}, {19, 14, 2, 3}, {4, 4, 7, 21}};
    for (const auto &rect : rects) {
        const auto full = Stretched(rect, 1);
        // The clips trim the left and top, the right and bottom, and a small window inside the
        // drawn area.
        const RECT clips[] = {{5, 6, 40, 30}, {0, 0, 11, 9}, {6, 7, 8, 10}};
        for (const RECT &c : clips) {
            SetMemImgClipRect(&c);
            const auto clipped = Stretched(rect, 1);
            // The full clip is put back before the next unclipped reference draw. The destination
            // is restored so that before holds the untouched bytes.
            SetMemImgClipRect(&clip_);
            destination_->Restore();
            const auto before = RefBlit::ViewBytes(destination_->image);
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 40; ++x) {
                    const bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
                    for (int b = 0; b < 4; ++b) {
                        // Index into the pitch-free view: 40 pixels of 4 bytes per row. For
                        // example, (1, 2) byte 0 is (2 * 40 + 1) * 4 = 324.
                        const size_t i = static_cast<size_t>((y * 40 + x) * 4 + b);
                        ASSERT_EQ(clipped[i], inside ? full[i] : before[i]) << x << "," << y;
                    }
                }
        }
    }
}

// Stretches far larger than the image, as a zoom past the screen gives, placed
// so that a source pixel's edge crosses it: each pixel shows the source pixel an
// exact scaling puts there (either one within 1/10,000 of a source pixel's edge).
TEST_F(StretchGeometry, FarLargerThanTheImageShowsTheSourcePixelsOfAnExactScaling)
{
    struct Far {
        int64_t width, height;
        int edgeColumn, edgeRow;   // the source pixel edges put in the image
        bool mirrored;
    };
    const Far cases[] = {{40000, 30000, 3, 2, false},          {40000, 30000, 1, 4, true},
                         {1000000, 7000, 5, 1, false},         {32768, 32768, 4, 3, true},
                         {2000000000, 20, 2, 0, false},        {1500000000, 2000000000, 3, 2, true},
                         {4294967294, 10, 3, 0, false}};
    for (const Far &f : cases) {
        // The widest ends at the greatest int.
        const int64_t left = std::min<int64_t>(INT_MAX - f.width, 20 - f.edgeColumn * f.width / 6);
        // Puts the top edge of source row edgeRow at y = 15, in the same way.
        const int64_t top = 15 - f.edgeRow * f.height / 5;
        const int64_t right = left + f.width, bottom = top + f.height;
        const int rect[4] = {static_cast<int>(f.mirrored ? right : left), static_cast<int>(top),
                             static_cast<int>(f.mirrored ? left : right), static_cast<int>(bottom)};
        Stretched(rect, 0);
        // Only rows inside both the destination and the stretched rect are checked.
        for (int y = static_cast<int>(std::max<int64_t>(top, 0)); y < 30 && y < bottom; ++y)
            for (int x = 0; x < 40; ++x) {
                // The exact position in source pixels, in double precision, free of the integer
                // stepping under test.
                const double column = static_cast<double>(x - left) * 6 / static_cast<double>(f.width);
                const double row = static_cast<double>(y - top) * 5 / static_cast<double>(f.height);
                bool shown = false;
                // Probing ±1e-4 on both axes accepts either neighbour when a destination pixel
                // sits on a source edge. Clamping keeps the probes at column 0..5 and row 0..4
                // near the image's borders.
                for (double dc : {-1e-4, 1e-4})
                    for (double dr : {-1e-4, 1e-4}) {
                        const int c = std::clamp(static_cast<int>(std::floor(column + dc)), 0, 5);
                        const int r = std::clamp(static_cast<int>(std::floor(row + dr)), 0, 4);
                        shown = shown || At(x, y) == SourceAt(f.mirrored ? 5 - c : c, r);
                    }
                ASSERT_TRUE(shown) << f.width << "x" << f.height << " at " << x << "," << y;
            }
    }
}

TEST_F(StretchGeometry, RefusedInputsLeaveTheDestination)
{
    const auto before = RefBlit::ViewBytes(destination_->image);
    // A zero-width rect (left == right == 3) must leave every byte as it was.
    const int flat[4] = {3, 3, 3, 20};
    EXPECT_EQ(Stretched(flat, 0), before);

    // A destination with alpha, or of another kind, is not written.
    const int rect[4] = {0, 0, 30, 20};
    // The fifth argument gives this destination an alpha channel. The draw into it must write
    // nothing.
    GuardedImage alphaDest(40, 30, MEMIMG_KIND_XRGB32, 0, 1, 0);
    std::mt19937 rng(3);
    FillRandomBytes(alphaDest, rng);
    const auto alphaBefore = RefBlit::ViewBytes(alphaDest.image);
    StretchBlendBlitMemImg(&alphaDest.image, &source_->image, rect, 0, nullptr);
    EXPECT_EQ(RefBlit::ViewBytes(alphaDest.image), alphaBefore);
    // An RGB565 destination drawn from the 32-bit source must also stay untouched.
    GuardedImage narrowDest(40, 30, MEMIMG_KIND_RGB565, 0, 0, 0);
    FillRandomBytes(narrowDest, rng);
    const auto narrowBefore = RefBlit::ViewBytes(narrowDest.image);
    StretchBlendBlitMemImg(&narrowDest.image, &source_->image, rect, 0, nullptr);
    EXPECT_EQ(RefBlit::ViewBytes(narrowDest.image), narrowBefore);

    // A zero-sized source draws nothing.
    MEMIMG empty{};
    // A 0x0 image allocated with pitch -1 and no caller buffer. A return of 0 means the allocation
    // succeeded.
    ASSERT_EQ(AllocateMemImg(&empty, 0, 0, -1, 0, MEMIMG_KIND_XRGB32, 0, 0, 0, nullptr), 0);
    destination_->Restore();
    StretchBlendBlitMemImg(&destination_->image, &empty, rect, 0, nullptr);
    EXPECT_EQ(RefBlit::ViewBytes(destination_->image), before);
    DisposeMemImg(&empty);

    // Negative blend modes are refused.
    SetMemImgBlendState(-4, 255);
    EXPECT_EQ(Stretched(rect, 0), before);
}

TEST_F(StretchGeometry, DrawingIntoAnImageMakesItsRunTableStale)
{
    // Draw an opaque image into the keyed source: its run table no longer tells the truth.
    MEMIMG &src = source_->image;
    // SetUp built this table, so it starts valid.
    ASSERT_EQ(src.body->runTableValid, 1);
    GuardedImage paint(6, 5, MEMIMG_KIND_XRGB32, 0, 0, 0);
    std::mt19937 rng(11);
    FillRandomBytes(paint, rng);
    // An unkeyed plain blit (flag 0) overwrites the whole 6x5 source, which must clear
    // runTableValid.
    BlendBlitMemImg(&src, &paint.image, 0, 0, 0, nullptr);
    EXPECT_EQ(src.body->runTableValid, 0);

    // A keyed draw now keys by the new pixels, exactly as the per-pixel path does.
    RefBlit::Settings s{0, 0, 0xFFFFFF, false, 1, clip_};
    destination_->Restore();
    const auto expected = RefBlit::PlainBlit(destination_->image, src, 2, 2, nullptr, s);
    BlendBlitMemImg(&destination_->image, &src, 2, 2, 1, nullptr);
    EXPECT_EQ(RefBlit::ViewBytes(destination_->image), expected);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
            if (SourceAt(x, y) != src.body->transparentColor) {
                ASSERT_EQ(At(2 + x, 2 + y), SourceAt(x, y));
            }
}

}  // namespace
