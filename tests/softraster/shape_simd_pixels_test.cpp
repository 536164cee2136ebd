// The four-pixel SSE2 forms against their one-pixel forms, byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "softraster/shapes/simd_pixels.h"
#include "softraster/vector_forms/wide_vector_rows.h"
#include "vector_form_choice.h"

#if KORVO_SHAPES_SSE2

using namespace Korvo;

namespace {

// Builds the lookup tables once for the whole suite, before any test reads MemImgProductTable.
class ShapeSimdPixels : public ::testing::Test {
protected:
    static void SetUpTestSuite() { BuildMemImgLookupTables(); }
};

// Unaligned load and store, so four-word arrays on the stack need no 16-byte alignment.
__m128i Load4(const uint32_t *words) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(words)); }

void Store4(uint32_t *words, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(words), v); }

// Fourth bytes 0x00, 0xFF and random, with channel values at and near both ends.
uint32_t InterestingWord(std::mt19937 &rng)
{
    static const uint8_t edges[] = {0, 1, 2, 127, 128, 129, 253, 254, 255};
    uint32_t w = rng();
    // Starts from a random word and replaces each byte with chance one in three by one of the nine
    // edge values, so the words mix random bytes with values at and next to 0, 127..129 and 255.
    for (int byte = 0; byte < 4; ++byte)
        if (rng() % 3 == 0)
            w = (w & ~(0xFFu << (byte * 8))) | (static_cast<uint32_t>(edges[rng() % 9]) << (byte * 8));
    return w;
}

}  // namespace

// n * p / 255 by the shift form equals the scale table for every entry.
TEST_F(ShapeSimdPixels, ScaleMatchesTheTableEverywhere)
{
    for (int p = 0; p < 256; ++p) {
        const short ps = static_cast<short>(p);
        // Each 64-bit half holds the parameter for three channels and 0 for the fourth byte, so
        // the expected words below have a zero fourth byte even though the inputs carry a set one.
        const __m128i paramWords = _mm_setr_epi16(ps, ps, ps, 0, ps, ps, ps, 0);
        for (int m = 0; m < 256; m += 4) {
            uint32_t in[4], out[4];
            for (int i = 0; i < 4; ++i)
                in[i] = 0xA5000000u | static_cast<uint32_t>((m + i) * 0x010101);
            Store4(out, ScalePixels32x4(Load4(in), paramWords));
            for (int i = 0; i < 4; ++i) {
                const uint32_t s = static_cast<uint32_t>(MemImgProductTable[p][m + i]);
                // Each of the three channels must equal MemImgProductTable[p][n] for its input n.
                ASSERT_EQ(out[i], s | (s << 8) | (s << 16)) << "p " << p << " m " << m + i;
            }
        }
    }
}

// Lerp, packed add/subtract and channel product on random and edge words.
TEST_F(ShapeSimdPixels, PixelRulesMatchOnePixelForms)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 20000; ++round) {
        uint32_t d[4], s[4], out[4];
        for (int i = 0; i < 4; ++i) {
            d[i] = InterestingWord(rng);
            s[i] = InterestingWord(rng);
        }
        const int p = static_cast<int>(rng() % 256);
        // Weights p and 256 - p go into every lane, while LerpPixel32 takes p alone, so the vector
        // form must reach the same bytes from the pair.
        Store4(out, LerpPixels32x4(Load4(d), Load4(s), _mm_set1_epi16(static_cast<short>(p)),
                                   _mm_set1_epi16(static_cast<short>(256 - p))));
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(out[i], LerpPixel32(d[i], s[i], static_cast<uint32_t>(p)));
        Store4(out, PackedAddPixels32x4(Load4(d), Load4(s)));
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(out[i], PackedAddPixel32(d[i], s[i]));
        Store4(out, PackedSubtractPixels32x4(Load4(d), Load4(s)));
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(out[i], PackedSubtractPixel32(d[i], s[i]));
        // SplitChannels<1> yields the three channel values of s[0], which become the per-lane
        // multiplier in both halves with 0 in the fourth slot.
        int c[3];
        SplitChannels<1>(s[0], c);
        const __m128i colorWords = _mm_setr_epi16(static_cast<short>(c[0]), static_cast<short>(c[1]),
                                                  static_cast<short>(c[2]), 0, static_cast<short>(c[0]),
                                                  static_cast<short>(c[1]), static_cast<short>(c[2]), 0);
        Store4(out, MultiplyPixels32x4(Load4(d), colorWords));
        for (int i = 0; i < 4; ++i) {
            // Each channel of d times its colour value, shifted right 8, with the fourth byte of d
            // kept; e.g. channel 200 with c = 128 gives 25600 >> 8 = 100.
            const uint32_t expected = (d[i] & 0xFF000000u) | ((d[i] & 0xFF) * c[0] >> 8) |
                                      ((((d[i] >> 8) & 0xFF) * c[1] >> 8) << 8) |
                                      ((((d[i] >> 16) & 0xFF) * c[2] >> 8) << 16);
            ASSERT_EQ(out[i], expected);
        }
    }
}

