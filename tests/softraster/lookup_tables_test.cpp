// Lookup tables and the blend-image threshold table.
#include <gtest/gtest.h>

#include "softraster/memimg/draw_state.h"

using namespace Korvo;

namespace {

class LookupTables : public ::testing::Test {
protected:
    // Built once for the suite; the tests below only read the shared tables.
    static void SetUpTestSuite() { BuildMemImgLookupTables(); }
};

TEST_F(LookupTables, ProductTableFloorsTheProduct)
{
    EXPECT_EQ(MemImgProductTable[128][255], 128);
    // Entries floor x * y / 255: 128 * 255 / 255 = 128, and 200 * 100 / 255 = 78.4, which gives
    // 78.
    EXPECT_EQ(MemImgProductTable[200][100], 78);
    for (int x = 0; x < 256; ++x) {
        EXPECT_EQ(MemImgProductTable[255][x], x);
        EXPECT_EQ(MemImgProductTable[0][x], 0);
    }
}

TEST_F(LookupTables, SignedLerpTruncatesTowardZero)
{
    // A row is indexed by a signed difference d and gives d * p / 255 truncated toward zero: -1 *
    // 128 / 255 = -0.5 gives 0, and -3 * 100 / 255 = -1.18 gives -1.
    EXPECT_EQ(MemImgSignedLerpRow(128)[-1], 0);
    EXPECT_EQ(MemImgSignedLerpRow(128)[-255], -128);
    EXPECT_EQ(MemImgSignedLerpRow(100)[-3], -1);
    EXPECT_EQ(MemImgSignedLerpRow(100)[3], 1);
    for (int d = -255; d <= 255; ++d)
        ASSERT_EQ(MemImgSignedLerpRow(255)[d], d);
    EXPECT_EQ(MemImgSignedLerpTable[77][511], 0);
}

TEST_F(LookupTables, Lerp6BlocksRunFromDestinationToSource)
{
    for (int s = 0; s < 64; s += 7)
        for (int d = 0; d < 64; d += 5) {
            // Block 63 gives the source and block 0 the destination, and the blocks between step
            // through by the block number: 32 of 63 over 0 gives 32.
            EXPECT_EQ(MemImgLerp6Table[63][s][d], s);
            EXPECT_EQ(MemImgLerp6Table[0][s][d], d);
        }
    EXPECT_EQ(MemImgLerp6Table[32][63][0], 32);
    EXPECT_EQ(MemImgLerp6Table[31][63][0], 31);
}

TEST(BlendImageTable, StepAndRampShapes)
{
    BuildMemImgBlendImageTable(0, 0);
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(MemImgBlendThresholdTable[v], 255);

    // Centre 128 with range 0 is a hard step: values up to 127 map to 0, 128 to itself and
    // everything above to 255.
    BuildMemImgBlendImageTable(128, 0);
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(MemImgBlendThresholdTable[v], v <= 127 ? 0 : v == 128 ? 128 : 255) << v;

    // Range 255 around 128 is the identity ramp, while centre 255 with range 255 maps only 255 to
    // 1.
    BuildMemImgBlendImageTable(128, 255);
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(MemImgBlendThresholdTable[v], v);

    BuildMemImgBlendImageTable(255, 255);
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(MemImgBlendThresholdTable[v], v == 255 ? 1 : 0);
}

TEST(BlendImageTable, ANegativeRangeIsTheHardStep)
{
    for (int range : {-1, -2}) {
        // Negative ranges build the same table as range 0.
        BuildMemImgBlendImageTable(128, range);
        for (int v = 0; v < 256; ++v)
            ASSERT_EQ(MemImgBlendThresholdTable[v], v <= 127 ? 0 : v == 128 ? 128 : 255) << range << " " << v;
    }
}

}  // namespace
