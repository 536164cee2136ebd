// Triangles and quads where the image's edge cuts them: across each edge a
// shape draws what it draws moved inside a larger image (flat and textured,
// both turning directions, the clip inside the image too), and a turned sprite
// crossing the top keeps no hole; quads zoomed far past the image (corners far
// beyond 8,192 pixels), and each of their triangles alone, cover it with the
// texels an exact mapping gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "shape_test_image.h"
#include "softraster/shapes/shapes.h"

using namespace Korvo;
using namespace shape_test;

namespace {

uint32_t ProbeTexel(int column, int row)
{
    return 0x80000000u | static_cast<uint32_t>(column) << 12 | static_cast<uint32_t>(row);
}

void FillWithProbes(TestImage &source)
{
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.Set(x, y, ProbeTexel(x, y));
}

// Three corners, or four as the graph draws pass a quad: top left, top right,
// bottom left, bottom right.
struct Shape {
    MemImgTriangleVertex corner[4];
    bool quad;
};

// The shape drawn flat (added, so that a pixel drawn twice shows 2) into flat,
// and copied from the probe source into textured.
void DrawShape(const Shape &s, const RECT &clip, TestImage &flat, TestImage &textured, TestImage &source)
{
    auto draw = s.quad ? RasterQuadMemImg : RasterTriangleMemImg;
    ResetDrawState(flat.width(), flat.height());
    SetMemImgClipRect(&clip);
    flat.Fill(0);
    textured.Fill(0);
    SetMemImgBlendState(MEMIMG_BLEND_ADD, 255);
    draw(flat.image(), nullptr, s.corner, 0, nullptr, 1);
    SetMemImgBlendState(MEMIMG_BLEND_COPY, 255);
    draw(textured.image(), source.image(), s.corner, 0, nullptr, 0);
}

// An image cut by its edges, and a larger one to draw the same shapes moved
// `shift` pixels right and down wholly inside (corners up to 2 x shift past
// the image's right and bottom edges).
class CutAndInside {
public:
    CutAndInside(int width, int height, int shift)
        : shift_(shift), flat_(width, height, 1, 4), textured_(width, height, 1, 4),
          flatInside_(width + 3 * shift, height + 3 * shift, 1, 4),
          texturedInside_(width + 3 * shift, height + 3 * shift, 1, 4)
    {
    }

    // Pixels of the shape drawn through clip that differ from the moved shape's
    // (outside the clip: undrawn).
    int PixelsOff(const Shape &s, const RECT &clip, TestImage &source)
    {
        DrawShape(s, clip, flat_, textured_, source);
        Shape moved = s;
        for (MemImgTriangleVertex &c : moved.corner)
            c.x += shift_, c.y += shift_;
        DrawShape(moved, RECT{0, 0, flatInside_.width(), flatInside_.height()}, flatInside_, texturedInside_, source);
        int off = 0;
        for (int y = 0; y < flat_.height(); ++y)
            for (int x = 0; x < flat_.width(); ++x) {
                const bool shown = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
                off += flat_.Get(x, y) != (shown ? flatInside_.Get(x + shift_, y + shift_) : 0u) ||
                       textured_.Get(x, y) != (shown ? texturedInside_.Get(x + shift_, y + shift_) : 0u);
            }
        EXPECT_TRUE(flat_.GuardIntact() && textured_.GuardIntact());
        return off;
    }

