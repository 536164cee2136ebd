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
using AlphaSpriteRowFunction = int (*)(uint8_t *dst, const uint8_t *src, int count);

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

#if KORVO_WIDE_VECTOR_FORMS

// PackedAddPixel32 of one addend onto count 32-bit pixels of a row.
void PackedAddRow32Avx2(uint8_t *row, int count, uint32_t addend);
void PackedAddRow32Avx512(uint8_t *row, int count, uint32_t addend);

// Copy bytes of one row (the rows never overlap), the stores aligned to the
// vector. There is no AVX-512 form: with a whole cache line a load, every load
// of a source at another offset than the destination straddles two lines, and
// the copy, bound by the caches, comes out no faster than in 256-bit vectors
// where the offsets agree and slower where they differ.
void CopyRowBytesAvx2(uint8_t *dst, const uint8_t *src, size_t bytes);

// The keyed copy of count pixels of a 32-bit alpha source without bright
// colour, as far as whole vectors go: returns the pixels drawn.
int AlphaSpriteRow32Avx2(uint8_t *dst, const uint8_t *src, int count);
int AlphaSpriteRow32Avx512(uint8_t *dst, const uint8_t *src, int count);

#endif

// Of a row loop's AVX2 and AVX-512 forms, the one of the current vector form; null for the base form.
template <class F>
inline F ChooseWideRow([[maybe_unused]] F avx2, [[maybe_unused]] F avx512)
{
#if KORVO_WIDE_VECTOR_FORMS
    const int form = CurrentMemImgVectorForm();
    if (form == MEMIMG_VECTOR_AVX512)
        return avx512;
    if (form == MEMIMG_VECTOR_AVX2)
        return avx2;
#endif
    return nullptr;
}

#if KORVO_WIDE_VECTOR_FORMS
#define KORVO_WIDE_ROW_PAIR(name) name##Avx2, name##Avx512
#else
#define KORVO_WIDE_ROW_PAIR(name) nullptr, nullptr
#endif

// The row loops of the current vector form; null for the base form.
inline PackedAddRowFunction ChoosePackedAddRow32()
{
    return ChooseWideRow<PackedAddRowFunction>(KORVO_WIDE_ROW_PAIR(PackedAddRow32));
}
inline WideRowCopyFunction ChooseWideRowCopy()
{
#if KORVO_WIDE_VECTOR_FORMS
    return ChooseWideRow<WideRowCopyFunction>(CopyRowBytesAvx2, CopyRowBytesAvx2);
#else
    return nullptr;
#endif
}
inline AlphaSpriteRowFunction ChooseAlphaSpriteRow32()
{
    return ChooseWideRow<AlphaSpriteRowFunction>(KORVO_WIDE_ROW_PAIR(AlphaSpriteRow32));
}

}  // namespace Korvo
