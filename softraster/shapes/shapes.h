// Shapes drawn into MEMIMG images: triangles (textured or flat), filled
// rectangles, lines and circles, through the blend mode, blend parameter,
// bright colour and clip rectangle of MemImgState.
//
// A flat colour is a pixel value in the destination's own format (R5G6B5 in the
// low 16 bits for kind 0, 0xXXRRGGBB for kind 1). Nothing is reported: a
// refused image, a mode that draws nothing or a degenerate shape leaves the
// destination untouched. No routine writes outside the destination's view,
// whatever the clip rectangle holds.
#pragma once

#include <cstdint>

#include "core/korvo_types.h"
#include "softraster/memimg/memimg.h"

namespace Korvo {

// ---------------------------------------------------------------------------
// Defines
// ---------------------------------------------------------------------------

// Vertex positions the triangle set-up can hold (its 14.18 values in 64 bits).
constexpr int MEMIMG_TRIANGLE_POSITION_MIN = -(1 << 29);
constexpr int MEMIMG_TRIANGLE_POSITION_MAX = (1 << 29) - 1;
// Texel coordinates it can hold (its 14.18 texel steps wrap around in 32 bits).
constexpr int MEMIMG_TRIANGLE_TEXEL_MIN = -8192;
constexpr int MEMIMG_TRIANGLE_TEXEL_MAX = 8191;

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// One triangle corner: destination pixel x, y and source texel u, v.
struct MemImgTriangleVertex {
    int32_t x;
    int32_t y;
    int32_t u;
    int32_t v;
};

// One line of a line list; the last field is not read.
struct MemImgLineRecord {
    int32_t x1;
    int32_t y1;
    int32_t x2;
    int32_t y2;
    int32_t color;
    int32_t reserved;
};

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

// Draw a triangle textured from source (null: filled with color).
void RasterTriangleMemImg(MEMIMG *destination, const MEMIMG *source, const MemImgTriangleVertex *vertices,
                          int transparentFlag, const MEMIMG *blendImage, uint32_t color);

// Draw a quadrilateral as RasterTriangleMemImg draws a triangle: corners c0, c1,
// c2, c3 (the last opposite c0) make the triangles (c0, c1, c2) and (c1, c2, c3),
// and the second leaves out what the first drew (the pixels of its spans whose
// texel lies inside the source; a keyed texel counts as drawn), so every pixel
// either triangle draws is drawn once. A corner beyond the position range (or a
// texel corner beyond the texel range) draws nothing.
void RasterQuadMemImg(MEMIMG *destination, const MEMIMG *source, const MemImgTriangleVertex *corners,
                      int transparentFlag, const MEMIMG *blendImage, uint32_t color);

// Which texel a textured quad that RasterQuadMemImg draws (corners c0..c3 as it
// takes them) gives the pixel centres lying on those of its texel edges that
// run down and right at 45 degrees, along the 64th of a pixel by which texels
// are read past each centre: per texel coordinate (0: u, 1: v), 1 the texel
// after the edge, -1 the one before it, by the most such edges (the gradients'
// truncation decides there); 0 where no such edges meet centres inside the
// quad, on a tie, or where the quad is drawn with extra fraction bits.
void QuadDiagonalEdgeSides(const MemImgTriangleVertex *corners, int sides[2]);

// Fill a rectangle (corners in any order; null = the whole view) with one colour.
void FillBlendRectMemImg(MEMIMG *destination, const RECT *rect, int32_t color);

// Draw a one-pixel line from (x1, y1) up to but excluding (x2, y2): the pixels of
// the whole line that lie inside the clip rectangle.
void RasterLineMemImg(MEMIMG *destination, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t color);

// Draw count lines in array order; nothing for count <= 0.
void RasterLineListMemImg(MEMIMG *destination, const MemImgLineRecord *records, int32_t count);

// Draw a circle outline (fill 0) or a filled disc (fill non-zero).
void RasterCircleMemImg(MEMIMG *destination, int32_t cx, int32_t cy, int32_t r, int32_t color, int32_t fill);

}  // namespace Korvo
