// Clipping of one integer rectangle against another (right and bottom
// exclusive), and edges computed without leaving int.
#pragma once

#include "core/korvo_types.h"

#include <cstdint>

namespace Korvo {

// Order rect, then clamp it into bounds; a rect outside collapses onto the
// nearest edge (right <= left or bottom <= top means nothing to draw); 0
int ClipRectToRect(RECT *rect, const RECT *bounds);
// a + b held within int: a sum past either end of int gives that end (where a
// shape's edge lies past it, the shape lies off every screen)
inline int AddWithinInt(int64_t a, int64_t b)
{
    const int64_t sum = a + b;
    return sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : static_cast<int>(sum);
}

// The rectangle of the given size with its top left at (x, y), its far edges held within int
inline RECT RectFromPointAndSize(int x, int y, int width, int height)
{
    return RECT{x, y, AddWithinInt(x, width), AddWithinInt(y, height)};
}

} // namespace Korvo
