#include "render/span_filler.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

class SpanFillerTest : public ::testing::Test {
protected:
    void SetUp() override { SetFillSurface({pixels.data(), 16, 16, 32}); }
    void TearDown() override { SetFillSurface({}); }
    uint16_t At(int x, int y) const { return pixels[size_t(y * 16 + x)]; }
    int Count() const {
        int n = 0;
        for (uint16_t p : pixels) n += p != 0;
        return n;
    }
    void Triangle(int x0, int y0, int x1, int y1, int x2, int y2) {
        SetFillVertex(0, x0 * 4, y0 * 4);
        SetFillVertex(1, x1 * 4, y1 * 4);
        SetFillVertex(2, x2 * 4, y2 * 4);
        FillTriangle(7);
    }
    std::vector<uint16_t> pixels = std::vector<uint16_t>(256);
};

TEST_F(SpanFillerTest, OneRowTriangleFillsNothing) {
    SetFillVertex(0, 4, 9);
    SetFillVertex(1, 40, 10);
    SetFillVertex(2, 20, 11);
    FillTriangle(7);
    EXPECT_EQ(Count(), 0);
}

TEST_F(SpanFillerTest, WindingDecidesWhetherATriangleFills) {
    Triangle(8, 0, 0, 8, 16, 8); // next vertex left of the previous one
    int filled = Count();
    EXPECT_GT(filled, 30);
    EXPECT_EQ(At(8, 7), 7);
    EXPECT_EQ(At(8, 8), 0); // the bottom row is not filled
    std::fill(pixels.begin(), pixels.end(), 0);
    Triangle(8, 0, 16, 8, 0, 8);
    EXPECT_EQ(Count(), 0);
}

TEST_F(SpanFillerTest, RectSpansWritePairsAndOddEnds) {
    FillRect(1, 2, 4, 3, 5); // three pixels from an odd one
    EXPECT_EQ(Count(), 3);
    EXPECT_EQ(At(0, 2), 0);
    EXPECT_EQ(At(1, 2), 5);
    EXPECT_EQ(At(3, 2), 5);
    EXPECT_EQ(At(4, 2), 0);
    FillRect(6, 5, 6, 9, 5);     // empty span
    FillRect(-5, 15, 40, 99, 1); // clipped to the surface
    EXPECT_EQ(Count(), 3 + 16);
}

TEST_F(SpanFillerTest, FourSegmentEllipseIsADiamond) {
    FillEllipse(32, 32, 24, 24, 9, 4);
    EXPECT_EQ(At(8, 8), 9); // centre
    EXPECT_EQ(At(8, 3), 9); // inside the upper tip
    EXPECT_EQ(At(3, 8), 9);
    EXPECT_EQ(At(4, 4), 0); // corners of the bounding square stay empty
    EXPECT_EQ(At(12, 12), 0);
    EXPECT_EQ(At(12, 4), 0);
    EXPECT_EQ(At(4, 12), 0);
}

// Vertices near the ends of the int range: the edge arithmetic neither
// overflows nor walks the far edges pixel by pixel.
TEST_F(SpanFillerTest, FarVerticesFillQuicklyAndClipped) {
    SetFillVertex(0, 32, 0);
    SetFillVertex(1, INT_MIN + 8, 60);
    SetFillVertex(2, INT_MAX - 8, 100);
    FillTriangle(7);
    for (int y = 1; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(At(x, y), 7) << x << "," << y;
}

TEST_F(SpanFillerTest, RowLimitsBoundTheFill) {
    Filler.topLimit = 4;
    Filler.bottomLimit = 6;
    FillRect(0, 0, 16, 16, 1); // rectangles ignore the limits
    std::fill(pixels.begin(), pixels.end(), 0);
    Triangle(8, 0, 0, 16, 16, 16);
    for (int y = 0; y < 16; ++y) {
        bool any = false;
        for (int x = 0; x < 16; ++x) any = any || At(x, y);
        EXPECT_EQ(any, y >= 4 && y < 6) << y;
    }
}

} // namespace
