// Random triangles, tops above the image included, against the closed-form
// coverage reference: the pixels a flat triangle covers (each once) and the
// texel every textured pixel shows; then quads (crossed and distorted ones too,
// and quads taller than the rows the rasteriser keeps on its stack): each pixel
// either triangle draws is drawn once, the first triangle's where both reach.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "shape_test_image.h"
#include "triangle_coverage_reference.h"

using namespace Korvo;
using namespace shape_test;

namespace {

constexpr int kWidth = 40, kHeight = 32, kSource = 16;

uint32_t ProbeTexel(uint32_t column, uint32_t row) { return 0x80000000u | column << 12 | row; }

void FillWithProbes(TestImage &source)
{
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.Set(x, y, ProbeTexel(x, y));
}

// Draw one triangle (or a quad of two) flat in additive mode, so that a pixel
// drawn twice shows 2, and textured from the probe source, and compare both
// with the reference: a quad's second triangle shows its texel only where the
// first drew nothing (its texel outside the source, or not reached).
void CheckShape(int n, const MemImgTriangleVertex *t, bool quad, const RECT &clip, TestImage &flat,
                TestImage &textured, TestImage &source, int *covered)
{
    const int width = flat.width(), height = flat.height();
    std::vector<uint32_t> expectCount(width * height, 0), expectTexel(width * height, 0);
    for (int half = 0; half < (quad ? 2 : 1); ++half)
        ForEachCoveredPixel(t + half, clip, [&](int x, int y, uint32_t u, uint32_t v) {
            uint32_t &texel = expectTexel[y * width + x];
            expectCount[y * width + x] = 1;
            if (texel == 0 && u < source.width() * 262144u && v < source.height() * 262144u)
                texel = ProbeTexel(u / 262144, v / 262144);
        });

    ResetDrawState(width, height);
    SetMemImgClipRect(&clip);
    flat.Fill(0);
    textured.Fill(0);
    auto draw = quad ? RasterQuadMemImg : RasterTriangleMemImg;
    SetMemImgBlendState(MEMIMG_BLEND_ADD, 255);
    draw(flat.image(), nullptr, t, 0, nullptr, 1);
    SetMemImgBlendState(MEMIMG_BLEND_COPY, 255);
    draw(textured.image(), source.image(), t, 0, nullptr, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            *covered += expectCount[y * width + x] != 0;
            ASSERT_EQ(flat.Get(x, y), expectCount[y * width + x]) << "shape " << n << " at " << x << "," << y;
            ASSERT_EQ(textured.Get(x, y), expectTexel[y * width + x]) << "shape " << n << " at " << x << "," << y;
        }
    ASSERT_TRUE(flat.GuardIntact());
    ASSERT_TRUE(textured.GuardIntact());
}

TEST(TriangleCoverage, RandomTrianglesAndQuadsMatchTheClosedFormReference)
{
    std::mt19937 rng(2312);
    TestImage flat(kWidth, kHeight, 1, 4), textured(kWidth, kHeight, 1, 4), source(kSource, kSource, 1, 4);
    FillWithProbes(source);
    auto coordinate = [&](int low, int high) { return low + static_cast<int>(rng() % static_cast<uint32_t>(high - low + 1)); };
    int covered = 0;
    for (int n = 0; n < 6000; ++n) {
        const bool quad = n >= 4000;
        MemImgTriangleVertex t[4];
        for (int i = 0; i < (quad ? 4 : 3); ++i)
            t[i] = {coordinate(-15, kWidth + 10), coordinate(-15, kHeight + 10), coordinate(-4, kSource + 4),
                    coordinate(-4, kSource + 4)};
        if (quad && n % 2 == 0)   // a graph's texel corners, as the graph draws pass them
            for (int i = 0; i < 4; ++i)
                t[i].u = i % 2 * kSource, t[i].v = i / 2 * kSource;
        if (n % 5 == 0)
            t[1].y = t[n % 3 == 0 ? 0 : 2].y;   // flat tops and bottoms
        RECT clip{0, 0, kWidth, kHeight};
        if (n % 3 == 0)
            clip = RECT{coordinate(0, 10), coordinate(0, 10), coordinate(20, kWidth), coordinate(16, kHeight)};
        CheckShape(n, t, quad, clip, flat, textured, source, &covered);
        if (::testing::Test::HasFatalFailure())
            return;
    }
    EXPECT_GT(covered, 150000);   // the shapes really reach the image
}

TEST(TriangleCoverage, DistortedAndTallQuadsKeepTheirDiagonal)
{
    int covered = 0;
    {
        // The first triangle's texels leave the picture all along the diagonal.
        TestImage flat(kWidth, kHeight, 1, 4), textured(kWidth, kHeight, 1, 4), source(31, 15, 1, 4);
        FillWithProbes(source);
        const MemImgTriangleVertex t[4] = {{11, 31, 0, 0}, {-2, -9, 31, 0}, {12, 33, 0, 15}, {54, 35, 31, 15}};
        CheckShape(0, t, true, RECT{0, 0, kWidth, kHeight}, flat, textured, source, &covered);
    }
    // More rows than the rasteriser keeps on its stack: the first triangle's spans go to the heap.
    constexpr int kTallWidth = 24, kTallHeight = 700;
    std::mt19937 rng(81);
    TestImage flat(kTallWidth, kTallHeight, 1, 4), textured(kTallWidth, kTallHeight, 1, 4),
        source(kSource, kSource, 1, 4);
    FillWithProbes(source);
    auto coordinate = [&](int low, int high) { return low + static_cast<int>(rng() % static_cast<uint32_t>(high - low + 1)); };
    for (int n = 1; n <= 60 && !::testing::Test::HasFatalFailure(); ++n) {
        MemImgTriangleVertex t[4];
        for (int i = 0; i < 4; ++i)
            t[i] = {coordinate(-10, kTallWidth + 10), i < 2 ? coordinate(-20, 30) : coordinate(600, kTallHeight + 20),
                    i % 2 * kSource, i / 2 * kSource};
        CheckShape(n, t, true, RECT{0, 0, kTallWidth, kTallHeight}, flat, textured, source, &covered);
    }
    EXPECT_GT(covered, 400000);   // tall quads, mostly over the whole image's width
}

}  // namespace
