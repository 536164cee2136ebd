// Graph draws read back on both roads: stretched, float-stretched and mirrored
// draws keep the graph's quadrants where they belong; draws zoomed far past the
// screen look alike on both; corners that are no number are refused on both;
// quads at whole corners take the same texels on both, upright as the point
// draw, in the same place through a blend graph;
// subtraction gives the same picture with the device's reverse subtraction,
// with its emulation and in software; a graph that cannot be a render target
// still takes a colour fill; 32-bit BMPs other tools wrote draw over the
// background as their reference pixels (make_foreign_pictures.py) say.

#include "tests/graphics/win32/device/library_session.h"

#include "graphics/device/draw_settings.h"
#include "graphics/device/graphics_state.h"
#include "graphics/graphs/graph_record.h"
#include "image/pixel_access.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <functional>
#include <string>
#include <vector>

using namespace Korvo;

namespace {

constexpr uint32_t kRed = 0xF0281E;
constexpr uint32_t kBlue = 0x1E3CC8;
constexpr uint32_t kGreen = 0x28C83C;
constexpr uint32_t kYellow = 0xDCDC28;

// A plain (not drawable) graph of width x height whose pixel (x, y) is colour(x, y).
int MakeGraph(int width, int height, const std::function<uint32_t(int, int)> &colour)
{
    RasterImage image = {};
    if (AllocXrgb32Image(width, height, &image) != 0) {
        return -1;
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t c = colour(x, y);
            WriteImagePixelRgba(&image, x, y, static_cast<int>(c >> 16), static_cast<int>((c >> 8) & 0xFF),
                                static_cast<int>(c & 0xFF), 255);
        }
    }
    int handle = BuildGraphFromBaseImages(&image, nullptr, 0);
    FreeImageRecord(&image);
    return handle;
}

// A picture each of whose pixels is unlike its neighbours
uint32_t UnlikeNeighbours(int x, int y)
{
    return static_cast<uint32_t>((x * 37 & 0xFF) << 16 | (y * 53 & 0xFF) << 8 | ((x + 2 * y) * 29 & 0xFF));
}

bool NearColour(uint32_t got, uint32_t want, int tolerance)
{
    for (int shift : {16, 8, 0}) {
        if (std::abs(static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF)) > tolerance) {
            return false;
        }
    }
    return true;
}

TEST(GraphDrawReadbackTest, StretchedFloatAndMirroredDrawsPutEachQuadrantInItsPlace)
{
    // Quadrants: red top left, blue top right, green bottom left, yellow bottom right.
    auto quadrant = [](int x, int y) { return y < 4 ? (x < 4 ? kRed : kBlue) : (x < 4 ? kGreen : kYellow); };
    struct Probe {
        int x, y;
        uint32_t want;
    };
    struct Case {
        const char *name;
        std::function<int(int graph)> draw;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {"stretched twice as large", [](int g) { return DrawGraphStretched(100, 100, 116, 116, g, 0); },
         {{102, 102, kRed}, {113, 102, kBlue}, {102, 113, kGreen}, {113, 113, kYellow}}},
        {"x2 left of x1 mirrors", [](int g) { return DrawGraphStretched(216, 100, 200, 116, g, 0); },
         {{202, 102, kBlue}, {213, 102, kRed}, {202, 113, kYellow}}},
        {"y2 above y1 flips", [](int g) { return DrawGraphStretched(300, 116, 316, 100, g, 0); },
         {{302, 102, kGreen}, {313, 113, kBlue}}},
        {"float corners", [](int g) { return DrawGraphStretchedF(100.0f, 200.0f, 124.0f, 224.0f, g, 0); },
         {{103, 203, kRed}, {120, 203, kBlue}, {103, 220, kGreen}, {120, 220, kYellow}}},
        {"mirrored at its own size", [](int g) { return DrawGraphMirrored(200, 200, g, 0); },
         {{201, 201, kBlue}, {206, 201, kRed}, {201, 206, kYellow}, {206, 206, kGreen}}},
    };
    for (bool direct3D : {false, true}) {
        SCOPED_TRACE(direct3D ? "Direct3D" : "software");
        ASSERT_EQ(GraphicsTest::StartLibraryOnRoad(direct3D), 0);
        ASSERT_EQ(GraphicsState.direct3DModeActive != 0, direct3D);
        const int graph = MakeGraph(8, 8, quadrant);
        ASSERT_NE(graph, -1);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            ASSERT_EQ(ClearDrawScreen(), 0);
            EXPECT_EQ(c.draw(graph), 0);
            for (const Probe &p : c.probes) {
                EXPECT_EQ(GraphicsTest::ReadTargetPixel(p.x, p.y), p.want) << p.x << ", " << p.y;
            }
        }
        EXPECT_EQ(DrawGraphMirrored(0, 0, 12345, 0), -1) << "invalid graph";
        EXPECT_EQ(DestroyGraphHandle(graph, 0), 0);
        ASSERT_EQ(ShutdownLibrary(), 0);
    }
}

