// Every plain and stretched blit loop against the scalar reference, across the
// variant space, on small random images with guard bands.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>

#include "blit_reference.h"
#include "blit_test_images.h"
#include "softraster/memimg/draw_state.h"
#include "softraster/memimg/memimg_blit.h"
#include "softraster/vector_forms/processor_forms.h"
#include "vector_form_choice.h"

using namespace Korvo;
using namespace BlitTest;

namespace {

// Besides the usual modes, the list includes -1 and 12. Draws the blit refuses leave the
// destination as it was, which the changed count below allows for.
constexpr int kModes[] = {0, 1, 2, 3, 4, 10, 11, 5, 7, -1, 12};
constexpr int kParams[] = {0, 1, 64, 127, 128, 200, 253, 255};
// White, a value with a nonzero top byte, and one just below white.
constexpr uint32_t kBrights[] = {0xFFFFFF, 0xFF80C0FF, 0xFEFEFE};
// Each value is passed both as the blit's flag argument and as the reference's transparentFlag.
constexpr int kFlags[] = {0, 1, 2};

struct Scene {
    std::unique_ptr<GuardedImage> source;
    std::unique_ptr<GuardedImage> destination;
    std::unique_ptr<GuardedImage> blend;
};

// Seeding from the layout makes each layout's images repeatable.
Scene MakeScene(Layout layout, int srcW, int srcH, int dstW, int dstH, unsigned seed)
{
    std::mt19937 rng(seed);
    Scene s;
    s.source = std::make_unique<GuardedImage>(srcW, srcH, KindOf(layout), PaletteOf(layout), AlphaOf(layout), 1);
    FillRandomSource(*s.source, layout, rng);
    // The run table is built after filling. The destination snapshot lets each draw restore it,
    // and the blend image is a source-sized GRAY8 plane of random weights.
    BuildMemImgRunTable(&s.source->image);
    s.destination = std::make_unique<GuardedImage>(dstW, dstH, KindOf(layout), 0, 0, 0);
    FillRandomBytes(*s.destination, rng);
    s.destination->Snapshot();
    s.blend = std::make_unique<GuardedImage>(srcW, srcH, MEMIMG_KIND_GRAY8, 0, 0, 0);
    FillRandomBytes(*s.blend, rng);
    return s;
}

// Pushes the same Settings the reference receives into the global draw state, so both sides see
// identical inputs.
void ApplySettings(const RefBlit::Settings &s)
{
    SetMemImgBlendState(s.mode, s.p);
    SetMemImgBrightColor(s.bright);
    SetMemImgClipRect(&s.clip);
    SetMemImgMmxOverride(s.mmx ? 1 : 0);
}

class BlitVariants : public ::testing::TestWithParam<Layout> {
protected:
    static void SetUpTestSuite()
    {
        BuildMemImgLookupTables();
        // The real blend table and the reference's threshold shape get the same (100, 60), so
        // their weights agree.
        BuildMemImgBlendImageTable(100, 60);
        RefBlit::SetThresholdShape(100, 60);
    }
    // Clears the forced MMX choice so later tests are not left on one path.
    void TearDown() override { SetMemImgMmxOverride(-1); }
};

TEST_P(BlitVariants, PlainBlitMatchesReference)
{
    const Layout layout = GetParam();
    Scene scene = MakeScene(layout, 7, 5, 12, 9, 1234 + static_cast<unsigned>(layout));
    const MEMIMG &src = scene.source->image;
    MEMIMG &dst = scene.destination->image;
    // For a 7x5 source on 12x9, (-2, 5) crosses the left edge and the bottom (5 + 5 > 9). (6, -1)
    // crosses the right edge (6 + 7 > 12) and the top.
    const POINT positions[] = {{1, 1}, {-2, 5}, {6, -1}};
    // The second clip cuts one column on each side and the bottom row.
    const RECT clips[] = {{0, 0, 12, 9}, {1, 0, 11, 8}};
    const auto untouched = RefBlit::ViewBytes(dst);
    int total = 0, changed = 0;

    // 11 * 8 * 3 * 2 * 3 * 3 * 2 * 2 = 19008 draws per layout.
    for (int mode : kModes)
        for (int p : kParams)
            for (uint32_t bright : kBrights)
                for (int withBlend = 0; withBlend < 2; ++withBlend)
                    for (int flag : kFlags)
                        for (const POINT &at : positions)
                            for (const RECT &clip : clips)
                                for (int mmx = 0; mmx < 2; ++mmx) {
                                    RefBlit::Settings s{mode, p, bright, mmx != 0, flag, clip};
                                    scene.destination->Restore();
                                    // Rebuilt before every draw so the run table always matches
                                    // the source pixels.
                                    BuildMemImgRunTable(&scene.source->image);
                                    const MEMIMG *blend = withBlend ? &scene.blend->image : nullptr;
                                    // The reference is computed from the restored destination
                                    // before the real draw overwrites it.
                                    const auto expected = RefBlit::PlainBlit(dst, src, at.x, at.y, blend, s);
                                    ApplySettings(s);
                                    BlendBlitMemImg(&dst, &src, at.x, at.y, flag, blend);
                                    const auto actual = RefBlit::ViewBytes(dst);
                                    ASSERT_EQ(actual, expected)
                                        << LayoutName(layout) << " mode " << mode << " p " << p << " bright "
                                        << std::hex << bright << std::dec << " blend " << withBlend << " flag "
                                        << flag << " at " << at.x << "," << at.y << " clip " << clip.left
                                        << " mmx " << mmx;
                                    ASSERT_TRUE(scene.destination->GuardIntact());
                                    ++total;
                                    // Counts draws whose result differs from the untouched
                                    // destination.
                                    changed += actual != untouched;
                                }
    // Refused modes aside, the draws must change something, or the comparison proves nothing.
    EXPECT_GT(changed, total / 2);

}

TEST_P(BlitVariants, StretchBlitMatchesReference)
{
    const Layout layout = GetParam();
    Scene scene = MakeScene(layout, 5, 4, 16, 12, 99 + static_cast<unsigned>(layout));
    const MEMIMG &src = scene.source->image;
    MEMIMG &dst = scene.destination->image;
    const int rects[][4] = {
        {0, 0, 10, 8},     // x2
        {1, 1, 4, 3},      // about x0.5
        {14, 11, 1, 2},    // mirrored both ways, other size
        {7, 1, 2, 5},      // same size, mirrored left to right
        {-3, -2, 9, 7},    // clipped at the left and top
        {3, 10, 16, 13},   // clipped at the bottom and right
    };
    const RECT clip = {0, 0, 16, 12};
    for (int mode : kModes)
        for (int p : kParams)
            for (uint32_t bright : kBrights)
                for (int withBlend = 0; withBlend < 2; ++withBlend)
                    for (int flag : kFlags)
                        for (const auto &rect : rects)
                            for (int mmx = 0; mmx < 2; ++mmx) {
                                RefBlit::Settings s{mode, p, bright, mmx != 0, flag, clip};
                                scene.destination->Restore();
                                const MEMIMG *blend = withBlend ? &scene.blend->image : nullptr;
                                const auto expected = RefBlit::StretchBlit(dst, src, rect, blend, s);
                                ApplySettings(s);
                                StretchBlendBlitMemImg(&dst, &src, rect, flag, blend);
                                ASSERT_EQ(RefBlit::ViewBytes(dst), expected)
                                    << LayoutName(layout) << " mode " << mode << " p " << p << " bright " << std::hex
                                    << bright << std::dec << " blend " << withBlend << " flag " << flag << " rect "
                                    << rect[0] << "," << rect[1] << "," << rect[2] << "," << rect[3] << " mmx " << mmx;
                                ASSERT_TRUE(scene.destination->GuardIntact());
                            }
}

// Wide rows, so that the vector loops of the 32-bit sources see many pixels, in every vector form.
TEST_P(BlitVariants, WideRowsMatchReference)
{
    const Layout layout = GetParam();
    // A 37-pixel source drawn at x = 2 ends at column 39, inside the 40-wide destination, so no
    // row is clipped.
    Scene scene = MakeScene(layout, 37, 9, 40, 12, 555 + static_cast<unsigned>(layout));
    const MEMIMG &src = scene.source->image;
    MEMIMG &dst = scene.destination->image;
    const RECT clip = {0, 0, 40, 12};
    // The body runs once per vector form; the form's number is not used.
    vector_forms::ForEachVectorForm([&](int) {
        for (int mode : {0, 1, 2, 3, 4, 10, 11})
            for (int p : {1, 128, 200, 255})
                for (uint32_t bright : {0xFFFFFFu, 0x80C0FFu})
                    for (int flag : {0, 2})
                        for (int mmx = 0; mmx < 2; ++mmx) {
                            RefBlit::Settings s{mode, p, bright, mmx != 0, flag, clip};
                            scene.destination->Restore();
                            const auto expected = RefBlit::PlainBlit(dst, src, 2, 1, nullptr, s);
                            ApplySettings(s);
                            BlendBlitMemImg(&dst, &src, 2, 1, flag, nullptr);
                            ASSERT_EQ(RefBlit::ViewBytes(dst), expected)
                                << LayoutName(layout) << " mode " << mode << " p " << p << " bright " << std::hex
                                << bright << std::dec << " flag " << flag << " mmx " << mmx;
                            ASSERT_TRUE(scene.destination->GuardIntact());
                        }
    });
}

INSTANTIATE_TEST_SUITE_P(AllLayouts, BlitVariants,
                         ::testing::Values(Layout::Palette32, Layout::Direct32, Layout::Alpha32, Layout::Palette16,
                                           Layout::Direct16, Layout::Alpha16),
                         [](const auto &info) { return std::string(LayoutName(info.param)); });

}  // namespace

