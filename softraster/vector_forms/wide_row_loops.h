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

}  // namespace

}  // namespace Korvo

#endif  // KORVO_WIDE_VECTOR_FORMS