// The largest channel difference from `pixel` to the pixels of `shot` within one
// pixel of (x, y): where a zoomed draw's texels meet, the roads may place the
// edge a pixel apart.
int NearestDistance(uint32_t pixel, const std::vector<uint32_t> &shot, int x, int y, int width, int height)
{
    int least = 256;
    for (int ny = std::max(y - 1, 0); ny <= std::min(y + 1, height - 1); ++ny) {
        for (int nx = std::max(x - 1, 0); nx <= std::min(x + 1, width - 1); ++nx) {
            const uint32_t other = shot[static_cast<size_t>(ny) * width + nx];
            int most = 0;
            for (int shift : {16, 8, 0}) {
                most = std::max(most, std::abs(static_cast<int>((pixel >> shift) & 0xFF) -
                                               static_cast<int>((other >> shift) & 0xFF)));
            }
            least = std::min(least, most);
        }
    }
    return least;
}

TEST(GraphDrawReadbackTest, DrawsZoomedFarPastTheScreenDrawAsOnDirect3D)
{
    // A 640x480 picture zoomed 62.5 times (40,000 pixels wide) over the 640x480
    // screen, each of its pixels unlike its neighbours, so the screen shows about
    // ten by ten of them: stretched (int and float corners, mirrored, a source
    // rectangle) and on quads (straight, turned). Zoomed 156,250 times, the
    // screen shows the meeting of its first four, their edges placed by texture
    // coordinates cut at the screen's right and bottom edges, a hundred million
    // pixels from the far corners.
    const double turn = 0.5, cosine = std::cos(turn), sine = std::sin(turn);
    float turned[8];
    const int signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 4; ++i) {
        const double x = signs[i][0] * 20000.0, y = signs[i][1] * 15000.0;
        turned[2 * i] = static_cast<float>(std::round(300 + x * cosine - y * sine));
        turned[2 * i + 1] = static_cast<float>(std::round(200 + x * sine + y * cosine));
    }
    struct Zoomed {
        const char *name;
        std::function<int(int graph)> draw;
    };
    const Zoomed draws[] = {
        {"stretched", [](int g) { return DrawGraphStretched(-19700, -14800, 20300, 15200, g, 0); }},
        {"stretched, mirrored", [](int g) { return DrawGraphStretched(20300, -14800, -19700, 15200, g, 0); }},
        {"stretched, float corners",
         [](int g) { return DrawGraphStretchedF(-21000.0f, -9000.0f, 19000.0f, 21000.0f, g, 0); }},
        {"stretched, float corners, 156,250 times",
         [](int g) { return DrawGraphStretchedF(-155950.0f, -156050.0f, 99844048.0f, 74843952.0f, g, 0); }},
        {"source rectangle stretched",
         [](int g) {
             return DrawGraphSourceRectStretchedF(-19500.0f, -14500.0f, 20500.0f, 15500.0f, 40, 30, 600, 440, g, 0);
         }},
        {"straight quad",
         [](int g) { return DrawGraphOnQuadF(-19700, -14800, 20300, -14800, 20300, 15200, -19700, 15200, g, 0); }},
        {"turned quad",
         [&](int g) {
             return DrawGraphOnQuadF(turned[0], turned[1], turned[2], turned[3], turned[4], turned[5], turned[6],
                                     turned[7], g, 0);
         }},
    };
    std::vector<std::vector<uint32_t>> shots[2];
    for (bool direct3D : {false, true}) {
        SCOPED_TRACE(direct3D ? "Direct3D" : "software");
        ASSERT_EQ(GraphicsTest::StartLibraryOnRoad(direct3D), 0);
        const int graph = MakeGraph(640, 480, UnlikeNeighbours);
        ASSERT_NE(graph, -1);
        for (const Zoomed &z : draws) {
            SCOPED_TRACE(z.name);
            ASSERT_EQ(ClearDrawScreen(), 0);
            EXPECT_EQ(z.draw(graph), 0);
            shots[direct3D ? 1 : 0].push_back(GraphicsTest::ReadScreenPixels(640, 480, 0xDEADBEEF));
        }
        // Corners that are no number, or infinite, are refused on either road, drawing nothing.
        const float nan = std::numeric_limits<float>::quiet_NaN(), infinity = std::numeric_limits<float>::infinity();
        const float refused[][4] = {{nan, 0, 600, 400}, {0, nan, 600, 400}, {0, 0, nan, 400},
                                    {0, 0, 600, nan},   {0, 0, infinity, 400}, {0, -infinity, 600, 400}};
        ASSERT_EQ(ClearDrawScreen(), 0);
        const std::vector<uint32_t> cleared = GraphicsTest::ReadScreenPixels(640, 480, 0xDEADBEEF);
        for (const auto &c : refused) {
            EXPECT_EQ(DrawGraphStretchedF(c[0], c[1], c[2], c[3], graph, 0), -1)
                << "stretch " << c[0] << ", " << c[1] << ", " << c[2] << ", " << c[3];
            EXPECT_EQ(DrawGraphOnQuadF(c[0], c[1], c[2], c[1], c[2], c[3], c[0], c[3], graph, 0), -1)
                << "quad " << c[0] << ", " << c[1] << ", " << c[2] << ", " << c[3];
        }
        EXPECT_TRUE(GraphicsTest::ReadScreenPixels(640, 480, 0xDEADBEEF) == cleared) << "a refused draw drew";
        if (!direct3D) {
            // Past the positions the software road can place: said, not drawn.
            EXPECT_EQ(DrawGraphOnQuadF(-300, -200, 9e8f, -250, 900, 700, -250, 700, graph, 0), -1);
            EXPECT_EQ(DrawGraphStretchedF(-3e9f, 0, 600, 400, graph, 0), -1);
        }
        EXPECT_EQ(DestroyGraphHandle(graph, 0), 0);
        ASSERT_EQ(ShutdownLibrary(), 0);
        if (!direct3D) {
            EXPECT_NE(KorvoTest::ReadLogFile().find("ソフトウェア描画で扱える範囲"), std::string::npos);
        }
    }
    ASSERT_EQ(shots[0].size(), shots[1].size());
    for (size_t i = 0; i < shots[0].size(); ++i) {
        int off = 0, worstAt = 0, worst = -1;
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 640; ++x) {
                const size_t at = static_cast<size_t>(y) * 640 + x;
                const int distance = std::max(NearestDistance(shots[0][i][at], shots[1][i], x, y, 640, 480),
                                              NearestDistance(shots[1][i][at], shots[0][i], x, y, 640, 480));
                off += distance > 3 ? 1 : 0;
                if (distance > worst) {
                    worst = distance, worstAt = static_cast<int>(at);
                }
            }
        }
        EXPECT_EQ(off, 0) << draws[i].name << ": pixels more than 3 apart (worst at " << worstAt % 640 << ","
                          << worstAt / 640 << std::hex << ": software " << shots[0][i][worstAt] << ", Direct3D "
                          << shots[1][i][worstAt] << ")";
    }
}

