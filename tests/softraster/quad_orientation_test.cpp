// A graph's quad at whole corners, flipped, mirrored or turned by quarter
// turns, zoomed by whole factors, inside the image and across each of its
// edges: it covers the pixels the upright quad of the same shape covers, each
// showing the texel under the pixel's centre (the pixels of a quad depend on
// its shape, not on the order of its corners).
#include <gtest/gtest.h>

#include <algorithm>

#include "shape_test_image.h"
#include "softraster/shapes/shapes.h"

using namespace Korvo;
using namespace shape_test;

namespace {

uint32_t ProbeTexel(int column, int row)
{
    return 0x80000000u | static_cast<uint32_t>(column) << 12 | static_cast<uint32_t>(row);
}

// Where the graph's x and y axes run on the screen, per texel.
struct Orientation {
    const char *name;
    int xAxis[2];
    int yAxis[2];
};

TEST(QuadOrientation, TurnedAndMirroredQuadsCoverTheUprightPixelsWithTheirTexels)
{
    constexpr int kImageWidth = 90, kImageHeight = 70, kGraphWidth = 24, kGraphHeight = 16;
    const Orientation orientations[] = {
        {"upright", {1, 0}, {0, 1}},           {"mirrored", {-1, 0}, {0, 1}},
        {"flipped", {1, 0}, {0, -1}},          {"turned a half", {-1, 0}, {0, -1}},
        {"turned a quarter", {0, 1}, {-1, 0}}, {"turned three quarters", {0, -1}, {1, 0}},
        {"transposed", {0, 1}, {1, 0}},        {"transposed the other way", {0, -1}, {-1, 0}},
    };
    // The quad's top-left pixel, relative to the image: inside, across each edge and a corner.
    const int places[][2] = {{20, 15}, {-9, 15}, {20, -7}, {kImageWidth - 11, 15}, {20, kImageHeight - 5}, {-13, -10}};
    TestImage image(kImageWidth, kImageHeight, 1, 4), source(kGraphWidth, kGraphHeight, 1, 4);
    for (int y = 0; y < kGraphHeight; ++y)
        for (int x = 0; x < kGraphWidth; ++x)
            source.Set(x, y, ProbeTexel(x, y));
    int covered = 0;
    for (const Orientation &o : orientations)
        for (int scale : {1, 3})
            for (const auto &place : places) {
                SCOPED_TRACE(::testing::Message() << o.name << ", zoomed " << scale << ", at " << place[0] << ","
                                                  << place[1]);
                // Corners where the graph's corners fall, the box's top left at the place.
                const int ax = o.xAxis[0] * scale, ay = o.xAxis[1] * scale;
                const int bx = o.yAxis[0] * scale, by = o.yAxis[1] * scale;
                const int boxWidth = std::abs(ax * kGraphWidth + bx * kGraphHeight);
                const int boxHeight = std::abs(ay * kGraphWidth + by * kGraphHeight);
                const int originX =
                    place[0] - std::min({0, ax * kGraphWidth, bx * kGraphHeight, ax * kGraphWidth + bx * kGraphHeight});
                const int originY =
                    place[1] - std::min({0, ay * kGraphWidth, by * kGraphHeight, ay * kGraphWidth + by * kGraphHeight});
                auto at = [&](int gx, int gy, int u, int v) {
                    return MemImgTriangleVertex{originX + ax * gx + bx * gy, originY + ay * gx + by * gy, u, v};
                };
                // Top left, top right, bottom left, bottom right, as the graph draws pass them.
                const MemImgTriangleVertex corners[4] = {at(0, 0, 0, 0), at(kGraphWidth, 0, kGraphWidth, 0),
                                                         at(0, kGraphHeight, 0, kGraphHeight),
                                                         at(kGraphWidth, kGraphHeight, kGraphWidth, kGraphHeight)};
                ResetDrawState(kImageWidth, kImageHeight);
                image.Fill(0);
                RasterQuadMemImg(image.image(), source.image(), corners, 0, nullptr, 0);
                int off = 0;
                for (int y = 0; y < kImageHeight; ++y)
                    for (int x = 0; x < kImageWidth; ++x) {
                        uint32_t expected = 0;
                        if (x >= place[0] && x < place[0] + boxWidth && y >= place[1] && y < place[1] + boxHeight) {
                            // The graph point under the pixel's centre (twice over, in whole numbers):
                            // the axes are whole turns, so their inverse is their transpose.
                            const int cx = 2 * (x - originX) + 1, cy = 2 * (y - originY) + 1;
                            // Inside the box both are positive, and never on a texel edge.
                            const int gx = (cx * ax + cy * ay) / (scale * scale);
                            const int gy = (cx * bx + cy * by) / (scale * scale);
                            expected = ProbeTexel(gx / 2, gy / 2);
                            ++covered;
                        }
                        off += image.Get(x, y) != expected;
                    }
                EXPECT_EQ(off, 0);
                ASSERT_TRUE(image.GuardIntact());
            }
    EXPECT_GT(covered, 100000);   // the quads really reach the image
}

}  // namespace
