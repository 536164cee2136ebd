// Graph draws at float corners on the software road: a stretch or a quad cut by
// any screen edge shows what the same draw moved whole onto the screen shows
// there, and corners the road cannot place are refused.

#include "tests/graphics/graph_road_fixture.h"

#include "image/public_api.h"

#include <cmath>
#include <limits>
#include <vector>

using namespace Korvo;

namespace {

class FloatCornerDrawTest : public GraphicsTest::GraphRoadTest {
protected:
    static constexpr int kGraphWidth = 20;
    static constexpr int kGraphHeight = 14;

    void SetUp() override
    {
        GraphRoadTest::SetUp();
        // Every texel a colour of its own.
        RasterImage image = {};
        AllocXrgb32Image(kGraphWidth, kGraphHeight, &image);
        for (int y = 0; y < kGraphHeight; ++y) {
            for (int x = 0; x < kGraphWidth; ++x) {
                reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(image.pixels) + y * image.pitch)[x] =
                    0x800000u | static_cast<uint32_t>(x + 1) << 8 | static_cast<uint32_t>(y + 1);
            }
        }
        graph_ = BuildGraphFromBaseImages(&image, nullptr, 0);
        FreeImageRecord(&image);
        ASSERT_GE(graph_, 0);
    }
    // The screen's colours after a draw on black, and the draw's result.
    template <typename Draw> std::vector<uint32_t> ScreenAfter(Draw draw, int *result)
    {
        FillMemImgRectRaw(&SoftwareScreen, nullptr, 0);
        *result = draw();
        std::vector<uint32_t> pixels;
        for (int y = 0; y < kHeight; ++y) {
            const auto *row = reinterpret_cast<const uint32_t *>(SoftwareScreen.pixels + y * SoftwareScreen.body->pitch);
            for (int x = 0; x < kWidth; ++x) {
                pixels.push_back(row[x] & 0xFFFFFF);
            }
        }
        return pixels;
    }
    int graph_ = -1;
};

// Corners on 64ths of a pixel, so that whole-pixel moves keep them exact.
float OnSixtyFourths(double value)
{
    return static_cast<float>(std::round(value * 64.0) / 64.0);
}

TEST_P(FloatCornerDrawTest, DrawsCutByEachScreenEdgeShowWhatTheDrawMovedInsideShows)
{
    // Where the draw's middle lies: across each edge and corner of the 160x120
    // screen, and the move that brings it wholly inside.
    const struct {
        const char *edge;
        double x, y;
        int moveX, moveY;
    } places[] = {{"left", 3, 60, 50, 0},         {"top", 80, 4, 0, 45},
                  {"right", 157, 60, -50, 0},     {"bottom", 80, 116, 0, -45},
                  {"top left", 5, 2, 50, 45},     {"bottom right", 155, 118, -50, -45},
                  {"top right", 158, 3, -50, 45}, {"bottom left", 2, 117, 50, -45}};
    // Stretches of a size (negative: mirrored or flipped), and quads turned by
    // an angle and zoomed.
    const struct {
        bool quad;
        double a, b;
    } forms[] = {{false, 30, 21},  {false, -14, 9.8}, {false, 26, -35}, {false, 61, 43},
                 {true, 0, 1.5},   {true, 0.4, 1},    {true, 2.3, 1.7}, {true, -1.1, 0.6}};
    int cases = 0, casesOff = 0;
    for (const auto &form : forms) {
        // The draw with its middle at (cx, cy), moved by (dx, dy).
        auto draw = [&](double cx, double cy, float dx, float dy) {
            if (!form.quad) {
                return DrawGraphStretchedF(OnSixtyFourths(cx - form.a / 2) + dx, OnSixtyFourths(cy - form.b / 2) + dy,
                                           OnSixtyFourths(cx + form.a / 2) + dx, OnSixtyFourths(cy + form.b / 2) + dy,
                                           graph_, 0);
            }
            const double c = std::cos(form.a) * form.b, s = std::sin(form.a) * form.b;
            // Top left, top right, bottom right, bottom left.
            const double corner[4][2] = {{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}};
            float xy[8];
            for (int k = 0; k < 4; ++k) {
                const double u = corner[k][0] * kGraphWidth, v = corner[k][1] * kGraphHeight;
                xy[2 * k] = OnSixtyFourths(cx + u * c - v * s) + dx;
                xy[2 * k + 1] = OnSixtyFourths(cy + u * s + v * c) + dy;
            }
            return DrawGraphOnQuadF(xy[0], xy[1], xy[2], xy[3], xy[4], xy[5], xy[6], xy[7], graph_, 0);
        };
        for (const auto &place : places) {
            for (double fraction : {0.25, 0.5, 0.8125}) {
                const double cx = place.x + fraction, cy = place.y + fraction / 2;
                int result = -1, movedResult = -1;
                const auto cut = ScreenAfter([&] { return draw(cx, cy, 0, 0); }, &result);
                const auto inside = ScreenAfter([&] { return draw(cx, cy, place.moveX, place.moveY); }, &movedResult);
                int off = 0, shown = 0;
                for (int y = 0; y < kHeight; ++y) {
                    for (int x = 0; x < kWidth; ++x) {
                        const int mx = x + place.moveX, my = y + place.moveY;
                        if (mx >= 0 && mx < kWidth && my >= 0 && my < kHeight) {
                            off += cut[y * kWidth + x] != inside[my * kWidth + mx];
                            shown += cut[y * kWidth + x] != 0;
                        }
                    }
                }
                ++cases;
                casesOff += off != 0;
                EXPECT_TRUE(result == 0 && movedResult == 0 && off == 0 && shown > 0)
                    << (form.quad ? "quad " : "stretch ") << form.a << ", " << form.b << " across the " << place.edge
                    << " edge at " << cx << ", " << cy << ": " << off << " of " << shown << " pixels differ";
            }
        }
    }
    EXPECT_EQ(casesOff, 0) << "of " << cases;
}

// Corners whose floors lie past what the software road places are refused
// with -1, drawing nothing; the last corners it places draw.
TEST_P(FloatCornerDrawTest, CornersBeyondTheSoftwareRoadsPositionsAreRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        bool quad;
        float reach;   // the right edge of a stretch, the top right corner's x of a quad
        int result;
    } cases[] = {{false, -2147483648.0f, 0}, {false, 2147483648.0f, -1}, {false, nan, -1},
                 // -2^29, the float next below it, and 2^29
                 {true, -536870912.0f, 0},   {true, -536870976.0f, -1},   {true, 536870912.0f, -1}};
    for (const auto &c : cases) {
        int result = 1;
        const auto screen = ScreenAfter(
            [&] {
                return c.quad ? DrawGraphOnQuadF(10.5f, 10.5f, c.reach, 20.25f, 60.0f, 70.0f, 10.5f, 60.0f, graph_, 0)
                              : DrawGraphStretchedF(40.5f, 10.5f, c.reach, 60.25f, graph_, 0);
            },
            &result);
        const bool drawn = std::count(screen.begin(), screen.end(), 0u) != static_cast<long>(screen.size());
        EXPECT_EQ(result, c.result) << (c.quad ? "quad to " : "stretch to ") << c.reach;
        EXPECT_EQ(drawn, c.result == 0) << (c.quad ? "quad to " : "stretch to ") << c.reach;
    }
}

INSTANTIATE_TEST_SUITE_P(SoftwareRoad, FloatCornerDrawTest, ::testing::Values(false), GraphicsTest::RoadName);

} // namespace
