// Shapes drawn into an image make its run table stale, so later keyed draws from
// that image key by the new pixels.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "blit_test_images.h"
#include "softraster/memimg/draw_state.h"
#include "softraster/memimg/memimg_blit.h"
#include "softraster/shapes/shapes.h"

using namespace Korvo;
using namespace BlitTest;

namespace {

// Fixture that gives each test an 8x6 keyed image in which every pixel equals its transparent
// colour, with a run table already built and checked valid, under global draw state that SetUp
// resets.
class ShapeRunTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lookup tables and global draw state are set before any image is touched, because the
        // draws below read them.
        BuildMemImgLookupTables();
        SetMemImgBrightColor(0xFFFFFF);
        SetMemImgBlendState(0, 0);
        // The clip equals the 8x6 image, so each shape below lands inside it.
        RECT clip{0, 0, 8, 6};
        SetMemImgClipRect(&clip);
        // A keyed image whose pixels are all the key: its runs say "skip everything".
        image_ = std::make_unique<GuardedImage>(8, 6, MEMIMG_KIND_XRGB32, 0, 0, 1);
        // Copies the image's own transparentColor into every pixel, four bytes a pixel and pitch
        // bytes a row, so the run table built next covers nothing but key.
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x)
                std::memcpy(image_->image.pixels + y * image_->image.body->pitch + 4 * x,
                            &image_->image.body->transparentColor, 4);
        BuildMemImgRunTable(&image_->image);
        ASSERT_EQ(image_->image.body->runTableValid, 1);
    }
    std::unique_ptr<GuardedImage> image_;
};

TEST_F(ShapeRunTable, EveryShapeMarksTheRunTableStale)
{
    const RECT box{1, 1, 4, 3};
    const MemImgTriangleVertex tri[3] = {{0, 0, 0, 0}, {6, 0, 0, 0}, {0, 5, 0, 0}};
    // The unary plus turns each captureless lambda into a plain function pointer, so the braced
    // list deduces one initializer_list type; each lambda ignores the arguments its shape does not
    // use.
    auto draws = {
        +[](MEMIMG *m, const RECT *r, const MemImgTriangleVertex *) { FillBlendRectMemImg(m, r, 0x123456); },
        +[](MEMIMG *m, const RECT *, const MemImgTriangleVertex *) { RasterLineMemImg(m, 0, 0, 7, 5, 0x123456); },
        +[](MEMIMG *m, const RECT *, const MemImgTriangleVertex *) { RasterCircleMemImg(m, 4, 3, 2, 0x123456, 1); },
        +[](MEMIMG *m, const RECT *, const MemImgTriangleVertex *t) {
            RasterTriangleMemImg(m, nullptr, t, 0, nullptr, 0x123456);
        },
    };
    for (auto draw : draws) {
        // The table is rebuilt before every draw, so each shape alone must clear runTableValid;
        // without the rebuild only the first draw would be tested.
        BuildMemImgRunTable(&image_->image);
        ASSERT_EQ(image_->image.body->runTableValid, 1);
        draw(&image_->image, &box, tri);
        EXPECT_EQ(image_->image.body->runTableValid, 0);
    }
}

TEST_F(ShapeRunTable, DrawsThatWriteNothingKeepTheRunTable)
{
    GuardedImage source(4, 4, MEMIMG_KIND_XRGB32, 0, 0, 0);
    GuardedImage smallBlend(2, 2, MEMIMG_KIND_GRAY8, 0, 0, 0);
    MEMIMG *m = &image_->image;
    const MemImgTriangleVertex collinear[3] = {{0, 0, 0, 0}, {3, 3, 0, 0}, {6, 6, 0, 0}};
    const MemImgTriangleVertex outside[3] = {{20, 20, 0, 0}, {30, 20, 0, 0}, {20, 30, 0, 0}};
    const RECT box{1, 1, 4, 3};
    const int stretch[4] = {0, 0, 8, 6};
    // Every case is a draw the test expects to write no pixel: blend mode 7, a shape with no area,
    // a position past the image, or a blend image smaller than the source.
    struct Case {
        const char *name;
        int mode;
        std::function<void()> draw;
    } cases[] = {
        {"rectangle, mode 7", 7, [&] { FillBlendRectMemImg(m, &box, 1); }},
        {"rectangle outside", 0, [&] { const RECT away{20, 20, 30, 30}; FillBlendRectMemImg(m, &away, 1); }},
        {"collinear triangle", 0, [&] { RasterTriangleMemImg(m, nullptr, collinear, 0, nullptr, 1); }},
        {"triangle outside", 0, [&] { RasterTriangleMemImg(m, nullptr, outside, 0, nullptr, 1); }},
        {"triangle, mode 7", 7, [&] { RasterTriangleMemImg(m, nullptr, outside, 0, nullptr, 1); }},
        {"zero-length line", 0, [&] { RasterLineMemImg(m, 3, 3, 3, 3, 1); }},
        {"line, mode 7", 7, [&] { RasterLineMemImg(m, 0, 0, 7, 5, 1); }},
        {"circle, mode 7", 7, [&] { RasterCircleMemImg(m, 4, 3, 2, 1, 1); }},
        {"blit, mode 7", 7, [&] { BlendBlitMemImg(m, &source.image, 0, 0, 0, nullptr); }},
        {"blit outside", 0, [&] { BlendBlitMemImg(m, &source.image, 8, 0, 0, nullptr); }},
        {"blit, small blend image", 0, [&] { BlendBlitMemImg(m, &source.image, 0, 0, 0, &smallBlend.image); }},
        {"stretch, small blend image", 0,
         [&] { StretchBlendBlitMemImg(m, &source.image, stretch, 0, &smallBlend.image); }},
    };
    for (const Case &c : cases) {
        // Rebuilding before each case judges each case alone, so a case that clears the flag
        // cannot hide a later one.
        BuildMemImgRunTable(m);
        // The blend parameter is 255 in every case, and only the mode changes from case to case.
        SetMemImgBlendState(c.mode, 255);
        c.draw();
        EXPECT_EQ(image_->image.body->runTableValid, 1) << c.name;
    }
}

TEST_F(ShapeRunTable, KeyedBlitAfterAFillShowsTheFilledPixels)
{
    const RECT box{2, 1, 5, 4};
    // The fill rewrites a 3x3 block (columns 2..4, rows 1..3) of the all-key image; if the run
    // table still said skip everything, the keyed blit below would pass over these pixels.
    FillBlendRectMemImg(&image_->image, &box, 0x00ABCDEF);
    GuardedImage target(8, 6, MEMIMG_KIND_XRGB32, 0, 0, 0);
    std::mt19937 rng(5);
    FillRandomBytes(target, rng);
    // Key argument 1 makes the blit keyed by the source; the target holds random bytes, so a
    // skipped pixel would almost surely fail the check.
    BlendBlitMemImg(&target.image, &image_->image, 0, 0, 1, nullptr);
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x) {
            uint32_t v;
            std::memcpy(&v, target.image.pixels + y * target.image.body->pitch + 4 * x, 4);
            // Only the low three bytes are compared; the fourth byte of the result is not checked.
            EXPECT_EQ(v & 0xFFFFFFu, 0xABCDEFu) << x << "," << y;
        }
}

}  // namespace
