#include "charset_fixture.h"

#include "core/base/frame_timing.h"
#include "core/base/ui_hooks.h"
#include "support/temp_dir.h"
#include "ui/buttons.h"
#include "ui/charset.h"
#include "ui/draw_local.h"
#include "ui/input_method.h"
#include "ui/text.h"
#include "ui/text_local.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

class TextTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestCharset set = TestCharset::Simple();
        // Byte 0xE9 is shape 100 with overlay 101; byte 0x81 leads a
        // double-byte character in the second code page.
        set.shapes[100].points = {{3, 0}};
        set.codePages[0].entries[0xE9 - 32] = {100, 101, 0};
        CodePageRecord script = set.codePages[0];
        script.number = 932;
        script.entries[0x81 - 32] = {0, 0, kLeadBytePage};
        set.codePages.push_back(script);
        set.dbPages.resize(1);
        std::fill_n(set.dbPages[0].code, 192, 0x3042);
        ASSERT_TRUE(set.Write("set.abc"));
        ASSERT_TRUE(LoadCharacterSet("set.abc"));
        Timing.clock = 0;
    }
    void TearDown() override { FreeCharacterSet(); }

    TextQueue& Queue() { return CurrentTextQueue(); }
    float Draw(const char* text, int cursor = kCursorNone, int codePage = 0) {
        return DrawText(text, 0, 0, 0.07f, 0.1f, 0, 0xFF808080, 0xFF808080, cursor, codePage);
    }
    TempDir dir;
};

float Advance(int shape) {
    return (Charset.shapes[shape].advance / 7.0f + 0.1f) * 0.07f;
}

TEST_F(TextTest, EscapesMeasureNothing) {
    const float plain = MeasureText("Race", 0.07f, 0);
    EXPECT_GT(plain, 0.0f);
    for (const char* text : {"^1Race", "R^7a^9ce", "^8Race^:", "Ra^Lce"})
        EXPECT_FLOAT_EQ(MeasureText(text, 0.07f, 0), plain) << text;
    EXPECT_FLOAT_EQ(MeasureText("^^", 0.07f, 0), Advance('^' - 32));
    EXPECT_FLOAT_EQ(MeasureText("^d", 0.07f, 0), Advance('\\' - 32));
    EXPECT_FLOAT_EQ(MeasureText("a\x01", 0.07f, 0), Advance('a' - 32));
}

// Windows wider than 4:3 draw narrower characters; measuring follows, so a
// right-aligned text ends at its edge. The core's wrapping seam measures at
// the scale of 4:3.
TEST_F(TextTest, DrawingAdvancesAsMeasuredAtEveryWidthScale) {
    const char* text = "^2Lap ^^ 3^9";
    for (float scale : {1.0f, 0.75f}) {
        TextWidthScale = scale;
        EXPECT_FLOAT_EQ(Draw(text), MeasureText(text, 0.07f, 0)) << scale;
        EXPECT_NEAR(DrawTextRight("WWWW", 0.5f, 0, 0.07f, 0.1f, 0xFFFFFFFF, 0), 0.5f, 1e-6)
            << scale;
        EXPECT_FLOAT_EQ(Ui.measureText("WWWW", 0.07f, 0) * scale, MeasureText("WWWW", 0.07f, 0));
    }
    TextWidthScale = 1.0f;
}

TEST_F(TextTest, DoubleCaretDrawsOneCaret) {
    Draw("^^");
    ASSERT_EQ(Queue().count, 1);
    EXPECT_EQ(Queue().glyphs[0].shape, '^' - 32);
}

TEST_F(TextTest, ColourEscapesColourTheFollowingGlyphs) {
    Draw("a^1b^9c");
    ASSERT_EQ(Queue().count, 3);
    EXPECT_EQ(Queue().glyphs[0].colourTop, 0xFF808080u);
    EXPECT_EQ(Queue().glyphs[1].colourTop, 0xFFFF0000u);
    EXPECT_EQ(Queue().glyphs[2].colourBottom, 0xFF808080u);
    Queue().count = 0;
    Draw("^1a", kCursorShadow);
    EXPECT_EQ(Queue().glyphs[0].colourTop, 0xFF808080u);
}

TEST_F(TextTest, FullQueueDropsGlyphsButThePenMoves) {
    std::string text(kScreenQueueGlyphs + 1, 'x');
    float end = Draw(text.c_str());
    EXPECT_EQ(Queue().count, kScreenQueueGlyphs);
    EXPECT_FLOAT_EQ(end, MeasureText(text.c_str(), 0.07f, 0));
    // The last queued glyph ends where the dropped one would have begun.
    EXPECT_NEAR(end - Queue().glyphs[kScreenQueueGlyphs - 1].x1, Advance('x' - 32), 1e-4f);
}

TEST_F(TextTest, OverlayShapesShareThePen) {
    float end = Draw("\xE9");
    ASSERT_EQ(Queue().count, 2);
    EXPECT_EQ(Queue().glyphs[1].shape, 101);
    EXPECT_EQ(Queue().glyphs[0].x0, Queue().glyphs[1].x0);
    EXPECT_FLOAT_EQ(end, Advance(100));
    Queue().count = 0;
    Draw("\xE9", kCursorExact);
    EXPECT_EQ(Queue().count, 1);
}

