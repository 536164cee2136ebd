// MEMIMG import from RasterImage, shared format descriptors and converting copies.
#include <cstring>

#include "image/color_format.h"
#include "image/pixel_convert.h"
#include "image/raster_image.h"
#include "softraster/memimg/memimg.h"

namespace Korvo {

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------

namespace {

// Kinds 0 and 1: [kind][alpha][palette]; then kind 2 and kind 3. Built on first use.
ColorFormatDesc MaskFormats[2][2][2];
// Each descriptor is built on its first lookup and its flag set, so later lookups return the same
// shared pointer.
bool MaskFormatReady[2][2][2];
ColorFormatDesc Gray8Format;
ColorFormatDesc Gray16Format;
bool GrayFormatsReady;

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// One-channel format whose four channels all cover the whole pixel.
void InitSingleChannelFormat(ColorFormatDesc *desc, int bits)
{
    // Every channel mask covers the whole 8- or 16-bit pixel, so each channel reads the full gray
    // value.
    std::memset(desc, 0, sizeof(*desc));
    const uint32_t mask = bits == 8 ? 0xFFu : 0xFFFFu;
    desc->bytesPerPixel = static_cast<uint8_t>(bits / 8);
    desc->bitsPerPixel = static_cast<uint8_t>(bits);
    desc->maskR = desc->maskG = desc->maskB = desc->maskA = mask;
    desc->widthR = desc->widthG = desc->widthB = desc->widthA = static_cast<uint8_t>(bits);
}

// Convert the source image's palette into the body's palette block, both halves.
void ImportPalette(MemImgBody *body, const RasterImage *source)
{
    // Entries are converted to the body's pixel kind: 4 bytes 0x00RRGGBB for XRGB32, otherwise
    // 2-byte RGB565.
    const bool wide = body->pixelKind == MEMIMG_KIND_XRGB32;
    for (int i = 0; i < 256; ++i) {
        const PaletteEntry &e = source->format.palette[i];
        if (wide) {
            const uint32_t v = static_cast<uint32_t>(e.red) << 16 | static_cast<uint32_t>(e.green) << 8 | e.blue;
            std::memcpy(body->paletteBlock + 4 * i, &v, 4);
        } else {
            // Each channel keeps its top bits; for example, red 0xFF, green 0x80 and blue 0x40
            // give 0xF800 | 0x0400 | 0x08 = 0xFC08.
            const uint16_t v = static_cast<uint16_t>((e.red & 0xF8) << 8 | (e.green & 0xFC) << 3 | e.blue >> 3);
            std::memcpy(body->paletteBlock + 2 * i, &v, 2);
        }
    }
    // All 256 converted entries, 1,024 or 512 bytes, are copied into the second half of the block.
    std::memcpy(body->paletteCopy, body->paletteBlock, wide ? 1024 : 512);
}

}  // namespace

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

// Shared colour-format descriptor of a kind, or null.
const ColorFormatDesc *LookupMemImgFormatDesc(MemImgPixelKind kind, int alphaFlag, int paletteFlag)
{
    // The two gray descriptors are built together, on the first lookup of either.
    if (kind == MEMIMG_KIND_GRAY8 || kind == MEMIMG_KIND_GRAY16) {
        if (!GrayFormatsReady) {
            InitSingleChannelFormat(&Gray8Format, 8);
            InitSingleChannelFormat(&Gray16Format, 16);
            GrayFormatsReady = true;
        }
        return kind == MEMIMG_KIND_GRAY8 ? &Gray8Format : &Gray16Format;
    }
    if (kind != MEMIMG_KIND_RGB565 && kind != MEMIMG_KIND_XRGB32)
        return nullptr;
    const int a = alphaFlag ? 1 : 0, p = paletteFlag ? 1 : 0;
    // Kinds 0 and 1 index the first dimension directly.
    ColorFormatDesc *desc = &MaskFormats[kind][a][p];
    if (!MaskFormatReady[kind][a][p]) {
        // Palette formats are 8 bits per pixel; RGB565 with alpha is 32 bits with alpha in byte 2
        // (0x00FF0000), matching the body's 4-byte layout, and XRGB32 alpha is the top byte.
        if (kind == MEMIMG_KIND_RGB565)
            InitColorFormatFromMasks(desc, p ? 8 : a ? 32 : 16, 0xF800, 0x07E0, 0x001F, a ? 0x00FF0000 : 0, 0, 0, 0);
        else
            InitColorFormatFromMasks(desc, p ? 8 : 32, 0x00FF0000, 0x0000FF00, 0x000000FF, a ? 0xFF000000 : 0, 0, 0,
                                     0);
        MaskFormatReady[kind][a][p] = true;
    }
    return desc;
}

// Convert a rectangle of a RasterImage into the image; negative on failure.
int ImportImageIntoMemImg(const RasterImage *source, const RasterImage *alphaImage, MEMIMG *destination,
                          int sourceX, int sourceY, int width, int height, int destinationX, int destinationY,
                          int transparentFlag)
{
    MemImgBody *body = destination->body;
    // The source rectangle has exclusive right and bottom edges.
    const RECT rect = {sourceX, sourceY, sourceX + width, sourceY + height};
    const bool singleChannel = body->pixelKind == MEMIMG_KIND_GRAY8 || body->pixelKind == MEMIMG_KIND_GRAY16;
    if (singleChannel) {
        // Gray images take no alpha image and no transparency, and this conversion's result is not
        // checked.
        ConvertPixelBlock(destination->pixels, body->pitch, body->format, source->pixels, source->pitch,
                          &source->format, nullptr, 0, nullptr, destinationX, destinationY, &rect, 0, 0, 0, 0, 1, 1,
                          0, 0);
    } else {
        const int result = ConvertPixelBlock(
            destination->pixels, body->pitch, body->format, source->pixels, source->pitch, &source->format,
            alphaImage != nullptr ? alphaImage->pixels : nullptr, alphaImage != nullptr ? alphaImage->pitch : 0,
            alphaImage != nullptr ? &alphaImage->format : nullptr, destinationX, destinationY, &rect, 0,
            transparentFlag, body->transparentColor, 0, 0, 0, 0, 0);
        // A negative conversion result is returned unchanged, before the palette or derived-data
        // flags are touched.
        if (result < 0)
            return result;
        // For a paletted target without an alpha image, the result is taken as the largest index
        // written, so the count is one more.
        if (body->hasPalette && alphaImage == nullptr)
            body->paletteCount = result + 1;
    }
    // The palette is converted after the pixels, in both branches.
    if (body->hasPalette)
        ImportPalette(body, source);

    body->premultipliedValid = 0;
    body->runTableValid = 0;
    // Only an import whose size equals the view's size rebuilds the run table; the position is not
    // compared.
    if (width != destination->width || height != destination->height)
        return 0;   // a partial import leaves no run table in force
    // Rebuilding also refills the premultiplied copy of alpha images that have one.
    if (!singleChannel && body->runTable != nullptr)
        BuildMemImgRunTable(destination);
    return 0;
}

// Copy a rectangle (null = whole source) between images through format conversion.
int CopyMemImgRect(MEMIMG *destination, const MEMIMG *source, const RECT *sourceRect, int destinationX,
                   int destinationY)
{
    const RECT whole = {0, 0, source->width, source->height};
    // The destination's derived data is marked stale before the copy, and the conversion's result
    // is returned as is.
    InvalidateMemImgDerivedData(destination);
    return ConvertPixelBlock(destination->pixels, destination->body->pitch, destination->body->format,
                             source->pixels, source->body->pitch, source->body->format, nullptr, 0, nullptr,
                             destinationX, destinationY, sourceRect != nullptr ? sourceRect : &whole, 0, 0, 0, 0, 0,
                             0, 0, 0);
}

}  // namespace Korvo
