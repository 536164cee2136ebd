// Triangle set-up and scan conversion in 14.18 fixed point.
//
// Positions refer to pixel centres (half a pixel added), whole parts round
// toward minus infinity (so a draw's pixels do not depend on where the
// screen's edge cuts it), texture gradients come from the vertices ordered by
// x with the leftmost as reference point, and the edges from the vertices
// ordered by y. Only the rows inside the clip are walked, top to bottom, each
// row's edges and each span's first texel computed from the corners rather
// than stepped from the rows above; each clipped span goes to the loop chosen
// once for the triangle's variant.
//
// A shape more than 2,048 pixels across (a picture zoomed far past the screen),
// or one whose texels are so large that the plain gradients' truncation could
// move their edges by half a pixel (a picture zoomed far up),
// keeps its edge slopes and texel gradients with extra fraction bits. Its
// texels are computed afresh in cells of columns short enough that stepping
// moves no texel edge by that much (up to 256), or, where texels are too large
// for cells of 32, at every column where a texel edge passes, so the part on the
// screen shows the texels of the exact mapping.
#include <climits>
#include <cmath>
#include <cstdlib>

#include "core/math/float_math.h"
#include "core/memory/tracked_alloc.h"
#include "softraster/shapes/shapes.h"
#include "softraster/triangles/triangle_span.h"

