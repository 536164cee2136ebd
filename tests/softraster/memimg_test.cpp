// MEMIMG creation, views, release, raw fills and run tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "softraster/memimg/draw_state.h"
#include "softraster/memimg/memimg.h"

using namespace Korvo;

namespace {

TEST(MemImgAllocate, PitchAndItsLog2)
{
    MEMIMG a{}, b{}, c{};
    ASSERT_EQ(AllocateMemImg(&a, 800, 600, -1, 0, MEMIMG_KIND_XRGB32, 0, 0, 0, nullptr), 0);
    // 800 * 4 = 3200 is not a power of two, so pitchLog2 is -1, while 256 * 2 = 512 gives 9.
    EXPECT_EQ(a.body->pitch, 3200);
    EXPECT_EQ(a.body->pitchLog2, -1);
    ASSERT_EQ(AllocateMemImg(&b, 256, 256, -1, 0, MEMIMG_KIND_RGB565, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(b.body->pitch, 512);
    EXPECT_EQ(b.body->pitchLog2, 9);
    ASSERT_EQ(AllocateMemImg(&c, 4, 4, -1, 0, MEMIMG_KIND_XRGB32, 1, 0, 0, nullptr), 0);
    EXPECT_EQ(c.body->pitch, 16);
    EXPECT_EQ(c.body->pitchLog2, -1);
    DisposeMemImg(&a);
    DisposeMemImg(&b);
    DisposeMemImg(&c);
}

TEST(MemImgAllocate, FlagsAreNormalised)
{
    MEMIMG a{}, b{}, g{};
    ASSERT_EQ(AllocateMemImg(&a, 3, 2, -1, 0, MEMIMG_KIND_RGB565, 0, 1, 0, nullptr), 0);
    // Alpha on RGB565 widens the pixel to 4 bytes.
    EXPECT_EQ(MemImgBytesPerPixel(a.body), 4);
    ASSERT_EQ(AllocateMemImg(&b, 3, 2, -1, 0, MEMIMG_KIND_RGB565, 1, 1, 0, nullptr), 0);
    EXPECT_EQ(b.body->hasPalette, 1);
    EXPECT_EQ(b.body->hasAlpha, 0);
    ASSERT_NE(b.body->paletteBlock, nullptr);
    // With palette and alpha both asked for, the palette is kept and alpha dropped, and
    // paletteCopy starts 1024 bytes into the palette block.
    EXPECT_EQ(b.body->paletteCopy, b.body->paletteBlock + 1024);
    ASSERT_EQ(AllocateMemImg(&g, 3, 2, -1, 0, MEMIMG_KIND_GRAY8, 1, 1, 1, nullptr), 0);
    // GRAY8 drops both flags and gets no run table, even with the last argument set.
    EXPECT_EQ(g.body->hasPalette + g.body->hasAlpha, 0);
    EXPECT_EQ(g.body->runTable, nullptr);
    // AllocateMemImg refuses an image that is still valid and returns -1.
    EXPECT_EQ(AllocateMemImg(&a, 3, 2, -1, 0, MEMIMG_KIND_RGB565, 0, 0, 0, nullptr), -1);   // already valid
    DisposeMemImg(&a);
    DisposeMemImg(&b);
    DisposeMemImg(&g);
}

TEST(MemImgViews, SubViewsShareTheBodyUntilTheLastDispose)
{
    MEMIMG whole{}, piece{}, outside{};
    ASSERT_EQ(AllocateMemImg(&whole, 8, 6, -1, 0, MEMIMG_KIND_XRGB32, 0, 1, 1, nullptr), 0);
    // 5 + 4 = 9 passes the width of 8, so the view stays invalid and takes no reference; 4 + 4 = 8
    // fits.
    CreateMemImgSubView(&outside, &whole, 5, 2, 4, 2);   // reaches past the right edge
    EXPECT_EQ(outside.validMark, 0);
    EXPECT_EQ(whole.body->referenceCount, 1);
    CreateMemImgSubView(&piece, &whole, 4, 2, 4, 4);     // fits exactly
    ASSERT_EQ(IsMemImgValid(&piece), 1);
    EXPECT_EQ(whole.body->referenceCount, 2);
    // Row 2 and column 4 at 4 bytes a pixel: 2 * pitch + 16 bytes into both buffers.
    EXPECT_EQ(piece.pixels, whole.pixels + 2 * whole.body->pitch + 16);
    EXPECT_EQ(piece.premultiplied, whole.premultiplied + 2 * whole.body->pitch + 16);
    MemImgBody *body = whole.body;
    DisposeMemImg(&whole);
    EXPECT_EQ(IsMemImgValid(&whole), 0);
    EXPECT_EQ(body->referenceCount, 1);
    // Disposing the parent only dropped the count to 1, so the view can still write.
    FillMemImgRectRaw(&piece, nullptr, 0x11223344);   // the buffers are still alive
    DisposeMemImg(&piece);
    DisposeMemImg(&piece);   // a second dispose of an ended view does nothing
    EXPECT_EQ(piece.body, nullptr);
}

TEST(MemImgFill, ClipsToTheViewAndWritesTheLowBytes)
{
    std::vector<uint8_t> buffer(4 * 16, 0xEE);
    MEMIMG image{};
    // Caller-owned 64-byte buffer with pitch 16: 3 RGB565 pixels use 6 bytes of each 16-byte row.
    ASSERT_EQ(AllocateMemImg(&image, 3, 4, 16, 0, MEMIMG_KIND_RGB565, 0, 0, 0, buffer.data()), 0);
    RECT outside = {10, 10, 20, 20};
    FillMemImgRectRaw(&image, &outside, 0x1234);
    // A rect wholly outside the view writes nothing, so all 64 bytes keep 0xEE.
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0xEE), 64);
    RECT r = {-5, 1, 2, 3};
    // {-5,1,2,3} clips to columns 0 and 1 of rows 1 and 2, which are bytes 0 to 3 of those rows.
    // Each pixel takes the low 16 bits, 0x1234, as 0x34 then 0x12.
    FillMemImgRectRaw(&image, &r, 0xABCD1234);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool inside = y >= 1 && y < 3 && x < 4;
            EXPECT_EQ(buffer[y * 16 + x], inside ? (x % 2 ? 0x12 : 0x34) : 0xEE) << x << "," << y;
        }
    DisposeMemImg(&image);
    EXPECT_EQ(buffer[0], 0xEE);   // caller-owned pixels survive the dispose
}

