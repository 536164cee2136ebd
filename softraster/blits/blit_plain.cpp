// Plain blit of a whole MEMIMG onto another: frame, clipping and variant choice.
#include <cstring>

#include "softraster/blits/blit_loops.h"
#include "softraster/blits/blit_plain_internal.h"
#include "softraster/vector_forms/processor_forms.h"
#include "softraster/vector_forms/row_copy.h"

namespace Korvo {

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

namespace {

// Saturating add or subtract with p = 255 and no modifiers, two 16-bit pixels
// per word from the first pixel of each row; a lone pixel takes the one-pixel form.
template <class Src, bool Add, bool Keyed>
void PairBlitLoop16(const BlitRows &g, const BlitRuleContext &c)
{
    // The key is cut to the reader's key width, so it is the palette index byte for SrcPalette16
    // and the 16-bit colour for SrcDirect16, the same value KeyOf returns.
    const uint32_t key = c.key & Src::kLowKeyMask;
    for (int y = 0; y < g.height; ++y) {
        const uint8_t *src = g.source + y * g.sourcePitch;
        uint8_t *dst = g.destination + y * g.destinationPitch;
        int x = 0;
        // Runs only while two pixels remain: for a width of 5, pairs start at x = 0 and 2, and x =
        // 4 is left for the single-pixel tail below. Each step moves two source pixels and 4
        // destination bytes.
        for (; x + 1 < g.width; x += 2, src += 2 * Src::kBytes, dst += 4) {
            // Both colours are read before the key test, so a keyed pair still loads its colours.
            const uint32_t s0 = Src::Color(src, c);
            const uint32_t s1 = Src::Color(src + Src::kBytes, c);
            if (Keyed) {
                const bool skip0 = Src::KeyOf(src) == key;
                const bool skip1 = Src::KeyOf(src + Src::kBytes) == key;
                // When both pixels are keyed, the destination word stays as it was.
                if (skip0 && skip1)
                    continue;
                if (skip0 || skip1) {
                    // With one pixel keyed, only the other is written, through the one-pixel form.
                    // If the first is keyed, the second pixel at dst + 2 is drawn with s1;
                    // otherwise the first at dst is drawn with s0.
                    uint8_t *one = skip0 ? dst + 2 : dst;
                    const uint32_t s = skip0 ? s1 : s0;
                    StoreU16(one, static_cast<uint16_t>(Add ? PackedAddNoLow16(s, LoadU16(one))
                                                            : PackedSubtract16(s, LoadU16(one))));
                    continue;
                }
            }
            // The first pixel goes in the low half and the second in the high half. This matches
            // the one-pixel path, which stores s0 at dst and s1 at dst + 2.
            const uint32_t s = s0 | s1 << 16;
            StoreU32(dst, Add ? PackedAddPair16(s, LoadU32(dst)) : PackedSubtractPair16(s, LoadU32(dst)));
        }
        // Reached with x < width only for an odd width; a keyed last pixel is skipped.
        if (x < g.width && !(Keyed && Src::KeyOf(src) == key)) {
            const uint32_t s = Src::Color(src, c);
            StoreU16(dst, static_cast<uint16_t>(Add ? PackedAddNoLow16(s, LoadU16(dst))
                                                    : PackedSubtract16(s, LoadU16(dst))));
        }
    }
}

template <class Src>
void RunPairBlit16(bool add, bool keyed, const BlitRows &g, const BlitRuleContext &c)
{
    // The two runtime switches pick one of four instantiations, so the inner loop tests Add and
    // Keyed as constants.
    if (add)
        keyed ? PairBlitLoop16<Src, true, true>(g, c) : PairBlitLoop16<Src, true, false>(g, c);
    else
        keyed ? PairBlitLoop16<Src, false, true>(g, c) : PairBlitLoop16<Src, false, false>(g, c);
}

// Whole rows of the source copied unchanged; streaming past the caches only
// when the copy is large for this processor's caches, long rows by string
// move where the processor makes that fast. Rows that follow each other
// without a gap in both images move as one.
void CopyRows(const BlitRows &g, int bytesPerPixel)
{
    size_t rowBytes = static_cast<size_t>(g.width) * static_cast<size_t>(bytesPerPixel);
    int rows = g.height;
    // When both pitches equal the row length, the rows are contiguous. For example, 100 pixels of
    // 2 bytes with a pitch of 200 over 50 rows become one 10000-byte row.
    if (static_cast<size_t>(g.sourcePitch) == rowBytes && static_cast<size_t>(g.destinationPitch) == rowBytes) {
        rowBytes *= static_cast<size_t>(rows);
        rows = 1;
    }
    // The choice depends on the total byte count. FinishStreamingStores runs once, after every row
    // has been streamed and before returning.
    if (MemImgCopyStreams(rowBytes * static_cast<size_t>(rows))) {
        for (int y = 0; y < rows; ++y)
            StreamRowBytes(g.destination + y * g.destinationPitch, g.source + y * g.sourcePitch, rowBytes);
        FinishStreamingStores();
        return;
    }
    // The row copy is chosen once from the row length and used for every row.
    const RowCopyFunction copyRow = ChooseRowCopy(rowBytes);
    for (int y = 0; y < rows; ++y)
        copyRow(g.destination + y * g.destinationPitch, g.source + y * g.sourcePitch, rowBytes);
}

template <class Src>
void RunPlainVariant(const BlitVariant &v, const BlitRows &g, const BlitRuleContext &c)
{
    // Needs the source and destination pixel sizes to be equal. Paletted readers (1 byte) and
    // SrcDirect16Wide (4 bytes against 2) never take this path.
    if (!v.blend && !v.bright && v.op == BLIT_OP_COPY && v.policy == BLIT_DRAW_ALL &&
        Src::kBytes == DestinationBytes<Src>()) {
        CopyRows(g, Src::kBytes);
        return;
    }
    // Tried in order: a row copy, the shared fast path, the 16-bit fast path, then the generic
    // loop. Each later step runs only if the earlier one returned false.
    if (RunPlainFastPath(v, Src::kWide, Src::kBytes == 1, Src::kAlpha, g, c))
        return;
    // Only SrcDirect16 meets this condition; SrcDirect16Wide has 4 bytes and SrcPalette16 has 1.
    if constexpr (!Src::kWide && Src::kBytes == 2) {
        if (RunPlainFastPath16(v, g, c))
            return;
    }
    // For a combination that DispatchVariant does not instantiate, call is never invoked and
    // nothing is drawn.
    DispatchVariant<Src>(v, [&](auto src, auto op, auto t, auto bright, auto form, auto policy) {
        PlainBlitLoop<decltype(src), decltype(op)::value, decltype(t)::value, decltype(bright)::value,
                      decltype(form)::value, decltype(policy)::value>(g, c);
    });
}

}  // namespace

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

// Draw a whole source image at (x, y) through the draw state.
void BlendBlitMemImg(MEMIMG *destination, const MEMIMG *source, int x, int y, int transparentFlag,
                     const MEMIMG *blendImage)
{
    const MemImgBody *sourceBody = source->body;
    const MemImgBody *destinationBody = destination->body;
    // Every rejected pairing of images returns without drawing or changing the destination.
    if (destinationBody->pixelKind != sourceBody->pixelKind)
        return;
    if (destinationBody->hasPalette || destinationBody->hasAlpha)
        return;
    if (sourceBody->pixelKind != MEMIMG_KIND_RGB565 && sourceBody->pixelKind != MEMIMG_KIND_XRGB32)
        return;
    if (!BlendImageCoversSource(blendImage, source))
        return;

    // Clipped to the destination's own bounds too: a clip larger than the view writes nothing outside it.
    RECT area = RectFromPointAndSize(x, y, source->width, source->height);
    // Clipping can move the top-left corner: with x = -3 and a clip starting at 0, area.left is 0
    // and sx below becomes 3.
    const RECT clip = ClipRectWithinView(destination);
    ClipRectToRect(&area, &clip);
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    if (width <= 0 || height <= 0)
        return;

    const int mode = MemImgState.blendMode;
    const int p = MemImgState.blendParam;
    const bool palette = sourceBody->hasPalette != 0;
    const bool alpha = sourceBody->hasAlpha != 0 && !palette;
    if (!IsDrawnBlendMode(mode))
        return;
    // A parameter of 0 makes alpha and add return at once; subtract returns only for a
    // non-paletted source.
    if ((mode == MEMIMG_BLEND_ALPHA || mode == MEMIMG_BLEND_ADD) && p == 0)
        return;
    if (mode == MEMIMG_BLEND_SUBTRACT && p == 0 && !palette)
        return;

    // The run table is used only when transparentFlag is exactly 1, the table is valid and
    // present, nothing was clipped, and the image spans its whole body. The walk then covers every
    // row and column of the body.
    const bool useRuns = transparentFlag == 1 && sourceBody->runTableValid && sourceBody->runTable != nullptr &&
                         width == source->width && height == source->height &&
                         source->width == sourceBody->width && source->height == sourceBody->height;

    const int sx = area.left - x;
    const int sy = area.top - y;
    const int sourceBytes = MemImgBytesPerPixel(sourceBody);
    BlitRows g;
    g.source = source->pixels + sy * sourceBody->pitch + sx * sourceBytes;
    g.sourcePitch = sourceBody->pitch;
    g.destination = destination->pixels + area.top * destinationBody->pitch +
                    area.left * MemImgBytesPerPixel(destinationBody);
    g.destinationPitch = destinationBody->pitch;
    // The blend image steps one byte per pixel, so sx is used unscaled.
    g.blend = blendImage != nullptr ? blendImage->pixels + sy * blendImage->body->pitch + sx : nullptr;
    g.blendPitch = blendImage != nullptr ? blendImage->body->pitch : 0;
    g.width = width;
    g.height = height;

    const BlitRuleContext c = MakeBlitRuleContext(sourceBody);
    // Runs before either the run-table or the row path writes anything.
    InvalidateMemImgDerivedData(destination);

    if (useRuns) {
        RunTableBlit(sourceBody, g, c);
        return;
    }

    const bool wide = sourceBody->pixelKind == MEMIMG_KIND_XRGB32;
    const bool keyed = transparentFlag != 0;
    BlitVariant v;
    v.blend = blendImage != nullptr;
    v.bright = MemImgBrightOn();
    v.form = MODE1_SIGNED_LERP;
    // Alpha at full weight becomes a copy, which also makes the row copy in RunPlainVariant
    // reachable.
    v.op = mode == MEMIMG_BLEND_ALPHA && p == 255 ? BLIT_OP_COPY : mode;
    const bool plain = !v.blend && !v.bright && !alpha;   // the whole-word forms apply
    bool fastKey = false;                                  // loops that compare the key's low part
    if (plain) {
        if (v.op == BLIT_OP_COPY) {
            fastKey = true;
        } else if (v.op == BLIT_OP_ALPHA && p == 128) {
            v.op = BLIT_OP_HALVE;
            fastKey = true;
        } else if (v.op == BLIT_OP_ALPHA && !wide) {
            v.form = MODE1_LERP6;
            fastKey = !palette;
        } else if ((v.op == BLIT_OP_ADD || v.op == BLIT_OP_SUBTRACT) && p == 255) {
            fastKey = true;
            // At full weight, 16-bit add and subtract go to the pair loops and finish there. On
            // 32-bit sources the byte-wise forms are used when MMX is enabled; otherwise add
            // becomes ADD_NO_LOW and subtract stays SUBTRACT.
            if (!wide) {
                if (palette)
                    RunPairBlit16<SrcPalette16>(v.op == BLIT_OP_ADD, keyed, g, c);
                else
                    RunPairBlit16<SrcDirect16>(v.op == BLIT_OP_ADD, keyed, g, c);
                return;
            }
            if (v.op == BLIT_OP_ADD)
                v.op = MemImgMmxEnabled() ? BLIT_OP_ADD_BYTES : BLIT_OP_ADD_NO_LOW;
            else if (MemImgMmxEnabled())
                v.op = BLIT_OP_SUBTRACT_BYTES;
        }
    }

    if (alpha) {
        if (!keyed && v.op == BLIT_OP_COPY && !v.blend && !v.bright) {
            // The plain copy moves the colour and ignores the alpha.
            v.policy = BLIT_DRAW_ALL;
            // The unkeyed alpha copy reads through a reader without alpha. SrcDirect16Wide keeps
            // the 4-byte source step but leaves the row copy out, because its size differs from
            // the 2-byte destination.
            if (wide)
                RunPlainVariant<SrcDirect32>(v, g, c);
            else
                RunPlainVariant<SrcDirect16Wide>(v, g, c);
            return;
        }
        // Keyed multiply, invert and weighted multiply still weight alpha-0 pixels; other keyed
        // modes skip them.
        if (!keyed)
            v.policy = BLIT_ALPHA_ALWAYS;
        else if (mode == MEMIMG_BLEND_MULTIPLY || mode == MEMIMG_BLEND_INVERT ||
                 mode == MEMIMG_BLEND_MULTIPLY_WEIGHTED)
            v.policy = BLIT_ALPHA_KEEP_ZERO;
        else
            v.policy = BLIT_ALPHA_SKIP_ZERO;
    } else {
        // Keyed sources without alpha compare the key's low part when a fast form was chosen, and
        // the whole key otherwise.
        v.policy = !keyed ? BLIT_DRAW_ALL : fastKey ? BLIT_KEY_LOW : BLIT_KEY_FULL;
    }

    // alpha is already false for paletted sources, so the palette choice comes first.
    WithSourceReader(wide, palette, alpha, [&]<class Reader>() { RunPlainVariant<Reader>(v, g, c); });
}

}  // namespace Korvo
