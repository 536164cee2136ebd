// Graph draws that need more than one texture coordinate set or more than two
// triangles: the blend graph selection on both roads, blend-graph quads with their
// clipped coordinates, bent quads drawn as a grid, vertex lists with a graph.

#include "tests/graphics/graph_road_fixture.h"

#include "graphics/draw/draw_front_end.h"

#include <cstring>
#include <vector>

using namespace Korvo;

namespace {

// Fixture for the tests that hold on both roads: it is instantiated below with false (software)
// and true (Direct3D), and each test reads its road with GetParam().
class GraphDrawTest : public GraphicsTest::GraphRoadTest {
};

// One vertex of a draw that carries a blend graph: 40 bytes, with the blend graph's coordinates
// placed before the drawn graph's. The tests compare the device stride against
// sizeof(BlendVertex), so the field order and types must match what the front end stages.
struct BlendVertex {
    float x, y, z, rhw;
    uint32_t diffuse, specular;
    float blendU, blendV, u, v;
};

// Copies raw device bytes into typed vertices. Integer division drops any trailing bytes that do
// not fill a whole vertex, so 240 bytes give six 40-byte BlendVertex entries. memcpy avoids
// reading the byte buffer through a misaligned or aliased pointer.
template <typename Vertex> std::vector<Vertex> VerticesOf(const std::vector<uint8_t> &bytes)
{
    std::vector<Vertex> out(bytes.size() / sizeof(Vertex));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(Vertex));
    return out;
}

