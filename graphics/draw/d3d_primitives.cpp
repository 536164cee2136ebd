// Direct3D back ends of the untextured primitives and of caller vertex lists.
// Boxes join the staging buffer like graph quads; circles and vertex lists
// flush it and draw at once.

#include "graphics/draw/d3d_draw_back_ends.h"

#include "core/log/fatal_error.h"
#include "core/math/rect_clip.h"
#include "core/memory/tracked_alloc.h"
#include "graphics/device/d3d_call_wrappers.h"
#include "graphics/state/device_state_cache.h"
#include "graphics/draw/draw_front_end.h"
#include "graphics/device/draw_settings.h"
#include "softraster/shapes/circle_walk.h"

#include <algorithm>

namespace Korvo {

// ---------------------------------------------------------------------------
// Defines and types
// ---------------------------------------------------------------------------

// Untextured 2-D vertex (FVF 0x44, 20 bytes).
struct PlainVertex {
    // Screen-space position with rhw fixed at 1, plus one packed colour per vertex.
    float x, y, z, rhw;
    uint32_t diffuse;
};

// Also sets the vertex array size of CircleBatch, so the fill batch of kCircleLineBatch * 2 = 20
// vertices must stay at or below it.
constexpr int kCirclePointBatch = 40;
constexpr int kCircleLineBatch = 10;

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static bool DeviceUsable()
{
    // Both the device-present and the not-lost tests must pass before anything is queued or drawn.
    return G_D3D_HasDevice() != 0 && G_D3D_IsDeviceLost() == 0;
}

// Depth comes from Draw.z2D, so every plain primitive lands at the current 2-D depth.
static void SetPlainVertex(PlainVertex *v, float x, float y, uint32_t colour)
{
    v->x = x;
    v->y = y;
    v->z = Draw.z2D;
    v->rhw = 1.0f;
    v->diffuse = colour;
}

// Two triangles of one rectangle in the staging quad order.
static void WriteQuad(PlainVertex *v, float left, float top, float right, float bottom, uint32_t colour)
{
    // Triangles (left,top)-(right,top)-(left,bottom) and (right,bottom)-(left,bottom)-(right,top)
    // together cover the rectangle once.
    SetPlainVertex(&v[0], left, top, colour);
    SetPlainVertex(&v[1], right, top, colour);
    SetPlainVertex(&v[2], left, bottom, colour);
    SetPlainVertex(&v[3], right, bottom, colour);
    SetPlainVertex(&v[4], left, bottom, colour);
    SetPlainVertex(&v[5], right, top, colour);
}

static void DrawPlainNow(uint32_t type, const PlainVertex *vertices, UINT primitives)
{
    // The cache is checked first so SetFVF is only issued on change; writing the cache here keeps
    // it matching the device for other callers.
    if (StateCache.fvf != 0x44 || StateCache.vertexDeclaration != nullptr) {
        StateCache.fvf = 0x44;
        StateCache.vertexDeclaration = nullptr;
        D3DDev_SetFVF(0x44);
    }
    D3DDev_DrawPrimitiveUP(type, primitives, vertices, sizeof(PlainVertex));
}

// Collects circle points or row lines and draws them in batches.
struct CircleBatch {
    PlainVertex vertices[kCirclePointBatch];
    int count;
    uint32_t colour;
    uint32_t type;
    int perDraw;

