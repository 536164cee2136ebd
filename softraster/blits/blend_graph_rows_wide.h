// The wide rows of a blit through a blend graph, written once over a lane set
// (wide_lanes.h): L::kPixels pixels a step, widened to 16-bit lanes, the same
// integer steps as BlendGraphPixel (every intermediate below 65536, so unsigned
// 16-bit lanes hold it exactly); the last pixels of a row through
// BlendGraphPixel itself.
//
// Each wide form's file includes this after defining KORVO_WIDE_ROWS_TARGET as
// its target attribute, and gets its own copy of every loop.
#pragma once

#include "softraster/blits/blend_graph_rows.h"
#include "softraster/vector_forms/wide_lanes.h"

#if KORVO_WIDE_VECTOR_FORMS

#ifndef KORVO_WIDE_ROWS_TARGET
#error "define KORVO_WIDE_ROWS_TARGET as the including form's target attribute"
#endif

namespace Korvo {

namespace {

// ---------------------------------------------------------------------------
// Defines
// ---------------------------------------------------------------------------

// What a cross-fade does with the mixed pixel (the plain blit's policies).
enum CrossFadePolicy : int {
    FADE_COPY_WHOLE = 0,       // no transparent flag, copy rules: the mixed word is stored
    FADE_ALPHA_ALWAYS = 1,     // no transparent flag, mode 1: weighted by alpha x p
    FADE_SKIP_ZERO_COPY = 2,   // transparent: alpha 0 skipped, 255 stored whole, others weighted by alpha
    FADE_SKIP_ZERO_ALPHA = 3,  // transparent, mode 1: alpha 0 skipped, 255 weighted by p, others by alpha x p
};

// Where the weights of the threshold and masking draws come from.
enum WeightSource : int {
    WEIGHT_FROM_ALPHA = 0,     // the threshold table is the identity: the blend graph's alpha itself
    WEIGHT_CONSTANT = 1,       // a blend graph without alpha: every pixel the table's entry 255
    WEIGHT_FROM_TABLE = 2,     // the table's entries, looked up a stretch at a time
};

// Pixels whose weights one table look-up pass takes (a multiple of every L::kPixels).
constexpr int kWeightChunk = 256;

// How a cross-fade reads an image's pixels as 0xAARRGGBB (BlendGraphArgb).
enum ArgbReading : int {
    READ_AS_IS = 0,     // the image's own alpha
    READ_OPAQUE = 1,    // no alpha: 255
    READ_KEYED = 2,     // no alpha: 255, 0 where the pixel equals the key
};

// Source kinds of the weight rows: colour only (K1 by t, or K2 by t x p in mode 1) or with alpha (K2 by t x a).
enum WeightedSource : int {
    WEIGHTED_COLOUR_COPY = 0,
    WEIGHTED_COLOUR_ALPHA_MODE = 1,
    WEIGHTED_ALPHA_COPY = 2,
};

// Weights for the widened pixels. Each is repeated over the three colour lanes
// its pixel takes in the low or the high half, and the fourth lane gets 0: a
// weight of 0 leaves the destination's byte 3 as it was.
constexpr char kZeroLane = static_cast<char>(0x80);

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// A value in the low 16 bits of each pixel's word, for the low (0, 1 of each
// block) and the high (2, 3) pixels.
template <class L>
KORVO_WIDE_ROWS_TARGET inline typename L::V SpreadLow(typename L::V words)
{
    const char z = kZeroLane;
    return L::ShuffleBytes(words, L::Blocks(_mm_setr_epi8(0, 1, 0, 1, 0, 1, z, z, 4, 5, 4, 5, 4, 5, z, z)));
}

template <class L>
KORVO_WIDE_ROWS_TARGET inline typename L::V SpreadHigh(typename L::V words)
{
    const char z = kZeroLane;
    return L::ShuffleBytes(words, L::Blocks(_mm_setr_epi8(8, 9, 8, 9, 8, 9, z, z, 12, 13, 12, 13, 12, 13, z, z)));
}

// Lane 3 (the alpha) of each widened pixel.
template <class L>
KORVO_WIDE_ROWS_TARGET inline typename L::V SpreadWidenedAlpha(typename L::V half)
{
    const char z = kZeroLane;
    return L::ShuffleBytes(half, L::Blocks(_mm_setr_epi8(6, 7, 6, 7, 6, 7, z, z, 14, 15, 14, 15, 14, 15, z, z)));
}

// Lerp8<1>: (d * (256 - w) + x * w) >> 8, w up to 256, taken as
// (d * 256 + (x - d) * w) >> 8: the sum lies in 0..65280, so the 16-bit
// lanes give it exactly even where the signed product wraps.
template <class L>
KORVO_WIDE_ROWS_TARGET inline typename L::V LerpLanesK1(typename L::V d, typename L::V x, typename L::V w)
{
    return L::template ShiftRight16<8>(
        L::Add16(L::template ShiftLeft16<8>(d), L::MulLow16(L::Sub16(x, d), w)));
}

// Lerp8<2>: d + floor((x - d) * w / 65536), w up to 65280: the magnitude's
// product split into its high and low words, rounded down when negative.
template <class L>
KORVO_WIDE_ROWS_TARGET inline typename L::V LerpLanesK2(typename L::V d, typename L::V x, typename L::V w)
{
    using V = typename L::V;
    const V delta = L::Sub16(x, d);
    const V negative = L::template ShiftRightSigned16<15>(delta);
    const V magnitude = L::Abs16(delta);
    const V high = L::MulHighUnsigned16(magnitude, w);
    const V low = L::MulLow16(magnitude, w);
    const V hasRemainder = L::AndNot(L::EqualOnes16(low, L::Zero()), negative);
    const V quotient = L::Add16(high, L::template ShiftRight16<15>(hasRemainder));
    return L::Add16(d, L::Sub16(L::Xor(quotient, negative), negative));
}

// The cross-fade's byte weights: the lighter weight (255 - heavy) for the first
// byte of each pair, heavy - 256 for the second. heavy is at least 128, so
// both fit the signed bytes of MulAddBytes.
template <class L>
KORVO_WIDE_ROWS_TARGET inline typename L::V CrossFadeByteWeights(uint32_t heavy)
{
    return L::Words16(static_cast<int>((((heavy - 256) & 0xFF) << 8) | (255 - heavy)));
}

// CrossFadeArgbPixels on interleaved bytes (the lighter-weighted pixel's byte,
// then the heavier's): t = light (255 - heavy) + heavier x heavy + 128, taken
// as the byte multiply-add with heavy - 256 (from -32640 to 32385, so its
// saturating sum is exact) plus the heavier byte times 256 and the 128 of the
// rounding, which are the pair's high byte and bit 7 set. t itself is below
// 65536, so the 16-bit lanes give it exactly although the parts wrap.
// (t + (t >> 8)) >> 8 is (t x 257) >> 16.
template <class L>
KORVO_WIDE_ROWS_TARGET inline typename L::V MixPairs(typename L::V pairs, typename L::V byteWeights)
{
    const typename L::V heavierTimes256AndHalf = L::AndOr(pairs, L::Words16(0xFF00), L::Words16(0x0080));
    const typename L::V t = L::Add16(L::MulAddBytes(pairs, byteWeights), heavierTimes256AndHalf);
    return L::MulHighUnsigned16(t, L::Words16(257));
}

template <class L, int Reading>
KORVO_WIDE_ROWS_TARGET inline typename L::V ReadArgb(typename L::V v, typename L::V key)
{
    if constexpr (Reading == READ_AS_IS) {
        return v;
    } else {
        const typename L::V opaque = L::Or(v, L::Words32(0xFF000000u));
        if constexpr (Reading == READ_OPAQUE)
            return opaque;
        else
            return L::Select32(L::Equal32(v, key), L::And(v, L::Words32(0x00FFFFFFu)), opaque);
    }
}

// ---------------------------------------------------------------------------
// Cross-fade rows
// ---------------------------------------------------------------------------

template <class L, int Policy, int DrawnReading, int BlendReading>
KORVO_WIDE_ROWS_TARGET void CrossFadeRows(const BlendGraphRows &g, const BlendGraphRule &r)
{
    using V = typename L::V;
    const V key = L::Words32(r.key);
    // The mix is symmetric: the heavier-weighted image takes the second byte of each pair.
    const bool blendHeavier = r.weight >= 128;
    const V byteWeights = CrossFadeByteWeights<L>(blendHeavier ? r.weight : 255 - r.weight);
    const V p = L::Words16(static_cast<int>(r.p));
    const V opaque = L::Words16(255);
    const V zero = L::Zero();
    const int width = g.width;
    for (int y = 0; y < g.height; ++y) {
        const uint8_t *src = g.source + y * g.sourcePitch;
        const uint8_t *blend = g.blendGraph + y * g.blendGraphPitch;
        uint8_t *dst = g.destination + y * g.destinationPitch;
        int x = 0;
        for (; x + L::kPixels <= width; x += L::kPixels, src += L::kBytes, blend += L::kBytes, dst += L::kBytes) {
            const V s = ReadArgb<L, DrawnReading>(L::Load(src), key);
            const V b = ReadArgb<L, BlendReading>(L::Load(blend), key);
            const V lighter = blendHeavier ? s : b;
            const V heavier = blendHeavier ? b : s;
            const V mLow = MixPairs<L>(L::InterleaveLow8(lighter, heavier), byteWeights);
            const V mHigh = MixPairs<L>(L::InterleaveHigh8(lighter, heavier), byteWeights);
            const V m = L::PackUnsigned16(mLow, mHigh);
            if constexpr (Policy == FADE_COPY_WHOLE) {
                L::Store(dst, m);
            } else {
                const V d = L::Load(dst);
                const V aLow = SpreadWidenedAlpha<L>(mLow);
                const V aHigh = SpreadWidenedAlpha<L>(mHigh);
                const V dLow = L::InterleaveLow8(d, zero), dHigh = L::InterleaveHigh8(d, zero);
                V low, high;
                if constexpr (Policy == FADE_SKIP_ZERO_COPY) {
                    low = LerpLanesK1<L>(dLow, mLow, aLow);
                    high = LerpLanesK1<L>(dHigh, mHigh, aHigh);
                } else {
                    // Alpha 255 under the transparent flag takes p alone: Lerp8<1> by p is Lerp8<2> by 256 p.
                    V lowWeight = aLow, highWeight = aHigh;
                    if constexpr (Policy == FADE_SKIP_ZERO_ALPHA) {
                        lowWeight = L::Sub16(aLow, L::EqualOnes16(aLow, opaque));
                        highWeight = L::Sub16(aHigh, L::EqualOnes16(aHigh, opaque));
                    }
                    low = LerpLanesK2<L>(dLow, mLow, L::MulLow16(lowWeight, p));
                    high = LerpLanesK2<L>(dHigh, mHigh, L::MulLow16(highWeight, p));
                }
                V out = L::PackUnsigned16(low, high);
                if constexpr (Policy == FADE_SKIP_ZERO_COPY)
                    out = L::Select32(L::TopByteFull32(m), m, out);
                L::Store(dst, out);
            }
        }
        for (; x < width; ++x, src += 4, blend += 4, dst += 4)
            StoreU32(dst, BlendGraphPixel(r, LoadU32(src), LoadU32(blend), LoadU32(dst)));
    }
}

template <class L, int Policy, int BlendReading>
KORVO_WIDE_ROWS_TARGET void RunCrossFadeRowsReading(const BlendGraphRows &g, const BlendGraphRule &r)
{
    if (r.sourceAlpha)
        CrossFadeRows<L, Policy, READ_AS_IS, BlendReading>(g, r);
    else if (r.keySource)
        CrossFadeRows<L, Policy, READ_KEYED, BlendReading>(g, r);
    else
        CrossFadeRows<L, Policy, READ_OPAQUE, BlendReading>(g, r);
}

template <class L, int Policy>
KORVO_WIDE_ROWS_TARGET void RunCrossFadeRows(const BlendGraphRows &g, const BlendGraphRule &r)
{
    if (r.blendGraphAlpha)
        RunCrossFadeRowsReading<L, Policy, READ_AS_IS>(g, r);
    else
        RunCrossFadeRowsReading<L, Policy, READ_OPAQUE>(g, r);
}

// ---------------------------------------------------------------------------
// Weight rows (threshold and masking)
// ---------------------------------------------------------------------------

template <class L, int Source, int Weights, bool Keyed>
KORVO_WIDE_ROWS_TARGET void WeightRows(const BlendGraphRows &g, const BlendGraphRule &r)
{
    using V = typename L::V;
    const V key = L::Words32(r.key);
    // Under the transparent flag alpha 255 weighs by t alone: Lerp8<1> by t is Lerp8<2> by 256 t.
    const V fullAlphaStep = L::Words32(r.transparent ? 1 : 0);
    const V opaque = L::Words32(255);
    const V constant = L::Words32(r.threshold[255]);
    const V p = L::Words16(static_cast<int>(r.p));
    const V zero = L::Zero();
    uint8_t weights[kWeightChunk];
    for (int y = 0; y < g.height; ++y) {
        const uint8_t *src = g.source + y * g.sourcePitch;
        const uint8_t *blend = g.blendGraph + y * g.blendGraphPitch;
        uint8_t *dst = g.destination + y * g.destinationPitch;
        int x = 0;
        while (x + L::kPixels <= g.width) {
            const int chunk = g.width - x < kWeightChunk ? (g.width - x) & ~(L::kPixels - 1) : kWeightChunk;
            if constexpr (Weights == WEIGHT_FROM_TABLE) {
                for (int i = 0; i < chunk; ++i)
                    weights[i] = r.threshold[blend[4 * i + 3]];
            }
            for (int i = 0; i < chunk; i += L::kPixels, src += L::kBytes, blend += L::kBytes, dst += L::kBytes) {
                const V s = L::Load(src);
                const V d = L::Load(dst);
                V t;
                if constexpr (Weights == WEIGHT_FROM_ALPHA)
                    t = L::template ShiftRight32<24>(L::Load(blend));
                else if constexpr (Weights == WEIGHT_CONSTANT)
                    t = constant;
                else
                    t = L::LoadBytesAs32(weights + i);
                if constexpr (Source == WEIGHTED_ALPHA_COPY) {
                    const V a = L::template ShiftRight32<24>(s);
                    const V step = L::And(L::MaskOnes32(L::Equal32(a, opaque)), fullAlphaStep);
                    t = L::MulLow16(t, L::Add32(a, step));
                }
                const V low = L::InterleaveLow8(d, zero), high = L::InterleaveHigh8(d, zero);
                V lowWeight = SpreadLow<L>(t), highWeight = SpreadHigh<L>(t);
                V out;
                if constexpr (Source == WEIGHTED_COLOUR_COPY) {
                    out = L::PackUnsigned16(LerpLanesK1<L>(low, L::InterleaveLow8(s, zero), lowWeight),
                                            LerpLanesK1<L>(high, L::InterleaveHigh8(s, zero), highWeight));
                } else {
                    if constexpr (Source == WEIGHTED_COLOUR_ALPHA_MODE) {
                        lowWeight = L::MulLow16(lowWeight, p);
                        highWeight = L::MulLow16(highWeight, p);
                    }
                    out = L::PackUnsigned16(LerpLanesK2<L>(low, L::InterleaveLow8(s, zero), lowWeight),
                                            LerpLanesK2<L>(high, L::InterleaveHigh8(s, zero), highWeight));
                }
                if constexpr (Keyed)
                    out = L::Select32(L::Equal32(s, key), d, out);
                L::Store(dst, out);
            }
            x += chunk;
        }
        for (; x < g.width; ++x, src += 4, blend += 4, dst += 4)
            StoreU32(dst, BlendGraphPixel(r, LoadU32(src), LoadU32(blend), LoadU32(dst)));
    }
}

template <class L, int Source, bool Keyed>
KORVO_WIDE_ROWS_TARGET void RunWeightRows(const BlendGraphRows &g, const BlendGraphRule &r)
{
    if (!r.blendGraphAlpha)
        WeightRows<L, Source, WEIGHT_CONSTANT, Keyed>(g, r);
    else if (r.thresholdIsIdentity)
        WeightRows<L, Source, WEIGHT_FROM_ALPHA, Keyed>(g, r);
    else
        WeightRows<L, Source, WEIGHT_FROM_TABLE, Keyed>(g, r);
}

// ---------------------------------------------------------------------------
// The rows of one draw
// ---------------------------------------------------------------------------

// The rows in lane set L; false (nothing drawn) for a rule it has no form of.
template <class L>
KORVO_WIDE_ROWS_TARGET bool BlendGraphRowsWide(const BlendGraphRows &g, const BlendGraphRule &r)
{
    if (r.use == MEMIMG_BLEND_GRAPH_CROSS_FADE) {
        if (!r.transparent)
            r.copy ? RunCrossFadeRows<L, FADE_COPY_WHOLE>(g, r) : RunCrossFadeRows<L, FADE_ALPHA_ALWAYS>(g, r);
        else
            r.copy ? RunCrossFadeRows<L, FADE_SKIP_ZERO_COPY>(g, r) : RunCrossFadeRows<L, FADE_SKIP_ZERO_ALPHA>(g, r);
        return true;
    }
    if (r.sourceAlpha) {
        // Alpha, weight and parameter together need 24 bits: the base form takes them.
        if (!r.copy)
            return false;
        RunWeightRows<L, WEIGHTED_ALPHA_COPY, false>(g, r);
    } else if (r.copy) {
        if (r.transparent)
            RunWeightRows<L, WEIGHTED_COLOUR_COPY, true>(g, r);
        else
            RunWeightRows<L, WEIGHTED_COLOUR_COPY, false>(g, r);
    } else if (r.transparent) {
        RunWeightRows<L, WEIGHTED_COLOUR_ALPHA_MODE, true>(g, r);
    } else {
        RunWeightRows<L, WEIGHTED_COLOUR_ALPHA_MODE, false>(g, r);
    }
    return true;
}

}  // namespace

}  // namespace Korvo

#endif  // KORVO_WIDE_VECTOR_FORMS