TEST_F(TextTest, LeadByteAtTheEndKeepsTheTerminator) {
    // The text ends right after the lead byte; nothing past it is read (the
    // sanitizer sees the two-byte buffer).
    const char text[2] = {'\x81', 0};
    EXPECT_FLOAT_EQ(MeasureText(text, 0.07f, 1), Advance(kShapeLeadByte));
    EXPECT_FLOAT_EQ(Draw(text, kCursorNone, 1), Advance(kShapeLeadByte));
    // With a trail byte the pair is one character drawn as the fallback shape.
    EXPECT_FLOAT_EQ(MeasureText("\x81\x82"
                                "a",
                                0.07f, 1),
                    Advance(kShapeLeadByte) + Advance('a' - 32));
}

TEST_F(TextTest, CaretBlinksAndFollowsTheCursor) {
    Draw("ab", 2);
    ASSERT_EQ(Queue().count, 3);
    EXPECT_EQ(Queue().glyphs[2].shape, kShapeCaret);
    EXPECT_FLOAT_EQ(Queue().glyphs[2].x0, Advance('a' - 32) + Advance('b' - 32));
    Queue().count = 0;
    Timing.clock = 1700;
    Draw("ab", 2);
    EXPECT_EQ(Queue().count, 2);
}

// While the input method composes, the composition is drawn in the caret's
// place even in the caret's dark half second; its own caret blinks.
TEST_F(TextTest, CompositionStandsInForTheCaret) {
    UpdateComposition("xy", 1);
    Draw("ab", 1);
    ASSERT_EQ(Queue().count, 5); // a, x, caret, y, b
    EXPECT_EQ(Queue().glyphs[2].shape, kShapeCaret);
    Queue().count = 0;
    Timing.clock = 1700;
    Draw("ab", 1);
    ResetComposition();
    ASSERT_EQ(Queue().count, 4);
    EXPECT_EQ(Queue().glyphs[1].shape, 'x' - 32);
    EXPECT_EQ(Queue().glyphs[1].colourTop, 0xFFFFFF00u);
    EXPECT_EQ(Queue().glyphs[3].shape, 'b' - 32);
}

// A field's text and the composition at its caret are fitted together: both
// end inside the field, whether a composition is shown or not.
TEST_F(TextTest, AFieldFitsItsTextWithTheCompositionAtItsCaret) {
    KeyboardCodePage = 0;
    for (const char* composition : {"", "xyzxyzxyzxyz"}) {
        UpdateComposition(composition, 0);
        if (!*composition) ResetComposition();
        ButtonsResetInput();
        Queue().count = 0;
        const float left = -0.5f, right = -0.3f, top = 0, bottom = 0.1f;
        ButtonAddText(nullptr, left, top, right, bottom, 0, "abcd", 4, 0, LabelBox, nullptr,
                      nullptr);
        DrawButtonTexts(false);
        ASSERT_GT(Queue().count, 4) << composition;
        float end = left;
        for (int i = 0; i < Queue().count; ++i) end = std::max(end, Queue().glyphs[i].x1);
        EXPECT_LE(end, right - 0.1f * (bottom - top) + 1e-5f) << composition;
    }
    ResetComposition();
}

TEST_F(TextTest, QueuePassesSplitAtTheMark) {
    Draw("ab");
    MarkTextQueue();
    Draw("cd");
    FlushGlyphsFirstPass(); // no font textures: nothing is drawn, nothing is lost
    EXPECT_EQ(Queue().count, 4);
    FlushGlyphsSecondPass();
    EXPECT_EQ(Queue().count, 0);
}

} // namespace

namespace {

TEST_F(TextTest, PixelTextTakesColourEscapes) {
    CharacterShape& a = Charset.shapes['a' - 32];
    std::fill_n(a.pixels, 100, uint8_t(200));
    a.pixels[0] = 100; // a faint pixel: drawn faintly
    a.pixels[1] = 0;   // no ink: the pixel under it is kept
    std::vector<uint32_t> pixels(40 * 12);
    pixels[1 * 40 + 3] = pixels[2 * 40 + 4] = 0x0000FF;
    TextPixels target{pixels.data(), 40, 12, 40};
    int end = DrawTextToDC(target, "a^1a^9\x81", 2, 1, 0x808080, 0);
    const int w = a.pixelWidth;
    EXPECT_EQ(end, 2 + 2 * (w + 1) + Charset.shapes[0x81 - 32].pixelWidth + 1);
    EXPECT_EQ(pixels[1 * 40 + 2], 0x323232u); // 128 x 100 / 256
    EXPECT_EQ(pixels[1 * 40 + 3], 0x0000FFu);
    EXPECT_EQ(pixels[1 * 40 + 4], 0x646464u);          // 128 x 200 / 256
    EXPECT_EQ(pixels[2 * 40 + 4], 0x64649Cu);          // blue towards grey
    EXPECT_EQ(pixels[11 * 40 + 2 + w + 1], 0xC70000u); // 255 x 200 / 256
    EXPECT_EQ(pixels[0], 0u);
    // Pixels outside the target are left out.
    EXPECT_GT(DrawTextToDC(target, "aaaaaaaaaaaa", 30, 8, 0xFFFFFF, 0), 40);
}

} // namespace
