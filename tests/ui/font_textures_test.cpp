#include "charset_fixture.h"

#include "render/span_filler.h"
#include "support/temp_dir.h"
#include "ui/font_textures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Without a device the textures cannot be made, but the cells are laid out.
TEST(FontTexturesTest, ShapesBeyondTheFourthTextureGetNoCell) {
    TempDir dir;
    TestCharset set = TestCharset::Simple();
    for (int i = 0; i < kShapeCount; ++i) set.shapes[size_t(i)].points = {{7.0f, 0.0f}};
    set.shapes[200].points.clear();
    ASSERT_TRUE(set.Write("set.abc"));
    ASSERT_TRUE(LoadCharacterSet("set.abc"));
    EXPECT_FALSE(CreateFontTextures());

    // Eleven cells of 7 units a row, eight rows a texture: 88 cells each.
    const CharacterShape* s = Charset.shapes;
    EXPECT_EQ(s[87].fontTexture, 0);
    EXPECT_EQ(s[88].fontTexture, 1);
    EXPECT_FLOAT_EQ(s[88].texLeft, 0.00390625f);
    EXPECT_FLOAT_EQ(s[88].texTop, 0.0f);
    EXPECT_FLOAT_EQ(s[89].texLeft, (-0.984375f + 0.171875f - 0.0078125f + 1.0f) / 2.0f);
    EXPECT_FLOAT_EQ(s[99].texTop, 0.125f); // the second row
    // The empty shape 200 shares shape 95's cell and takes no room.
    EXPECT_EQ(s[200].fontTexture, s[95].fontTexture);
    EXPECT_FLOAT_EQ(s[200].texLeft, s[95].texLeft);
    EXPECT_EQ(s[352].fontTexture, 3);
    EXPECT_EQ(s[353].fontTexture, 0);
    EXPECT_FLOAT_EQ(s[353].texRight, 0.0f);
    EXPECT_FLOAT_EQ(s[543].texBottom, 0.0f);
    ForgetFontTextures();
    FreeCharacterSet();
}

} // namespace

namespace {

// Cells of 7 x 9 design units at 8 x 4 pixels a unit, top-left at pixel (0, 0):
// design (x, y) lands on pixel (8x, 36 - 4y).
class RasteriseTest : public ::testing::Test {
protected:
    void SetUp() override { SetFillSurface({pixels.data(), 64, 64, 128}); }
    void TearDown() override { SetFillSurface({}); }
    bool At(int x, int y) const { return pixels[size_t(y * 64 + x)] != 0; }
    void Draw(CharacterShape& shape) {
        for (CurvedStroke& c : shape.strokes) {
            for (ShapeSegment& g : shape.segments) {
                const ShapePoint &a = shape.points[g.a], &b = shape.points[g.b];
                g.angle = std::atan2(b.y - a.y, b.x - a.x);
            }
            PrepareCurvedStroke(shape, c);
        }
        RasteriseShape(shape, -1.0f, -1.0f, 1.75f, 1.125f, 1);
    }
    std::vector<uint16_t> pixels = std::vector<uint16_t>(64 * 64);
};

TEST_F(RasteriseTest, StraightStrokeFillsTheBandBetweenItsSegments) {
    CharacterShape shape;
    shape.points = {{0, 0}, {2, 0}, {0, 4}, {2, 4}};
    shape.segments = {{0, 1, {0, 0}, 0}, {2, 3, {0, 0}, 0}};
    CurvedStroke stroke{};
    stroke.firstSegment = 0;
    stroke.secondSegment = 1;
    stroke.firstDirection = 1;
    stroke.secondDirection = 0;
    shape.strokes = {stroke};
    Draw(shape);
    EXPECT_TRUE(At(8, 28));
    EXPECT_TRUE(At(1, 21));
    EXPECT_TRUE(At(14, 35));
    EXPECT_FALSE(At(20, 28));
    EXPECT_FALSE(At(8, 10));
    EXPECT_FALSE(At(8, 40));
}

TEST_F(RasteriseTest, TrianglesAndDots) {
    CharacterShape shape;
    shape.points = {{0, 0}, {4, 0}, {0, 4}, {5, 6}};
    shape.triangles = {{{0, 1, 2}, 0}};
    shape.dots = {{3, 0, 10, 10}}; // radius one unit: 8 x 4 pixels
    Draw(shape);
    EXPECT_TRUE(At(4, 32));   // inside the triangle
    EXPECT_FALSE(At(28, 32)); // right of it
    EXPECT_TRUE(At(40, 12));  // the dot's centre
    EXPECT_TRUE(At(46, 12));
    EXPECT_FALSE(At(50, 12));
    EXPECT_FALSE(At(40, 18));
}

} // namespace
