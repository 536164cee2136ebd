// Where a point-sampled Direct3D quad is placed so that no pixel centre falls
// on a texel edge: the moves of stretches and of free quads.

#include "graphics/draw/texel_edge_moves.h"

#include "softraster/shapes/shapes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numeric>

namespace Korvo {

// ---------------------------------------------------------------------------
// Defines
// ---------------------------------------------------------------------------

// Stretches with corners on this grid (per pixel) are looked at for texel
// edges on pixel centres.
constexpr double kCornerGrid = 4096.0;
// Beyond this (in grid units) a corner holds no fraction the grid sees.
constexpr double kCornerGridLimit = 1099511627776.0; // 2^40
// A turned quad's step across texel edges that run along the nudge (pixels):
// far above the device's rounding, below a texel's reach.
constexpr float kAcrossNudgeStep = 1.0f / 256.0f;
// Quads with corners on this grid (per pixel) are looked at for samples on
// texel edges, within these limits (which keep the sums in 64 bits).
constexpr int64_t kQuadGrid = 64;
constexpr double kQuadGridLimit = 32768.0 * 64.0;
constexpr int kQuadTexelLimit = 8192;
// Pixels between the centres a family of texel edges meets along a line, at most.
constexpr int64_t kLinedUpSpacing = 16;

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// The middle of the gap that holds `reference` between the values that put a
// sample on a texel edge (those plus `offset` a multiple of `step`); where
// `reference` is one of them, the gap below it (side < 0) or above it.
static double MidGap(int64_t reference, int64_t step, int64_t offset, int64_t side)
{
    int64_t past = (reference + offset) % step;
    if (past < 0) {
        past += step;
    }
    const double half = static_cast<double>(step) / 2.0;
    if (past != 0) {
        return static_cast<double>(reference - past) + half;
    }
    return static_cast<double>(reference) + (side < 0 ? -half : half);
}

// The term T = a x + b y that a sample moved (x, y) 64ths of a pixel off the
// pixel centre adds to one family of a quad's texel edges (the lines of one
// texel coordinate), in the middle of the gap that holds the software road's
// sample, a 64th right of and below the centre. Where that sample lies on an
// edge, the gap a hair short of it (up and left); where the edges run that way
// the sample stays on them, and the software road's truncated gradients pick
// the side: `diagonalSide` (1 the texel after them, -1 the one before, 0
// unknown: before). `after`: the sign by which T moves the texel coordinate.
static double MidGapTerm(int64_t a, int64_t b, int64_t step, int64_t offset, int64_t after, int diagonalSide)
{
    return MidGap(a + b, step, offset, a + b != 0 ? -(a + b) : diagonalSide > 0 ? after : -after);
}

// The software road's side of the diagonal texel edges (see MidGapTerm) of a
// quad at whole corners (top left, top right, bottom left, bottom right); 0
// for other corners, where it draws another quad (their floors).
static void SoftwareDiagonalSides(const float corners[8], int width, int height, int sides[2])
{
    sides[0] = sides[1] = 0;
    constexpr double kPositionLimit = 1073741824.0; // whole pixels that fit an int32
    MemImgTriangleVertex quad[4];
    const int texel[4][2] = {{0, 0}, {width, 0}, {0, height}, {width, height}};
    for (int k = 0; k < 4; ++k) {
        const double x = corners[2 * k], y = corners[2 * k + 1];
        if (x != std::floor(x) || y != std::floor(y) || std::fabs(x) > kPositionLimit || std::fabs(y) > kPositionLimit) {
            return;
        }
        quad[k] = {static_cast<int32_t>(x), static_cast<int32_t>(y), texel[k][0], texel[k][1]};
    }
    QuadDiagonalEdgeSides(quad, sides);
}

// Whether edges running along (x, y) (grid units) meet pixel centres every
// few pixels, as along a quad's sides upright or turned by 45 degrees.
static bool LinedUp(int64_t x, int64_t y)
{
    const int64_t common = std::gcd(std::llabs(x), std::llabs(y));
    return common != 0 && std::max(std::llabs(x), std::llabs(y)) / common <= kLinedUpSpacing;
}

// The move of a parallelogram with corners (top left, top right, bottom left)
// on the 64th grid: every sample halfway between the texel edges of both
// families around it. False when the corners are off the grid or too far out.
static bool GridQuadMove(const float corners[8], int width, int height, float move[2])
{
    int64_t p[6];
    for (int i = 0; i < 6; ++i) {
        const double units = static_cast<double>(corners[i]) * kQuadGrid;
        if (units != std::floor(units) || std::fabs(units) > kQuadGridLimit) {
            return false;
        }
        p[i] = static_cast<int64_t>(units);
    }
    if (width <= 0 || height <= 0 || width > kQuadTexelLimit || height > kQuadTexelLimit) {
        return false;
    }
    const int64_t ux = p[2] - p[0], uy = p[3] - p[1], vx = p[4] - p[0], vy = p[5] - p[1];
    const int64_t area = ux * vy - uy * vx;
    if (area == 0) {
        return false;
    }
    // Texel coordinates, in grid units: u = w cross(X - TL, v side) / area and
    // v = h cross(u side, X - TL) / area; pixel centres step X by whole pixels.
    const int64_t w = width, h = height;
    const int64_t uStep = std::gcd(w * kQuadGrid * std::gcd(std::llabs(vx), std::llabs(vy)), std::llabs(area));
    const int64_t vStep = std::gcd(h * kQuadGrid * std::gcd(std::llabs(ux), std::llabs(uy)), std::llabs(area));
    const int64_t uOffset = (-w * (p[0] * vy - p[1] * vx)) % uStep;
    const int64_t vOffset = (-h * (ux * p[1] - uy * p[0])) % vStep;
    const int64_t after = area > 0 ? 1 : -1;
    const double au = static_cast<double>(w * vy), bu = static_cast<double>(-w * vx);
    const double av = static_cast<double>(-h * uy), bv = static_cast<double>(h * ux);
    // Only a family whose edges meet pixel centres every few pixels along a
    // line is moved; one that meets them at a lone pixel here and there (a
    // turn by most angles) keeps the software road's sample.
    int sides[2];
    SoftwareDiagonalSides(corners, width, height, sides);
    const double tu = LinedUp(vx, vy) ? MidGapTerm(w * vy, -w * vx, uStep, uOffset, after, sides[0])
                                      : static_cast<double>(w * vy - w * vx);
    const double tv = LinedUp(ux, uy) ? MidGapTerm(-h * uy, h * ux, vStep, vOffset, after, sides[1])
                                      : static_cast<double>(h * ux - h * uy);
    const double determinant = au * bv - bu * av;
    move[0] = static_cast<float>((tu * bv - bu * tv) / determinant / kQuadGrid);
    move[1] = static_cast<float>((au * tv - av * tu) / determinant / kQuadGrid);
    return true;
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

double StretchTexelEdgeMove(double edge, double span, int texels, bool takeBefore)
{
    const double start = edge * kCornerGrid;
    const double length = span * kCornerGrid;
    if (texels <= 0 || length == 0.0 || start != std::floor(start) || length != std::floor(length) ||
        std::fabs(start) > kCornerGridLimit || std::fabs(length) > kCornerGridLimit) {
        return 0.0;
    }
    // In units of a pixel / (texels x grid): a pixel is `pixel` units, a texel
    // |length| units. Pixel centres are whole pixels; texel edges lie at the
    // edge plus whole texels. A move back by m puts a centre on a texel edge
    // exactly when m plus the edge's place is a multiple of `step`.
    const int64_t pixel = static_cast<int64_t>(texels) * static_cast<int64_t>(kCornerGrid);
    const int64_t step = std::gcd(pixel, std::llabs(static_cast<int64_t>(length)));
    const double move = MidGap(0, step, -static_cast<int64_t>(start) * texels, takeBefore ? -1 : 1);
    return move / static_cast<double>(pixel);
}

void QuadTexelEdgeMove(const float corners[8], int width, int height, bool pointSampled, float move[2])
{
    move[0] = kTexelEdgeNudge;
    move[1] = kTexelEdgeNudge;
    if (!pointSampled || GridQuadMove(corners, width, height, move)) {
        return;
    }
    const float across[2][2] = {{corners[2] - corners[0], corners[3] - corners[1]},
                                {corners[4] - corners[0], corners[5] - corners[1]}};
    for (int side = 0; side < 2; ++side) {
        const float *along = across[side];
        const float *other = across[1 - side];
        const float size = std::fabs(along[0]) + std::fabs(along[1]);
        if (size == 0.0f || std::fabs(along[0] - along[1]) > 1e-4f * size) {
            continue;
        }
        // The side's texel edges run along the nudge: step across them, away from the other side.
        double nx = -along[1];
        double ny = along[0];
        if (nx * other[0] + ny * other[1] > 0.0) {
            nx = -nx;
            ny = -ny;
        }
        const double length = std::hypot(nx, ny);
        move[0] += static_cast<float>(kAcrossNudgeStep * nx / length);
        move[1] += static_cast<float>(kAcrossNudgeStep * ny / length);
    }
}

} // namespace Korvo