TEST_P(GraphDrawTest, ABlendGraphIsSelectedClampedAndDroppedOnBothRoads)
{
    const bool direct3D = GetParam();
    const int blend = MakeGraph(32, 32, false);
    // This graph is destroyed at once, so the "deleted graph" case gets a handle that was once
    // valid.
    const int gone = MakeGraph(32, 32, false);
    ASSERT_NE(blend, -1);
    ASSERT_EQ(DestroyGraphHandle(gone, 0), 0);
    GraphRecord *record = GetGraphRecord(blend, 0);
    // Cases with type 1 go through SetBlendGraphThreshold(handle, border, ramp) and all others
    // through SetBlendGraphByType(handle, type, border). result is the expected return value, and
    // selected says whether the blend graph should end up chosen.
    struct Case {
        const char *name;
        int handle;
        int type;
        int border, ramp;
        int result;
        bool selected;
    };
    const Case cases[] = {{"threshold clamped", blend, 1, 300, -5, 0, true},
                          {"none", 0, 1, 10, 10, 0, false},
                          {"cross-fade", blend, 0, 77, 0, 0, true},
                          {"deleted graph", gone, 1, 10, 10, -1, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from this call, so the expectations that blendGraph is -1 rely on it
        // leaving no blend graph selected.
        ApplyBlendGraphSelection(0, 0, nullptr);
        int result = c.type == 1 ? SetBlendGraphThreshold(c.handle, c.border, c.ramp)
                                 : SetBlendGraphByType(c.handle, c.type, c.border);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(Draw.blendGraph, c.selected ? blend : -1);
        // The Direct3D road is checked through the texture cached for the blend stage, which is
        // the graph's first piece. The software road is checked through the blend memory image.
        if (direct3D) {
            K_IDirect3DBaseTexture9 *texture =
                reinterpret_cast<K_IDirect3DBaseTexture9 *>(record->imageSet->pieces[0].texture);
            EXPECT_EQ(StateCache.blendTexture, c.selected ? texture : nullptr);
            ASSERT_NE(texture, nullptr);
        } else {
            EXPECT_EQ(GetBlendMemImg(), c.selected ? GetGraphMemImg(record) : nullptr);
        }
    }
    // Out-of-range values still succeed. The sum below packs border and ramp into one number:
    // 255000 means border 255 (clamped down from 300) and ramp 0 (clamped up from -5).
    SetBlendGraphThreshold(blend, 300, -5);
    EXPECT_EQ(Draw.blendGraphBorder * 1000 + Draw.blendGraphRamp, 255000);
    const int large = MakeGraph(40, 40, false);
    // With the 32x32 blend graph still selected, a 40x40 graph is refused.
    EXPECT_EQ(DrawGraphAtPoint(0, 0, large, 0), -1) << "a blend graph smaller than the drawn one";
}

INSTANTIATE_TEST_SUITE_P(Roads, GraphDrawTest, ::testing::Values(false, true), GraphicsTest::RoadName);

// Instantiated for the Direct3D road only, because its tests read what reached the recording
// device.
class GraphDrawDeviceTest : public GraphicsTest::GraphRoadTest {
};

TEST_P(GraphDrawDeviceTest, BlendGraphQuadsCarryBothCoordinateSetsClippedAlike)
{
    const int graph = MakeGraph(32, 32, false);
    const int blend = MakeGraph(32, 32, false);
    // Type 0 (cross-fade) with border 128; the blend graph is the same size as the drawn one.
    ASSERT_EQ(SetBlendGraphByType(blend, 0, 128), 0);
    ASSERT_EQ(SetDrawClipArea(20, 0, kWidth, kHeight), 0);
    // The graph spans x 10..42 but the clip area starts at 20, so the left part of the quad is
    // cut.
    ASSERT_EQ(DrawGraphAtPoint(10, 10, graph, 0), 0);
    // Staged vertices reach DrawPrimitiveUP only on a flush, so DrawnVertices is empty before this
    // call.
    FlushStagedVertices(0);
    ASSERT_EQ(RecordingDevice::DrawnVertices.size(), 1u);
    ASSERT_EQ(RecordingDevice::DrawnVertices[0].stride, sizeof(BlendVertex));
    const std::vector<BlendVertex> quad = VerticesOf<BlendVertex>(RecordingDevice::DrawnVertices[0].bytes);
    ASSERT_EQ(quad.size(), 6u);
    for (const BlendVertex &v : quad) {
        EXPECT_GE(v.x, 20.0f) << "clipped at the area";
        EXPECT_FLOAT_EQ(v.blendU, v.u) << "the blend graph lies over the drawn one";
        EXPECT_FLOAT_EQ(v.blendV, v.v);
    }
    // The drawn left edge lies half a pixel left, at 9.5. Clipping at x = 20 therefore removes
    // 10.5 of the 32 texels, giving u = 10.5 / 32 = 0.328125.
    EXPECT_FLOAT_EQ(quad[0].u, (20.0f - 9.5f) / 32.0f);
}

TEST_P(GraphDrawDeviceTest, ABentQuadWithABlendGraphMapsEachHalfOfTheGraphOntoItsTriangle)
{
    const int graph = MakeGraph(32, 32, false);
    const int blend = MakeGraph(32, 32, false);
    // Called with two arguments, so the border takes SetBlendGraphByType's default.
    ASSERT_EQ(SetBlendGraphByType(blend, 2), 0);
    ASSERT_EQ(DrawGraphOnQuadF(20, 10, 40, 10, 60, 40, 0, 40, graph, 0), 0);
    FlushStagedVertices(0);
    ASSERT_EQ(RecordingDevice::DrawnVertices.size(), 1u);
    ASSERT_EQ(RecordingDevice::DrawnVertices[0].stride, sizeof(BlendVertex));
    const std::vector<BlendVertex> quad = VerticesOf<BlendVertex>(RecordingDevice::DrawnVertices[0].bytes);
    ASSERT_EQ(quad.size(), 6u);
    // (TL, TR, BL) and (BR, BL, TR), each corner on its quad corner's pixel centre, as
    // without a blend graph (a 64th of a pixel or two off: the texel-edge nudge).
    const float want[6][2] = {{20.0f, 10.0f}, {40.0f, 10.0f}, {0.0f, 40.0f},
                              {60.0f, 40.0f}, {0.0f, 40.0f}, {40.0f, 10.0f}};
    constexpr float kNudge = 2.0f / 64.0f;
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(quad[i].x, want[i][0], kNudge) << i;
        EXPECT_NEAR(quad[i].y, want[i][1], kNudge) << i;
        EXPECT_FLOAT_EQ(quad[i].blendU, quad[i].u) << i;
        EXPECT_FLOAT_EQ(quad[i].blendV, quad[i].v) << i;
    }
    // quad[3] is the bottom-right corner, so both coordinates reach the graph's far edge exactly.
    EXPECT_FLOAT_EQ(quad[3].u, 1.0f);
    EXPECT_FLOAT_EQ(quad[3].v, 1.0f);
}