// Run-table bytes of row 0.
std::vector<uint8_t> FirstRowCodes(const MEMIMG &image)
{
    std::vector<uint8_t> codes;
    // The loop reads until a code of at least 0xC0, the row-end marker, and includes that marker.
    for (const uint8_t *p = image.body->runTable;; ++p) {
        codes.push_back(*p);
        if (*p >= 0xC0)
            return codes;
    }
}

TEST(MemImgRunTable, RowsOfRunsUpTo64Pixels)
{
    MEMIMG palette{};
    // Every pixel holds 9, the value passed in the fifth argument, so the 70-pixel row is a single
    // class split into runs of 64 (0x3F) and 6 (0x05).
    ASSERT_EQ(AllocateMemImg(&palette, 70, 2, -1, 9, MEMIMG_KIND_XRGB32, 1, 0, 1, nullptr), 0);
    std::memset(palette.pixels, 9, static_cast<size_t>(palette.body->pitch * 2));
    BuildMemImgRunTable(&palette);
    EXPECT_EQ(palette.body->runTableValid, 1);
    EXPECT_EQ(FirstRowCodes(palette), (std::vector<uint8_t>{0x3F, 0x05, 0xC0}));

    MEMIMG alpha{};
    ASSERT_EQ(AllocateMemImg(&alpha, 5, 1, -1, 0, MEMIMG_KIND_XRGB32, 0, 1, 1, nullptr), 0);
    const uint8_t alphas[] = {0, 0, 255, 128, 128};
    for (int x = 0; x < 5; ++x) {
        uint32_t v = 0x00804020u | static_cast<uint32_t>(alphas[x]) << 24;
        std::memcpy(alpha.pixels + 4 * x, &v, 4);
    }
    BuildMemImgRunTable(&alpha);
    // Alphas 0,0 give 0x01 (two pixels), 255 gives 0x40 (one) and 128,128 gives 0x81 (two), before
    // the end marker.
    EXPECT_EQ(FirstRowCodes(alpha), (std::vector<uint8_t>{0x01, 0x40, 0x81, 0xC0}));
    EXPECT_EQ(alpha.body->premultipliedValid, 1);
    // Premultiplied pixel of alpha 128: each byte * 128 >> 8, alpha kept.
    EXPECT_EQ(alpha.premultiplied[12], 0x20 * 128 >> 8);
    EXPECT_EQ(alpha.premultiplied[14], 0x80 * 128 >> 8);
    EXPECT_EQ(alpha.premultiplied[15], 128);

    // Drawing into the image makes its table stale.
    FillMemImgRectRaw(&alpha, nullptr, 0);
    // FillMemImgRectRaw clears runTableValid, so later blits do not use a table that no longer
    // matches the pixels.
    EXPECT_EQ(alpha.body->runTableValid, 0);
    DisposeMemImg(&palette);
    DisposeMemImg(&alpha);
}

TEST(MemImgScreen, UsesTheDefaultKind)
{
    SetMemImgDefaultScreenKind(MEMIMG_KIND_RGB565);
    MEMIMG screen;
    // CreateScreenMemImg clears the struct before use, so leftover bytes in it do not count as an
    // existing valid image.
    std::memset(&screen, 0x5A, sizeof(screen));   // garbage is cleared first
    ASSERT_EQ(CreateScreenMemImg(&screen, 10, 3, -1), 0);
    EXPECT_EQ(screen.body->pixelKind, MEMIMG_KIND_RGB565);
    // 10 RGB565 pixels need 20 bytes, but the pitch comes out as 32.
    EXPECT_EQ(screen.body->pitch, 32);
    EXPECT_EQ(screen.body->runTable, nullptr);
    DisposeMemImg(&screen);
}

}  // namespace
