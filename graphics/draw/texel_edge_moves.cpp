// Where a point-sampled Direct3D quad is placed so that no pixel centre falls
// on a texel edge: the moves of stretches and of free quads.

#include "graphics/draw/texel_edge_moves.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numeric>

namespace Korvo {

// ---------------------------------------------------------------------------
// Defines
// ---------------------------------------------------------------------------

// Corners on this grid (pixels) are looked at for texel edges on pixel centres.
constexpr double kCornerGrid = 4096.0;
// Beyond this (in grid units) a corner holds no fraction the grid sees.
constexpr double kCornerGridLimit = 1099511627776.0; // 2^40
// A turned quad's step across texel edges that run along the nudge (pixels):
// far above the device's rounding, below a texel's reach.
constexpr float kAcrossNudgeStep = 1.0f / 256.0f;

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

double TexelEdgeAxisMove(double edge, double span, int texels, double ahead, bool edgeAheadBefore)
{
    const double start = edge * kCornerGrid;
    const double length = span * kCornerGrid;
    const double reference = ahead * kCornerGrid * texels;
    if (texels <= 0 || length == 0.0 || start != std::floor(start) || length != std::floor(length) ||
        reference != std::floor(reference) || std::fabs(start) > kCornerGridLimit ||
        std::fabs(length) > kCornerGridLimit) {
        return ahead;
    }
    // In units of a pixel / (texels x grid): a pixel is `pixel` units, a texel
    // |length| units. Pixel centres are whole pixels; texel edges lie at the
    // edge plus whole texels. A move back by m puts a centre on a texel edge
    // exactly when m is the edge's place plus a multiple of `step`.
    const int64_t pixel = static_cast<int64_t>(texels) * static_cast<int64_t>(kCornerGrid);
    const int64_t step = std::gcd(pixel, std::llabs(static_cast<int64_t>(length)));
    const int64_t target = static_cast<int64_t>(reference);
    int64_t past = (target - static_cast<int64_t>(start) * texels) % step;
    if (past < 0) {
        past += step;
    }
    if (past == 0 && edgeAheadBefore) {
        past = step; // an edge exactly `ahead` away: the gap before it
    }
    // The last such move at (or before) `ahead` is target - past; halfway to the next.
    return (2.0 * static_cast<double>(target - past) + static_cast<double>(step)) / (2.0 * static_cast<double>(pixel));
}

// Whether the quad (top left, top right, bottom left, bottom right) is a
// rectangle on the screen's axes, upright or turned by quarters.
static bool IsAxisRectangle(const float c[8])
{
    const bool upright = c[1] == c[3] && c[0] == c[4] && c[2] == c[6] && c[5] == c[7];
    const bool quarter = c[0] == c[2] && c[1] == c[5] && c[4] == c[6] && c[3] == c[7];
    return upright || quarter;
}

void QuadTexelEdgeMove(const float corners[8], int width, int height, bool pointSampled, float move[2])
{
    move[0] = kTexelEdgeNudge;
    move[1] = kTexelEdgeNudge;
    if (!pointSampled) {
        return;
    }
    if (IsAxisRectangle(corners)) {
        // The graph's width runs along x upright, along y turned by a quarter.
        const bool upright = corners[1] == corners[3];
        const double spanX = upright ? corners[2] - corners[0] : corners[4] - corners[0];
        const double spanY = upright ? corners[5] - corners[1] : corners[3] - corners[1];
        move[0] = static_cast<float>(TexelEdgeAxisMove(corners[0], spanX, upright ? width : height, kTexelEdgeNudge, true));
        move[1] = static_cast<float>(TexelEdgeAxisMove(corners[1], spanY, upright ? height : width, kTexelEdgeNudge, true));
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
        // The side's texel edges run along the nudge: step across them toward the other side.
        double nx = -along[1];
        double ny = along[0];
        if (nx * other[0] + ny * other[1] < 0.0) {
            nx = -nx;
            ny = -ny;
        }
        const double length = std::hypot(nx, ny);
        move[0] += static_cast<float>(kAcrossNudgeStep * nx / length);
        move[1] += static_cast<float>(kAcrossNudgeStep * ny / length);
    }
}

} // namespace Korvo
