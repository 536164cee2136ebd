// Graph draws at float corners on the software road: a stretch or a quad cut by
// any screen edge shows what the same draw moved whole onto the screen shows
// there, and corners the road cannot place are refused.

#include "tests/graphics/graph_road_fixture.h"

#include "image/public_api.h"
#include "softraster/shapes/shapes.h"

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace Korvo;

namespace {

class FloatCornerDrawTest : public GraphicsTest::GraphRoadTest {
protected:
    static constexpr int kGraphWidth = 20;
    static constexpr int kGraphHeight = 14;

    // A graph whose every texel has a colour of its own.
    static int MakeProbeGraph()
    {
        RasterImage image = {};
        AllocXrgb32Image(kGraphWidth, kGraphHeight, &image);
        for (int y = 0; y < kGraphHeight; ++y) {
            for (int x = 0; x < kGraphWidth; ++x) {
                reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(image.pixels) + y * image.pitch)[x] =
                    0x800000u | static_cast<uint32_t>(x + 1) << 8 | static_cast<uint32_t>(y + 1);
            }
        }
        const int handle = BuildGraphFromBaseImages(&image, nullptr, 0);
        FreeImageRecord(&image);
        return handle;
    }
    // The screen after one draw on black.
    static std::vector<uint32_t> ScreenAfter(const std::function<int()> &draw)
    {
        FillMemImgRectRaw(&SoftwareScreen, nullptr, 0);
        EXPECT_EQ(draw(), 0);
        std::vector<uint32_t> pixels(kWidth * kHeight);
        for (int y = 0; y < kHeight; ++y) {
            const auto *row = reinterpret_cast<const uint32_t *>(SoftwareScreen.pixels + y * SoftwareScreen.body->pitch);
            for (int x = 0; x < kWidth; ++x) {
                pixels[y * kWidth + x] = row[x] & 0xFFFFFF;
            }
        }
        return pixels;
    }
};

// A draw placed by its offset from where the case puts it.
using OffsetDraw = std::function<int(float dx, float dy)>;

// Corners on 64ths of a pixel, so that whole-pixel moves keep them exact.
float OnSixtyFourths(double value)
{
    return static_cast<float>(std::round(value * 64.0) / 64.0);
}

TEST_P(FloatCornerDrawTest, DrawsCutByEachScreenEdgeShowWhatTheDrawMovedInsideShows)
{
    const int graph = MakeProbeGraph();
    ASSERT_GE(graph, 0);
    // Where the draw's middle lies: across each edge and corner of the 160x120
    // screen, and the move that brings it wholly inside.
    struct Place {
        const char *edge;
        double x, y;
        int moveX, moveY;
    };
    const Place places[] = {{"left", 3, 60, 50, 0},         {"top", 80, 4, 0, 45},
                            {"right", 157, 60, -50, 0},     {"bottom", 80, 116, 0, -45},
                            {"top left", 5, 2, 50, 45},     {"bottom right", 155, 118, -50, -45},
                            {"top right", 158, 3, -50, 45}, {"bottom left", 2, 117, 50, -45}};
    // Stretches (mirrored and flipped by a negative size) and quads turned and
    // zoomed about their float middle.
    struct Form {
        std::string name;
        std::function<int(double cx, double cy, float dx, float dy)> draw;
    };
    std::vector<Form> forms;
    for (const auto &[w, h] : {std::pair{30.0, 21.0}, {-14.0, 9.8}, {26.0, -35.0}, {61.0, 43.0}}) {
        forms.push_back({"stretch " + std::to_string(w) + "x" + std::to_string(h),
                         [=](double cx, double cy, float dx, float dy) {
                             return DrawGraphStretchedF(OnSixtyFourths(cx - w / 2) + dx, OnSixtyFourths(cy - h / 2) + dy,
                                                        OnSixtyFourths(cx + w / 2) + dx, OnSixtyFourths(cy + h / 2) + dy,
                                                        graph, 0);
                         }});
    }
    for (const auto &[angle, zoom] : {std::pair{0.0, 1.5}, {0.4, 1.0}, {2.3, 1.7}, {-1.1, 0.6}}) {
        forms.push_back({"quad turned " + std::to_string(angle) + " zoomed " + std::to_string(zoom),
                         [=](double cx, double cy, float dx, float dy) {
                             const double c = std::cos(angle) * zoom, s = std::sin(angle) * zoom;
                             float xy[8];
                             // Top left, top right, bottom right, bottom left.
                             const double corner[4][2] = {{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}};
                             for (int k = 0; k < 4; ++k) {
                                 const double u = corner[k][0] * kGraphWidth, v = corner[k][1] * kGraphHeight;
                                 xy[2 * k] = OnSixtyFourths(cx + u * c - v * s) + dx;
                                 xy[2 * k + 1] = OnSixtyFourths(cy + u * s + v * c) + dy;
                             }
                             return DrawGraphOnQuadF(xy[0], xy[1], xy[2], xy[3], xy[4], xy[5], xy[6], xy[7], graph, 0);
                         }});
    }
    int cases = 0, casesOff = 0;
    for (const Form &form : forms) {
        for (const Place &place : places) {
            for (double fraction : {0.25, 0.5, 0.8125}) {
                const double cx = place.x + fraction, cy = place.y + fraction / 2;
                const auto cut = ScreenAfter([&] { return form.draw(cx, cy, 0, 0); });
                const auto inside = ScreenAfter([&] { return form.draw(cx, cy, place.moveX, place.moveY); });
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
                EXPECT_EQ(off, 0) << form.name << " across the " << place.edge << " edge at " << cx << ", " << cy;
                EXPECT_GT(shown, 0) << form.name << " across the " << place.edge << " edge at " << cx << ", " << cy;
            }
        }
    }
    EXPECT_EQ(casesOff, 0) << "of " << cases;
    DestroyGraphHandle(graph, 0);
}