// Whole rows of every flat operation, lengths 0..11 (tails included), against
// the one-pixel ApplyFlatColor.
TEST_F(ShapeSimdPixels, FlatRowsMatchOnePixelForm)
{
    std::mt19937 rng(11);
    const int params[] = {0, 1, 2, 127, 128, 254, 255};
    // Parameters at and near both ends reach the alpha op through the global blend state; the
    // test's last line restores copy mode at 255 for later tests.
    for (int param : params) {
        SetMemImgBlendState(MEMIMG_BLEND_ALPHA, param);
        for (int round = 0; round < 40; ++round) {
            FlatColorOp op;
            // Kind 1 here, and kind 0 for the 16-bit row further down.
            PrepareFlatColorShifted(&op, 1, InterestingWord(rng));
            // Lengths cycle through 0..11, so empty rows, rows shorter than four and every
            // remainder after whole groups of four all occur.
            const int length = round % 12;
            std::vector<uint32_t> base(length), simd, scalar;
            for (uint32_t &w : base)
                w = InterestingWord(rng);
            // The templated lambda runs one op on a fresh copy of the same words two ways: the row
            // form with the widened colour, and the one-pixel form at each word.
            auto check = [&]<int Op>() {
                simd = scalar = base;
                ApplyFlatColorRow32<Op>(op, WidenFlatColor32(op, Op), reinterpret_cast<uint8_t *>(simd.data()), length);
                for (int i = 0; i < length; ++i)
                    ApplyFlatColor<1, Op>(op, reinterpret_cast<uint8_t *>(scalar.data() + i));
                EXPECT_EQ(simd, scalar) << "op " << Op << " param " << param << " length " << length;
            };
            check.template operator()<FLAT_OP_COPY>();
            check.template operator()<FLAT_OP_ALPHA>();
            check.template operator()<FLAT_OP_ADD>();
            check.template operator()<FLAT_OP_SUBTRACT>();
            check.template operator()<FLAT_OP_MULTIPLY>();
            check.template operator()<FLAT_OP_INVERT>();
            check.template operator()<FLAT_OP_MULTIPLY_WEIGHTED>();
            // The R5G6B5 alpha row on the same random words, two pixels a word.
            FlatColorOp op16;
            // A 16-bit colour from the low half; the row reuses the 32-bit buffer as 2 * length
            // 16-bit pixels, pixel i at byte offset 2 * i.
            PrepareFlatColorShifted(&op16, 0, InterestingWord(rng) & 0xFFFF);
            simd = scalar = base;
            FlatAlphaRow16(op16, reinterpret_cast<uint8_t *>(simd.data()), 2 * length);
            for (int i = 0; i < 2 * length; ++i)
                ApplyFlatColor<0, FLAT_OP_ALPHA>(op16, reinterpret_cast<uint8_t *>(scalar.data()) + 2 * i);
            EXPECT_EQ(simd, scalar) << "R5G6B5 alpha, param " << param << " length " << 2 * length;
        }
    }
    SetMemImgBlendState(MEMIMG_BLEND_COPY, 255);
}

// The packed add over whole rows in every vector form against the one-pixel
// rule: lengths 0..40 (every step size and tail), words at the channel edges.
TEST_F(ShapeSimdPixels, AddRowsMatchOnePixelFormInEveryVectorForm)
{
    std::mt19937 rng(13);
    // The callback runs once per vector form; 2000 rounds over 41 lengths give each length 48 or
    // 49 rows.
    vector_forms::ForEachVectorForm([&](int form) {
        for (int round = 0; round < 2000; ++round) {
            const int length = round % 41;
            const uint32_t addend = InterestingWord(rng);
            std::vector<uint32_t> row(length);
            for (uint32_t &w : row)
                w = InterestingWord(rng);
            // The expected words come from the one-pixel rule before the row is changed in place.
            std::vector<uint32_t> expected = row;
            for (uint32_t &w : expected)
                w = PackedAddPixel32(w, addend);
            uint8_t *bytes = reinterpret_cast<uint8_t *>(row.data());
            // Non-base forms go through the row function that ChoosePackedAddRow32 returns; the
            // base form uses ApplyFlatColorRow32 with a zeroed op that has only addend set.
            if (form != MEMIMG_VECTOR_BASE)
                ChoosePackedAddRow32()(bytes, length, addend);
            if (form == MEMIMG_VECTOR_BASE) {
                FlatColorOp op{};
                op.addend = addend;
                ApplyFlatColorRow32<FLAT_OP_ADD>(op, WidenFlatColor32(op, FLAT_OP_ADD), bytes, length);
            }
            ASSERT_EQ(row, expected) << "length " << length << " addend " << std::hex << addend;
        }
    });
}

#endif  // KORVO_SHAPES_SSE2