    TestImage &Flat() { return flat_; }

private:
    int shift_;
    TestImage flat_, textured_, flatInside_, texturedInside_;
};

// Signed distance of (x, y) from the quad's border, inside positive (a convex
// quad in either turning direction).
double InsideBy(const Shape &s, double x, double y)
{
    const int ring[4] = {0, 1, 3, 2};
    double turn = 0;
    for (int i = 0; i < 4; ++i) {
        const MemImgTriangleVertex &a = s.corner[ring[i]], &b = s.corner[ring[(i + 1) % 4]];
        turn += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    double least = 1e300;
    for (int i = 0; i < 4; ++i) {
        const MemImgTriangleVertex &a = s.corner[ring[i]], &b = s.corner[ring[(i + 1) % 4]];
        const double ex = b.x - static_cast<double>(a.x), ey = b.y - static_cast<double>(a.y);
        const double cross = ex * (y - a.y) - ey * (x - a.x);
        least = std::min(least, (turn > 0 ? cross : -cross) / std::hypot(ex, ey));
    }
    return least;
}

// u and v at (x, y) of the affine mapping through the triangle of corners
// first..first + 2.
void ExactTexel(const Shape &s, int first, double x, double y, double *u, double *v)
{
    const MemImgTriangleVertex &p = s.corner[first], &q = s.corner[first + 1], &r = s.corner[first + 2];
    const double x1 = q.x - static_cast<double>(p.x), y1 = q.y - static_cast<double>(p.y);
    const double x2 = r.x - static_cast<double>(p.x), y2 = r.y - static_cast<double>(p.y);
    const double det = x1 * y2 - x2 * y1;
    const double a = ((x - p.x) * y2 - x2 * (y - p.y)) / det, b = (x1 * (y - p.y) - (x - p.x) * y1) / det;
    *u = p.u + a * (q.u - p.u) + b * (r.u - p.u);
    *v = p.v + a * (q.v - p.v) + b * (r.v - p.v);
}

// A w x h graph turned by angle about (cx, cy), corners on whole pixels.
Shape TurnedGraph(double cx, double cy, double width, double height, double angle, int w, int h)
{
    Shape s{};
    s.quad = true;
    const double c = std::cos(angle), sn = std::sin(angle);
    for (int i = 0; i < 4; ++i) {
        const double dx = (i % 2 - 0.5) * width, dy = (i / 2 - 0.5) * height;
        s.corner[i] = {static_cast<int>(std::lround(cx + dx * c - dy * sn)),
                       static_cast<int>(std::lround(cy + dx * sn + dy * c)), i % 2 * w, i / 2 * h};
    }
    return s;
}

}  // namespace

TEST(TriangleScreenEdge, ShapesCutByTheImageEdgeDrawAsTheSameShapesInside)
{
    constexpr int kWidth = 48, kHeight = 40, kShift = 48;
    TestImage source(16, 16, 1, 4);
    FillWithProbes(source);
    std::mt19937 rng(8911);
    auto coordinate = [&](int low, int high) {
        return low + static_cast<int>(rng() % static_cast<uint32_t>(high - low + 1));
    };
    CutAndInside images(kWidth, kHeight, kShift);
    int shapesOff = 0, pixelsOff = 0;
    constexpr int kShapes = 2400;
    for (int n = 0; n < kShapes; ++n) {
        // Corners up to 40 pixels past every edge, in random order (both turning
        // directions); half of them quads, half of those with a graph's texel corners.
        Shape s{};
        s.quad = n % 2 == 1;
        for (MemImgTriangleVertex &c : s.corner)
            c = {coordinate(-40, kWidth + 40), coordinate(-40, kHeight + 40), coordinate(-4, 20), coordinate(-4, 20)};
        if (n % 4 == 1)
            for (int i = 0; i < 4; ++i)
                s.corner[i].u = i % 2 * 16, s.corner[i].v = i / 2 * 16;
        if (n % 5 == 0)
            s.corner[1].y = s.corner[n % 3 == 0 ? 0 : 2].y;   // flat tops and bottoms
        RECT clip{0, 0, kWidth, kHeight};
        if (n % 3 == 0)
            clip = RECT{coordinate(0, 10), coordinate(0, 10), coordinate(30, kWidth), coordinate(25, kHeight)};
        const int off = images.PixelsOff(s, clip, source);
        shapesOff += off != 0;
        pixelsOff += off;
    }
    EXPECT_EQ(shapesOff, 0) << "of " << kShapes << " shapes (" << pixelsOff << " pixels)";

    // A turned sprite entering from the top of a 640x480 screen (the float
    // corners (775.21, 23.58) (514.52, 116.98) (483.00, 29.02) (743.69, -64.39)
    // as the graph draw truncates them): as inside, and every pixel more than a
    // pixel inside it drawn once.
    Shape sprite{};
    sprite.quad = true;
    const MemImgTriangleVertex corners[4] = {{775, 23, 0, 0}, {514, 116, 16, 0}, {743, -64, 0, 16}, {483, 29, 16, 16}};
    std::copy(corners, corners + 4, sprite.corner);
    CutAndInside screen(640, 480, 100);
    EXPECT_EQ(screen.PixelsOff(sprite, RECT{0, 0, 640, 480}, source), 0);
    TestImage &flat = screen.Flat();
    int holes = 0, inside = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            if (InsideBy(sprite, x, y) > 1.0) {
                ++inside;
                holes += flat.Get(x, y) != 1u;
            }
    EXPECT_EQ(holes, 0) << "of " << inside;
    EXPECT_GT(inside, 5000);
}

TEST(TriangleScreenEdge, QuadsZoomedFarPastTheImageShowTheTexelsOfAnExactMapping)
{
    constexpr int kWidth = 64, kHeight = 48;
    constexpr double kPixelRoom = 0.125;   // how far a texel edge drawn may lie from the exact one
    TestImage textured(kWidth, kHeight, 1, 4);
    std::mt19937 rng(4041);
    auto uniform = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(rng); };
    int drawn = 0, faults = 0, quads = 0;
    // Graphs zoomed past the image up to the positions' end, and a small one
    // zoomed hundreds of times over a shape the plain gradients would serve by size.
    const struct {
        int width, height;
        double zoomedWidth;
    } zooms[] = {{640, 480, 12000.0}, {640, 480, 40000.0}, {640, 480, 300000.0}, {640, 480, 5e6},
                 {640, 480, 4e8},     {4, 3, 1600.0},       {4, 3, 30000.0},       {4, 3, 3e6}};
    for (const auto &zoom : zooms) {
        const int graphWidth = zoom.width, graphHeight = zoom.height;
        TestImage source(graphWidth, graphHeight, 1, 4);
        FillWithProbes(source);
        const double room = kPixelRoom * graphWidth / zoom.zoomedWidth;   // in texels
        // Whether a pixel at (x, y) shows the texel of the exact mapping through
        // the triangle of corners first..first + 2, and whether that lies inside.
        auto shows = [&](const Shape &s, int first, int x, int y, uint32_t got, bool *inside) {
            double u, v;
            ExactTexel(s, first, x, y, &u, &v);
            *inside = u > room && v > room && u < graphWidth - room && v < graphHeight - room;
            bool right = false;
            for (double du : {-room, room})
                for (double dv : {-room, room})
                    right = right || got == ProbeTexel(static_cast<int>(std::floor(u + du)),
                                                       static_cast<int>(std::floor(v + dv)));
            return right;
        };
        for (int n = 0; n < 16; ++n, ++quads) {
            // Covering the image, or with its top edge's middle in the image.
            const double angle = uniform(-3.14159, 3.14159), height = zoom.zoomedWidth * 3 / 4;
            double cx = uniform(0, kWidth), cy = uniform(0, kHeight);
            if (n % 2 == 1)
                cx -= height / 2 * std::sin(angle), cy += height / 2 * std::cos(angle);
            const Shape s = TurnedGraph(cx, cy, zoom.zoomedWidth, height, angle, graphWidth, graphHeight);
            ResetDrawState(kWidth, kHeight);
            // Each half alone first: one triangle as large takes the same road.
            for (int first : {0, 1}) {
                textured.Fill(0);
                RasterTriangleMemImg(textured.image(), source.image(), s.corner + first, 0, nullptr, 0);
                for (int y = 0; y < kHeight; ++y)
                    for (int x = 0; x < kWidth; ++x) {
                        const uint32_t got = textured.Get(x, y);
                        bool inside;
                        if (got != 0 && !shows(s, first, x, y, got, &inside) && faults++ < 5)
                            ADD_FAILURE() << "zoomed to " << zoom.zoomedWidth << ", quad " << n << "'s triangle "
                                          << first << " at " << x << "," << y << std::hex << ": " << got;
                    }
            }
            textured.Fill(0);
            RasterQuadMemImg(textured.image(), source.image(), s.corner, 0, nullptr, 0);
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    const uint32_t got = textured.Get(x, y);
                    const double insideBy = InsideBy(s, x, y);
                    bool texelInside = false, texelRight = false;
                    for (int first : {0, 1}) {
                        bool inside;
                        texelRight = shows(s, first, x, y, got, &inside) || texelRight;
                        texelInside = texelInside || inside;
                    }
                    drawn += got != 0;
                    // Drawn: the exact texel, inside the quad; undrawn: none inside.
                    const bool fault = got != 0 ? !texelRight || insideBy < -1.5 : insideBy > 1.5 && texelInside;
                    if (fault && faults++ < 5)
                        ADD_FAILURE() << "zoomed to " << zoom.zoomedWidth << ", quad " << n << " at " << x << ","
                                      << y << std::hex << ": " << got;
                }
        }
    }
    EXPECT_EQ(faults, 0);
    EXPECT_GT(drawn, quads * kWidth * kHeight / 2);
}
