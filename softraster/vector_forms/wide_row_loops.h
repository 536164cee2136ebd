// The wide row loops, written once over a lane set (wide_lanes.h). Each wide
// form's file includes this after defining KORVO_WIDE_ROWS_TARGET as its target
// attribute, and gets its own copy of every loop.
//
// The loops first step one pixel (or one unaligned vector) at a time until the
// destination is aligned to the vector, so that no store straddles two cache
// lines: on many processors a straddling store costs as much as two.
#pragma once

#include <cstring>

#include "softraster/vector_forms/packed_add_sub.h"
#include "softraster/vector_forms/pixel_channels.h"
#include "softraster/vector_forms/row_copy.h"
#include "softraster/vector_forms/wide_lanes.h"

#if KORVO_WIDE_VECTOR_FORMS

#ifndef KORVO_WIDE_ROWS_TARGET
#error "define KORVO_WIDE_ROWS_TARGET as the including form's target attribute"
#endif

namespace Korvo {

namespace {

// Bytes from p to the next multiple of the vector size.
template <class L>
inline size_t BytesToVectorAlignment(const uint8_t *p)
{
    return (L::kBytes - (reinterpret_cast<uintptr_t>(p) & (L::kBytes - 1))) & (L::kBytes - 1);
}

// PackedAddMaskedPixels32x4 on a vector: the byte-saturating sums of d (low
// bits of green and red cleared) and the addend, the packed sum's carries, and
// d's low bits of green and red.
template <class L>
KORVO_WIDE_ROWS_TARGET inline typename L::V PackedAddMaskedPixels(typename L::V d, typename L::V sMasked,
                                                                   typename L::V sColor)
{
    using V = typename L::V;
    const V dMasked = L::And(d, L::Words32(0x00FEFEFFu));
    const V carries = L::And(L::Add32(dMasked, sMasked), L::Words32(0x01010100u));
    const V low = L::And(d, L::Words32(0x00010100u));
    return L::Or(L::Or(L::SaturatingAdd8(dMasked, sColor), carries), low);
}

// PackedAddPixel32 of one addend onto count pixels.
template <class L>
KORVO_WIDE_ROWS_TARGET void PackedAddRow32(uint8_t *row, int count, uint32_t addend)
{
    using V = typename L::V;
    if ((reinterpret_cast<uintptr_t>(row) & 3) == 0) {
        for (; count > 0 && BytesToVectorAlignment<L>(row) != 0; --count, row += 4)
            StorePixel32(row, PackedAddPixel32(LoadPixel32(row), addend));
    }
    const V sMasked = L::Words32(addend & 0x00FEFEFFu);
    const V sColor = L::Words32(addend & 0x00FFFFFFu);
    for (; count >= 2 * L::kPixels; count -= 2 * L::kPixels, row += 2 * L::kBytes) {
        const V a = L::Load(row);
        const V b = L::Load(row + L::kBytes);
        L::Store(row, PackedAddMaskedPixels<L>(a, sMasked, sColor));
        L::Store(row + L::kBytes, PackedAddMaskedPixels<L>(b, sMasked, sColor));
    }
    if (count >= L::kPixels) {
        L::Store(row, PackedAddMaskedPixels<L>(L::Load(row), sMasked, sColor));
        count -= L::kPixels;
        row += L::kBytes;
    }
    for (; count > 0; --count, row += 4)
        StorePixel32(row, PackedAddPixel32(LoadPixel32(row), addend));
}

// Copy bytes of one row: one unaligned vector, then aligned ones from the
// destination's next vector boundary, the rest by CopyRowBytes.
template <class L>
KORVO_WIDE_ROWS_TARGET void CopyRowBytesWide(uint8_t *dst, const uint8_t *src, size_t bytes)
{
    using V = typename L::V;
    if (bytes >= 2 * L::kBytes) {
        const size_t head = BytesToVectorAlignment<L>(dst);
        L::Store(dst, L::Load(src));
        dst += head;
        src += head;
        bytes -= head;
        for (; bytes >= 4 * L::kBytes; bytes -= 4 * L::kBytes, src += 4 * L::kBytes, dst += 4 * L::kBytes) {
            const V a = L::Load(src);
            const V b = L::Load(src + L::kBytes);
            const V c = L::Load(src + 2 * L::kBytes);
            const V d = L::Load(src + 3 * L::kBytes);
            L::Store(dst, a);
            L::Store(dst + L::kBytes, b);
            L::Store(dst + 2 * L::kBytes, c);
            L::Store(dst + 3 * L::kBytes, d);
        }
        for (; bytes >= L::kBytes; bytes -= L::kBytes, src += L::kBytes, dst += L::kBytes)
            L::Store(dst, L::Load(src));
    }
    CopyRowBytes(dst, src, bytes);
}

// d + floor((x - d) * w / 256) on 16-bit lanes, w in 0..256 given as 2w: the
// signed high half of (x - d) * 128 times 2w is exactly that floor, and w = 256 gives x.
template <class L>
KORVO_WIDE_ROWS_TARGET inline typename L::V LerpLanesHigh(typename L::V x, typename L::V d, typename L::V twiceWeight)
{
    return L::Add16(d, L::MulHighSigned16(L::template ShiftLeft16<7>(L::Sub16(x, d)), twiceWeight));
}

// The keyed copy of an alpha source (no bright colour) on whole vectors: alpha
// 0 keeps the destination, 255 stores the pixel, anything else interpolates by
// alpha. Weights are doubled, 512 for an opaque pixel, so one interpolation
// serves every case; byte 3 keeps the destination's unless an opaque pixel is
// stored whole. The channels stay in place: blue and red in the low bytes of
// each pixel's 16-bit halves, green and byte 3 after a shift by 8. Returns the
// pixels drawn, a multiple of L::kPixels; the rest are the caller's.
template <class L>
KORVO_WIDE_ROWS_TARGET int AlphaSpriteRow32(uint8_t *dst, const uint8_t *src, int count)
{
    using V = typename L::V;
    const V lowBytes = L::Words16(0x00FF);
    const V opaqueByte3Weight = L::Words32(512u << 16);
    const V opaqueAlpha = L::Words32(255);
    int done = 0;
    for (; done + L::kPixels <= count; done += L::kPixels, src += L::kBytes, dst += L::kBytes) {
        const V s = L::Load(src);
        const V d = L::Load(dst);
        const V alpha = L::template ShiftRight32<24>(s);
        const V opaque = L::MaskOnes32(L::Equal32(alpha, opaqueAlpha));
        const V twice = L::template ShiftLeft32<1>(L::Sub32(alpha, opaque));   // 2a, or 512 when opaque
        const V blueRedWeight = L::Or(twice, L::template ShiftLeft32<16>(twice));
        const V greenWeight = L::AndOr(opaque, opaqueByte3Weight, twice);
        const V blueRed = LerpLanesHigh<L>(L::And(s, lowBytes), L::And(d, lowBytes), blueRedWeight);
        const V green = LerpLanesHigh<L>(L::template ShiftRight16<8>(s), L::template ShiftRight16<8>(d), greenWeight);
        L::Store(dst, L::Or(blueRed, L::template ShiftLeft16<8>(green)));
    }
    return done;
}

}  // namespace

}  // namespace Korvo

#endif  // KORVO_WIDE_VECTOR_FORMS