TEST(GraphDrawReadbackTest, QuadsAtWholeCornersDrawTheSameTexelsOnBothRoads)
{
    // Each texel unlike its neighbours, so a texel shifted anywhere shows. A quad
    // at whole corners samples every pixel on a texel edge: each road must take
    // the same texel there, upright as the point and stretched draws do, and a
    // flipped, mirrored or turned quad must cover what the upright one covers.
    struct Form {
        const char *name;
        std::function<int(int graph)> quad;
        std::function<int(int graph)> twin;   // the same picture by another draw, or none
    };
    const Form forms[] = {
        {"upright", [](int g) { return DrawGraphOnQuadF(100, 50, 164, 50, 164, 98, 100, 98, g, 0); },
         [](int g) { return DrawGraphAtPoint(100, 50, g, 0); }},
        {"twice as large", [](int g) { return DrawGraphOnQuadF(100, 50, 228, 50, 228, 146, 100, 146, g, 0); },
         [](int g) { return DrawGraphStretched(100, 50, 228, 146, g, 0); }},
        {"across the left edge", [](int g) { return DrawGraphOnQuadF(-20, 50, 44, 50, 44, 98, -20, 98, g, 0); },
         [](int g) { return DrawGraphAtPoint(-20, 50, g, 0); }},
        {"across the top edge", [](int g) { return DrawGraphOnQuadF(100, -20, 164, -20, 164, 28, 100, 28, g, 0); },
         [](int g) { return DrawGraphAtPoint(100, -20, g, 0); }},
        {"mirrored", [](int g) { return DrawGraphOnQuadF(164, 50, 100, 50, 100, 98, 164, 98, g, 0); },
         [](int g) { return DrawGraphMirrored(100, 50, g, 0); }},
        {"flipped", [](int g) { return DrawGraphOnQuadF(100, 98, 164, 98, 164, 50, 100, 50, g, 0); },
         [](int g) { return DrawGraphStretched(100, 98, 164, 50, g, 0); }},
        {"turned a half", [](int g) { return DrawGraphOnQuadF(164, 98, 100, 98, 100, 50, 164, 50, g, 0); },
         [](int g) { return DrawGraphStretched(164, 98, 100, 50, g, 0); }},
        {"turned a quarter", [](int g) { return DrawGraphOnQuadF(148, 50, 148, 114, 100, 114, 100, 50, g, 0); },
         nullptr},
        // A stretch takes the texels of a quad at this factor (through a blend
        // graph Direct3D draws this quad as a stretch).
        {"half as large again", [](int g) { return DrawGraphOnQuadF(100, 50, 196, 50, 196, 122, 100, 122, g, 0); },
         [](int g) { return DrawGraphStretched(100, 50, 196, 122, g, 0); }},
        // Mirrored or flipped, an upright quad is drawn as a quad through a blend
        // graph too: a stretch samples otherwise at most factors.
        {"mirrored, 0.7 times", [](int g) { return DrawGraphOnQuadF(145, 50, 100, 50, 100, 84, 145, 84, g, 0); },
         nullptr},
        {"flipped, 0.7 times", [](int g) { return DrawGraphOnQuadF(100, 84, 145, 84, 145, 50, 100, 50, g, 0); },
         nullptr},
        {"sheared", [](int g) { return DrawGraphOnQuadF(110, 50, 174, 50, 164, 98, 100, 98, g, 0); }, nullptr},
        {"turned 10 degrees", [](int g) { return DrawGraphOnQuadF(133, 91, 196, 102, 187, 149, 124, 138, g, 0); },
         nullptr},
    };
    auto pixelsApart = [](const std::vector<uint32_t> &a, const std::vector<uint32_t> &b) {
        int off = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            off += NearColour(a[i], b[i], 3) ? 0 : 1;
        }
        return off;
    };
    auto screen = [] { return GraphicsTest::ReadScreenPixels(320, 240, 0xDEADBEEF); };
    std::vector<std::vector<uint32_t>> shots[2];
    for (bool direct3D : {false, true}) {
        SCOPED_TRACE(direct3D ? "Direct3D" : "software");
        ASSERT_EQ(GraphicsTest::StartLibraryOnRoad(direct3D), 0);
        const int sheet = MakeGraph(96, 64, UnlikeNeighbours);
        const int graphs[2] = {MakeGraph(64, 48, UnlikeNeighbours), CreateSubGraph(16, 8, 64, 48, sheet)};
        const int opaqueMask = MakeGraph(64, 48, [](int, int) { return 0xFFFFFFu; });
        for (int graph : graphs) {
            SCOPED_TRACE(graph == graphs[0] ? "a graph" : "a cell of a sheet");
            ASSERT_GT(graph, 0);
            for (const Form &f : forms) {
                SCOPED_TRACE(f.name);
                ASSERT_EQ(ClearDrawScreen(), 0);
                EXPECT_EQ(f.quad(graph), 0);
                shots[direct3D ? 1 : 0].push_back(screen());
                // Through a blend graph that masks nothing, the same quad in the same place.
                ASSERT_EQ(ClearDrawScreen(), 0);
                EXPECT_EQ(SetBlendGraphByType(opaqueMask, 2), 0);
                EXPECT_EQ(f.quad(graph), 0);
                EXPECT_EQ(SetBlendGraphByType(0, 0), 0);
                EXPECT_EQ(pixelsApart(shots[direct3D ? 1 : 0].back(), screen()), 0)
                    << "pixels off the same quad drawn through a blend graph";
                if (f.twin == nullptr) {
                    continue;
                }
                ASSERT_EQ(ClearDrawScreen(), 0);
                EXPECT_EQ(f.twin(graph), 0);
                EXPECT_EQ(pixelsApart(shots[direct3D ? 1 : 0].back(), screen()), 0)
                    << "pixels off the same picture drawn by another draw";
            }
        }
        ASSERT_EQ(ShutdownLibrary(), 0);
    }
    ASSERT_EQ(shots[0].size(), shots[1].size());
    for (size_t i = 0; i < shots[0].size(); ++i) {
        EXPECT_EQ(pixelsApart(shots[0][i], shots[1][i]), 0)
            << forms[i % std::size(forms)].name << (i < std::size(forms) ? "" : ", a cell of a sheet")
            << ": pixels apart on the two roads";
    }
}

