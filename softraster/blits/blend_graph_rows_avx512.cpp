// The AVX-512 rows of a blit through a blend graph: sixteen pixels a step.
#include "softraster/vector_forms/wide_lanes.h"

#if KORVO_WIDE_VECTOR_FORMS
#define KORVO_WIDE_ROWS_TARGET KORVO_TARGET_AVX512
#include "softraster/blits/blend_graph_rows_wide.h"

namespace Korvo {

bool BlendGraphRowsAvx512(const BlendGraphRows &g, const BlendGraphRule &r)
{
    return BlendGraphRowsWide<Lanes512>(g, r);
}

}  // namespace Korvo

#endif  // KORVO_WIDE_VECTOR_FORMS
