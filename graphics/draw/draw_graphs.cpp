// Draw entries of graphs: whole, stretched, mirrored, a source rectangle, on a
// free quadrilateral. The shared front end checks the graph (and the blend
// graph), then a graph with device textures goes to the Direct3D back end and
// one without to the software rasteriser on the draw target's image.

#include "graphics/public_api.h"

#include "core/math/float_math.h"
#include "core/math/rect_clip.h"
#include "core/public_api.h"
#include "graphics/device/draw_settings.h"
#include "graphics/device/graphics_state.h"
#include "graphics/draw/d3d_draw_back_ends.h"
#include "graphics/draw/draw_front_end.h"
#include "graphics/draw/draw_target.h"
#include "graphics/draw/software_blend_graph.h"
#include "graphics/graphs/graph_movie_hooks.h"
#include "graphics/graphs/graph_record.h"
#include "softraster/memimg/draw_state.h"
#include "softraster/memimg/memimg_blit.h"
#include "softraster/shapes/shapes.h"

#include <algorithm>
#include <climits>

namespace Korvo {

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// The graph to draw, or null: invalid, loading, or a blend graph smaller than it.
static GraphRecord *LookupDrawableGraph(int handle)
{
    GraphRecord *record = GetGraphRecord(handle, 0);
    if (record == nullptr || record->imageSet == nullptr) {
        return nullptr;
    }
    if (Draw.blendGraph > 0) {
        GraphRecord *blend = GetGraphRecord(Draw.blendGraph, 0);
        if (blend == nullptr || blend->width < record->width || blend->height < record->height) {
            return nullptr;
        }
    }
    return record;
}

// Common front end; the Direct3D back end receives the checked record, the
// software one the images to blit through the blend graph (transparent: the
// caller's flag; unscaled: the software draw is a plain blit).
template <typename DeviceDraw, typename SoftwareDraw>
static int RunGraphDraw(int handle, const RECT &affected, int transparent, bool unscaled, DeviceDraw deviceDraw,
                        SoftwareDraw softwareDraw)
{
    if (DrawEntriesIdle() != 0) {
        return 0;
    }
    GraphRecord *record = LookupDrawableGraph(handle);
    if (record == nullptr) {
        return -1;
    }
    WaitWhileAppInactive();
    if (record->movieHandle != -1 && GetGraphMovieHooks()->stepMoviePlayback != nullptr) {
        // The frame due now goes into the graph first.
        GetGraphMovieHooks()->stepMoviePlayback(record->movieHandle);
        record = LookupDrawableGraph(handle);
        if (record == nullptr) {
            return -1;
        }
    }
    if (IsGraphDeviceTextured(record) != 0) {
        return RunDrawBackEnd(affected, SubtractEmulationNeeded(true), [&] { return deviceDraw(record); });
    }
    MEMIMG *source = GetGraphMemImg(record);
    MEMIMG *target = GetDrawTargetMemImg();
    SoftwareBlendImages images;
    if (source == nullptr || target == nullptr ||
        PrepareSoftwareBlendImages(target, source, transparent, unscaled, &images) != 0) {
        return -1;
    }
    int result = RunDrawBackEnd(affected, false, [&] { return softwareDraw(target, images); });
    ReleaseSoftwareBlendImages(&images);
    return result;
}

// Whether the software road can place every corner coordinate (low..high once
// floored); the first it cannot is logged.
static bool SoftwareCornersFit(const float *coordinates, int count, double low, double high)
{
    for (int i = 0; i < count; ++i) {
        // Not a number fails both comparisons.
        if (!(coordinates[i] >= low && coordinates[i] < high + 1.0)) {
            AppendLogLineFormat("座標 %g はソフトウェア描画で扱える範囲( %.0f から %.0f )の外にあるため描画できません",
                                static_cast<double>(coordinates[i]), low, high);
            return false;
        }
    }
    return true;
}

// Float corners (x, y pairs) as the software road places them: each floored,
// so that a draw moved by whole pixels moves whole, across the screen's left
// and top edges too (truncation would take every corner in (-1, 0) as 0).
static void FloorCorners(const float *xy, int count, int *out)
{
    for (int i = 0; i < count; ++i) {
        out[i] = FloorFloatToInt(xy[i]);
    }
}

// The rectangle float corners (x, y pairs) can touch, grown from start: from
// the floor of the least to the ceiling of the greatest, which holds the
// software road's pixels (up to the floored corners) and Direct3D's (up to
// the pixel centres the corners pass).
static RECT FloatCornerBounds(const float *xy, int corners, RECT start)
{
    for (int i = 0; i < corners; ++i) {
        start.left = std::min<LONG>(start.left, FloorFloatToInt(xy[2 * i]));
        start.top = std::min<LONG>(start.top, FloorFloatToInt(xy[2 * i + 1]));
        start.right = std::max<LONG>(start.right, CeilFloatToInt(xy[2 * i]));
        start.bottom = std::max<LONG>(start.bottom, CeilFloatToInt(xy[2 * i + 1]));
    }
    return start;
}

static RECT SortedRect(int x1, int y1, int x2, int y2)
{
    return RECT{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

// Two textured triangles over the quad P1 (top left), P2 (top right), P3 (bottom right), P4 (bottom left):
// (P1, P2, P4) and (P2, P4, P3), the diagonal drawn once.
static int RasterGraphQuadOnTargetMemImg(MEMIMG *target, const SoftwareBlendImages &images, const int p[8])
{
    const MEMIMG *source = images.source;
    const int w = source->width;
    const int h = source->height;
    // The triangle walk holds texel positions in a narrower range than screen ones.
    if (w > MEMIMG_TRIANGLE_TEXEL_MAX || h > MEMIMG_TRIANGLE_TEXEL_MAX) {
        AppendLogLineFormat("%d x %d のグラフィックはソフトウェア描画の四角形描画で扱える大きさ( %d まで)を超えているため描画できません",
                            w, h, MEMIMG_TRIANGLE_TEXEL_MAX);
        return -1;
    }
    const MemImgTriangleVertex corners[4] = {
        {p[0], p[1], 0, 0}, {p[2], p[3], w, 0}, {p[6], p[7], 0, h}, {p[4], p[5], w, h}};
    RasterQuadMemImg(target, source, corners, images.transparent, images.blend, 0);
    return 0;
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

// Draw a graph with its top-left corner at (x, y)
int DrawGraphAtPoint(int x, int y, int handle, int transparent)
{
    if (GraphicsState.started == 0) {
        return -1;
    }
    GraphRecord *peek = GetGraphRecord(handle, 0);
    RECT affected = {x, y, x, y};
    if (peek != nullptr) {
        affected = RectFromPointAndSize(x, y, peek->width, peek->height);
    }
    return RunGraphDraw(
        handle, affected, transparent, true,
        [&](GraphRecord *record) { return G_D3D_DrawGraphAtPoint(x, y, record, transparent); },
        [&](MEMIMG *target, const SoftwareBlendImages &images) {
            BlitSoftwareBlendImages(target, images, x, y);
            return 0;
        });
}

// Draw a graph stretched over a rectangle; x2 < x1 mirrors, y2 < y1 flips
int DrawGraphStretched(int x1, int y1, int x2, int y2, int handle, int transparent)
{
    return RunGraphDraw(
        handle, SortedRect(x1, y1, x2, y2), transparent, false,
        [&](GraphRecord *record) {
            return G_D3D_DrawGraphStretched(x1, y1, x2, y2, static_cast<float>(x1), static_cast<float>(y1),
                                            static_cast<float>(x2), static_cast<float>(y2), record, transparent, 1);
        },
        [&](MEMIMG *target, const SoftwareBlendImages &images) {
            const int rect[4] = {x1, y1, x2, y2};
            StretchBlendBlitMemImg(target, images.source, rect, images.transparent, images.blend);
            return 0;
        });
}

// The same with float corners (the software road takes them floored; -1 for
// a corner beyond int)
int DrawGraphStretchedF(float x1, float y1, float x2, float y2, int handle, int transparent)
{
    const float floats[4] = {x1, y1, x2, y2};
    int p[4];
    FloorCorners(floats, 4, p);
    return RunGraphDraw(
        handle, FloatCornerBounds(floats, 2, RECT{INT_MAX, INT_MAX, INT_MIN, INT_MIN}), transparent, false,
        [&](GraphRecord *record) {
            return G_D3D_DrawGraphStretched(p[0], p[1], p[2], p[3], x1, y1, x2, y2, record, transparent, 0);
        },
        [&](MEMIMG *target, const SoftwareBlendImages &images) {
            if (!SoftwareCornersFit(floats, 4, INT_MIN, INT_MAX)) {
                return -1;
            }
            StretchBlendBlitMemImg(target, images.source, p, images.transparent, images.blend);
            return 0;
        });
}

// Draw a graph mirrored left to right at (x, y)
int DrawGraphMirrored(int x, int y, int handle, int transparent)
{
    GraphRecord *record = GetGraphRecord(handle, 0);
    if (record == nullptr) {
        return -1;
    }
    return DrawGraphStretched(AddWithinInt(x, record->width), y, x, AddWithinInt(y, record->height), handle,
                              transparent);
}

// Draw the part (srcX, srcY, width, height) of a graph at (x, y), optionally mirrored
int DrawGraphSourceRect(int x, int y, int srcX, int srcY, int width, int height, int handle, int transparent,
                        int mirror)
{
    if (width <= 0 || height <= 0) {
        return -1;
    }
    const RECT saved = Draw.drawArea;
    const int savedEmpty = Draw.drawAreaEmpty;
    RECT part = RectFromPointAndSize(x, y, width, height);
    ClipRectToRect(&part, &saved);
    // Narrowed without touching the device: graph quads are clipped against the area
    // on the CPU, and a viewport or scissor change would end the staged batch (one
    // flush per glyph of every string).
    StoreDrawAreaForCpuClipping(part);
    Draw.drawAreaEmpty = (part.left >= part.right || part.top >= part.bottom) ? 1 : 0;
    int result;
    if (mirror == 0) {
        result = DrawGraphAtPoint(AddWithinInt(x, -int64_t{srcX}), AddWithinInt(y, -int64_t{srcY}), handle, transparent);
    } else {
        GraphRecord *record = GetGraphRecord(handle, 0);
        result = record == nullptr ? -1
                                   : DrawGraphMirrored(AddWithinInt(x, int64_t{srcX} + width - record->width),
                                                       AddWithinInt(y, -int64_t{srcY}), handle, transparent);
    }
    StoreDrawAreaForCpuClipping(saved);
    Draw.drawAreaEmpty = savedEmpty;
    return result;
}

// Draw the part (srcX, srcY, width, height) of a graph stretched over a rectangle
int DrawGraphSourceRectStretchedF(float x1, float y1, float x2, float y2, int srcX, int srcY, int width, int height,
                                  int handle, int transparent)
{
    if (width <= 0 || height <= 0) {
        return -1;
    }
    int part = CreateSubGraph(srcX, srcY, width, height, handle);
    if (part < 0) {
        return -1;
    }
    // NOTE: the draw's own result is passed on: a refused draw is no success.
    int result = DrawGraphStretchedF(x1, y1, x2, y2, part, transparent);
    DestroyGraphHandle(part, 0);
    return result;
}

// Draw a graph onto a free quadrilateral: top left, top right, bottom right, bottom left
// (the software road takes the corners floored; -1 for a corner beyond its positions)
int DrawGraphOnQuadF(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, int handle,
                     int transparent)
{
    const float floats[8] = {x1, y1, x2, y2, x3, y3, x4, y4};
    int p[8];
    FloorCorners(floats, 8, p);
    // The bounding box starts from (0xffffff, 0xffffff) - (0, 0): its minimum is at
    // most 0xffffff and its maximum at least 0.
    const RECT affected = FloatCornerBounds(floats, 4, RECT{0xFFFFFF, 0xFFFFFF, 0, 0});
    // NOTE: the software road keys the quad by the caller's flag, as Direct3D does.
    return RunGraphDraw(
        handle, affected, transparent, false,
        [&](GraphRecord *record) {
            // The back end takes top left, top right, bottom left, bottom right.
            const float corners[8] = {x1, y1, x2, y2, x4, y4, x3, y3};
            return G_D3D_DrawGraphOnQuad(corners, record, transparent);
        },
        [&](MEMIMG *target, const SoftwareBlendImages &images) {
            if (!SoftwareCornersFit(floats, 8, MEMIMG_TRIANGLE_POSITION_MIN, MEMIMG_TRIANGLE_POSITION_MAX)) {
                return -1;
            }
            return RasterGraphQuadOnTargetMemImg(target, images, p);
        });
}

} // namespace Korvo