TEST(GraphDrawReadbackTest, QuadsTurnedAtWholeCornersTakeTheSoftwareRoadsTexels)
{
    // Parallelograms at whole corners turned by every 15 degrees: every texel
    // edge along a line of pixel centres (upright, and at 45 degrees the edges
    // running along the software road's sample offset) takes the software
    // road's texel on Direct3D too (hundreds of pixels apart at 45 and 135
    // degrees, all at 0.7 times, before). A lone centre within the software
    // road's gradient truncation of an edge may go either way, and so may the
    // centres on an edge that truncation puts on both sides along the quad
    // (21 at 270 degrees, 0.7 times). At 45 and 135 degrees the software road
    // draws the centres on both sides along the graph's long side (one
    // texel edge before the last row or column, the other after the first):
    // Direct3D draws one of them.
    constexpr int kLonePixels = 24;
    const int centres[2][2] = {{200, 170}, {431, 301}};
    const char *throughs[] = {"a graph", "a graph through a cross-fade blend graph", "a cell of a sheet"};
    struct Shot {
        std::string name;
        bool stretch;   // upright through a blend graph, Direct3D draws a stretch, which samples otherwise
        RECT box;
        std::vector<uint32_t> pixels;
    };
    std::vector<Shot> shots[2];
    for (bool direct3D : {false, true}) {
        SCOPED_TRACE(direct3D ? "Direct3D" : "software");
        ASSERT_EQ(GraphicsTest::StartLibraryOnRoad(direct3D), 0);
        const int graph = MakeGraph(64, 48, UnlikeNeighbours);
        const int cell = CreateSubGraph(16, 8, 64, 48, MakeGraph(96, 64, UnlikeNeighbours));
        ASSERT_GT(graph, 0);
        ASSERT_GT(cell, 0);
        for (int through = 0; through < 3; ++through) {
            for (double scale : {0.7, 1.0, 1.5, 2.6}) {
                for (int place = 0; place < 2; ++place) {
                    for (int degrees = 0; degrees < 360; degrees += 15) {
                        const double radians = degrees * 3.14159265358979 / 180.0;
                        const double c = std::cos(radians), s = std::sin(radians);
                        const int ux = static_cast<int>(std::lround(scale * 64 * c));
                        const int uy = static_cast<int>(std::lround(scale * 64 * s));
                        const int vx = static_cast<int>(std::lround(-scale * 48 * s));
                        const int vy = static_cast<int>(std::lround(scale * 48 * c));
                        const int x = centres[place][0] - (ux + vx) / 2, y = centres[place][1] - (uy + vy) / 2;
                        const int corners[8] = {x, y, x + ux, y + uy, x + ux + vx, y + uy + vy, x + vx, y + vy};
                        float p[8];
                        RECT box = {x, y, x, y};
                        for (int k = 0; k < 8; k += 2) {
                            p[k] = static_cast<float>(corners[k]);
                            p[k + 1] = static_cast<float>(corners[k + 1]);
                            box = {std::min<LONG>(box.left, corners[k] - 1),
                                   std::min<LONG>(box.top, corners[k + 1] - 1),
                                   std::max<LONG>(box.right, corners[k] + 2),
                                   std::max<LONG>(box.bottom, corners[k + 1] + 2)};
                        }
                        ASSERT_EQ(ClearDrawScreen(), 0);
                        if (through == 1) {
                            EXPECT_EQ(SetBlendGraphByType(graph, 0, 96), 0);
                        }
                        EXPECT_EQ(DrawGraphOnQuadF(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7],
                                                   through == 2 ? cell : graph, 0),
                                  0);
                        EXPECT_EQ(SetBlendGraphByType(0, 0), 0);
                        shots[direct3D ? 1 : 0].push_back(
                            {std::string(throughs[through]) + ", " + std::to_string(scale).substr(0, 3) +
                                 " times, placement " + std::to_string(place) + ", " + std::to_string(degrees) +
                                 " degrees",
                             through == 1 && degrees == 0, box,
                             GraphicsTest::ReadScreenPixels(box.right - box.left, box.bottom - box.top, 0xDEADBEEF,
                                                            box.left, box.top)});
                    }
                }
            }
        }
        ASSERT_EQ(ShutdownLibrary(), 0);
    }
    ASSERT_EQ(shots[0].size(), shots[1].size());
    for (size_t i = 0; i < shots[0].size(); ++i) {
        // Texels apart where both roads draw; pixels only one road draws.
        int texels = 0, cover = 0;
        const Shot &software = shots[0][i];
        const std::vector<uint32_t> &direct3D = shots[1][i].pixels;
        for (size_t k = 0; k < direct3D.size(); ++k) {
            const bool drawn[2] = {software.pixels[k] != GraphicsTest::kBackground,
                                   direct3D[k] != GraphicsTest::kBackground};
            texels += drawn[0] && drawn[1] && !NearColour(software.pixels[k], direct3D[k], 3) ? 1 : 0;
            cover += drawn[0] != drawn[1] ? 1 : 0;
        }
        EXPECT_LE(software.stretch ? 0 : texels, kLonePixels) << software.name << ": texels apart on the two roads";
        EXPECT_LE(cover, std::max(software.box.right - software.box.left, software.box.bottom - software.box.top))
            << software.name << ": pixels only one road draws";
    }
}

