#include "charset_fixture.h"

#include "support/temp_dir.h"
#include "ui/font_textures.h"

#include <gtest/gtest.h>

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
