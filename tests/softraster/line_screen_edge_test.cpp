// Lines where the image's edge or the clip rectangle cuts them: across each
// edge, in both directions, a line draws what it draws moved inside a larger
// image, and lines reaching far past the image (to the ends of int) draw
// there the pixels of their whole walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <random>

#include "shape_test_image.h"
#include "softraster/shapes/shapes.h"

using namespace Korvo;
using namespace shape_test;

namespace {

struct Line {
    int32_t x1, y1, x2, y2;
};

void DrawLine(TestImage &image, const Line &l, const RECT &clip)
{
    ResetDrawState(image.width(), image.height());
    SetMemImgClipRect(&clip);
    image.Fill(0);
    RasterLineMemImg(image.image(), l.x1, l.y1, l.x2, l.y2, 1);
}

// Whether pixel (x, y) lies on the whole line's walk: pixel k sits k steps
// along the major axis and floor(k * minor / major) along the minor one.
bool OnWholeWalk(const Line &l, int x, int y)
{
    const int64_t dx = static_cast<int64_t>(l.x2) - l.x1, dy = static_cast<int64_t>(l.y2) - l.y1;
    const uint64_t ax = static_cast<uint64_t>(dx < 0 ? -dx : dx), ay = static_cast<uint64_t>(dy < 0 ? -dy : dy);
    const bool xMajor = ax >= ay;
    const int64_t along = xMajor ? (static_cast<int64_t>(x) - l.x1) * (dx < 0 ? -1 : 1)
                                 : (static_cast<int64_t>(y) - l.y1) * (dy < 0 ? -1 : 1);
    const uint64_t run = xMajor ? ax : ay, rise = xMajor ? ay : ax;
    if (along < 0 || static_cast<uint64_t>(along) >= run)
        return false;
    const int64_t across = static_cast<int64_t>(static_cast<uint64_t>(along) * rise / run);
    return xMajor ? y == l.y1 + (dy < 0 ? -across : across) : x == l.x1 + (dx < 0 ? -across : across);
}

}  // namespace

TEST(LineScreenEdge, LinesCutByTheImageEdgeDrawAsTheSameLinesInside)
{
    // Ends at most 46 pixels past an edge: moved by kShift, every line lies inside.
    constexpr int kWidth = 48, kHeight = 40, kShift = 46;
    std::mt19937 rng(8912);
    auto coordinate = [&](int low, int high) {
        return low + static_cast<int>(rng() % static_cast<uint32_t>(high - low + 1));
    };
    TestImage cut16(kWidth, kHeight, 0, 2), cut32(kWidth, kHeight, 1, 4);
    TestImage inside16(kWidth + 2 * kShift + 1, kHeight + 2 * kShift + 1, 0, 2);
    TestImage inside32(kWidth + 2 * kShift + 1, kHeight + 2 * kShift + 1, 1, 4);
    int linesOff = 0, pixelsOff = 0;
    constexpr int kLines = 3000;
    for (int n = 0; n < kLines; ++n) {
        // Ends up to 40 pixels past every edge, in either order; some short,
        // level, upright or diagonal; both pixel kinds.
        Line l{coordinate(-40, kWidth + 40), coordinate(-40, kHeight + 40), 0, 0};
        l.x2 = n % 4 == 1 ? l.x1 + coordinate(-6, 6) : coordinate(-40, kWidth + 40);
        l.y2 = n % 4 == 1 ? l.y1 + coordinate(-6, 6) : coordinate(-40, kHeight + 40);
        if (n % 9 == 0)
            l.y2 = l.y1;
        else if (n % 9 == 3)
            l.x2 = l.x1;
        else if (n % 9 == 6) {
            const int run = std::min(std::abs(l.x2 - l.x1), std::abs(l.y2 - l.y1));
            l.x2 = l.x1 + (l.x2 < l.x1 ? -run : run);
            l.y2 = l.y1 + (l.y2 < l.y1 ? -run : run);
        }
        RECT clip{0, 0, kWidth, kHeight};
        if (n % 3 == 0)
            clip = RECT{coordinate(0, 10), coordinate(0, 10), coordinate(30, kWidth), coordinate(25, kHeight)};
        TestImage &cut = n % 2 ? cut32 : cut16, &inside = n % 2 ? inside32 : inside16;
        DrawLine(cut, l, clip);
        DrawLine(inside, Line{l.x1 + kShift, l.y1 + kShift, l.x2 + kShift, l.y2 + kShift},
                 RECT{0, 0, inside.width(), inside.height()});
        int off = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const bool shown = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
                off += cut.Get(x, y) != (shown ? inside.Get(x + kShift, y + kShift) : 0u);
            }
        ASSERT_TRUE(cut.GuardIntact());
        linesOff += off != 0;
        pixelsOff += off;
    }
    EXPECT_EQ(linesOff, 0) << "of " << kLines << " lines (" << pixelsOff << " pixels)";
}

TEST(LineScreenEdge, FarLinesDrawTheirWholeWalksPixelsInside)
{
    constexpr int kWidth = 64, kHeight = 48;
    std::mt19937 rng(8913);
    TestImage image(kWidth, kHeight, 1, 4);
    int linesOff = 0, drawn = 0;
    constexpr int kLines = 600;
    for (int n = 0; n < kLines; ++n) {
        // Through a point near the image, the ends from thousands of pixels
        // away to the ends of int, either way round.
        const int reach = n % 3 == 0 ? 5000 : n % 3 == 1 ? 3000000 : INT_MAX / 2;
        auto away = [&] { return static_cast<int64_t>(rng() % (2u * reach + 1)) - reach; };
        const int64_t px = static_cast<int64_t>(rng() % (kWidth + 20)) - 10;
        const int64_t py = static_cast<int64_t>(rng() % (kHeight + 20)) - 10;
        const int64_t ox = away(), oy = away();
        auto clampInt = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); };
        Line l{clampInt(px - 2 * ox), clampInt(py - 2 * oy), clampInt(px + ox + away() % 7),
               clampInt(py + oy + away() % 7)};
        if (n % 2)
            std::swap(l.x1, l.x2), std::swap(l.y1, l.y2);
        DrawLine(image, l, RECT{0, 0, kWidth, kHeight});
        int off = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                off += image.Get(x, y) != (OnWholeWalk(l, x, y) ? 1u : 0u);
                drawn += image.Get(x, y) != 0;
            }
        ASSERT_TRUE(image.GuardIntact());
        linesOff += off != 0;
    }
    EXPECT_EQ(linesOff, 0) << "of " << kLines << " lines";
    EXPECT_GT(drawn, kLines * 10);
}
