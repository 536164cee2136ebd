// The AVX-512 row loops: sixteen 32-bit pixels a step.
#include "softraster/vector_forms/wide_vector_rows.h"

#if KORVO_WIDE_VECTOR_FORMS
#define KORVO_WIDE_ROWS_TARGET KORVO_TARGET_AVX512
#include "softraster/vector_forms/wide_row_loops.h"

namespace Korvo {

void PackedAddRow32Avx512(uint8_t *row, int count, uint32_t addend)
{
    PackedAddRow32<Lanes512>(row, count, addend);
}

int AlphaSpriteRow32Avx512(uint8_t *dst, const uint8_t *src, int count)
{
    return AlphaSpriteRow32<Lanes512>(dst, src, count);
}

}  // namespace Korvo

#endif  // KORVO_WIDE_VECTOR_FORMS