// Corners whose floors lie past what the software road places are refused
// with -1, drawing nothing; the last corners it places draw.
TEST_P(FloatCornerDrawTest, CornersBeyondTheSoftwareRoadsPositionsAreRefused)
{
    const int graph = MakeProbeGraph();
    ASSERT_GE(graph, 0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    // The float next below -2^29 and 2^31, and the largest below 2^29.
    const float quadLow = -536870912.0f, belowQuadLow = -536870976.0f;
    const float quadHigh = 536870848.0f, pastQuadHigh = 536870912.0f;
    const float intLow = -2147483648.0f, belowIntLow = -2147483904.0f, pastIntHigh = 2147483648.0f;
    struct Case {
        const char *name;
        bool quad;
        float far;   // the corner's x: the right edge of a stretch, the top right of a quad
        int result;
    };
    const Case cases[] = {{"stretch to the end of int", false, intLow, 0},
                          {"stretch past the end of int", false, pastIntHigh, -1},
                          {"stretch below the end of int", false, belowIntLow, -1},
                          {"stretch to NaN", false, nan, -1},
                          {"stretch to infinity", false, infinity, -1},
                          {"quad to the last position", true, quadLow, 0},
                          {"quad to the last position on the right", true, quadHigh, 0},
                          {"quad past the positions", true, pastQuadHigh, -1},
                          {"quad below the positions", true, belowQuadLow, -1},
                          {"quad to NaN", true, nan, -1}};
    for (const Case &c : cases) {
        FillMemImgRectRaw(&SoftwareScreen, nullptr, 0);
        const int result = c.quad ? DrawGraphOnQuadF(10.5f, 10.5f, c.far, 20.25f, 60.0f, 70.0f, 10.5f, 60.0f, graph, 0)
                                  : DrawGraphStretchedF(40.5f, 10.5f, c.far, 60.25f, graph, 0);
        EXPECT_EQ(result, c.result) << c.name;
        int drawn = 0;
        for (int y = 0; y < kHeight; ++y) {
            const auto *row = reinterpret_cast<const uint32_t *>(SoftwareScreen.pixels + y * SoftwareScreen.body->pitch);
            for (int x = 0; x < kWidth; ++x) {
                drawn += (row[x] & 0xFFFFFF) != 0;
            }
        }
        EXPECT_EQ(drawn != 0, c.result == 0) << c.name << ": " << drawn << " pixels drawn";
    }
    DestroyGraphHandle(graph, 0);
}

INSTANTIATE_TEST_SUITE_P(SoftwareRoad, FloatCornerDrawTest, ::testing::Values(false), GraphicsTest::RoadName);

} // namespace
