// String drawing and width: a run of characters drawn from a font's cache
// texture through the graph draws, or composed from its memory cache into a
// software image, horizontally or turned for vertical text; measured the same way.

#include "font/font_record.h"

#include "core/memory/tracked_alloc.h"
#include "core/public_api.h"
#include "graphics/device/draw_settings.h"
#include "graphics/device/graphics_state.h"
#include "graphics/device/screen_request.h"
#include "graphics/draw/draw_front_end.h"
#include "graphics/graphs/graph_image_set.h"
#include "softraster/memimg/draw_state.h"
#include "softraster/memimg/memimg_blit.h"

#include <windows.h>

#include <climits>
#include <cmath>
#include <cstdint>

namespace Korvo {

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// A screen colour modulated by the bright colour, as 0xFFRRGGBB
static uint32_t ModulatedTextColour(int colour)
{
    int r, g, b;
    // Each channel of the screen colour is scaled by the matching channel of the bright colour
    // with integer division: red 200 under a bright red of 128 gives 200 * 128 / 255 = 100.
    UnpackScreenColor(colour, &r, &g, &b);
    uint32_t bright = Draw.brightColor;
    r = r * static_cast<int>((bright >> 16) & 0xFF) / 255;
    g = g * static_cast<int>((bright >> 8) & 0xFF) / 255;
    b = b * static_cast<int>(bright & 0xFF) / 255;
    // Alpha is always forced to 0xFF; only the low 24 bits carry colour.
    return 0xFF000000u | (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b);
}

// The packed colour in the screen's format without its always-set bits
static uint32_t ScreenPixelOf(uint32_t argb, int bits)
{
    // The 8-bit channels are packed into the screen's format and then masked to the depth: 32 bits
    // keep the low 24, 16 bits the low 16, any other depth the low 8.
    uint32_t packed = static_cast<uint32_t>(PackScreenColor((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF));
    return bits == 32 ? packed & 0x00FFFFFFu : (bits == 16 ? packed & 0xFFFFu : packed & 0xFFu);
}

static int CacheValueAt(const FontHandleRecord *font, int cellY, int gx, int gy)
{
    // The glyph's row starts at the cell's row plus gy, one memoryPitch per row.
    const uint8_t *row = font->memoryCache + static_cast<size_t>(cellY + gy) * font->memoryPitch;
    // A 1-bit cache packs eight pixels per byte with the most significant bit first (gx 10 reads
    // byte 1, shift 5); any other depth takes one byte per pixel.
    return font->memoryBits == 1 ? (row[gx >> 3] >> (7 - (gx & 7))) & 1 : row[gx];
}

// One glyph from the memory cache into a software image, clipped
static void ComposeGlyph(const FontHandleRecord *font, const GlyphCacheSlot *slot, MEMIMG *target, const RECT &clip,
                         int left, int top, int vertical, int transparent, uint32_t c, uint32_t k)
{
    // Turned text swaps the box's sides, so a glyph 8 wide and 12 high covers 12 columns and 8
    // rows.
    int boxWidth = vertical != 0 ? slot->height : slot->width;
    int boxHeight = vertical != 0 ? slot->width : slot->height;
    RECT box = {left, top, left + boxWidth, top + boxHeight};
    // The box is cut to the clip; an empty cut draws nothing.
    RECT area = {box.left > clip.left ? box.left : clip.left, box.top > clip.top ? box.top : clip.top,
                 box.right < clip.right ? box.right : clip.right, box.bottom < clip.bottom ? box.bottom : clip.bottom};
    if (area.left >= area.right || area.top >= area.bottom) {
        return;
    }
    int cellX, cellY;
    GlyphCellOrigin(font, slot->position, &cellX, &cellY);
    int bits = GetScreenBitsPerPixel();
    // 32 bits write 4 bytes per pixel, 16 bits write 2 only for font types up to 1 and 4
    // otherwise, and any other depth writes 1.
    int pixelBytes = bits == 32 ? 4 : (bits == 16 ? (font->type <= 1 ? 2 : 4) : 1);
    int pitch = target->body->pitch;
    for (int py = area.top; py < area.bottom; ++py) {
        uint8_t *row = target->pixels + static_cast<size_t>(py) * pitch;
        for (int px = area.left; px < area.right; ++px) {
            // Turned text: the glyph's top-left pixel lands at the box's top-right corner.
            int gx = vertical != 0 ? py - box.top : px - box.left;
            // With box.right 20, screen column 19 reads glyph row 0 and column 18 reads row 1, so
            // the glyph's rows run right to left.
            int gy = vertical != 0 ? box.right - 1 - px : py - box.top;
            uint32_t value = 0;
            // When the cache value yields no pixel, a transparent run leaves the target pixel as
            // it was; an opaque one writes 0.
            if (!TargetPixelOfCacheValue(font->type, bits, CacheValueAt(font, cellY, gx, gy), c, k, &value)) {
                if (transparent != 0) {
                    continue;
                }
                value = 0;
            }
            // Pixels are addressed as px * pixelBytes into the row, so the target's pixel size
            // must match pixelBytes.
            uint8_t *pixel = row + px * pixelBytes;
            if (pixelBytes == 4) {
                *reinterpret_cast<uint32_t *>(pixel) = value;
            } else if (pixelBytes == 2) {
                *reinterpret_cast<uint16_t *>(pixel) = static_cast<uint16_t>(value);
            } else {
                *pixel = static_cast<uint8_t>(value);
            }
        }
    }
}

// One glyph from the cache texture through the graph draws
static void DrawGlyphFromTexture(const FontHandleRecord *font, const GlyphCacheSlot *slot, int x, int y, double pen,
                                 int scaled, double scaleX, double scaleY, int vertical, uint32_t text, uint32_t edge)
{
    int cellX, cellY;
    GlyphCellOrigin(font, slot->position, &cellX, &cellY);
    // The source rectangle starts one pixel right of and below the cell origin.
    cellX += 1;
    cellY += 1;
    // Each plane sets its own bright colour; the caller's is put back after both planes.
    uint32_t savedBright = Draw.brightColor;
    // The edge plane comes first and exists only for outlined types (-1 skips it), so the text
    // plane is drawn over its outline.
    const int planes[2] = {IsOutlinedType(font->type) ? font->edgeGraph : -1, font->glyphGraph};
    const uint32_t colours[2] = {edge, text};
    for (int i = 0; i < 2; ++i) {
        if (planes[i] == -1) {
            continue;
        }
        SetDrawBrightPackedRGB(colours[i] & 0x00FFFFFFu);
        if (vertical != 0) {
            // Example at scale 1: x 100, cellHeight 16, drawOffsetY 3 and height 10 give right 113
            // and left 103; the glyph's width runs down the screen from y + pen + drawOffsetX.
            double right = x + scaleX * (font->cellHeight - slot->drawOffsetY);
            double left = right - scaleX * slot->height;
            double top = y + pen + scaleY * slot->drawOffsetX;
            double bottom = top + scaleY * slot->width;
            RECT savedArea = Draw.drawArea;
            // The clip area is narrowed to the glyph's columns plus one pixel each side, kept
            // inside the current area, and restored after the draw.
            RECT narrowed = {static_cast<int>(left) - 1, savedArea.top, static_cast<int>(right) + 1, savedArea.bottom};
            narrowed.left = narrowed.left < savedArea.left ? savedArea.left : narrowed.left;
            narrowed.right = narrowed.right > savedArea.right ? savedArea.right : narrowed.right;
            SetDrawClipArea(narrowed.left, narrowed.top, narrowed.right, narrowed.bottom);
            // A sub graph of the glyph's cell is made for this one draw and destroyed right after
            // it.
            int sub = CreateSubGraph(cellX, cellY, slot->width, slot->height, planes[i]);
            int filter = GetDrawFilterMode();
            // The filter mode is forced to 1 for the turned draw and then put back.
            SetDrawFilterMode(1);
            // The corners go from (right, top) down the right edge and back up the left edge, each
            // moved up and left by half a pixel.
            DrawGraphOnQuadF(static_cast<float>(right - 0.5), static_cast<float>(top - 0.5),
                             static_cast<float>(right - 0.5), static_cast<float>(bottom - 0.5),
                             static_cast<float>(left - 0.5), static_cast<float>(bottom - 0.5),
                             static_cast<float>(left - 0.5), static_cast<float>(top - 0.5), sub, 1);
            SetDrawFilterMode(filter);
            DestroyGraphHandle(sub, 0);
            SetDrawClipArea(savedArea.left, savedArea.top, savedArea.right, savedArea.bottom);
        } else if (scaled == 0) {
            // Unscaled, the pen is truncated to a whole pixel and the slot offsets are added as
            // they are.
            DrawGraphSourceRect(x + static_cast<int>(pen) + slot->drawOffsetX, y + slot->drawOffsetY, cellX, cellY,
                                slot->width, slot->height, planes[i], 1, 0);
        } else {
            // Scaled, the offsets and the glyph's size are scaled too and the pen keeps its
            // fraction.
            float x1 = static_cast<float>(x + pen + scaleX * slot->drawOffsetX);
            float y1 = static_cast<float>(y + scaleY * slot->drawOffsetY);
            DrawGraphSourceRectStretchedF(x1, y1, x1 + static_cast<float>(scaleX * slot->width),
                                          y1 + static_cast<float>(scaleY * slot->height), cellX, cellY, slot->width,
                                          slot->height, planes[i], 1);
        }
    }
    SetDrawBrightPackedRGB(savedBright);
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

int RenderTextRun(int draw, int x, int y, int scaled, double scaleX, double scaleY, const char *text, int colour,
                  MEMIMG *target, const RECT *clip, int transparent, int fontHandle, int edgeColour, int byteCount,
                  int vertical, int *sizeOut)
{
    // Runs of up to 256 characters use this static table; longer ones take a tracked block that is
    // freed after the loop.
    static GlyphCharEntry ShortEntries[256];
    FontHandleRecord *font = LookupFontRecord(fontHandle);
    // Returns -1 while drawing is suspended, before graphics have started, or for an unknown
    // handle.
    if (Draw.drawingSuspended != 0 || GraphicsState.started == 0 || font == nullptr) {
        return -1;
    }
    // Scale applies only with a texture cache and only when measuring or drawing scaled.
    if (font->textureCache == 0 || (draw != 0 && scaled == 0)) {
        scaleX = scaleY = 1.0;
    }
    // With topTrim 6 and scale 1 the trim is 6 / -2 = -3, so the run starts 3 pixels up, or left
    // when vertical; division truncates, so topTrim 5 gives -2.
    int trim = static_cast<int>(font->topTrim * scaleY) / -2;
    (vertical != 0 ? x : y) += trim;
    double step = vertical != 0 ? scaleY : scaleX;
    uint32_t textColour = ModulatedTextColour(colour);
    uint32_t edgeColourPacked = ModulatedTextColour(edgeColour);
    // Empty text reports the cell height across the line and 0 along it, draws nothing and returns
    // 0.
    if (text == nullptr || text[0] == '\0') {
        if (sizeOut != nullptr) {
            sizeOut[0] = vertical != 0 ? font->cellHeight : 0;
            sizeOut[1] = vertical != 0 ? 0 : font->cellHeight;
        }
        return 0;
    }
    int length = lstrlenA(text);
    // A byteCount of -1 takes the whole string; a byteCount can only shorten it.
    if (byteCount != -1 && byteCount < length) {
        length = byteCount;
    }
    GlyphCharEntry *entries = ShortEntries;
    GlyphCharEntry *block = nullptr;
    if (length >= 257) {
        block = static_cast<GlyphCharEntry *>(KORVO_TRACKED_ALLOC(sizeof(GlyphCharEntry) * length));
        if (block == nullptr) {
            return -1;
        }
        entries = block;
    }
    int count = 0;
    // The loop below runs over the count this call reports, not over length.
    CacheStringGlyphsToHandle(length, text, fontHandle, entries, &count);

    int bits = GetScreenBitsPerPixel();
    uint32_t c = ScreenPixelOf(textColour, bits);
    uint32_t k = ScreenPixelOf(edgeColourPacked, bits);
    double pen = 0.0;
    int result = 0;
    // Glyphs do not go through the program's blend graph; it is selected again after the run.
    const bool viaGraphDraws = draw != 0 && font->textureCache != 0;
    // The neutral selection has handle -1, which ResumeBlendGraph ignores, so runs that do not use
    // graph draws leave the blend graph alone.
    const BlendGraphSelection blendGraph = viaGraphDraws ? SuspendBlendGraph() : BlendGraphSelection{-1, 0, {0, 0}};
    for (int i = 0; i < count; ++i) {
        GlyphCodeEntry *code = &font->codes[GlyphCodeOf(entries[i])];
        // After a failure the loop breaks, so the blend graph is still resumed and the block still
        // freed before -1 is returned.
        if (code->cached == 0) {
            // The batch was full: this one comes alone.
            if (RasterizeGlyphsToCache(fontHandle, 1, &entries[i]) == nullptr || code->cached == 0) {
                AppendLogText("テキストキャッシュの作成に失敗しました");
                result = -1;
                break;
            }
        }
        const GlyphCacheSlot *slot = code->slot;
        // Blank glyphs and empty slots draw nothing but still move the pen.
        if (draw != 0 && !IsBlankGlyph(entries[i]) && (slot->width != 0 || slot->height != 0)) {
            if (font->textureCache != 0) {
                DrawGlyphFromTexture(font, slot, x, y, pen, scaled, scaleX, scaleY, vertical, textColour,
                                     edgeColourPacked);
            } else if (target != nullptr) {
                // Vertical, the left edge is x + cellHeight - drawOffsetY - height, the same
                // column the texture path gets from right - height at scale 1.
                int left = vertical != 0 ? x + font->cellHeight - slot->drawOffsetY - slot->height
                                         : x + static_cast<int>(pen) + slot->drawOffsetX;
                int top = vertical != 0 ? y + static_cast<int>(pen) + slot->drawOffsetX : y + slot->drawOffsetY;
                // The clip is dereferenced here, so a caller passing a target must pass a clip.
                ComposeGlyph(font, slot, target, *clip, left, top, vertical, transparent, c, k);
            }
        }
        // With advance 12, spacing 2 and a step of 1.5, each glyph moves the pen by 21.
        pen += (slot->advance + font->spacing) * step;
    }
    ResumeBlendGraph(blendGraph);
    if (block != nullptr) {
        TrackedFree(block);
    }
    if (result != 0) {
        return -1;
    }
    // The run length is the truncated pen; the size gives it along the line and the cell height
    // across it.
    int run = static_cast<int>(pen);
    if (sizeOut != nullptr) {
        sizeOut[0] = vertical != 0 ? font->cellHeight : run;
        sizeOut[1] = vertical != 0 ? run : font->cellHeight;
    }
    return run;
}

static int DrawTextViaTextureCache(int fontHandle, const char *text, int x, int y, int colour, int edgeColour,
                                   int vertical)
{
    FontHandleRecord *font = LookupFontRecord(fontHandle);
    if (font == nullptr || font->glyphGraph == -1) {
        return 0;
    }
    // The cache texture is restored before drawing from it.
    RestoreFontCacheTexture(fontHandle, 0);
    // The whole string is drawn unscaled and transparent; the run's result is not passed on, so
    // this always returns 0.
    RenderTextRun(1, x, y, 0, 1.0, 1.0, text, colour, nullptr, &Draw.drawArea, 1, fontHandle, edgeColour, -1,
                  vertical, nullptr);
    return 0;
}

// Takes y before x; the only caller passes them in that order.
static int DrawTextViaMemoryCache(int fontHandle, int y, int x, const char *text, int colour, int edgeColour,
                                  int vertical)
{
    FontHandleRecord *font = LookupFontRecord(fontHandle);
    MEMIMG *screen = GetDrawTargetMemImg();
    if (font == nullptr || screen == nullptr) {
        return 0;
    }
    int box[2] = {0, 0};
    // The first pass draws nothing and only measures the run into box.
    RenderTextRun(0, 0, 0, 0, 1.0, 1.0, text, colour, nullptr, nullptr, 1, fontHandle, edgeColour, -1, vertical, box);
    bool smoothed = IsSmoothedType(font->type);
    // Smoothed fonts always use a work image; others do so only under a blend mode other than 0 or
    // mode 1 with parameter 255.
    bool temporary = (Draw.blendMode != 0 || smoothed) && (smoothed || Draw.blendMode != 1 || Draw.blendParam != 255);
    if (!temporary) {
        RenderTextRun(1, x, y, 0, 1.0, 1.0, text, colour, screen, &Draw.drawArea, 1, fontHandle, edgeColour, -1,
                      vertical, nullptr);
        return 0;
    }
    if (box[0] <= 0 || box[1] <= 0) {
        return 0;
    }
    // The run is composed alone, then blended onto the screen in the current blend mode.
    // It starts half the top trim above y (left of x when vertical), as on the direct
    // path: the work image reaches that far too, or those rows are cut off.
    const int lead = font->topTrim / 2;
    // The work image grows by the lead on the side the trim moves the run, and starts that much
    // earlier.
    const int workWidth = box[0] + (vertical != 0 ? lead : 0);
    const int workHeight = box[1] + (vertical != 0 ? 0 : lead);
    const int64_t left = static_cast<int64_t>(x) - (vertical != 0 ? lead : 0);
    const int64_t top = static_cast<int64_t>(y) - (vertical != 0 ? 0 : lead);
    // The sums are done in 64 bits so that x or y near the limits of int cannot overflow.
    if (left < INT_MIN || top < INT_MIN || left + workWidth > INT_MAX || top + workHeight > INT_MAX) {
        return 0; // a run that reaches past int's range lies wholly off the screen
    }
    const int workX = static_cast<int>(left);
    const int workY = static_cast<int>(top);
    MEMIMG work = {};
    int bits = GetScreenBitsPerPixel();
    MemImgPixelKind kind = bits == 32 ? MEMIMG_KIND_XRGB32 : MEMIMG_KIND_RGB565;
    if (CreateWorkMemImg(&work, workWidth, workHeight, kind, smoothed ? 1 : 0) != 0) {
        return -1;
    }
    uint32_t key = 0;
    if (!smoothed) {
        uint32_t c = ScreenPixelOf(ModulatedTextColour(colour), bits);
        uint32_t k = ScreenPixelOf(ModulatedTextColour(edgeColour), bits);
        // The key is the smallest value differing from both the text and the edge pixel: c 0 and k
        // 1 give key 2.
        while (key == c || key == k) {
            ++key;
        }
        work.body->transparentColor = key;
    }
    RECT whole = {0, 0, workWidth, workHeight};
    // The work image starts filled with the key (0 for smoothed fonts), so pixels no glyph touches
    // are left out of the blit.
    FillMemImgRectRaw(&work, &whole, key);
    // Example: topTrim 6 gives lead 3, so the run is asked for at work row 3 and its own trim of
    // -3 puts it on row 0.
    RenderTextRun(1, x - workX, y - workY, 0, 1.0, 1.0, text, colour, &work, &whole, 1, fontHandle, edgeColour, -1,
                  vertical, nullptr);
    // The blit is clipped to the work image's place inside the draw area; the clip is reset to the
    // draw area afterwards.
    RECT onScreen = {workX, workY, workX + workWidth, workY + workHeight};
    onScreen.left = onScreen.left < Draw.drawArea.left ? Draw.drawArea.left : onScreen.left;
    onScreen.top = onScreen.top < Draw.drawArea.top ? Draw.drawArea.top : onScreen.top;
    onScreen.right = onScreen.right > Draw.drawArea.right ? Draw.drawArea.right : onScreen.right;
    onScreen.bottom = onScreen.bottom > Draw.drawArea.bottom ? Draw.drawArea.bottom : onScreen.bottom;
    SetMemImgClipRect(&onScreen);
    uint32_t bright = Draw.brightColor;
    // The text colours already carry the bright colour, so the blit runs under white to avoid
    // applying it twice.
    SetMemImgBrightColor(0xFFFFFF);
    // Text does not go through the blend graph, as on the Direct3D road.
    BlendBlitMemImg(screen, &work, workX, workY, 1, nullptr);
    SetMemImgBrightColor(bright);
    SetMemImgClipRect(&Draw.drawArea);
    DisposeMemImg(&work);
    return 0;
}

int DrawTextToHandle(int x, int y, const char *text, int colour, int fontHandle, int edgeColour, int vertical)
{
    // Empty text or suspended drawing does nothing and reports success.
    if (text == nullptr || text[0] == '\0' || Draw.drawingSuspended != 0) {
        return 0;
    }
    FontHandleRecord *font = LookupFontRecord(fontHandle);
    if (font == nullptr) {
        AppendLogText("フォントハンドル値が異常です\n");
        return -1;
    }
    WaitWhileAppInactive();
    // The texture path needs both a texture cache and a glyph graph; otherwise the memory cache
    // composes the run.
    bool viaTexture = font->textureCache != 0 && font->glyphGraph != -1;
    bool emulate = viaTexture && SubtractEmulationNeeded(true);
    auto drawRun = [&]() {
        return viaTexture ? DrawTextViaTextureCache(fontHandle, text, x, y, colour, edgeColour, vertical)
                          : DrawTextViaMemoryCache(fontHandle, y, x, text, colour, edgeColour, vertical);
    };
    // Without emulation or a mask screen the run is drawn at once with no affected area.
    if (!emulate && IsMaskScreenEnabled() == 0) {
        return drawRun();
    }
    // Example: y 100, topTrim 6 and size 16 give rows 97 to 116 from x to the draw area's right
    // edge; vertical text swaps the axes the same way.
    int t = font->topTrim / 2;
    RECT affected;
    if (vertical == 0) {
        if (x >= Draw.drawArea.right) {
            return 0;
        }
        affected = {x, y - t, Draw.drawArea.right, y - t + font->size + 3};
    } else {
        // A run starting at or past the draw area's right edge draws nothing and returns 0.
        if (x + t >= Draw.drawArea.right) {
            return 0;
        }
        affected = {x + t, y, x + t + font->size + 3, Draw.drawArea.bottom};
    }
    // The back end gets the affected area and calls drawRun itself.
    return RunDrawBackEnd(affected, emulate, drawRun);
}

} // namespace Korvo
