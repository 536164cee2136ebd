// Clipping of one integer rectangle against another, and edges computed without leaving int.
#include "core/math/rect_clip.h"

#include <climits>

namespace Korvo {

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static LONG ClampToRange(LONG value, LONG low, LONG high)
{
    if (value > high)
        return high;
    if (value < low)
        return low;
    return value;
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

// Order rect, then clamp it into bounds
int ClipRectToRect(RECT *rect, const RECT *bounds)
{
    if (rect->right < rect->left)
        rect->right = rect->left;
    if (rect->bottom < rect->top)
        rect->bottom = rect->top;
    rect->bottom = ClampToRange(rect->bottom, bounds->top, bounds->bottom);
    rect->top = ClampToRange(rect->top, bounds->top, bounds->bottom);
    rect->right = ClampToRange(rect->right, bounds->left, bounds->right);
    rect->left = ClampToRange(rect->left, bounds->left, bounds->right);
    return 0;
}

// a + b held within int
int AddWithinInt(int64_t a, int64_t b)
{
    const int64_t sum = a + b;
    return sum > INT_MAX ? INT_MAX : sum < INT_MIN ? INT_MIN : static_cast<int>(sum);
}

// The rectangle of a size at a point, its far edges held within int
RECT RectFromPointAndSize(int x, int y, int width, int height)
{
    return RECT{x, y, AddWithinInt(x, width), AddWithinInt(y, height)};
}

} // namespace Korvo