TEST(GraphDrawReadbackTest, SubtractionLooksTheSameEmulatedWithReverseSubtractionAndInSoftware)
{
    const uint32_t source = 0x1E3CC8;  // 30, 60, 200
    const int d[3] = {GraphicsTest::kBackgroundRed, GraphicsTest::kBackgroundGreen, GraphicsTest::kBackgroundBlue};
    const int s[3] = {30, 60, 200};
    struct Road {
        const char *name;
        bool direct3D;
        int reverseSubtract;  // forced device capability (-1: as found)
    };
    const Road roads[] = {{"software", false, -1}, {"reverse subtraction", true, 1}, {"emulated", true, 0}};
    for (const Road &road : roads) {
        SCOPED_TRACE(road.name);
        ASSERT_EQ(GraphicsTest::StartLibraryOnRoad(road.direct3D), 0);
        if (road.reverseSubtract >= 0) {
            DeviceCaps.blendOp = road.reverseSubtract;
        }
        const int graph = MakeGraph(16, 16, [&](int, int) { return source; });
        ASSERT_NE(graph, -1);
        for (int param : {255, 128}) {
            SCOPED_TRACE(param);
            ASSERT_EQ(ClearDrawScreen(), 0);
            ASSERT_EQ(SetBlendModeAndParam(3, param), 0);
            EXPECT_EQ(DrawGraphAtPoint(100, 100, graph, 0), 0);
            EXPECT_EQ(Draw.blendMode, 3) << "the emulation gives the mode back";
            EXPECT_EQ(Draw.blendParam, param);
            ASSERT_EQ(SetBlendModeAndParam(0, 0), 0);
            uint32_t want = 0;
            for (int c = 0; c < 3; ++c) {
                int value = std::max(0, d[c] - s[c] * param / 255);
                want |= static_cast<uint32_t>(value) << (16 - 8 * c);
            }
            uint32_t got = GraphicsTest::ReadTargetPixel(108, 108);
            EXPECT_TRUE(NearColour(got, want, 1)) << std::hex << got << " want " << want;
            const uint32_t background = (static_cast<uint32_t>(d[0]) << 16) | (static_cast<uint32_t>(d[1]) << 8) |
                                        static_cast<uint32_t>(d[2]);
            EXPECT_EQ(GraphicsTest::ReadTargetPixel(120, 108), background) << "beside the graph";
        }
        EXPECT_EQ(DestroyGraphHandle(graph, 0), 0);
        ASSERT_EQ(ShutdownLibrary(), 0);
    }
}

