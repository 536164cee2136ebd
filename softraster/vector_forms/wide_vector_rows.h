// Row loops in 256-bit (AVX2) and 512-bit (AVX-512) vectors, each compiled for
// that instruction set alone and called only when CurrentMemImgVectorForm says
// the processor runs it. Each gives the same bytes as the base form of the same loop.
#pragma once

#include <cstddef>
#include <cstdint>

#include "softraster/vector_forms/processor_forms.h"

namespace Korvo {

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

using PackedAddRowFunction = void (*)(uint8_t *row, int count, uint32_t addend);
using WideRowCopyFunction = void (*)(uint8_t *dst, const uint8_t *src, size_t bytes);

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

#if KORVO_WIDE_VECTOR_FORMS

// PackedAddPixel32 of one addend onto count 32-bit pixels of a row.
void PackedAddRow32Avx2(uint8_t *row, int count, uint32_t addend);
void PackedAddRow32Avx512(uint8_t *row, int count, uint32_t addend);

// Copy bytes of one row (the rows never overlap), the stores aligned to the vector.
void CopyRowBytesAvx2(uint8_t *dst, const uint8_t *src, size_t bytes);
void CopyRowBytesAvx512(uint8_t *dst, const uint8_t *src, size_t bytes);

#endif

// The packed-add row of the current vector form; null for the base form.
inline PackedAddRowFunction ChoosePackedAddRow32()
{
#if KORVO_WIDE_VECTOR_FORMS
    const int form = CurrentMemImgVectorForm();
    if (form == MEMIMG_VECTOR_AVX512)
        return PackedAddRow32Avx512;
    if (form == MEMIMG_VECTOR_AVX2)
        return PackedAddRow32Avx2;
#endif
    return nullptr;
}

// The row copy of the current vector form; null for the base form.
inline WideRowCopyFunction ChooseWideRowCopy()
{
#if KORVO_WIDE_VECTOR_FORMS
    const int form = CurrentMemImgVectorForm();
    if (form == MEMIMG_VECTOR_AVX512)
        return CopyRowBytesAvx512;
    if (form == MEMIMG_VECTOR_AVX2)
        return CopyRowBytesAvx2;
#endif
    return nullptr;
}

}  // namespace Korvo
