/*
 * These tests check colour packing, the message palette, the colour files and the lighting of
 * vertices, mostly against values worked out by hand. The file tests save a record, load it into
 * another and compare the two; a refused load must leave its target as it was. Lighting reads the
 * global Light, so that test fills it before it asks for any colour.
 */
#include "render/colour.h"

#include "core/base/tagged_stream.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(ColourTest, Packing) {
    EXPECT_EQ(PackRGB565(255, 255, 255), 0xFFFF);
    EXPECT_EQ(PackRGB555(255, 255, 255), 0x7FFF);
    // PackColour sets the top byte to 0xFF, while PackXRGB below leaves it 0.
    EXPECT_EQ(PackColour(1, 2, 3), 0xFF010203u);
    EXPECT_EQ(PackXRGB(1, 2, 3), 0x010203u);
    uint8_t r, g, b;
    EXPECT_EQ(UnpackRGB565(0xFFFF, &r, &g, &b), 512 - 0x1FF);
    EXPECT_EQ(r, 0xF8);
    // Green has six bits in this format, but the unpacked value keeps the upper five; all six
    // would give 0xFC.
    EXPECT_EQ(g, 0xF8);
    EXPECT_EQ(b, 0xF8);
    // 0x7C00 has just the five red bits set, and 31 x 8 = 0xF8.
    EXPECT_EQ(UnpackRGB555(0x7C00, &r, &g, &b), 0);
    EXPECT_EQ(r, 0xF8);
    EXPECT_EQ(g, 0);
}

TEST(ColourTest, PaletteAndBlinkingColours) {
    InitMessagePalette();
    EXPECT_EQ(MessagePalette[9].red, 250);
    EXPECT_EQ(MessagePalette[23].blue, 220);
    UpdateBlinkingColours(true);
    EXPECT_EQ(BlinkingColours[0], PackColour(120, 150, 220));
    UpdateBlinkingColours(false);
    EXPECT_EQ(BlinkingColours[2], PackColour(250, 140, 120));
}

TEST(ColourTest, FileRoundTripClampsChannels) {
    TempDir dir;
    ColourConfig saved;
    std::strcpy(saved.name, "Racing green");
    // Green 200 and blue 0 lie outside the range 10 to 160 that loading gives back, as does the
    // first red, 0. The extra byte is not clamped.
    for (int i = 0; i < 8; ++i) saved.colours[i] = {uint8_t(20 * i), 200, 0, uint8_t(i + 1)};
    ASSERT_TRUE(SaveColourConfig(saved, "a.col"));
    ColourConfig loaded;
    ASSERT_TRUE(LoadColourConfig(loaded, "a.col"));
    EXPECT_STREQ(loaded.name, "Racing green");
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(loaded.colours[i].red, std::max(10, std::min(160, 20 * i))) << i;
        EXPECT_EQ(loaded.colours[i].green, 160);
        EXPECT_EQ(loaded.colours[i].blue, 10);
        EXPECT_EQ(loaded.colours[i].extra, i + 1);
    }
    // A later version and a missing file leave the record alone.
    TaggedStream s;
    CreateTaggedFile(s, nullptr, "b.col", "TVNCFG", 252);
    WriteColourConfig(saved, s);
    CloseTagged(s);
    // By now loaded holds good values, so any write by a refused load would show as a difference.
    ColourConfig before = loaded;
    EXPECT_FALSE(LoadColourConfig(loaded, "b.col"));
    EXPECT_FALSE(LoadColourConfig(loaded, "none.col"));
    EXPECT_FALSE(ColourConfigsDiffer(before, loaded));
    // The explicit length 8 keeps the zero byte, which would otherwise end the text. "abc" is a
    // separate literal because its letters are hex digits and would extend the \xFB escape.
    dir.Write("short.col", std::string("TVNCFG\x00\xFB", 8) + "abc");
    EXPECT_FALSE(LoadColourConfig(loaded, "short.col"));
    EXPECT_FALSE(ColourConfigsDiffer(before, loaded));
}

TEST(ColourTest, BytesAfterTheNameSurviveASave) {
    TempDir dir;
    ColourConfig record;
    // memcpy carries the bytes behind the first zero, where strcpy would stop. 15 is 3 + 1 + 8 + 2
    // and the closing zero.
    std::memcpy(record.name, "Red\0old name\xAB\x01", 15);
    // All channels lie within 10 to 160, so clamping cannot cause a difference.
    for (RgbColour4& c : record.colours) c = {50, 60, 70, 1};
    ASSERT_TRUE(SaveColourConfig(record, "a.col"));
    ColourConfig loaded;
    ASSERT_TRUE(LoadColourConfig(loaded, "a.col"));
    EXPECT_FALSE(ColourConfigsDiffer(record, loaded));
}

TEST(ColourTest, RecordsDifferInAnyByte) {
    ColourConfig a, b;
    EXPECT_FALSE(ColourConfigsDiffer(a, b));
    // The last byte of the last colour: a comparison that stopped early or skipped extra would
    // miss it.
    b.colours[7].extra = 1;
    EXPECT_TRUE(ColourConfigsDiffer(a, b));
}

TEST(ColourTest, VertexLighting) {
    Light = LightState{};
    // Vectors are fixed point with 65536 as 1. The ambient axis and the sun are at right angles,
    // so each can be tested without the other.
    Light.ambientAxis = {0, 0, 65536};
    Light.sunDirection = {65536, 0, 0};
    for (int c = 0; c < 3; ++c) {
        Light.ambientLow[c] = 40;
        Light.ambientDifference[c] = 100;
        Light.sunColour[c] = 100;
    }
    // Away from the sun, along the ambient axis: the high ambient colour only.
    // (ambient 40 + 100 x t, t = 0.5 across the axis and 1 along it)
    EXPECT_EQ(ShadeVertexColour({-65536, 0, 0}, 0x808080), PackColour(45, 45, 45));
    // 140 x 255 / 256 = 139.45, cut to 139.
    EXPECT_EQ(ShadeVertexColour({0, 0, 65536}, 0xFF0000), PackColour(139, 0, 0));
    // Facing the sun adds sun x base / 256.
    EXPECT_EQ(ShadeVertexColour({65536, 0, 0}, 0x020202), PackColour(1, 1, 1));
    // The ambient part is 40 + 50 = 90 and the sun adds 100: 190 x 255 / 256 = 189.26, cut to 189.
    EXPECT_EQ(ShadeVertexColour({65536, 0, 0}, 0xFFFFFF), PackColour(189, 189, 189));
    Light.blend2x = true;
    // The 139 from above is halved to 69, which is 0x45, and the top byte becomes 0x7F.
    EXPECT_EQ(ShadeVertexColour({0, 0, 65536}, 0xFF0000), 0x7F450000u);
    Light.blend2x = false;
    // A flagged base colour is used as it is.
    EXPECT_EQ(ShadeObjectVertex({0, 0, 65536}, 0x01123456), PackColour(0x12, 0x34, 0x56));
    EXPECT_EQ(ShadeVertexColourShift({0, 0, 65536}, 0x01123456, 0), PackColour(0x12, 0x34, 0x56));
    // Facing straight away from the sun there is no shine at all.
    EXPECT_EQ(ShineVertexColour({-65536, 0, 0}), PackColour(0, 0, 0));
}

} // namespace