TEST(GraphDrawReadbackTest, AGraphThatCannotBeDrawnIntoIsFilledAllTheSame)
{
    constexpr int kWidth = 37;
    constexpr int kHeight = 21;
    const uint32_t fill = 0xC86432;
    for (bool direct3D : {false, true}) {
        SCOPED_TRACE(direct3D ? "Direct3D" : "software");
        ASSERT_EQ(GraphicsTest::StartLibraryOnRoad(direct3D), 0);
        const int graph = MakeGraph(kWidth, kHeight, [](int, int) { return kBlue; });
        ASSERT_NE(graph, -1);
        EXPECT_EQ(FillGraphWithColor(graph, 0xC8, 0x64, 0x32, 255, nullptr), 0);
        ASSERT_EQ(ClearDrawScreen(), 0);
        ASSERT_EQ(DrawGraphAtPoint(50, 50, graph, 0), 0);
        RasterImage image = {};
        const RECT area = {50, 50, 50 + kWidth, 50 + kHeight};
        ASSERT_EQ(LockDrawScreenBuffer(&area, &image, -1, 1, 0), 0);
        int filled = 0;
        for (int y = 0; y < kHeight; ++y) {
            const uint32_t *row =
                reinterpret_cast<const uint32_t *>(static_cast<const uint8_t *>(image.pixels) + y * image.pitch);
            filled += static_cast<int>(std::count_if(row, row + kWidth, [&](uint32_t p) { return (p & 0xFFFFFF) == fill; }));
        }
        UnlockDrawScreenBuffer();
        EXPECT_EQ(filled, kWidth * kHeight);
        EXPECT_EQ(DestroyGraphHandle(graph, 0), 0);
        ASSERT_EQ(ShutdownLibrary(), 0);
    }
}

