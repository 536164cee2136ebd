// The AVX2 row loops: eight 32-bit pixels a step.
#include "softraster/vector_forms/wide_vector_rows.h"

#if KORVO_WIDE_VECTOR_FORMS
// Defined before the loop header is included, so the shared row loops below are built for AVX2.
#define KORVO_WIDE_ROWS_TARGET KORVO_TARGET_AVX2
#include "softraster/vector_forms/wide_row_loops.h"

namespace Korvo {

void PackedAddRow32Avx2(uint8_t *row, int count, uint32_t addend)
{
    PackedAddRow32<Lanes256>(row, count, addend);
}

// ChooseWideRowCopy hands out this copy for the AVX-512 form too.
void CopyRowBytesAvx2(uint8_t *dst, const uint8_t *src, size_t bytes)
{
    CopyRowBytesWide<Lanes256>(dst, src, bytes);
}

int AlphaSpriteRow32Avx2(uint8_t *dst, const uint8_t *src, int count)
{
    // Returns only the pixels that whole eight-pixel vectors cover, which can be fewer than count.
    return AlphaSpriteRow32<Lanes256>(dst, src, count);
}

}  // namespace Korvo

#endif  // KORVO_WIDE_VECTOR_FORMS