namespace {

// Alpha sprites with long runs (clear, opaque, partly transparent) drawn along
// their run tables, plain and tinted, against the reference, in every vector form.
TEST(BlitAlphaRuns, LongRunsMatchReference)
{
    BuildMemImgLookupTables();
    std::mt19937 rng(77);
    GuardedImage source(45, 4, MEMIMG_KIND_XRGB32, 0, 1, 1);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 45; ++x) {
            // Columns fall in runs of nine, and each row shifts the kind by one. For example, y =
            // 1, x = 10 gives (1 + 1) % 3 = 2, a partial alpha.
            const uint32_t kind = (static_cast<uint32_t>(x / 9 + y) % 3);   // runs of nine
            // Partial alphas are drawn from 1..254, so they are never fully clear or opaque.
            const uint32_t alpha = kind == 0 ? 0 : kind == 1 ? 255 : 1 + rng() % 254;
            const uint32_t v = (rng() & 0xFFFFFF) | alpha << 24;
            std::memcpy(source.Pixel(x, y), &v, 4);
        }
    // The run table is built after the pixels, so it reflects the clear, opaque and partial runs.
    BuildMemImgRunTable(&source.image);
    GuardedImage destination(50, 6, MEMIMG_KIND_XRGB32, 0, 0, 0);
    FillRandomBytes(destination, rng);
    destination.Snapshot();
    const RECT clip = {0, 0, 50, 6};
    vector_forms::ForEachVectorForm([&](int) {
        for (uint32_t bright : {0xFFFFFFu, 0x80C0FFu})
            for (int mode : {0, 1}) {
                // Parameter 255 with flag 1 keeps the draw keyed. Modes 0 and 1 are crossed with
                // plain and tinted bright colours.
                const RefBlit::Settings s{mode, 255, bright, false, 1, clip};
                destination.Restore();
                const auto expected = RefBlit::PlainBlit(destination.image, source.image, 3, 1, nullptr, s);
                ApplySettings(s);
                BlendBlitMemImg(&destination.image, &source.image, 3, 1, 1, nullptr);
                ASSERT_EQ(RefBlit::ViewBytes(destination.image), expected) << "bright " << std::hex << bright;
                ASSERT_TRUE(destination.GuardIntact());
            }
    });
}

}  // namespace

