// Plain blit along the transparent-run table of an unclipped, whole source image.
#include "softraster/blits/blit_plain_internal.h"

namespace Korvo {

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

namespace {

template <class Src>
void RunTableVariant(int op, bool blend, bool bright, const BlitRows &g, const uint8_t *runs,
                     const BlitRuleContext &c)
{
    // The form is always the signed lerp. Only alpha sources get a per-pixel policy; every other
    // source draws all pixels.
    const BlitVariant v = {op, blend, bright, MODE1_SIGNED_LERP, Src::kAlpha ? BLIT_ALPHA_ALWAYS : BLIT_DRAW_ALL};
    // The draw policy passed last is ignored, because the run-table loop takes no policy argument.
    DispatchVariant<Src>(v, [&](auto src, auto opC, auto t, auto b, auto form, auto) {
        RunTableBlitLoop<decltype(src), decltype(opC)::value, decltype(t)::value, decltype(b)::value,
                         decltype(form)::value>(g, runs, c);
    });
}

}  // namespace

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

// Walk the source's run table over an unclipped whole-image draw.
void RunTableBlit(const MemImgBody *source, const BlitRows &g, const BlitRuleContext &c)
{
    const int mode = MemImgState.blendMode;
    // Alpha mode at full parameter becomes a copy; a blend-image or alpha weight can still apply
    // there.
    const int op = mode == MEMIMG_BLEND_ALPHA && c.p == 255 ? BLIT_OP_COPY : mode;
    const bool blend = g.blend != nullptr;
    const bool bright = MemImgBrightOn();
    const bool palette = source->hasPalette != 0;
    // A palette source is never treated as having alpha.
    const bool alpha = source->hasAlpha != 0 && !palette;
    const bool wide = source->pixelKind == MEMIMG_KIND_XRGB32;
    // The fast path returns false for variants it does not cover, and the templated loop below
    // then draws them.
    if (wide && !palette && RunTableFastPath(op, blend, alpha, g, source->runTable, c))
        return;
    WithSourceReader(wide, palette, alpha, [&]<class Reader>() {
        RunTableVariant<Reader>(op, blend, bright, g, source->runTable, c);
    });
}

}  // namespace Korvo