    void Add(float x, float y)
    {
        // Flushes as soon as count reaches perDraw, so count never passes the array size as long
        // as perDraw is at most kCirclePointBatch; for lines perDraw is even, so no start and end
        // pair is split across draws.
        SetPlainVertex(&vertices[count], x, y, colour);
        if (++count == perDraw) {
            Flush();
        }
    }
    void Flush()
    {
        if (count > 0) {
            // A point list draws one primitive per vertex and a line list one per pair, e.g. 20
            // vertices give 10 lines.
            DrawPlainNow(type, vertices, type == K_D3DPT_POINTLIST ? static_cast<UINT>(count)
                                                                   : static_cast<UINT>(count / 2));
        }
        count = 0;
    }
};

// One filled row first..last, once per row.
static void AddCircleRow(CircleBatch &batch, const RECT &area, uint8_t *rowDrawn, int64_t row, int64_t first,
                         int64_t last)
{
    // rowDrawn is indexed by row, so the row must lie inside [area.top, area.bottom); a row
    // already drawn is skipped so blended fills never cover a row twice.
    if (row < area.top || row >= area.bottom || rowDrawn[row] != 0) {
        return;
    }
    // Right edge of area is exclusive, so the last usable column is right - 1.
    first = std::max<int64_t>(first, area.left);
    last = std::min<int64_t>(last, area.right - 1);
    if (first > last) {
        return;
    }
    rowDrawn[row] = 1;
    batch.Add(static_cast<float>(first), static_cast<float>(row));
    // The line runs from first to last + 1, e.g. first 3 and last 5 give a line from x 3 to x 6.
    batch.Add(static_cast<float>(last + 1), static_cast<float>(row));
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

int G_D3D_FillBox(int x1, int y1, int x2, int y2, int colour)
{
    if (!DeviceUsable()) {
        return -1;
    }
    // Corners are reordered so either corner order works, e.g. (10,5,2,8) becomes left 2, top 5,
    // right 10, bottom 8.
    RECT box = {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    ClipRectToRect(&box, &Draw.drawArea);
    // An empty box after clipping returns success without touching the staging buffer.
    if (box.left == box.right || box.top == box.bottom) {
        return 0;
    }
    PrepareDrawStatesIfNeeded(nullptr, DRAW_FLAG_VERTEX_COLOR);
    auto *v = static_cast<PlainVertex *>(ReserveStagedVertices(STAGING_2D_PLAIN, K_D3DPT_TRIANGLELIST, 6));
    if (v == nullptr) {
        return -1;
    }
    WriteQuad(v, static_cast<float>(box.left), static_cast<float>(box.top), static_cast<float>(box.right),
              static_cast<float>(box.bottom), ModulatePrimitiveColor(colour));
    return 0;
}

int G_D3D_DrawBoxOutline(int x1, int y1, int x2, int y2, int colour)
{
    if (!DeviceUsable()) {
        return -1;
    }
    PrepareDrawStatesIfNeeded(nullptr, DRAW_FLAG_VERTEX_COLOR);
    // Four quads: the full-width top row, the right column below it, the left column below it, and
    // the bottom row between the columns; for (0,0,10,10) no pixel is covered twice.
    auto *v = static_cast<PlainVertex *>(ReserveStagedVertices(STAGING_2D_PLAIN, K_D3DPT_TRIANGLELIST, 24));
    if (v == nullptr) {
        return -1;
    }
    uint32_t c = ModulatePrimitiveColor(colour);
    float l = static_cast<float>(x1);
    float t = static_cast<float>(y1);
    float r = static_cast<float>(x2);
    float b = static_cast<float>(y2);
    WriteQuad(v, l, t, r, t + 1.0f, c);
    WriteQuad(v + 6, r - 1.0f, t + 1.0f, r, b, c);
    WriteQuad(v + 12, l, t + 1.0f, l + 1.0f, b, c);
    WriteQuad(v + 18, l + 1.0f, b - 1.0f, r - 1.0f, b, c);
    return 0;
}

// NOTE: the walk (its steps that reach the DrawArea) and its once-per-row rule
// are those of the software circle, so both roads cover the same pixels at any
// centre and radius; outline points are kept inside the whole DrawArea, its
// left edge included.
int G_D3D_DrawCircle(int cx, int cy, int radius, int colour, int fill)
{
    // Queued staged vertices go out first so earlier draws stay ahead of this immediate one.
    FlushStagedVertices(0);
    if (!DeviceUsable()) {
        return -1;
    }
    PrepareDrawStatesIfNeeded(nullptr, DRAW_FLAG_VERTEX_COLOR);
    const RECT area = Draw.drawArea;
    CircleBatch batch = {};
    batch.colour = ModulatePrimitiveColor(colour);
    batch.type = fill != 0 ? K_D3DPT_LINELIST : K_D3DPT_POINTLIST;
    // Fill draws row spans as line pairs, 10 lines per draw; outlines draw 40 points per draw.
    batch.perDraw = fill != 0 ? kCircleLineBatch * 2 : kCirclePointBatch;
    uint8_t *rowDrawn = nullptr;
    if (fill != 0) {
        // One zeroed flag per row from 0 to area.bottom, at least one byte, so any row accepted by
        // AddCircleRow has a slot.
        rowDrawn = static_cast<uint8_t *>(TrackedAllocZeroed(static_cast<size_t>(std::max(static_cast<int>(area.bottom), 1)), __FILE__, __LINE__));
        if (rowDrawn == nullptr) {
            AbortWithFatalError("メモリの確保に失敗しました in G_D3D_DrawCircle");
        }
    }
    // CircleClip takes inclusive edges, hence right - 1 and bottom - 1; an empty DrawArea skips
    // the walk.
    const CircleClip clip = {area.left, area.top, area.right - 1, area.bottom - 1};
    if (clip.left <= clip.right && clip.top <= clip.bottom) {
        WalkCircleShapeInClip(
            cx, cy, radius, clip, fill != 0,
            [&](int64_t row, int64_t first, int64_t last) { AddCircleRow(batch, area, rowDrawn, row, first, last); },
            [&](int64_t column, int64_t row) {
                if (column >= area.left && column < area.right && row >= area.top && row < area.bottom) {
                    batch.Add(static_cast<float>(column), static_cast<float>(row));
                }
            });
    }
    // Draws whatever is left after the walk, below a full batch.
    batch.Flush();
    TrackedFree(rowDrawn);
    return 0;
}

int G_D3D_DrawUserVertices(K_IDirect3DBaseTexture9 *texture, uint32_t imageFlags, const Vertex2D *vertices,
                           int count, uint32_t primitiveType, int transparent)
{
    // Flushing first keeps queued staged draws ahead of the caller's vertices.
    FlushStagedVertices(0);
    if (G_D3D_HasDevice() == 0) {
        return -1;
    }
    G_D3D_BeginSceneIfNeeded();
    uint32_t flags = (transparent != 0 ? static_cast<uint32_t>(DRAW_FLAG_TRANSPARENT) : 0u) | 0x5078u | imageFlags;
    PrepareDrawStatesIfNeeded(texture, flags);
    // Same cached FVF switch as DrawPlainNow, here for the Vertex2D layout.
    if (StateCache.fvf != 0x144 || StateCache.vertexDeclaration != nullptr) {
        StateCache.fvf = 0x144;
        StateCache.vertexDeclaration = nullptr;
        D3DDev_SetFVF(0x144);
    }
    UINT primitives = 0;
    // Count is turned into primitives by type, e.g. 7 vertices give 3 lines in a list, 6 in a
    // strip, 2 triangles in a list and 5 in a strip or fan; an unknown type gives 0, draws nothing
    // and still returns 0.
    switch (primitiveType) {
    case K_D3DPT_POINTLIST: primitives = static_cast<UINT>(count); break;
    case K_D3DPT_LINELIST: primitives = static_cast<UINT>(count / 2); break;
    case K_D3DPT_LINESTRIP: primitives = count > 1 ? static_cast<UINT>(count - 1) : 0; break;
    case K_D3DPT_TRIANGLELIST: primitives = static_cast<UINT>(count / 3); break;
    case K_D3DPT_TRIANGLESTRIP:
    case K_D3DPT_TRIANGLEFAN: primitives = count > 2 ? static_cast<UINT>(count - 2) : 0; break;
    default: break;
    }
    if (primitives > 0) {
        D3DDev_DrawPrimitiveUP(primitiveType, primitives, vertices, sizeof(Vertex2D));
    }
    return 0;
}

} // namespace Korvo