namespace {

// Large copies in every store form (streaming, plain by vector loop, plain by
// string move; each forced): a plain copy, a slightly enlarging stretch (some
// rows repeat), a mirrored one and a doubling one cut by the destination's
// edges, against the reference.
TEST(BlitLargeCopies, EveryStoreFormMatchesReference)
{
    BuildMemImgLookupTables();
    std::mt19937 rng(91);
    GuardedImage source(700, 420, MEMIMG_KIND_XRGB32, 0, 0, 0);
    FillRandomBytes(source, rng);
    GuardedImage destination(703, 423, MEMIMG_KIND_XRGB32, 0, 0, 0);
    FillRandomBytes(destination, rng);
    destination.Snapshot();
    const RECT clip = {0, 0, 703, 423};
    // Mode 0, parameter 255, white and flag 0 give a straight copy.
    const RefBlit::Settings s{0, 255, 0xFFFFFF, false, 0, clip};
    ApplySettings(s);
    struct StoreForm { const char *name; size_t streamingBytes; int stringMove; };
    // A streaming threshold of 1 byte versus SIZE_MAX, and the string-move switch, select the
    // three store forms named.
    for (const StoreForm &form : {StoreForm{"streaming", 1, 0}, StoreForm{"vector loop", SIZE_MAX, 0},
                                  StoreForm{"string move", SIZE_MAX, 1}}) {
        SetMemImgStreamingBytesOverride(form.streamingBytes);
        SetMemImgStringMoveOverride(form.stringMove);
        const char *stores = form.name;
        destination.Restore();
        // A 700x420 source at (1, 2) ends at column 701 and row 422, inside the 703x423
        // destination.
        const auto plain = RefBlit::PlainBlit(destination.image, source.image, 1, 2, nullptr, s);
        BlendBlitMemImg(&destination.image, &source.image, 1, 2, 0, nullptr);
        EXPECT_EQ(RefBlit::ViewBytes(destination.image), plain) << stores;
        // These are a slight enlargement to 703x423, a mirror of 701x422, and a doubling to
        // 1400x840 at (-5, -3) that runs off every edge.
        for (const auto &rect : {std::array<int, 4>{0, 0, 703, 423}, std::array<int, 4>{702, 422, 1, 0},
                                 std::array<int, 4>{-5, -3, 1395, 837}}) {
            destination.Restore();
            const auto expected = RefBlit::StretchBlit(destination.image, source.image, rect.data(), nullptr, s);
            StretchBlendBlitMemImg(&destination.image, &source.image, rect.data(), 0, nullptr);
            EXPECT_EQ(RefBlit::ViewBytes(destination.image), expected)
                << stores << " rect " << rect[0] << "," << rect[1] << "," << rect[2] << "," << rect[3];
            EXPECT_TRUE(destination.GuardIntact());
        }
    }
    // Puts both overrides back so later tests do not run with a forced store form.
    SetMemImgStreamingBytesOverride(0);
    SetMemImgStringMoveOverride(-1);
}

// Images whose rows follow each other without a gap (packed rows, as screens
// of a width in whole 16 bytes are) copied whole onto each other: every byte of
// the source arrives, and nothing past the destination's last row is written.
TEST(BlitLargeCopies, GaplessRowsCopyWhole)
{
    BuildMemImgLookupTables();
    std::mt19937 rng(92);
    for (const MemImgPixelKind kind : {MEMIMG_KIND_XRGB32, MEMIMG_KIND_RGB565}) {
        // The pitch equals width * bytes: 160 or 80, both whole multiples of 16.
        const int width = 40, height = 9, bytes = kind == MEMIMG_KIND_XRGB32 ? 4 : 2, size = width * height * bytes;
        // The destination buffer has 64 extra 0xA5 bytes after the image to detect writes past the
        // last row.
        std::vector<uint8_t> from(size), to(size + 64, 0xA5);
        for (uint8_t &b : from)
            b = static_cast<uint8_t>(rng());
        MEMIMG source{}, destination{};
        ASSERT_EQ(AllocateMemImg(&source, width, height, width * bytes, 0, kind, 0, 0, 0, from.data()), 0);
        ASSERT_EQ(AllocateMemImg(&destination, width, height, width * bytes, 0, kind, 0, 0, 0, to.data()), 0);
        const RECT clip = {0, 0, width, height};
        ApplySettings(RefBlit::Settings{0, 255, 0xFFFFFF, false, 0, clip});
        BlendBlitMemImg(&destination, &source, 0, 0, 0, nullptr);
        EXPECT_EQ(std::memcmp(to.data(), from.data(), static_cast<size_t>(size)), 0) << "kind " << kind;
        // The tail must still be all 0xA5.
        EXPECT_EQ(std::vector<uint8_t>(to.begin() + size, to.end()), std::vector<uint8_t>(64, 0xA5)) << "kind " << kind;
        DisposeMemImg(&source);
        DisposeMemImg(&destination);
    }
}

}  // namespace