namespace Korvo {

// ---------------------------------------------------------------------------
// Defines
// ---------------------------------------------------------------------------

namespace {

constexpr int32_t kFixedOne = 262144;      // one pixel or texel in 14.18
constexpr int32_t kFixedHalf = 131072;

// The widest and tallest shape drawn with the plain 14.18 slopes and gradients
// (their truncation moves a texel by at most 1/128 of one across it).
constexpr int64_t kPlainShapeSize = 2048;
// Columns plus rows within which the plain gradients always place texel edges
// within half a pixel (texel corners are whole, so every step that is not 0 is
// over 900 units a pixel there).
constexpr int64_t kPlainTexelsSureSize = 200;
// Extra fraction bits of larger shapes. Edge slopes: a slope times the rows of
// its edge stays below 2^62 for positions within
// MEMIMG_TRIANGLE_POSITION_MIN..MAX. Texel gradients: u and v wrap around in 64
// bits, so the 32 bits above the extra fraction stay exact.
constexpr int kFineEdgeBits = 14;
constexpr int kFineTexelBits = 32;
// Columns over which such a shape's spans step their texels (in 14.18) before
// they are computed afresh: cells counted from the reference column, so the
// texel at a pixel depends neither on the clip nor on where the span starts.
// The longest cell, and the shortest worth its computation (below it, texels
// are computed where their edges pass).
constexpr int kFineCellColumns = 256;
constexpr int kFineCellColumnsLeast = 32;
// Where texels are read within a pixel: this fraction of a pixel (2^-bits)
// right of and below its position.
constexpr int kSampleBiasBits = 6;

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// One edge segment: X at its first row in 14.18, and per row in 14.18 with the
// shape's extra fraction bits.
struct EdgeSegment {
    int64_t startX;
    int firstRow;
    int rowCount;
    int64_t slope;
};

struct EdgeChain {
    EdgeSegment segment[2];
    int segmentCount;
};

// Where a triangle reads its texels: u and v at a pixel are the reference
// texel plus the row and column offsets times the gradients (14.18 with the
// shape's extra fraction bits), with wrap-around.
struct TexelFrame {
    bool textured;
    int referenceColumn;
    int referenceRow;
    uint32_t referenceU, referenceV;
    uint64_t uStepColumn, uStepRow, vStepColumn, vStepRow;
    uint32_t uSpanStep, vSpanStep;      // per column in 14.18, as the span loops step
    uint32_t widthFixed, heightFixed;   // the source's size in 14.18
    // With extra fraction bits: the sample bias in them, and the columns of a
    // cell (a power of two), or 0 where texels are computed at their edges.
    uint64_t uBias, vBias;
    int cellColumns;
};

// Per row, the columns a quad's first triangle spans (before the left clip),
// and where it reads its texels, so that its second triangle leaves out what
// the first drew: the shared edge once, and no pixel lost where the first's
// texel fell outside the source.
struct QuadRowSpans {
    int top;            // the first row held
    int rows;
    int32_t *columns;   // first and last column per row; first > last where nothing was spanned
    TexelFrame frame;   // the first triangle's
};

// What the row walk of one triangle reads.
struct TriangleRows {
    MEMIMG *destination;
    RECT clip;
    int pixelSize;
    ptrdiff_t pitch;
    int firstRow;   // the first row drawn and the row after the last, inside the clip
    int rowEnd;
    const EdgeChain *left;
    const EdgeChain *right;
    const TexelFrame *frame;
    const TriangleContext *ctx;
    TriangleSpanFn span;
    QuadRowSpans *spanned;
    const QuadRowSpans *leftOut;
};

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// Whole part of a 14.18 value, rounding toward minus infinity.
inline int WholePart(int64_t value) { return static_cast<int>(value >> 18); }

// u and v of a frame at a pixel (Fine: the frame has extra fraction bits).
template <bool Fine>
inline void TexelAt(const TexelFrame &f, int row, int column, uint32_t *u, uint32_t *v)
{
    if constexpr (!Fine) {
        const uint32_t rowOffset = static_cast<uint32_t>(row - f.referenceRow);
        const uint32_t columnOffset = static_cast<uint32_t>(column - f.referenceColumn);
        *u = f.referenceU + rowOffset * static_cast<uint32_t>(f.uStepRow) +
             columnOffset * static_cast<uint32_t>(f.uStepColumn);
        *v = f.referenceV + rowOffset * static_cast<uint32_t>(f.vStepRow) +
             columnOffset * static_cast<uint32_t>(f.vStepColumn);
    } else {
        // At the start of the column's cell (with cells), then stepped as the
        // span loops step; wrap-around in 64 bits keeps the 32 bits above the
        // extra fraction exact.
        const int64_t offset = static_cast<int64_t>(column) - f.referenceColumn;
        const uint32_t within = f.cellColumns != 0 ? static_cast<uint32_t>(offset & (f.cellColumns - 1)) : 0u;
        const uint64_t rowOffset = static_cast<uint64_t>(static_cast<int64_t>(row) - f.referenceRow);
        const uint64_t cellOffset = static_cast<uint64_t>(offset) - within;
        *u = f.referenceU +
             static_cast<uint32_t>((rowOffset * f.uStepRow + cellOffset * f.uStepColumn + f.uBias) >> kFineTexelBits) +
             within * f.uSpanStep;
        *v = f.referenceV +
             static_cast<uint32_t>((rowOffset * f.vStepRow + cellOffset * f.vStepColumn + f.vBias) >> kFineTexelBits) +
             within * f.vSpanStep;
    }
}

// Columns from column to the end of its texel cell (a frame with cells).
inline int ColumnsLeftInCell(const TexelFrame &f, int column)
{
    const int64_t offset = static_cast<int64_t>(column) - f.referenceColumn;
    return f.cellColumns - static_cast<int>(offset & (f.cellColumns - 1));
}

// Columns from one whose u (or v) with the extra fraction bits is at to the
// first where its texel changes, stepping by step a column (at most limit).
inline int ColumnsInTexel(uint64_t at, int64_t step, int limit)
{
    constexpr uint64_t kTexel = uint64_t{1} << (18 + kFineTexelBits);
    const uint64_t within = at & (kTexel - 1);
    if (step == 0)
        return limit;
    const uint64_t distance = step > 0 ? kTexel - within : within + 1;
    const uint64_t pace = step > 0 ? static_cast<uint64_t>(step) : static_cast<uint64_t>(-(step + 1)) + 1;
    const uint64_t columns = (distance + pace - 1) / pace;
    return columns < static_cast<uint64_t>(limit) ? static_cast<int>(columns) : limit;
}

// The texel cell of a frame with extra fraction bits: the longest (a power of
// two, at most kFineCellColumns) whose stepping, short of a unit a column,
// stays within the 64th of a pixel by which texels are read past each pixel;
// 0 where that is shorter than kFineCellColumnsLeast.
int FineCellColumns(int64_t uStepColumn, int64_t uStepRow, int64_t vStepColumn, int64_t vStepRow)
{
    auto reach = [](int64_t column, int64_t row) {
        const uint64_t c = column < 0 ? 0 - static_cast<uint64_t>(column) : static_cast<uint64_t>(column);
        const uint64_t r = row < 0 ? 0 - static_cast<uint64_t>(row) : static_cast<uint64_t>(row);
        return (c > r ? c : r) >> kFineTexelBits;
    };
    const uint64_t u = reach(uStepColumn, uStepRow), v = reach(vStepColumn, vStepRow);
    const uint64_t units = (u < v ? u : v) >> kSampleBiasBits;   // a 64th of a pixel in 14.18
    int cell = kFineCellColumns;
    while (cell >= kFineCellColumnsLeast && static_cast<uint64_t>(cell) + 1 > units)
        cell /= 2;
    return cell >= kFineCellColumnsLeast ? cell : 0;
}

// A gradient in 14.18 with extra fraction bits, from its numerator over the
// determinant; the plain one as a 32-bit value truncated toward zero.
template <int FineBits>
int64_t GradientStep(int64_t numerator, double determinant)
{
    if constexpr (FineBits == 0) {
        return TruncateDoubleToInt(static_cast<double>(numerator) * 262144.0 / determinant);
    } else {
        // Only a sliver far larger than the screen comes near the limit; it is held there.
        // Rounded to the nearest: its error, times the columns and rows from the
        // reference vertex (up to hundreds of millions), is what places texels.
        const double step = std::floor(
            static_cast<double>(numerator) * 262144.0 * static_cast<double>(int64_t{1} << FineBits) / determinant + 0.5);
        constexpr double kLimit = 4611686018427387904.0;   // 2^62
        return static_cast<int64_t>(step > kLimit ? kLimit : step < -kLimit ? -kLimit : step);
    }
}

// Whether a shape with these corners is wider or taller than the plain slopes
// and gradients serve: by its size alone, so a shape draws alike wherever it lies.
bool ShapeIsLarge(const MemImgTriangleVertex *v, int count)
{
    int64_t left = v[0].x, right = v[0].x, top = v[0].y, bottom = v[0].y;
    for (int i = 1; i < count; ++i) {
        left = v[i].x < left ? v[i].x : left;
        right = v[i].x > right ? v[i].x : right;
        top = v[i].y < top ? v[i].y : top;
        bottom = v[i].y > bottom ? v[i].y : bottom;
    }
    return right - left > kPlainShapeSize || bottom - top > kPlainShapeSize;
}

// Whether the plain gradients place a textured triangle's texel edges within
// half a pixel: their truncation moves a texel by less than a unit
// (2^-18 texel) for each column and row from the reference vertex, which for
// texels hundreds of pixels wide is more. (A texel coordinate that does not
// change has no edges to place.)
__attribute__((noinline)) bool PlainTexelsServe(const MemImgTriangleVertex *v)
{
    const double x1 = static_cast<double>(v[1].x) - v[0].x, y1 = static_cast<double>(v[1].y) - v[0].y;
    const double x2 = static_cast<double>(v[2].x) - v[0].x, y2 = static_cast<double>(v[2].y) - v[0].y;
    const double determinant = std::fabs(x1 * y2 - x2 * y1);
    if (determinant == 0)
        return true;
    // The larger step of u and of v, in 14.18 units a pixel.
    auto reach = [&](double d1, double d2) {
        const double units = std::fmax(std::fabs(d1 * y2 - d2 * y1), std::fabs(x1 * d2 - x2 * d1)) * 262144.0 / determinant;
        return units > 0 ? units : HUGE_VAL;
    };
    const double units = std::fmin(reach(static_cast<double>(v[1].u) - v[0].u, static_cast<double>(v[2].u) - v[0].u),
                                   reach(static_cast<double>(v[1].v) - v[0].v, static_cast<double>(v[2].v) - v[0].v));
    const double extent = std::fmax(std::fmax(std::fabs(x1), std::fabs(x2)), std::fabs(x1 - x2)) +
                          std::fmax(std::fmax(std::fabs(y1), std::fabs(y2)), std::fabs(y1 - y2));
    return extent <= kPlainTexelsSureSize || (extent + 1) * 2 < units;
}

// Exchange sort of the vertex numbers by a key; equal keys never swap.
void SortVertexOrder(const int64_t key[3], int order[3])
{
    order[0] = 0;
    order[1] = 1;
    order[2] = 2;
    for (int i = 0; i < 2; ++i)
        for (int j = i + 1; j < 3; ++j)
            if (key[order[i]] > key[order[j]]) {
                const int swap = order[i];
                order[i] = order[j];
                order[j] = swap;
            }
}

// Segment from (startX, startY) to (endX, endY), all 14.18; the slope with
// FineBits extra fraction bits, truncated toward zero.
template <int FineBits>
EdgeSegment MakeSegment(int64_t startX, int64_t startY, int64_t endX, int64_t endY)
{
    EdgeSegment s;
    s.startX = startX;
    s.firstRow = WholePart(startY);
    s.rowCount = WholePart(endY - startY);
    s.slope = s.rowCount != 0 ? (endX - startX) * (int64_t{1} << FineBits) / s.rowCount : 0;
    return s;
}

// 1 when every coordinate fits the set-up.
int VerticesInRange(const MemImgTriangleVertex *v, int count, bool textured)
{
    for (int i = 0; i < count; ++i) {
        if (v[i].x < MEMIMG_TRIANGLE_POSITION_MIN || v[i].x > MEMIMG_TRIANGLE_POSITION_MAX ||
            v[i].y < MEMIMG_TRIANGLE_POSITION_MIN || v[i].y > MEMIMG_TRIANGLE_POSITION_MAX)
            return 0;
        if (textured && (v[i].u < MEMIMG_TRIANGLE_TEXEL_MIN || v[i].u > MEMIMG_TRIANGLE_TEXEL_MAX ||
                         v[i].v < MEMIMG_TRIANGLE_TEXEL_MIN || v[i].v > MEMIMG_TRIANGLE_TEXEL_MAX))
            return 0;
    }
    return 1;
}

// Walk a triangle's rows and draw their spans; with spanned set, note each
// row's span; with leftOut set, leave out the pixels the triangle it holds
// drew. Plain shapes and those with extra fraction bits (Fine) each get their
// own loop, so the plain one tests nothing for the other.
template <bool Fine>
void WalkTriangleRows(const TriangleRows &t)
{
    constexpr int kEdgeBits = Fine ? kFineEdgeBits : 0;
    const RECT clip = t.clip;
    const TexelFrame &frame = *t.frame;
    const TriangleContext &ctx = *t.ctx;
    const EdgeChain &left = *t.left;
    const EdgeChain &right = *t.right;
    QuadRowSpans *spanned = t.spanned;
    const QuadRowSpans *leftOut = t.leftOut;
    // Runs of one texel are drawn unstepped.
    TriangleContext unstepped;
    if constexpr (Fine) {
        unstepped = ctx;
        unstepped.uStepColumn = unstepped.vStepColumn = 0;
    }
    bool drawn = false;
    int row = t.firstRow;
    const int rowEnd = t.rowEnd;
    // One span of the row, both ends inclusive, cut to the clip.
    auto drawSpan = [&](int first, int last) {
        if (first < clip.left)
            first = clip.left;
        const int count = last - first + 1;
        if (first >= clip.right || count <= 0)
            return;
        if (!drawn) {
            // The pixels change: keyed draws from this image must not use its old runs.
            InvalidateMemImgDerivedData(t.destination);
            drawn = true;
        }
        const int pixels = count < clip.right - first ? count : clip.right - first;
        uint8_t *target = t.destination->pixels + row * t.pitch + static_cast<ptrdiff_t>(first) * t.pixelSize;
        if constexpr (!Fine) {
            uint32_t u, v;
            TexelAt<false>(frame, row, first, &u, &v);
            t.span(ctx, target, pixels, u, v);
        } else if (frame.cellColumns != 0) {
            for (int done = 0; done < pixels;) {
                const int cell = ColumnsLeftInCell(frame, first + done);
                const int inCell = pixels - done < cell ? pixels - done : cell;
                uint32_t u, v;
                TexelAt<true>(frame, row, first + done, &u, &v);
                t.span(ctx, target + static_cast<ptrdiff_t>(done) * t.pixelSize, inCell, u, v);
                done += inCell;
            }
        } else {
            // Texels larger than cells serve: each run up to the next texel edge
            // that passes, at its first column's exact texel.
            const uint64_t rowOffset = static_cast<uint64_t>(static_cast<int64_t>(row) - frame.referenceRow);
            const uint64_t uRow = (uint64_t{frame.referenceU} << kFineTexelBits) + rowOffset * frame.uStepRow + frame.uBias;
            const uint64_t vRow = (uint64_t{frame.referenceV} << kFineTexelBits) + rowOffset * frame.vStepRow + frame.vBias;
            for (int done = 0; done < pixels;) {
                const uint64_t offset = static_cast<uint64_t>(static_cast<int64_t>(first + done) - frame.referenceColumn);
                const uint64_t u = uRow + offset * frame.uStepColumn, v = vRow + offset * frame.vStepColumn;
                int run = ColumnsInTexel(u, static_cast<int64_t>(frame.uStepColumn), pixels - done);
                run = ColumnsInTexel(v, static_cast<int64_t>(frame.vStepColumn), run);
                t.span(unstepped, target + static_cast<ptrdiff_t>(done) * t.pixelSize, run,
                       static_cast<uint32_t>(u >> kFineTexelBits), static_cast<uint32_t>(v >> kFineTexelBits));
                done += run;
            }
        }
    };
    // Within the other triangle's span (first..last of this row, cut to the
    // clip): the runs of pixels it passed over because its texel fell outside
    // the source. A flat triangle passes over none.
    auto drawWhereOtherPassedOver = [&](int first, int last) {
        const TexelFrame &other = leftOut->frame;
        if (!other.textured)
            return;
        first = first > clip.left ? first : clip.left;
        last = last < clip.right - 1 ? last : clip.right - 1;
        int run = first;   // start of the current run passed over
        for (int column = first; column <= last; ++column) {
            uint32_t u, v;
            TexelAt<Fine>(other, row, column, &u, &v);
            if (u < other.widthFixed && v < other.heightFixed) {
                drawSpan(run, column - 1);
                run = column + 1;
            }
        }
        drawSpan(run, last);
    };
    // Each edge's X in 14.18 with the extra fraction bits, summed row by row
    // from the first row drawn (exactly: the rows skipped add one product). At
    // most one chain turns, at the middle vertex's row.
    struct EdgeWalk {
        int64_t x, slope;
    };
    auto enter = [&](const EdgeSegment &s) {
        return EdgeWalk{s.startX * (int64_t{1} << kEdgeBits) + static_cast<int64_t>(row - s.firstRow) * s.slope,
                        s.slope};
    };
    const bool leftTurns = left.segmentCount == 2;
    const int turnRow =
        leftTurns ? left.segment[1].firstRow : right.segmentCount == 2 ? right.segment[1].firstRow : INT_MIN;
    const bool turned = turnRow != INT_MIN && row >= turnRow;
    EdgeWalk leftEdge = enter(left.segment[turned && leftTurns ? 1 : 0]);
    EdgeWalk rightEdge = enter(right.segment[turned && !leftTurns ? 1 : 0]);
    for (;;) {
        const int stretchEnd = turnRow > row && turnRow < rowEnd ? turnRow : rowEnd;
        for (; row < stretchEnd; ++row) {
            const int first = static_cast<int>(leftEdge.x >> (18 + kEdgeBits));
            const int last = static_cast<int>(rightEdge.x >> (18 + kEdgeBits));
            const int held = row - (spanned != nullptr ? spanned->top : leftOut != nullptr ? leftOut->top : 0);
            if (spanned != nullptr && held >= 0 && held < spanned->rows) {
                spanned->columns[2 * held] = first;
                spanned->columns[2 * held + 1] = last;
            }
            if (leftOut != nullptr && held >= 0 && held < leftOut->rows &&
                leftOut->columns[2 * held] <= leftOut->columns[2 * held + 1]) {
                // The span on either side of the other triangle's, and inside it
                // what the other did not draw.
                const int outFirst = leftOut->columns[2 * held];
                const int outLast = leftOut->columns[2 * held + 1];
                drawSpan(first, last < outFirst - 1 ? last : outFirst - 1);
                drawWhereOtherPassedOver(first > outFirst ? first : outFirst, last < outLast ? last : outLast);
                drawSpan(first > outLast + 1 ? first : outLast + 1, last);
            } else {
                drawSpan(first, last);
            }
            leftEdge.x += leftEdge.slope;
            rightEdge.x += rightEdge.slope;
        }
        if (row >= rowEnd)
            break;
        // The middle vertex's row: the turning chain takes its second segment.
        (leftTurns ? leftEdge : rightEdge) = enter((leftTurns ? left : right).segment[1]);
    }
}

// Span loop of a flat triangle for a kind and operation.
template <int Kind, int Op>
void FlatTriangleSpan(const TriangleContext &ctx, uint8_t *pixel, int count, uint32_t, uint32_t)
{
#if KORVO_SHAPES_SSE2
    if constexpr (Kind == 1) {
        const FlatColorOp local = ctx.flat;
        ApplyFlatColorRow32<Op>(local, WidenFlatColor32(local, Op), pixel, count);
        return;
    }
#endif
    for (; count > 0; --count, pixel += Kind == 1 ? 4 : 2)
        ApplyFlatColor<Kind, Op>(ctx.flat, pixel);
}

// Flat span loop for a kind and operation, or null when nothing is drawn.
TriangleSpanFn SelectFlatTriangleSpan(int kind, FlatColorOperation operation)
{
    TriangleSpanFn chosen = nullptr;
    DispatchFlatColor(kind, operation, [&]<int Kind, int Op>() { chosen = &FlatTriangleSpan<Kind, Op>; });
    return chosen;
}

// Textured span loop for the blend mode, or null when the mode draws nothing.
TriangleSpanFn SelectTexturedTriangleSpan(const TriangleVariant &variant, int mode, int param)
{
    switch (static_cast<unsigned>(mode)) {
    case MEMIMG_BLEND_COPY: return SelectCopyTriangleSpan(variant);
    case MEMIMG_BLEND_ALPHA:
        if (param == 0)
            return nullptr;
        return param == 255 ? SelectCopyTriangleSpan(variant) : SelectAlphaTriangleSpan(variant);
    case MEMIMG_BLEND_ADD: return param == 0 ? nullptr : SelectAddTriangleSpan(variant);
    case MEMIMG_BLEND_SUBTRACT:
        // A paletted source is drawn even at parameter 0 (each pixel rewritten with a zero source).
        return param == 0 && !variant.paletted ? nullptr : SelectSubtractTriangleSpan(variant);
    case MEMIMG_BLEND_MULTIPLY: return SelectMultiplyTriangleSpan(variant);
    case MEMIMG_BLEND_INVERT: return SelectInvertTriangleSpan(variant);
    case MEMIMG_BLEND_MULTIPLY_WEIGHTED: return SelectWeightedMultiplyTriangleSpan(variant);
    default: return nullptr;
    }
}

// Draw a triangle; with spanned set, note each row's span and the texel frame
// in it; with leftOut set, leave out the pixels the triangle it holds drew.
// Fine: with the extra fraction bits of a large shape; a plain call given
// sizeUnknown passes a triangle larger than plain slopes serve to the fine one.
template <bool Fine>
void DrawTriangle(MEMIMG *destination, const MEMIMG *source, const MemImgTriangleVertex *vertices,
                  int transparentFlag, const MEMIMG *blendImage, uint32_t color, bool sizeUnknown,
                  QuadRowSpans *spanned, const QuadRowSpans *leftOut)
{
    if (destination == nullptr || destination->body == nullptr || destination->pixels == nullptr ||
        vertices == nullptr)
        return;
    const MemImgBody *dstBody = destination->body;
    const bool textured = source != nullptr;
    if (textured && (source->body == nullptr || source->pixels == nullptr ||
                     source->body->pixelKind != dstBody->pixelKind))
        return;
    if (dstBody->hasPalette == 1 || dstBody->hasAlpha == 1)
        return;
    // The blend image is read at the source's texel coordinates: it must cover the source.
    if (textured && blendImage != nullptr &&
        (blendImage->body == nullptr || blendImage->pixels == nullptr || blendImage->width < source->width ||
         blendImage->height < source->height))
        return;
    if (!VerticesInRange(vertices, 3, textured))
        return;

    // Fixed point; a flat triangle's u and v feed only the unused gradients.
    int64_t fx[3], fy[3], fu[3], fv[3];
    for (int i = 0; i < 3; ++i) {
        fx[i] = static_cast<int64_t>(vertices[i].x) * kFixedOne + kFixedHalf;
        fy[i] = static_cast<int64_t>(vertices[i].y) * kFixedOne + kFixedHalf;
        fu[i] = textured ? static_cast<int64_t>(vertices[i].u) * kFixedOne : 0;
        fv[i] = textured ? static_cast<int64_t>(vertices[i].v) * kFixedOne : 0;
    }
    int byX[3], byY[3];
    SortVertexOrder(fx, byX);
    SortVertexOrder(fy, byY);

    // Texture gradients from the x order, on whole-part differences.
    const int a0 = byX[0], a1 = byX[1], a2 = byX[2];
    const int64_t dx1 = WholePart(fx[a1] - fx[a0]);
    const int64_t dy1 = WholePart(fy[a1] - fy[a0]);
    const int64_t du1 = WholePart(fu[a1] - fu[a0]);
    const int64_t dv1 = WholePart(fv[a1] - fv[a0]);
    const int64_t dx2 = WholePart(fx[a2] - fx[a0]);
    const int64_t dy2 = WholePart(fy[a2] - fy[a0]);
    const int64_t du2 = WholePart(fu[a2] - fu[a0]);
    const int64_t dv2 = WholePart(fv[a2] - fv[a0]);
    if constexpr (!Fine) {
        // dx2 is the triangle's width.
        const int64_t height = WholePart(fy[byY[2]] - fy[byY[0]]);
        if (sizeUnknown && (dx2 > kPlainShapeSize || height > kPlainShapeSize ||
                            (textured && dx2 + height > kPlainTexelsSureSize && !PlainTexelsServe(vertices)))) {
            DrawTriangle<true>(destination, source, vertices, transparentFlag, blendImage, color, false, spanned,
                               leftOut);
            return;
        }
    }
    const int64_t determinant = dy1 * dx2 - dy2 * dx1;
    if (determinant == 0)
        return;
    const double det = static_cast<double>(determinant);
    constexpr int fineBits = Fine ? kFineTexelBits : 0;
    const int64_t uStepColumn = GradientStep<fineBits>(dy1 * du2 - dy2 * du1, det);
    const int64_t uStepRow = GradientStep<fineBits>(dx2 * du1 - dx1 * du2, det);
    const int64_t vStepColumn = GradientStep<fineBits>(dy1 * dv2 - dy2 * dv1, det);
    const int64_t vStepRow = GradientStep<fineBits>(dx2 * dv1 - dx1 * dv2, det);
    TexelFrame frame{};
    frame.textured = textured;
    frame.referenceColumn = WholePart(fx[a0]);
    frame.referenceRow = WholePart(fy[a0]);
    // Texels are read a 64th of a pixel right of and below each pixel's
    // position: with corners on pixel centres every pixel of a straight draw
    // at whole corners lies on a texel edge, and this takes the texel after it
    // along the screen's axes whichever way the picture runs, so a flipped,
    // mirrored or turned quad shows every texel on the pixels the upright one
    // covers (read at the position itself, a picture running up or left
    // started a texel outside the source and lost its last row or column).
    // (Each step shifted alone: a large shape's held steps would overflow their sum.)
    // A frame with extra fraction bits keeps the bias in them.
    const int64_t uSampleBias = (uStepColumn >> kSampleBiasBits) + (uStepRow >> kSampleBiasBits);
    const int64_t vSampleBias = (vStepColumn >> kSampleBiasBits) + (vStepRow >> kSampleBiasBits);
    frame.referenceU = static_cast<uint32_t>(fu[a0] + (Fine ? 0 : uSampleBias));
    frame.referenceV = static_cast<uint32_t>(fv[a0] + (Fine ? 0 : vSampleBias));
    frame.uBias = Fine ? static_cast<uint64_t>(uSampleBias) : 0;
    frame.vBias = Fine ? static_cast<uint64_t>(vSampleBias) : 0;
    frame.cellColumns = Fine ? FineCellColumns(uStepColumn, uStepRow, vStepColumn, vStepRow) : 0;
    frame.uStepColumn = static_cast<uint64_t>(uStepColumn);
    frame.uStepRow = static_cast<uint64_t>(uStepRow);
    frame.vStepColumn = static_cast<uint64_t>(vStepColumn);
    frame.vStepRow = static_cast<uint64_t>(vStepRow);
    frame.uSpanStep = static_cast<uint32_t>(uStepColumn >> fineBits);
    frame.vSpanStep = static_cast<uint32_t>(vStepColumn >> fineBits);

    // Edge chains from the y order.
    constexpr int edgeBits = Fine ? kFineEdgeBits : 0;
    const int b0 = byY[0], b1 = byY[1], b2 = byY[2];
    EdgeChain left{}, right{};
    if (fy[b0] == fy[b1]) {
        const int l = fx[b1] < fx[b0] ? b1 : b0;
        const int r = l == b0 ? b1 : b0;
        left.segment[0] = MakeSegment<edgeBits>(fx[l], fy[l], fx[b2], fy[b2]);
        right.segment[0] = MakeSegment<edgeBits>(fx[r], fy[r], fx[b2], fy[b2]);
        left.segmentCount = right.segmentCount = 1;
    } else if (fy[b1] == fy[b2]) {
        const int l = fx[b2] < fx[b1] ? b2 : b1;
        const int r = l == b1 ? b2 : b1;
        left.segment[0] = MakeSegment<edgeBits>(fx[b0], fy[b0], fx[l], fy[l]);
        right.segment[0] = MakeSegment<edgeBits>(fx[b0], fy[b0], fx[r], fy[r]);
        left.segmentCount = right.segmentCount = 1;
    } else {
        const double unit = 3.814697265625e-06;
        const double s1 = static_cast<double>(fx[b1] - fx[b0]) / (static_cast<double>(fy[b1] - fy[b0]) * unit);
        const double s2 = static_cast<double>(fx[b2] - fx[b0]) / (static_cast<double>(fy[b2] - fy[b0]) * unit);
        EdgeChain shortChain{};
        EdgeChain longChain{};
        longChain.segment[0] = MakeSegment<edgeBits>(fx[b0], fy[b0], fx[b2], fy[b2]);
        longChain.segmentCount = 1;
        shortChain.segment[0] = MakeSegment<edgeBits>(fx[b0], fy[b0], fx[b1], fy[b1]);
        shortChain.segmentCount = 2;
        if (s1 < s2) {
            shortChain.segment[1] = MakeSegment<edgeBits>(fx[b1], fy[b1], fx[b2], fy[b2]);
            left = shortChain;
            right = longChain;
        } else {
            // On the right the middle vertex's segment starts one unit to its right.
            shortChain.segment[1] = MakeSegment<edgeBits>(fx[b1] + 1, fy[b1], fx[b2], fy[b2]);
            left = longChain;
            right = shortChain;
        }
    }

    const int kind = dstBody->pixelKind;
    if (kind != 0 && kind != 1)
        return;

    // Variant and span loop, fixed for the whole triangle.
    const int mode = MemImgState.blendMode;
    const int param = CurrentShapeBlendParam();
    const uint32_t bright = MemImgState.brightColor;
    TriangleContext ctx{};
    ctx.param = param;
    ctx.paramScale = MemImgProductTable[param];
    ctx.paramSigned = MemImgSignedLerpRow(param);
    ctx.brightRow[0] = MemImgProductTable[bright & 0xFF];
    ctx.brightRow[1] = MemImgProductTable[(bright >> 8) & 0xFF];
    ctx.brightRow[2] = MemImgProductTable[(bright >> 16) & 0xFF];
    ctx.uStepColumn = frame.uSpanStep;
    ctx.vStepColumn = frame.vSpanStep;
    TriangleSpanFn span = nullptr;
    if (textured) {
        const MemImgBody *srcBody = source->body;
        TriangleVariant variant;
        variant.kind = kind;
        variant.paletted = srcBody->hasPalette == 1;
        variant.blend = blendImage != nullptr;
        variant.bright = (bright & 0xFFFFFF) != MEMIMG_BRIGHT_NONE;
        variant.alpha = srcBody->hasAlpha == 1;
        variant.key = transparentFlag != 0;
        if (variant.paletted && srcBody->paletteBlock == nullptr)
            return;
        ctx.source = source->pixels;
        ctx.sourcePitch = srcBody->pitch;
        ctx.palette = srcBody->paletteBlock;
        ctx.transparentColor = srcBody->transparentColor;
        ctx.sourceWidthFixed = frame.widthFixed = static_cast<uint32_t>(source->width) * kFixedOne;
        ctx.sourceHeightFixed = frame.heightFixed = static_cast<uint32_t>(source->height) * kFixedOne;
        if (blendImage != nullptr) {
            ctx.blend = blendImage->pixels;
            ctx.blendPitch = blendImage->body->pitch;
        }
        span = SelectTexturedTriangleSpan(variant, mode, param);
    } else {
        PrepareFlatColorScaled(&ctx.flat, kind, color);
        span = SelectFlatTriangleSpan(kind, SelectFlatColorOperation(mode, param));
    }
    if (span == nullptr)
        return;
    if (spanned != nullptr)
        spanned->frame = frame;

    // Row loop; the clip is cut to the view so no span leaves the image.
    TriangleRows rows;
    rows.destination = destination;
    rows.clip = ClipRectWithinView(destination);
    rows.pixelSize = kind == 1 ? 4 : 2;
    rows.pitch = dstBody->pitch;
    // The rows from the top vertex's down to the bottom vertex's, that one left
    // out, inside the clip.
    const int topRow = WholePart(fy[b0]);
    const int endRow = WholePart(fy[b2]);
    rows.firstRow = topRow > rows.clip.top ? topRow : rows.clip.top;
    rows.rowEnd = endRow < rows.clip.bottom ? endRow : rows.clip.bottom;
    if (rows.firstRow >= rows.rowEnd)
        return;
    rows.left = &left;
    rows.right = &right;
    rows.frame = &frame;
    rows.ctx = &ctx;
    rows.span = span;
    rows.spanned = spanned;
    rows.leftOut = leftOut;
    WalkTriangleRows<Fine>(rows);
}

}  // namespace

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

// Draw a triangle textured from source (null: filled with color).
void RasterTriangleMemImg(MEMIMG *destination, const MEMIMG *source, const MemImgTriangleVertex *vertices,
                          int transparentFlag, const MEMIMG *blendImage, uint32_t color)
{
    DrawTriangle<false>(destination, source, vertices, transparentFlag, blendImage, color, true, nullptr, nullptr);
}

// Draw a quadrilateral as two triangles, each pixel once.
void RasterQuadMemImg(MEMIMG *destination, const MEMIMG *source, const MemImgTriangleVertex *corners,
                      int transparentFlag, const MEMIMG *blendImage, uint32_t color)
{
    if (destination == nullptr || destination->body == nullptr || corners == nullptr)
        return;
    // Both triangles or neither; both with the same precision, so that they
    // place their shared edge alike.
    if (!VerticesInRange(corners, 4, source != nullptr))
        return;
    const bool fine = ShapeIsLarge(corners, 4) ||
                      (source != nullptr && (!PlainTexelsServe(corners) || !PlainTexelsServe(corners + 1)));
    const auto draw = fine ? DrawTriangle<true> : DrawTriangle<false>;
    // The rows the quad can touch inside the clip.
    const RECT clip = ClipRectWithinView(destination);
    int top = corners[0].y, bottom = corners[0].y;
    for (int i = 1; i < 4; ++i) {
        top = corners[i].y < top ? corners[i].y : top;
        bottom = corners[i].y > bottom ? corners[i].y : bottom;
    }
    top = top > clip.top ? top : clip.top;
    bottom = bottom < clip.bottom ? bottom : clip.bottom;
    const int rows = bottom > top ? bottom - top : 0;
    constexpr int kRowsOnStack = 512;
    int32_t onStack[2 * kRowsOnStack];
    int32_t *columns = rows <= kRowsOnStack ? onStack
                                            : static_cast<int32_t *>(TrackedAlloc(sizeof(int32_t) * 2 * rows, "", 0));
    // NOTE: without room for the rows the triangles are drawn as they are alone
    // (the shared edge twice) rather than not at all.
    QuadRowSpans spans{top, columns != nullptr ? rows : 0, columns, {}};
    for (int i = 0; i < spans.rows; ++i) {
        columns[2 * i] = 1;
        columns[2 * i + 1] = 0;
    }
    draw(destination, source, corners, transparentFlag, blendImage, color, false, &spans, nullptr);
    draw(destination, source, corners + 1, transparentFlag, blendImage, color, false, nullptr, &spans);
    if (columns != onStack && columns != nullptr)
        TrackedFree(columns);
}

// For each triangle: its reference vertex and plain gradients as DrawTriangle
// makes them, and for a texel coordinate whose edges run down and right at 45
// degrees (the steps per column and per row cancel) the sample's error on
// every such edge line that meets pixel centres inside it: the bias plus the
// truncated steps times the offset from the reference, less the exact value.
void QuadDiagonalEdgeSides(const MemImgTriangleVertex *corners, int sides[2])
{
    sides[0] = sides[1] = 0;
    if (corners == nullptr || !VerticesInRange(corners, 4, true) || ShapeIsLarge(corners, 4) ||
        !PlainTexelsServe(corners) || !PlainTexelsServe(corners + 1))
        return;
    int after[2] = {0, 0}, before[2] = {0, 0};
    for (int t = 0; t < 2; ++t) {
        const MemImgTriangleVertex *v = corners + t;
        int64_t fx[3];
        for (int i = 0; i < 3; ++i)
            fx[i] = static_cast<int64_t>(v[i].x) * kFixedOne + kFixedHalf;
        int byX[3];
        SortVertexOrder(fx, byX);
        const MemImgTriangleVertex &a0 = v[byX[0]], &a1 = v[byX[1]], &a2 = v[byX[2]];
        const int64_t dx1 = int64_t{a1.x} - a0.x, dy1 = int64_t{a1.y} - a0.y;
        const int64_t dx2 = int64_t{a2.x} - a0.x, dy2 = int64_t{a2.y} - a0.y;
        const int64_t determinant = dy1 * dx2 - dy2 * dx1;
        if (determinant == 0)
            continue;
        // Offsets d = column - row from the reference over the triangle; lines inside lie between.
        int64_t least = 0, most = 0;
        for (int i = 0; i < 3; ++i) {
            const int64_t d = (int64_t{v[i].x} - a0.x) - (int64_t{v[i].y} - a0.y);
            least = d < least ? d : least;
            most = d > most ? d : most;
        }
        for (int family = 0; family < 2; ++family) {
            const int64_t t0 = family == 0 ? a0.u : a0.v;
            const int64_t d1 = (family == 0 ? a1.u : a1.v) - t0, d2 = (family == 0 ? a2.u : a2.v) - t0;
            const int64_t column = dy1 * d2 - dy2 * d1, row = dx2 * d1 - dx1 * d2;
            if (column == 0 || column + row != 0)
                continue;
            const int64_t step = GradientStep<0>(column, static_cast<double>(determinant));
            const int64_t bias = (step >> kSampleBiasBits) + ((-step) >> kSampleBiasBits);
            for (int64_t d = least + 1; d < most; ++d) {
                if (column * d % determinant != 0)
                    continue;
                // The texel edge k texels past the reference's coordinate.
                const int64_t k = column * d / determinant;
                (bias + step * d - k * kFixedOne >= 0 ? after : before)[family] += 1;
            }
        }
    }
    for (int family = 0; family < 2; ++family)
        sides[family] = after[family] > before[family] ? 1 : before[family] > after[family] ? -1 : 0;
}

}  // namespace Korvo