// Only a quad that is not a parallelogram goes through DrawIndexedPrimitiveUP ("DIP"). The other
// two shapes reach DrawPrimitiveUP as six Vertex2D.
TEST_P(GraphDrawDeviceTest, BentQuadsAreDrawnAsAnEightByEightGridAndParallelogramsAsTwoTriangles)
{
    const int graph = MakeGraph(32, 32, false);
    struct Case {
        const char *name;
        float corners[8]; // top left, top right, bottom right, bottom left
        bool grid;
    };
    const Case cases[] = {{"rectangle", {10, 10, 50, 10, 50, 40, 10, 40}, false},
                          {"sheared", {10, 10, 50, 10, 60, 40, 20, 40}, false},
                          {"trapezoid", {20, 10, 40, 10, 60, 40, 0, 40}, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingDevice::Reset();
        RecordingDevice::StripVertexBytes.clear();
        const float *p = c.corners;
        ASSERT_EQ(DrawGraphOnQuadF(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], graph, 0), 0);
        FlushStagedVertices(0);
        // The presence of a DIP entry is how the test tells the grid path from the two-triangle
        // path.
        EXPECT_EQ(CountCalls("DIP") > 0, c.grid);
        if (!c.grid) {
            ASSERT_EQ(RecordingDevice::DrawnVertices.size(), 1u);
            EXPECT_EQ(RecordingDevice::DrawnVertices[0].bytes.size(), 6 * sizeof(Vertex2D));
            continue;
        }
        // Only the latest DIP call's vertices are kept, so the grid here is this case's.
        const std::vector<Vertex2D> grid = VerticesOf<Vertex2D>(RecordingDevice::StripVertexBytes);
        ASSERT_EQ(grid.size(), 64u);
        // Each vertex a 64th of a pixel or two off the exact grid (the texel-edge nudge).
        constexpr float kNudge = 2.0f / 64.0f;
        // Indices in the row-major 8x8 grid: row 0 col 0, row 0 col 7, row 7 col 7, row 7 col 0.
        // This order matches the corners array (TL, TR, BR, BL).
        const int corners[4] = {0, 7, 63, 56};
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(grid[corners[k]].x, p[2 * k], kNudge) << k;
            EXPECT_NEAR(grid[corners[k]].y, p[2 * k + 1], kNudge) << k;
        }
        EXPECT_FLOAT_EQ(grid[63].u, 1.0f) << "texture borders are not pulled in";
        // grid[9] is row 1, column 1. Down one row of seven, the left edge moves from 20 toward 0
        // and lies at 20 - 20/7 ≈ 17.14, while the right edge lies at 40 + 20/7 ≈ 42.86. One
        // seventh across gives about 17.14 + 25.71/7 ≈ 20.82.
        EXPECT_NEAR(grid[9].x, 20.0f - 20.0f / 7 + (40.0f + 20.0f / 7 - (20.0f - 20.0f / 7)) / 7, kNudge);
    }
}

TEST_P(GraphDrawDeviceTest, VertexListsDrawWithTheGraphsTextureOrRefuseABadGraph)
{
    const int graph = MakeGraph(16, 16, false);
    // Zero-initialised vertices with rhw 1 and opaque white diffuse; positions and texture
    // coordinates are all zero.
    Vertex2D vertices[3] = {};
    for (Vertex2D &v : vertices) {
        v.rhw = 1.0f;
        v.diffuse = 0xFFFFFFFF;
    }
    // graph + 1 is a handle that was never created, and the call is expected to refuse it.
    EXPECT_EQ(DrawVertexList2D(vertices, 3, K_D3DPT_TRIANGLELIST, graph + 1, 0), -1);
    RecordingDevice::Reset();
    // No flush precedes the check, so the vertex list must reach the device within this call.
    EXPECT_EQ(DrawVertexList2D(vertices, 3, K_D3DPT_TRIANGLELIST, graph, 0), 0);
    ASSERT_EQ(RecordingDevice::DrawnVertices.size(), 1u);
    EXPECT_EQ(RecordingDevice::DrawnVertices[0].stride, sizeof(Vertex2D));
    GraphRecord *record = GetGraphRecord(graph, 0);
    EXPECT_EQ(StateCache.lastTexture, reinterpret_cast<K_IDirect3DBaseTexture9 *>(record->imageSet->pieces[0].texture));
}

TEST_P(GraphDrawDeviceTest, PartsOfOneGraphBatchWithoutTouchingTheViewport)
{
    // What a string does: one glyph cell after another from the same cache graph.
    const int graph = MakeGraph(32, 32, false);
    RecordingDevice::Reset();
    for (int i = 0; i < 4; ++i) {
        // Destination x moves 8 pixels per part while the source rectangle moves 8 texels along
        // the same 32-wide graph. Each part is an 8x16 cell drawn with transparency on.
        ASSERT_EQ(DrawGraphSourceRect(10 + 8 * i, 10, 8 * i, 0, 8, 16, graph, 1, 0), 0);
    }
    FlushStagedVertices(0);
    ASSERT_EQ(RecordingDevice::DrawnVertices.size(), 1u) << "the four parts share one batch";
    for (const RecordingDevice::Call &call : RecordingDevice::Calls) {
        EXPECT_NE(call.kind, "D3DDev_SetViewport");
        EXPECT_NE(call.kind, "D3DDev_SetScissorRect");
    }
    const RecordingDevice::DrawnBatch &batch = RecordingDevice::DrawnVertices[0];
    // Four parts of two triangles each give 4 * 6 = 24 vertices in the one batch.
    ASSERT_EQ(batch.bytes.size() / batch.stride, 24u) << "two triangles a part";
    for (size_t i = 0; i < 24; ++i) {
        float x;
        // x is the first float of each vertex, so it is read at the start of each stride.
        std::memcpy(&x, batch.bytes.data() + i * batch.stride, sizeof x);
        // i / 6 is the part index: vertices 0-5 belong to the part at x 10, vertices 6-11 to the
        // part at x 18, and so on. The lower bound allows the half-pixel shift to the left.
        const float left = 10.0f + 8.0f * static_cast<float>(i / 6);
        EXPECT_GE(x, left - 0.5f) << "vertex " << i << " stays inside its part";
        EXPECT_LE(x, left + 8.0f) << "vertex " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, GraphDrawDeviceTest, ::testing::Values(true), GraphicsTest::RoadName);

} // namespace
