// Text drawn through the library on Wine's Direct3D device and on the software
// road: the ink of a string stays inside its measured box, the measured width is
// the sum of the glyph advances, and a picture of it is written for a look; on
// Direct3D the new glyphs of a string reach the cache texture in one transfer.

#include "font/font_record.h"

#include "core/public_api.h"
#include "graphics/device/graphics_state.h"
#include "graphics/device/win32/d3d_objects.h"
#include "graphics/graphs/graph_record.h"
#include "graphics/public_api.h"
#include "tests/graphics/png_sheet.h"
#include "tests/graphics/win32/device/library_session.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace Korvo;

namespace {

constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;
const char kStageText[] = "ステージ1";

std::vector<uint32_t> ReadScreen()
{
    return GraphicsTest::ReadScreenPixels(kScreenWidth, kScreenHeight, 0);
}

// A part of the screen, each pixel made scale x scale, as an RGB PNG file
void WritePng(const std::string &path, const std::vector<uint32_t> &screen, RECT part, int scale)
{
    const int width = (part.right - part.left) * scale, height = (part.bottom - part.top) * scale;
    ASSERT_TRUE(GraphTest::WriteRgbPng(path, width, height, [&](int x, int y) {
        return screen[(part.top + y / scale) * kScreenWidth + part.left + x / scale];
    }));
}

int SumOfAdvances(int fontHandle, const char *text)
{
    FontHandleRecord *font = LookupFontRecord(fontHandle);
    GlyphCharEntry entries[64];
    int count = 0;
    CacheStringGlyphsToHandle(-1, text, fontHandle, entries, &count);
    int sum = 0;
    for (int i = 0; i < count; ++i) {
        sum += font->codes[GlyphCodeOf(entries[i])].slot->advance + font->spacing;
    }
    return sum;
}

TEST(StageText, InkStaysInTheMeasuredBoxOnBothRoads)
{
    for (bool direct3D : {true, false}) {
        SCOPED_TRACE(direct3D ? "Direct3D" : "software");
        ASSERT_EQ(GraphicsTest::StartLibraryOnRoad(direct3D, "KorvoFontTest", kScreenWidth, kScreenHeight), 0);
        ASSERT_EQ(GraphicsState.direct3DModeActive != 0, direct3D);
        SelectDrawTarget(-2); // the back screen
        ClearDrawScreen();
        SetStandardFontPixelSize(30);
        int font = GetStandardFontHandle();
        ASSERT_EQ(GetFontPixelSizeToHandle(font), 30);
        EXPECT_EQ(LookupFontRecord(font)->textureCache, direct3D ? 1 : 0);

        ASSERT_EQ(DrawTextWithStandardFont(645, 110, kStageText, PackScreenColor(255, 255, 255), 0), 0);
        int box[2] = {0, 0};
        int width = RenderTextRun(0, 0, 0, 0, 1.0, 1.0, kStageText, 0, nullptr, nullptr, 1, font, 0, -1, 0, box);
        EXPECT_EQ(width, box[0]);
        EXPECT_EQ(width, SumOfAdvances(font, kStageText));
        EXPECT_GT(width, 4 * 30 - 10); // four full-width characters and a digit

        // The run starts half the font's top trim above y, where its box is.
        int top = 110 - LookupFontRecord(font)->topTrim / 2;
        std::vector<uint32_t> screen = ReadScreen();
        const uint32_t background = GraphicsTest::kBackgroundRed << 16 | GraphicsTest::kBackgroundGreen << 8 |
                                    GraphicsTest::kBackgroundBlue;
        int inside = 0, outside = 0;
        for (int y = 0; y < kScreenHeight; ++y) {
            for (int x = 0; x < kScreenWidth; ++x) {
                if (screen[y * kScreenWidth + x] == background) {
                    continue;
                }
                bool inBox = x >= 645 && x < 645 + box[0] && y >= top && y < top + box[1];
                (inBox ? inside : outside) += 1;
            }
        }
        EXPECT_GT(inside, 200);
        EXPECT_EQ(outside, 0);
        RECT part = {600, 90, 800, 160};
        WritePng(direct3D ? "stage_text_direct3d.png" : "stage_text_software.png", screen, part, 3);
        ASSERT_EQ(ShutdownLibrary(), 0);
    }
}

// Transfers into the cache texture: locks of the texture itself (a managed one)
// and device copies into it (one in the default pool, through a staging texture).
int CacheTextureLocks = 0;
int CacheTextureCopies = 0;
K_IDirect3DTexture9 *CacheTexture = nullptr;
decltype(K_IDirect3DTexture9Vtbl::LockRect) PlainLockRect = nullptr;
decltype(K_IDirect3DDevice9Vtbl::UpdateTexture) PlainUpdateTexture = nullptr;

HRESULT STDMETHODCALLTYPE CountedLockRect(K_IDirect3DTexture9 *self, UINT level, K_D3DLOCKED_RECT *locked,
                                          const RECT *rect, DWORD flags)
{
    CacheTextureLocks += self == CacheTexture ? 1 : 0;
    return PlainLockRect(self, level, locked, rect, flags);
}

HRESULT STDMETHODCALLTYPE CountedUpdateTexture(K_IDirect3DDevice9 *self, K_IDirect3DBaseTexture9 *source,
                                               K_IDirect3DBaseTexture9 *destination)
{
    CacheTextureCopies += destination == reinterpret_cast<K_IDirect3DBaseTexture9 *>(CacheTexture) ? 1 : 0;
    return PlainUpdateTexture(self, source, destination);
}

// Put `value` into a method slot of the platform's own table: the platform
// knows its objects by their table, so an object cannot be given another.
template <typename Method> Method SwapMethod(const Method *slot, Method value)
{
    DWORD protection = 0;
    Method *writable = const_cast<Method *>(slot);
    if (!VirtualProtect(writable, sizeof(Method), PAGE_EXECUTE_READWRITE, &protection)) {
        return nullptr;
    }
    Method old = *writable;
    *writable = value;
    VirtualProtect(writable, sizeof(Method), protection, &protection);
    return old;
}

TEST(StageText, TheNewGlyphsOfAStringReachTheCacheTextureInOneTransfer)
{
    // Each transfer waits for the device to finish the draws queued before it:
    // one per glyph stalled a busy machine's frame for most of a second.
    ASSERT_EQ(GraphicsTest::StartLibraryOnRoad(true, "KorvoFontTest", kScreenWidth, kScreenHeight), 0);
    ASSERT_EQ(GraphicsState.direct3DModeActive, 1);
    const char line[] = "ステージ1 開始まであと10秒です！！。"; // 20 characters, 19 glyphs and a space
    for (int type : {FontPlain, FontEdge, FontSmoothed}) {
        SCOPED_TRACE(type);
        const int font = CreateFontHandleWithSettings(nullptr, nullptr, 24, -1, type, -1, -1, 0, -1, 0);
        ASSERT_NE(font, -1);
        ASSERT_EQ(DrawTextToHandle(10, 10, "a", PackScreenColor(255, 255, 255), font, 0, 0), 0); // makes the cache
        const GraphRecord *graph = GetGraphRecord(LookupFontRecord(font)->glyphGraph, 0);
        ASSERT_NE(graph, nullptr);
        CacheTexture = graph->imageSet->pieces[0].texture;
        PlainLockRect = SwapMethod(&CacheTexture->lpVtbl->LockRect, CountedLockRect);
        PlainUpdateTexture = SwapMethod(&D3DObjects.device->lpVtbl->UpdateTexture, CountedUpdateTexture);
        ASSERT_NE(PlainLockRect, nullptr);
        ASSERT_NE(PlainUpdateTexture, nullptr);
        CacheTextureLocks = CacheTextureCopies = 0;
        EXPECT_EQ(DrawTextToHandle(10, 50, line, PackScreenColor(255, 255, 255), font, 0, 0), 0);
        SwapMethod(&CacheTexture->lpVtbl->LockRect, PlainLockRect);
        SwapMethod(&D3DObjects.device->lpVtbl->UpdateTexture, PlainUpdateTexture);
        EXPECT_EQ(CacheTextureLocks + CacheTextureCopies, 1);
    }
    ASSERT_EQ(ShutdownLibrary(), 0);
}

} // namespace
