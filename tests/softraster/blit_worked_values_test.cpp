// Worked values of the pixel rules as fixed oracles: one source pixel over one
// destination pixel, through each path that has its own rule.
#include <gtest/gtest.h>

#include <cstring>

#include "softraster/memimg/draw_state.h"
#include "softraster/memimg/memimg_blit.h"

using namespace Korvo;

namespace {

// Holds a one-row source and destination for a single pixel rule; the constructor allocates both
// and the destructor disposes them, so each test's images end with its scope.
struct OnePixel {
    MEMIMG src{};
    MEMIMG dst{};
    OnePixel(MemImgPixelKind kind, int palette, int alpha, int width = 1)
    {
        // Pitch -1 lets AllocateMemImg choose the pitch, and palette and alpha come from the
        // arguments, while the destination is always allocated with both off.
        AllocateMemImg(&src, width, 1, -1, 0, kind, palette, alpha, 1, nullptr);
        AllocateMemImg(&dst, width, 1, -1, 0, kind, 0, 0, 0, nullptr);
        // Set on every source after allocation, whether or not it has a palette.
        src.body->paletteCount = 256;
    }
    ~OnePixel()
    {
        DisposeMemImg(&src);
        DisposeMemImg(&dst);
    }
    // Copies only the pixel's byte count from the start of v, so on a little-endian host a
    // narrower pixel takes v's low bytes.
    void SetSource(int x, uint32_t v) { std::memcpy(src.pixels + x * MemImgBytesPerPixel(src.body), &v, MemImgBytesPerPixel(src.body)); }
    void SetDest(int x, uint32_t v) { std::memcpy(dst.pixels + x * MemImgBytesPerPixel(dst.body), &v, MemImgBytesPerPixel(dst.body)); }
    // Reads the same byte count into a zeroed word, so the bytes above a narrow pixel come back as
    // 0.
    uint32_t Dest(int x = 0) const
    {
        uint32_t v = 0;
        std::memcpy(&v, dst.pixels + x * MemImgBytesPerPixel(dst.body), MemImgBytesPerPixel(dst.body));
        return v;
    }
    // The entry width follows pixelKind: 4 bytes for a nonzero kind and 2 for kind 0.
    void SetPalette(int index, uint32_t v)
    {
        std::memcpy(src.body->paletteBlock + index * (src.body->pixelKind ? 4 : 2), &v, src.body->pixelKind ? 4 : 2);
    }
    // Plain blit at (0,0) with the given flag; runTable chooses whether the table is in force.
    void Blit(int flag, bool runTable = false)
    {
        // SetSource writes pixels directly and leaves runTableValid as it was, so a table from an
        // earlier call would still be in force; clearing the flag sends the blit down the
        // per-pixel paths.
        if (runTable)
            BuildMemImgRunTable(&src);
        else
            src.body->runTableValid = 0;
        BlendBlitMemImg(&dst, &src, 0, 0, flag, nullptr);
    }
    // Mirrored stretch of the same size: the stretched loops, not the plain hand-off.
    void Stretch(int flag)
    {
        // Left is the source width and right is 0, so the destination span runs backwards over the
        // same width as the source.
        const int rect[4] = {src.width, 0, 0, 1};
        StretchBlendBlitMemImg(&dst, &src, rect, flag, nullptr);
    }
};

// The state set here is global, so each test starts from a 100 by 100 clip that covers its images,
// bright colour 0xFFFFFF and the MMX override at 0.
class WorkedValues : public ::testing::Test {
protected:
    void SetUp() override
    {
        BuildMemImgLookupTables();
        RECT clip = {0, 0, 100, 100};
        SetMemImgClipRect(&clip);
        // Tests that change the bright colour use the difference from this baseline to move the
        // blit off its copy loop.
        SetMemImgBrightColor(0xFFFFFF);
        SetMemImgMmxOverride(0);
    }
    // Puts the override back to -1, so a 0 or 1 forced by a test does not outlive it.
    void TearDown() override { SetMemImgMmxOverride(-1); }
};

TEST_F(WorkedValues, AlphaSource32Copy)
{
    OnePixel t(MEMIMG_KIND_XRGB32, 0, 1);
    SetMemImgBlendState(0, 0);
    t.SetSource(0, 0x00FFFFFF);   // alpha 0
    t.SetDest(0, 0x11223344);
    t.Blit(1);
    EXPECT_EQ(t.Dest(), 0x11223344u);
    t.SetSource(0, 0xFF123456);
    t.Blit(1);
    EXPECT_EQ(t.Dest(), 0xFF123456u);   // whole pixel, byte 3 included
    t.SetSource(0, 0x80FF0000);
    t.SetDest(0, 0x77000000);
    t.Blit(2);
    // Source red 0xFF at alpha 0x80 = 128 over red 0: (0 * 256 + 255 * 128) >> 8 = 32640 >> 8 =
    // 127 = 0x7F. With flag 2 the destination's byte 3 (0x77) stays, whereas flag 1 copied the
    // whole pixel.
    EXPECT_EQ(t.Dest(), 0x777F0000u);   // (0 * 256 + 255 * 128) >> 8 in red
    t.SetSource(0, 0x00FF00FF);
    t.Blit(0);
    EXPECT_EQ(t.Dest(), 0x00FF00FFu);   // flag off: copied whole, alpha ignored
    // A bright colour other than 0xFFFFFF makes the flag-0 blit that just copied the whole pixel
    // weigh it by its alpha instead.
    SetMemImgBrightColor(0xFEFEFE);
    t.SetDest(0, 0x01020304);
    t.Blit(0);
    EXPECT_EQ(t.Dest(), 0x01020304u);   // with bright on it is weighted by alpha 0
}

TEST_F(WorkedValues, RunTablePixels32)
{
    OnePixel t(MEMIMG_KIND_XRGB32, 0, 1);
    SetMemImgBlendState(0, 0);
    t.SetSource(0, 0xFF123456);
    t.Blit(1, true);
    EXPECT_EQ(t.Dest(), 0xFF123456u);
    t.SetSource(0, 0x80123456);
    t.SetDest(0, 0);
    t.Blit(1, true);
    // Each channel is the source premultiplied by alpha 128 over a zero destination: 0x12 * 128 >>
    // 8 = 9, 0x34 gives 0x1A and 0x56 gives 0x2B. Byte 3 ends at 0, not the source's 0x80.
    EXPECT_EQ(t.Dest(), 0x00091A2Bu);
}

TEST_F(WorkedValues, Multiply32ZeroAlphaBlackens)
{
    OnePixel t(MEMIMG_KIND_XRGB32, 0, 1);
    SetMemImgBlendState(4, 0);
    // With this state, an alpha-0 source blackens the colour bytes under flags 0 and 2 but keeps
    // the destination's byte 3 (0x55).
    t.SetSource(0, 0x00FFFFFF);
    for (int flag : {0, 2}) {
        t.SetDest(0, 0x55AABBCC);
        t.Blit(flag);
        EXPECT_EQ(t.Dest(), 0x55000000u) << flag;
    }
    t.SetDest(0, 0x55AABBCC);
    t.Stretch(1);   // the stretched blit skips alpha 0 when keyed
    EXPECT_EQ(t.Dest(), 0x55AABBCCu);
}

TEST_F(WorkedValues, HalvingAgainstInterpolation32)
{
    // A palette source: the pixel written next is index 1, whose entry is 0x000101.
    OnePixel t(MEMIMG_KIND_XRGB32, 1, 0);
    t.SetPalette(1, 0x000101);
    t.SetSource(0, 1);
    SetMemImgBlendState(1, 128);
    t.SetDest(0, 0x000101);
    t.Blit(0);
    // At parameter 128 each value loses its low bit when it is halved, so green and blue 1 over 1
    // give 0.
    EXPECT_EQ(t.Dest(), 0u);
    SetMemImgBlendState(1, 127);
    t.SetDest(0, 0x000101);
    t.Blit(0);
    // At 127 the rule interpolates instead, and 1 blended with 1 stays 1.
    EXPECT_EQ(t.Dest(), 0x000101u);
    SetMemImgBlendState(1, 128);
    t.SetDest(0, 0x000101);
    t.Stretch(0);   // the stretched blit interpolates
    EXPECT_EQ(t.Dest(), 0x000101u);
}

TEST_F(WorkedValues, AddLowBitTerm32)
{
    OnePixel t(MEMIMG_KIND_XRGB32, 1, 0);
    t.SetPalette(1, 0x000000);
    t.SetSource(0, 1);
    SetMemImgBlendState(2, 255);
    // Adding the black entry at 255 still clears the destination's green 1, so that low bit is
    // lost on the non-MMX path; at 254 it survives.
    t.SetDest(0, 0x000100);
    t.Blit(0);
    EXPECT_EQ(t.Dest(), 0u);             // without MMX: no low-bit term
    SetMemImgBlendState(2, 254);
    t.SetDest(0, 0x000100);
    t.Blit(0);
    EXPECT_EQ(t.Dest(), 0x000100u);
    SetMemImgMmxOverride(1);
    SetMemImgBlendState(2, 255);
    t.SetPalette(1, 0x01F0F0F0);
    // Every byte saturates: 0xF0 + 0x20, 0xF0 + 0x30 and 0xF0 + 0x40 all pass 0xFF, and byte 3
    // gives 0x01 + 0xFF = 0x100, which clips to 0xFF.
    t.SetDest(0, 0xFF203040);
    t.Blit(0);
    EXPECT_EQ(t.Dest(), 0xFFFFFFFFu);    // bytewise saturation, byte 3 included
}

TEST_F(WorkedValues, SubtractWithParameterZero32)
{
    OnePixel t(MEMIMG_KIND_XRGB32, 1, 0);
    t.SetSource(0, 1);
    SetMemImgBlendState(3, 0);
    t.SetDest(0, 0x12345678);
    t.Blit(0);
    EXPECT_EQ(t.Dest(), 0x00345678u);   // subtracting 0 clears byte 3 alone
    t.SetDest(0, 0x12345678);
    // The run-table path gives the same result as the per-pixel one for parameter 0.
    t.Blit(1, true);
    EXPECT_EQ(t.Dest(), 0x00345678u);
    OnePixel direct(MEMIMG_KIND_XRGB32, 0, 0);
    direct.SetDest(0, 0x12345678);
    direct.Blit(0);
    EXPECT_EQ(direct.Dest(), 0x12345678u);   // direct sources refuse p = 0
}

TEST_F(WorkedValues, BytewiseSubtractKeepsByte3OnlyWithMmx)
{
    OnePixel t(MEMIMG_KIND_XRGB32, 0, 0);
    SetMemImgBlendState(3, 255);
    t.SetSource(0, 0x00102030);
    t.SetDest(0, 0x80405060);
    // With MMX forced each byte subtracts on its own: 0x40 - 0x10, 0x50 - 0x20 and 0x60 - 0x30 are
    // all 0x30, and 0x80 - 0x00 keeps byte 3.
    SetMemImgMmxOverride(1);
    t.Stretch(0);
    EXPECT_EQ(t.Dest(), 0x80303030u);
    t.SetDest(0, 0x80405060);
    SetMemImgMmxOverride(0);
    t.Stretch(0);
    EXPECT_EQ(t.Dest(), 0x00303030u);   // packed form: the same differences, byte 3 cleared
}

TEST_F(WorkedValues, PaletteKeyAbove255)
{
    OnePixel t(MEMIMG_KIND_XRGB32, 1, 0, 2);
    // The key 0x105 has low byte 5, the index drawn, so only a loop comparing the low byte treats
    // the pixel as transparent.
    t.src.body->transparentColor = 0x105;
    t.SetPalette(5, 0x00ABCDEF);
    t.SetSource(0, 0x0505);
    SetMemImgBlendState(0, 0);
    t.SetDest(0, 7);
    t.SetDest(1, 7);
    t.Blit(2);   // the copy loop compares the low byte
    EXPECT_EQ(t.Dest(0), 7u);
    SetMemImgBrightColor(0x808080);
    t.Blit(2);   // the per-pixel loops compare the whole value
    EXPECT_NE(t.Dest(0), 7u);
}

TEST_F(WorkedValues, Rules16)
{
    OnePixel t(MEMIMG_KIND_RGB565, 0, 0);
    SetMemImgBlendState(1, 128);
    t.SetSource(0, 0x0001);
    t.SetDest(0, 0x0001);
    t.Blit(0);
    EXPECT_EQ(t.Dest(), 0x0000u);        // halving
    t.SetDest(0, 0x0001);
    t.Blit(1, true);
    EXPECT_EQ(t.Dest(), 0x0001u);        // run table: d + SLerp(128, 0)
    SetMemImgBlendState(1, 127);
    t.SetDest(0, 0x0001);
    t.Blit(0);
    EXPECT_EQ(t.Dest(), 0x0001u);        // Lerp6(31, 1, 1)
    SetMemImgBlendState(1, 253);
    t.SetSource(0, 0xF81F);
    t.SetDest(0, 0x07E0);
    t.Blit(0);
    EXPECT_EQ(t.Dest(), 0xF81Fu);        // block 63 gives the source

    SetMemImgBlendState(4, 0);
    t.SetSource(0, 0xFFFF);
    t.SetDest(0, 0xFFFF);
    t.Blit(0);
    // 0xFFFF over itself loses one in each field: red and blue 31 become 30, and green 63 becomes
    // 62.
    EXPECT_EQ(t.Dest(), (30u << 11) | (62u << 5) | 30u);

    SetMemImgBlendState(1, 128);
    t.SetSource(0, 31u << 11);
    t.SetDest(0, 0);
    t.Stretch(0);
    // The stretched step truncates toward zero from the destination, so half of 31 is 15. Here 0 +
    // 15 = 15, and the reverse case below gives 31 - 15 = 16.
    EXPECT_EQ(t.Dest() >> 11, 15u);
    t.SetSource(0, 0);
    t.SetDest(0, 31u << 11);
    t.Stretch(0);
    EXPECT_EQ(t.Dest() >> 11, 16u);
}

TEST_F(WorkedValues, Add16PairDropsTheLowBit)
{
    // Two pixels wide, so both destination words, each green 1 (0x0020), pass through the loop
    // together. At 255 both drop to 0.
    OnePixel t(MEMIMG_KIND_RGB565, 0, 0, 2);
    SetMemImgBlendState(2, 255);
    t.SetSource(0, 0);
    t.SetSource(1, 0);
    t.SetDest(0, 0x0020);
    t.SetDest(1, 0x0020);
    t.Blit(0);
    EXPECT_EQ(t.Dest(0), 0u);
    EXPECT_EQ(t.Dest(1), 0u);
    SetMemImgBlendState(2, 254);
    t.SetDest(0, 0x0020);
    t.Blit(0);
    EXPECT_EQ(t.Dest(0), 0x0020u);
}

TEST_F(WorkedValues, Subtract16)
{
    // Palette source at parameter 0, with key 9 and a pixel of index 0, so the pixel is not keyed
    // out.
    OnePixel palette(MEMIMG_KIND_RGB565, 1, 0);
    SetMemImgBlendState(3, 0);
    palette.src.body->transparentColor = 9;
    palette.SetSource(0, 0);
    palette.SetDest(0, 0xB07D);
    palette.Blit(0);
    EXPECT_EQ(palette.Dest(), 0xB07Du);   // subtracting 0 changes nothing
    palette.SetDest(0, 0xB07D);
    palette.Blit(1, true);
    EXPECT_EQ(palette.Dest(), 0xB07Du);
    OnePixel direct(MEMIMG_KIND_RGB565, 0, 0);
    direct.SetDest(0, 0xB07D);
    direct.Blit(1, true);
    EXPECT_EQ(direct.Dest(), 0xB07Du);
    SetMemImgBlendState(3, 255);
    direct.SetSource(0, 0x1234);
    direct.SetDest(0, 0x1234);
    // At 255, equal source and destination subtract to 0 in every field.
    direct.Stretch(0);
    EXPECT_EQ(direct.Dest(), 0u);
}

TEST_F(WorkedValues, AlphaSource16)
{
    OnePixel t(MEMIMG_KIND_RGB565, 0, 1);
    SetMemImgBlendState(4, 0);
    t.SetSource(0, 0x0000FFFF);          // alpha 0
    t.SetDest(0, 0xFFFF);
    // An alpha-0 source blackens the destination under flag 2, as in the 32-bit case.
    t.Blit(2);
    EXPECT_EQ(t.Dest(), 0u);
    t.SetDest(0, 0xFFFF);
    t.Blit(1, true);
    EXPECT_EQ(t.Dest(), 0xFFFFu);        // the run table skips it

    SetMemImgBlendState(11, 255);
    t.SetSource(0, 0x00FF0420);          // green 33, alpha 255
    t.SetDest(0, 0x07C0);                // green 62
    t.Blit(0);
    // Green 33 over 62 at alpha 255: flag 0 gives 0x0400 (green 32) and flag 2 below gives 0x03E0
    // (green 31), so the two paths differ by one.
    EXPECT_EQ(t.Dest(), 0x0400u);
    t.SetDest(0, 0x07C0);
    t.Blit(2);
    EXPECT_EQ(t.Dest(), 0x03E0u);

    SetMemImgBlendState(0, 0);
    t.SetSource(0, 0x00FFF800);          // red 31, alpha 255
    t.SetDest(0, 0);
    t.Stretch(0);
    // Red 31 at alpha 255 over 0: the stretch with flag 0 gives 30, and with flag 1 below it gives
    // the full 31.
    EXPECT_EQ(t.Dest() >> 11, 30u);
    t.SetDest(0, 0);
    t.Stretch(1);
    EXPECT_EQ(t.Dest() >> 11, 31u);
}

TEST_F(WorkedValues, RefusedModesDrawNothing)
{
    OnePixel t(MEMIMG_KIND_XRGB32, 0, 0);
    t.SetSource(0, 0x00FFFFFF);
    // Each of these modes leaves the destination unchanged through both the plain and the
    // stretched blit.
    for (int mode : {5, 7, 9, 12, -1, -100}) {
        SetMemImgBlendState(mode, 255);
        t.SetDest(0, 0x01020304);
        t.Blit(0);
        t.Stretch(0);
        EXPECT_EQ(t.Dest(), 0x01020304u) << mode;
    }
}

}  // namespace
