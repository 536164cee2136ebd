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
int AddWithinInt(int64_t a, int64_t b);
// The rectangle of the given size with its top left at (x, y), its far edges held within int
RECT RectFromPointAndSize(int x, int y, int width, int height);

} // namespace Korvo
