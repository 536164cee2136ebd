// Plain blits through a 32-bit blend graph in one pass: checks, clipping, the
// rule of the call, and the base form of the rows.
#include "softraster/blits/blend_graph_blit.h"

#include "softraster/blits/blend_graph_rows.h"
#include "softraster/blits/blit_plain_internal.h"

namespace Korvo {

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

namespace {

// Checks that three images are 32-bit and unpaletted, that the destination has no alpha, that the
// blend graph covers the source, and that the blend mode is copy or alpha with the bright colour
// off. The blit then clamps the blend parameter and clips the source rectangle to the
// destination's view. From the clip it builds row pointers, and from the draw state one per-pixel
// rule. Source and blend graph share the same offsets into their images. When compiled in, a wide
// vector form is tried first; if it returns false, the base form applies BlendGraphPixel one pixel
// at a time.
bool IsPlain32(const MEMIMG *image)
{
    return image != nullptr && image->body != nullptr && image->pixels != nullptr &&
           image->body->pixelKind == MEMIMG_KIND_XRGB32 && image->body->hasPalette == 0;
}

bool ThresholdIsIdentity()
{
    // Any entry that differs from its index makes this false, and the weights are then looked up
    // rather than taken from the alpha bytes directly.
    for (int v = 0; v < 256; ++v) {
        if (MemImgBlendThresholdTable[v] != v)
            return false;
    }
    return true;
}

// The base form: one pixel at a time.
void BlendGraphRowsBase(const BlendGraphRows &g, const BlendGraphRule &r)
{
    for (int y = 0; y < g.height; ++y) {
        const uint8_t *src = g.source + y * g.sourcePitch;
        const uint8_t *blend = g.blendGraph + y * g.blendGraphPitch;
        uint8_t *dst = g.destination + y * g.destinationPitch;
        for (int x = 0; x < g.width; ++x, src += 4, blend += 4, dst += 4)
            StoreU32(dst, BlendGraphPixel(r, LoadU32(src), LoadU32(blend), LoadU32(dst)));
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

int BlendGraphBlitFits(const MEMIMG *destination, const MEMIMG *source, const MEMIMG *blendGraph)
{
    if (!IsPlain32(destination) || !IsPlain32(source) || !IsPlain32(blendGraph))
        return 0;
    // The blend graph is read at the source's offsets, so a smaller one would be read past its
    // edge.
    if (destination->body->hasAlpha != 0 || blendGraph->width < source->width || blendGraph->height < source->height)
        return 0;
    const int mode = MemImgState.blendMode;
    return (mode == MEMIMG_BLEND_COPY || mode == MEMIMG_BLEND_ALPHA) && !MemImgBrightOn() ? 1 : 0;
}

// Draw source through blendGraph in one pass.
void BlitThroughBlendGraphMemImg(MEMIMG *destination, const MEMIMG *source, int x, int y,
                                 const MEMIMG *blendGraph, const MemImgBlendGraphDraw &draw)
{
    if (BlendGraphBlitFits(destination, source, blendGraph) == 0)
        return;
    const int mode = MemImgState.blendMode;
    // Clamps to 0..255: for example, 300 becomes 255 and -5 becomes 0.
    const int p = MemImgState.blendParam < 0 ? 0 : MemImgState.blendParam > 255 ? 255 : MemImgState.blendParam;
    // Mode 1 at parameter 0 leaves every pixel unchanged, so the draw stops before clipping.
    if (mode == MEMIMG_BLEND_ALPHA && p == 0)
        return;

    RECT area = RectFromPointAndSize(x, y, source->width, source->height);
    const RECT clip = ClipRectWithinView(destination);
    ClipRectToRect(&area, &clip);
    BlendGraphRows g;
    g.width = area.right - area.left;
    g.height = area.bottom - area.top;
    if (g.width <= 0 || g.height <= 0)
        return;
    // These offsets give how far clipping moved the top-left corner into the source; for example,
    // x = -3 against a view starting at 0 gives sx = 3, so three source columns are skipped.
    const int sx = area.left - x;
    const int sy = area.top - y;
    g.source = source->pixels + sy * source->body->pitch + sx * 4;
    g.sourcePitch = source->body->pitch;
    g.blendGraph = blendGraph->pixels + sy * blendGraph->body->pitch + sx * 4;
    g.blendGraphPitch = blendGraph->body->pitch;
    g.destination = destination->pixels + area.top * destination->body->pitch + area.left * 4;
    g.destinationPitch = destination->body->pitch;

    BlendGraphRule r;
    r.use = draw.use;
    r.sourceAlpha = source->body->hasAlpha != 0;
    r.blendGraphAlpha = blendGraph->body->hasAlpha != 0;
    r.keySource = draw.keySource != 0;
    r.transparent = draw.transparentFlag != 0;
    // Mode 1 at 255 weighs the same as the copy rules, so it takes them without the parameter.
    r.copy = mode == MEMIMG_BLEND_COPY || p == 255;
    r.key = source->body->transparentColor;
    r.weight = static_cast<uint32_t>(draw.weight < 0 ? 0 : draw.weight > 255 ? 255 : draw.weight);
    r.p = static_cast<uint32_t>(p);
    r.threshold = MemImgBlendThresholdTable;
    // Only the weights use reads the table, so the other use skips the 256-entry scan.
    r.thresholdIsIdentity = draw.use == MEMIMG_BLEND_GRAPH_WEIGHTS && ThresholdIsIdentity();

    InvalidateMemImgDerivedData(destination);
#if KORVO_WIDE_VECTOR_FORMS
    const int form = CurrentMemImgVectorForm();
    // A wide form that returns false has drawn nothing, so falling through to the next form still
    // draws each pixel exactly once.
    if (form == MEMIMG_VECTOR_AVX512 && BlendGraphRowsAvx512(g, r))
        return;
    if (form == MEMIMG_VECTOR_AVX2 && BlendGraphRowsAvx2(g, r))
        return;
#endif
    BlendGraphRowsBase(g, r);
}

}  // namespace Korvo