// The reference pixels of a picture the maker wrote: width, height, then RGBA
// bytes row by row (empty when missing)
std::vector<uint8_t> ReadPictureReference(const std::string &name)
{
    std::ifstream file(std::string(KORVO_FOREIGN_PICTURE_DIR) + "/" + name + ".ref", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST(GraphDrawReadbackTest, ThirtyTwoBitBmpsDrawOverTheBackgroundAsTheirReferenceSays)
{
    // A fourth byte of 0 in every pixel, as GDI's 32-bit read-backs leave it, is
    // no alpha: PIL reads that file as opaque. Any other fourth byte is alpha.
    const int background[3] = {GraphicsTest::kBackgroundRed, GraphicsTest::kBackgroundGreen,
                               GraphicsTest::kBackgroundBlue};
    for (bool direct3D : {false, true}) {
        ASSERT_EQ(GraphicsTest::StartLibraryOnRoad(direct3D), 0);
        for (const char *name : {"bmp_32bit_reserved_zero", "bmp_32bit"}) {
            SCOPED_TRACE(std::string(name) + (direct3D ? " on Direct3D" : " in software"));
            const std::vector<uint8_t> reference = ReadPictureReference(name);
            ASSERT_GT(reference.size(), 8u);
            const int width = reference[0] | reference[1] << 8;
            const int height = reference[4] | reference[5] << 8;
            const int graph =
                CreateGraphFromImageFile((std::string(KORVO_FOREIGN_PICTURE_DIR) + "/" + name + ".img").c_str(), 0);
            ASSERT_NE(graph, -1);
            ASSERT_EQ(ClearDrawScreen(), 0);
            ASSERT_EQ(DrawGraphAtPoint(50, 50, graph, 1), 0);
            const std::vector<uint32_t> drawn = GraphicsTest::ReadScreenPixels(width, height, 0xDEADBEEF, 50, 50);
            int worst = 0;
            for (int i = 0; i < width * height; ++i) {
                const uint8_t *rgba = &reference[8 + 4 * static_cast<size_t>(i)];
                for (int c = 0; c < 3; ++c) {
                    int want = (rgba[c] * rgba[3] + background[c] * (255 - rgba[3]) + 127) / 255;
                    int got = static_cast<int>((drawn[static_cast<size_t>(i)] >> (16 - 8 * c)) & 0xFF);
                    worst = std::max(worst, std::abs(got - want));
                }
            }
            EXPECT_LE(worst, 2);
            EXPECT_EQ(DestroyGraphHandle(graph, 0), 0);
        }
        ASSERT_EQ(ShutdownLibrary(), 0);
    }
}

} // namespace
