// Glyph rasterising: characters fetched from the system font with
// GetGlyphOutlineA into the next cells of a font's cache, the cache texture's
// creation and restoration, and the collection of a string's missing characters.

#include "font/font_record.h"

#include "core/public_api.h"
#include "core/log/fatal_error.h"
#include "core/memory/tracked_alloc.h"
#include "graphics/device/draw_settings.h"
#include "graphics/device/main_thread_call.h"
#include "graphics/graphs/graph_image_set.h"
#include "graphics/graphs/graph_record.h"
#include "graphics/device/graphics_state.h"

#include <windows.h>

#include <cstring>
#include <vector>

namespace Korvo {

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// The graph calls' async context for a font build: non-null on a load worker,
// which sends their device work to the main thread.
static void *GraphContextOfBuild(int async)
{
    // Only the address matters: it gives a pointer that is non-null and the same on every call,
    // and the int itself is never read or written here.
    static int OnLoadWorker;
    return async != 0 ? &OnLoadWorker : nullptr;
}

// Converts each coverage byte of a plane (0 to range) with CacheTexelOfLevel and writes a width by
// height block at (x, y) of the image. A 2-byte format takes 16-bit texels and any other takes
// 32-bit ones; with 4 bytes per pixel, x 10 and pitch 1024, a row starts at pixels + (y + row) *
// 1024 + 40.
static void WritePlaneToBaseImage(RasterImage *image, int x, int y, const uint8_t *plane, int pitch, int width,
                                  int height, int range)
{
    const ColorFormatDesc &format = image->format;
    for (int row = 0; row < height; ++row) {
        uint8_t *out = static_cast<uint8_t *>(image->pixels) + (y + row) * image->pitch + x * format.bytesPerPixel;
        for (int col = 0; col < width; ++col) {
            uint32_t texel = CacheTexelOfLevel(format, plane[row * pitch + col], range);
            if (format.bytesPerPixel == 2) {
                reinterpret_cast<uint16_t *>(out)[col] = static_cast<uint16_t>(texel);
            } else {
                reinterpret_cast<uint32_t *>(out)[col] = texel;
            }
        }
    }
}

// Zeroes a cell before a new glyph takes it. With a texture, outlined types clear two cells, the
// second cacheWidth pixels to the right, where the edge plane lives. In memory, x is not used:
// cellSize whole rows from row y are zeroed, so cellSize 16 and memoryPitch 256 clear 4096 bytes.
static void ClearCell(FontHandleRecord *font, int x, int y)
{
    if (font->textureCache != 0) {
        RasterImage &image = font->baseImage;
        int bytes = image.format.bytesPerPixel;
        int planes = IsOutlinedType(font->type) ? 2 : 1;
        for (int plane = 0; plane < planes; ++plane) {
            for (int row = 0; row < font->cellSize; ++row) {
                uint8_t *line = static_cast<uint8_t *>(image.pixels) + (y + row) * image.pitch +
                                (x + plane * font->cacheWidth) * bytes;
                std::memset(line, 0, static_cast<size_t>(font->cellSize) * bytes);
            }
        }
    } else {
        std::memset(font->memoryCache + static_cast<size_t>(y) * font->memoryPitch, 0,
                    static_cast<size_t>(font->cellSize) * font->memoryPitch);
    }
}

// Coverage bytes of a fetched glyph (GGO_BITMAP rows unpacked, grey rows as they are)
static void UnpackGlyphCoverage(const uint8_t *bitmap, int rowBytes, int width, int height, int format,
                                std::vector<uint8_t> &out)
{
    out.assign(static_cast<size_t>(width) * height, 0);
    for (int y = 0; y < height; ++y) {
        const uint8_t *row = bitmap + y * rowBytes;
        for (int x = 0; x < width; ++x) {
            // GGO_BITMAP packs 8 pixels a byte, highest bit first: x 10 reads byte 1, bit 5. Grey
            // formats already hold one byte a pixel.
            out[y * width + x] = format == GGO_BITMAP ? (row[x >> 3] >> (7 - (x & 7))) & 1 : row[x];
        }
    }
}

// Grow `dirty` (empty when right <= left) to hold `rect`.
static void AddDirtyRect(RECT *dirty, const RECT &rect)
{
    // An empty rectangle is replaced outright, so the zeroed start never pulls the union towards
    // (0, 0).
    if (dirty->right <= dirty->left) {
        *dirty = rect;
        return;
    }
    dirty->left = rect.left < dirty->left ? rect.left : dirty->left;
    dirty->top = rect.top < dirty->top ? rect.top : dirty->top;
    dirty->right = rect.right > dirty->right ? rect.right : dirty->right;
    dirty->bottom = rect.bottom > dirty->bottom ? rect.bottom : dirty->bottom;
}

// Rasterise one character into the next slot; false when GDI refused it. With a
// cache texture the glyph goes into the base image, and `dirty` grows to hold
// the part of it the texture must take.
static bool RasterizeOneGlyph(FontHandleRecord *font, HDC dc, const TEXTMETRICA &metrics, int handle,
                              const GlyphCharEntry &entry, RECT *dirty)
{
    // The slot is taken and its cell cleared before GDI is asked, so a refused glyph still uses up
    // the slot.
    GlyphCacheSlot *slot = TakeNextGlyphSlot(font);
    int x, y;
    GlyphCellOrigin(font, slot->position, &x, &y);
    ClearCell(font, x, y);
    // In the texture the glyph starts one pixel inside its cell; the dirty rectangles below count
    // from this shifted origin.
    if (font->textureCache != 0) {
        x += 1;
        y += 1;
    }
    int factor = OversampleFactor(font->type);
    bool grey = font->type == 2 || font->type == 3;
    bool deepTexture = font->textureCache != 0 && font->textureBits == 32;
    // GGO_GRAY8_BITMAP gives levels 0 to 64 and GGO_GRAY4_BITMAP 0 to 16, which is why range is 64
    // on a 32-bit texture and 16 otherwise; GGO_BITMAP gives 0 or 1.
    UINT format = grey ? (deepTexture ? GGO_GRAY8_BITMAP : GGO_GRAY4_BITMAP) : GGO_BITMAP;
    int range = font->type <= 1 ? 1 : (deepTexture ? 64 : 16);
    int e = IsOutlinedType(font->type) ? font->edgeSize : 0;
    // A two-byte character is passed as lead byte times 256 plus trail byte, the form
    // GetGlyphOutlineA takes: bytes 0x82, 0xA0 give 0x82A0.
    UINT character = entry.second != 0 ? entry.first * 256u + entry.second : entry.first;

    // Each FIXED is {fraction, value}, so {0, 1} is 1.0: an identity matrix, which
    // GetGlyphOutlineA needs.
    MAT2 identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    GLYPHMETRICS glyph;
    // With no buffer the call only answers the size the bitmap needs.
    DWORD size = GetGlyphOutlineA(dc, character, format, &glyph, 0, nullptr, &identity);
    if (size == GDI_ERROR) {
        AppendLogText("GetGlyphOutline 関数が失敗しました\n");
        return false;
    }
    if (IsBlankGlyph(entry) || size == 0) {
        slot->drawOffsetX = slot->drawOffsetY = 0;
        slot->width = slot->height = 0;
        // Rounded to nearest: gmCellIncX 33 with factor 4 gives (33 + 2) / 4 = 8.
        slot->advance = static_cast<int16_t>((glyph.gmCellIncX + factor / 2) / factor);
    } else {
        // GDI rows are padded to 4 bytes, so the row length is the size per row rounded down to a
        // multiple of 4: size 240 over 12 rows gives 20.
        int rowBytes = static_cast<int>(size / glyph.gmBlackBoxY) & ~3;
        uint8_t *bitmap = AllocGlyphBitmapBuffer(size, static_cast<int>(glyph.gmBlackBoxY), rowBytes);
        // The rows are fetched one row into the buffer, and every later read uses bitmap +
        // rowBytes.
        if (GetGlyphOutlineA(dc, character, format, &glyph, size, bitmap + rowBytes, &identity) == GDI_ERROR) {
            TrackedFree(bitmap);
            AppendLogText("GetGlyphOutline 関数が失敗しました\n");
            return false;
        }
        // below is the distance, in oversampled units, from the top of the text line down to the
        // glyph's top.
        int below = metrics.tmAscent - glyph.gmptGlyphOrigin.y;
        slot->drawOffsetX = static_cast<int16_t>((glyph.gmptGlyphOrigin.x + factor / 4) / factor);
        slot->drawOffsetY = static_cast<int16_t>(below / factor);
        int width = (static_cast<int>(glyph.gmBlackBoxX) + factor - 1) / factor;
        // The remainder of below adds to the height so a partly covered first row is kept: factor
        // 4, below 6, gmBlackBoxY 30 give drawOffsetY 1 and height (2 + 30 + 3) / 4 = 8.
        int height = ((below % factor) + static_cast<int>(glyph.gmBlackBoxY) + factor - 1) / factor;
        slot->width = static_cast<int16_t>(width);
        slot->height = static_cast<int16_t>(height);
        slot->advance = static_cast<int16_t>((glyph.gmCellIncX + factor / 4) / factor);

        std::vector<uint8_t> unpacked;
        uint8_t *resampled = nullptr;
        const uint8_t *coverage;
        int coveragePitch = width;
        // Oversampled types are reduced by factor in each direction into a resampled buffer with
        // its own pitch; others are unpacked at their size.
        if (factor > 1) {
            resampled = AllocGlyphResampleBuffer(width, height, &coveragePitch);
            ReduceOversampledBitmap(bitmap + rowBytes, rowBytes, glyph.gmBlackBoxX, glyph.gmBlackBoxY, factor,
                                    below % factor, range, resampled, coveragePitch, width, height);
            coverage = resampled;
        } else {
            UnpackGlyphCoverage(bitmap + rowBytes, rowBytes, width, height, format, unpacked);
            coverage = unpacked.data();
        }
        // Each plane carries e pixels of padding on every side: width 10, height 12 and e 2 give
        // 14 by 16, 224 bytes.
        size_t planeBytes = static_cast<size_t>(width + 2 * e) * (height + 2 * e);
        std::vector<uint8_t> glyphPlane(planeBytes), edgePlane(planeBytes);
        GlyphPlanes planes = {0, 0, 0, glyphPlane.data(), edgePlane.data()};
        BuildGlyphPlanes(coverage, coveragePitch, width, height, range, e, font->textureCache == 0 ? 1 : 0, &planes);
        TrackedFree(resampled);
        TrackedFree(bitmap);
        if (font->textureCache != 0) {
            WritePlaneToBaseImage(&font->baseImage, x, y, planes.glyph, planes.pitch, planes.width, planes.height,
                                  range);
            // Outlined glyphs mark just the two plane-sized blocks, the glyph's and the edge's in
            // the right half.
            if (e > 0) {
                WritePlaneToBaseImage(&font->baseImage, x + font->cacheWidth, y, planes.edge, planes.pitch,
                                      planes.width, planes.height, range);
                AddDirtyRect(dirty, RECT{x, y, x + planes.width, y + planes.height});
                AddDirtyRect(dirty, RECT{x + font->cacheWidth, y, x + font->cacheWidth + planes.width,
                                         y + planes.height});
            } else {
                // The whole cell from the shifted origin is marked, cut back to the base image,
                // which the one-pixel shift can pass at the right or bottom edge.
                RECT rect = {x, y, x + font->cellSize, y + font->cellSize};
                if (rect.right > font->baseImage.width) {
                    rect.right = font->baseImage.width;
                }
                if (rect.bottom > font->baseImage.height) {
                    rect.bottom = font->baseImage.height;
                }
                AddDirtyRect(dirty, rect);
            }
        } else {
            WriteGlyphPlanesToMemoryCell(&planes, font->type, range,
                                         font->memoryCache + static_cast<size_t>(y) * font->memoryPitch,
                                         font->memoryPitch);
        }
    }
    // The edge padding widens every glyph, blank ones included.
    slot->advance = static_cast<int16_t>(slot->advance + 2 * e);
    slot->width = static_cast<int16_t>(slot->width + 2 * e);
    slot->height = static_cast<int16_t>(slot->height + 2 * e);
    // The code entry and the slot point at each other, so either can find the other.
    GlyphCodeEntry &code = font->codes[GlyphCodeOf(entry)];
    code.cached = 1;
    code.slot = slot;
    slot->code = &code;
    slot->inUse = 1;
    (void)handle;
    return true;
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

int ResetFontGlyphCache(int handle, int async)
{
    FontHandleRecord *font = LookupFontRecordForBuild(handle, async);
    if (font == nullptr) {
        return -1;
    }
    // Only the glyph tables are reset; the record and its cache stay.
    ResetGlyphTables(font);
    return 0;
}

int RestoreFontCacheTexture(int handle, int async)
{
    FontHandleRecord *font = LookupFontRecordForBuild(handle, async);
    if (font == nullptr) {
        return -1;
    }
    // Only a lost texture is rebuilt; otherwise nothing is done and 0 is answered.
    if (font->cacheLost != 1) {
        return 0;
    }
    font->cacheLost = 0;
    void *context = GraphContextOfBuild(async);
    // The creation settings come from the draw settings, which only the main thread writes.
    GraphCreateSettings settings;
    RunOnMainThread(context, [&settings] { CaptureGraphCreateSettings(&settings); });
    if (IsSmoothedType(font->type)) {
        settings.colorBits = font->textureBits;
        settings.drawableParam3 = 0;
        settings.plainParam4 = 0;
        settings.blankAlpha = 1;
    } else {
        settings.colorBits = 16;
        settings.drawableParam3 = 0;
        settings.plainParam4 = 1;
        settings.blankAlpha = 0;
    }
    // Hardware rendering is switched on for this creation alone and the caller's setting is put
    // back before the result is checked.
    int wanted = IsHardwareRenderingWanted();
    SetHardwareRenderingWanted(1);
    bool outlined = IsOutlinedType(font->type);
    // Outlined fonts get a texture twice as wide: glyphs on the left, edges from x = cacheWidth on
    // the right, where WritePlaneToBaseImage puts them.
    font->glyphGraph = CreateBlankGraphFromSettings(&settings, font->cacheWidth * (outlined ? 2 : 1),
                                                    font->cacheHeight, 0, 0, context);
    SetHardwareRenderingWanted(wanted);
    if (font->glyphGraph == -1) {
        return -1;
    }
    if (outlined) {
        font->edgeGraph = CreateSubGraphInContext(font->cacheWidth, 0, font->cacheWidth, font->cacheHeight,
                                                  font->glyphGraph, context);
    }
    // The flag is attached to the new graph so that a later loss of it is seen at the next
    // restore.
    AttachGraphDeletedFlag(font->glyphGraph, &font->cacheLost);
    // Filled with transparent white.
    FillGraphWithColor(font->glyphGraph, 255, 255, 255, 0, context);
    // Every glyph was in the lost texture, so the tables are reset and the glyphs are drawn again
    // when asked for.
    ResetGlyphTables(font);
    return 0;
}

GlyphCacheSlot *RasterizeGlyphsToCache(int handle, int count, const GlyphCharEntry *entries)
{
    FontHandleRecord *font = LookupFontRecord(handle);
    // Null, and nothing drawn, while drawing is suspended or before the graphics start.
    if (font == nullptr || Draw.drawingSuspended != 0 || GraphicsState.started == 0) {
        return nullptr;
    }
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = dc != nullptr ? SelectObject(dc, static_cast<HFONT>(font->gdiFont)) : nullptr;
    if (dc == nullptr || old == nullptr) {
        AbortWithFatalError("テキストキャッシュサーフェスのＤＣの取得に失敗しました");
    }
    TEXTMETRICA metrics;
    // tmAscent is what each glyph's vertical offset is measured from.
    GetTextMetricsA(dc, &metrics);
    GlyphCacheSlot *last = nullptr;
    // The texture takes the new glyphs in one transfer: each lock and unlock of
    // it waits for the device's own thread, which on a busy machine (background
    // loads' uploads queued before it, other programs) took tens of
    // milliseconds, a glyph each: a stall of the whole frame.
    RECT dirty = {0, 0, 0, 0};
    for (int i = 0; i < count; ++i) {
        if (RasterizeOneGlyph(font, dc, metrics, handle, entries[i], &dirty)) {
            // The answer is the slot of the last glyph that succeeded, or null when none did.
            last = font->codes[GlyphCodeOf(entries[i])].slot;
        }
    }
    if (dirty.right > dirty.left) {
        // The base image's dirty rectangle goes to the same place in the texture.
        UploadImageRectToGraph(&font->baseImage, nullptr, &dirty, dirty.left, dirty.top, font->glyphGraph);
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    return last;
}

int CacheStringGlyphsToHandle(int maxBytes, const char *text, int handle, GlyphCharEntry *entries, int *count)
{
    static GlyphCharEntry ShortEntries[256];
    static GlyphCharEntry ShortMissing[256];
    FontHandleRecord *font = LookupFontRecord(handle);
    if (font == nullptr) {
        return -1;
    }
    // maxBytes -1 means the whole text.
    int length = lstrlenA(text);
    if (maxBytes != -1 && maxBytes < length) {
        length = maxBytes;
    }
    // Up to 256 bytes use the caller's array, or the static ones when it is null; longer texts
    // take one block of 2 * length entries, entries first and missing ones after: length 300 puts
    // missing at block + 300.
    GlyphCharEntry *list = entries != nullptr && length < 257 ? entries : ShortEntries;
    GlyphCharEntry *missing = ShortMissing;
    GlyphCharEntry *block = nullptr;
    if (length >= 257) {
        block = static_cast<GlyphCharEntry *>(KORVO_TRACKED_ALLOC(sizeof(GlyphCharEntry) * 2 * length));
        if (block == nullptr) {
            return -1;
        }
        list = block;
        missing = block + length;
    }
    int missingCount = 0;
    int made = SplitTextIntoEntries(font, text, length, list, missing, &missingCount);
    if (missingCount > 0) {
        RasterizeGlyphsToCache(handle, missingCount, missing);
    }
    // Entries built elsewhere are copied back, so the caller's array must hold made entries.
    if (entries != nullptr && list != entries) {
        std::memcpy(entries, list, sizeof(GlyphCharEntry) * made);
    }
    if (block != nullptr) {
        TrackedFree(block);
    }
    if (count != nullptr) {
        *count = made;
    }
    return 0;
}

} // namespace Korvo
