// One-pixel lines and line lists of one flat colour in every blend mode.
//
// A line's pixels are those of its whole walk from the caller's start point:
// clipping only picks the first and the last step drawn, found exactly in
// integers, so a line cut by the clip rectangle or the image's edge draws there
// what the whole line draws, wherever the cut falls.
#include <algorithm>
#include <climits>
#include <cstdint>

#include "softraster/shapes/flat_color_ops.h"
#include "softraster/shapes/shapes.h"

namespace Korvo {

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

namespace {

// Steps of a walk, first to last inclusive; empty when first > last.
struct StepRange {
    int64_t first;
    int64_t last;
};

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// Offsets o (inclusive) that keep start + direction * o inside [low, high).
StepRange OffsetsInside(int32_t start, int direction, int32_t low, int32_t high)
{
    if (direction > 0)
        return {static_cast<int64_t>(low) - start, static_cast<int64_t>(high) - 1 - start};
    return {static_cast<int64_t>(start) - (static_cast<int64_t>(high) - 1), static_cast<int64_t>(start) - low};
}

// Steps k of 0..run-1 whose minor offset floor(k * rise / run) lies within
// offsets (rise <= run, both below 2^32, so every product fits 64 bits).
StepRange StepsWithMinorOffsets(uint64_t rise, uint64_t run, StepRange offsets)
{
    StepRange steps{0, static_cast<int64_t>(run) - 1};
    if (offsets.last < 0 || offsets.first > static_cast<int64_t>(rise))
        return {1, 0};
    // The first step reaching an offset m is ceil(m * run / rise).
    if (offsets.first > 0)
        steps.first = static_cast<int64_t>((static_cast<uint64_t>(offsets.first) * run + rise - 1) / rise);
    if (offsets.last < static_cast<int64_t>(rise))
        steps.last = static_cast<int64_t>((static_cast<uint64_t>(offsets.last + 1) * run + rise - 1) / rise) - 1;
    return steps;
}

// Draw count pixels from the start; the minor axis steps when the error
// reaches run (Error: int while 2 x run fits it, else 64 bits).
template <int Kind, int Op, typename Error>
void WalkLine(const FlatColorOp &op, uint8_t *pixel, int count, Error error, Error rise, Error run,
              ptrdiff_t majorStep, ptrdiff_t minorStep)
{
    for (int i = 0; i < count; ++i) {
        ApplyFlatColor<Kind, Op>(op, pixel);
        error += rise;
        pixel += majorStep;
        if (error >= run) {
            pixel += minorStep;
            error -= run;
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

// Draw a one-pixel line from (x1, y1) up to but excluding (x2, y2).
void RasterLineMemImg(MEMIMG *destination, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t color)
{
    // Paletted and alpha images hold no plain colour pixels: refused as the rectangle does.
    if (!IsPlainColorDestination(destination))
        return;
    const RECT clip = ClipRectWithinView(destination);
    const int L = clip.left, T = clip.top, R = clip.right, B = clip.bottom;
    if (R <= L || B <= T)
        return;
    if (std::max(x1, x2) < L || std::min(x1, x2) >= R || std::max(y1, y2) < T || std::min(y1, y2) >= B)
        return;

    // Pixel k of the whole line lies k steps along the major axis and
    // floor(k * rise / run) along the minor one, from (x1, y1).
    const int64_t deltaX = static_cast<int64_t>(x2) - x1;
    const int64_t deltaY = static_cast<int64_t>(y2) - y1;
    if (deltaX == 0 && deltaY == 0)
        return;
    const int directionX = deltaX < 0 ? -1 : 1;
    const int directionY = deltaY < 0 ? -1 : 1;
    const uint64_t absX = static_cast<uint64_t>(deltaX < 0 ? -deltaX : deltaX);
    const uint64_t absY = static_cast<uint64_t>(deltaY < 0 ? -deltaY : deltaY);
    const bool xMajor = absX >= absY;
    const uint64_t run = xMajor ? absX : absY;
    const uint64_t rise = xMajor ? absY : absX;

    StepRange steps{0, static_cast<int64_t>(run) - 1};
    const bool endsInside = x1 >= L && x1 < R && x2 >= L && x2 < R && y1 >= T && y1 < B && y2 >= T && y2 < B;
    if (!endsInside) {
        const StepRange alongX = OffsetsInside(x1, directionX, L, R);
        const StepRange alongY = OffsetsInside(y1, directionY, T, B);
        const StepRange major = xMajor ? alongX : alongY;
        const StepRange minor = StepsWithMinorOffsets(rise, run, xMajor ? alongY : alongX);
        steps.first = std::max({steps.first, major.first, minor.first});
        steps.last = std::min({steps.last, major.last, minor.last});
        if (steps.first > steps.last)
            return;
    }
    const uint64_t firstRise = static_cast<uint64_t>(steps.first) * rise;
    const int64_t minorOffset = static_cast<int64_t>(firstRise / run);
    const int count = static_cast<int>(steps.last - steps.first + 1);
    const int64_t startX = x1 + directionX * (xMajor ? steps.first : minorOffset);
    const int64_t startY = y1 + directionY * (xMajor ? minorOffset : steps.first);

    const MemImgBody *body = destination->body;
    const int kind = body->pixelKind;
    const int bytesPerPixel = kind == 1 ? 4 : 2;
    const ptrdiff_t stepX = directionX * bytesPerPixel;
    const ptrdiff_t stepY = directionY * static_cast<ptrdiff_t>(body->pitch);
    uint8_t *start = destination->pixels + static_cast<ptrdiff_t>(startY) * body->pitch +
                     static_cast<ptrdiff_t>(startX) * bytesPerPixel;
    const ptrdiff_t majorStep = xMajor ? stepX : stepY;
    const ptrdiff_t minorStep = xMajor ? stepY : stepX;

    const FlatColorOperation operation = SelectFlatColorOperation(MemImgState.blendMode, CurrentShapeBlendParam());
    if (operation == FLAT_OP_NONE)
        return;
    InvalidateMemImgDerivedData(destination);
    FlatColorOp op;
    PrepareFlatColorShifted(&op, kind, static_cast<uint32_t>(color));
    const uint64_t firstError = firstRise % run;
    DispatchFlatColor(kind, operation, [&]<int Kind, int Op>() {
        if (run <= INT_MAX / 2)
            WalkLine<Kind, Op, int>(op, start, count, static_cast<int>(firstError), static_cast<int>(rise),
                                    static_cast<int>(run), majorStep, minorStep);
        else
            WalkLine<Kind, Op, int64_t>(op, start, count, static_cast<int64_t>(firstError),
                                        static_cast<int64_t>(rise), static_cast<int64_t>(run), majorStep, minorStep);
    });
}

// Draw count lines in array order.
void RasterLineListMemImg(MEMIMG *destination, const MemImgLineRecord *records, int32_t count)
{
    if (records == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
        RasterLineMemImg(destination, records[i].x1, records[i].y1, records[i].x2, records[i].y2, records[i].color);
}

}  // namespace Korvo
