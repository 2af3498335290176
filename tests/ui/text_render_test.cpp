// Draws text with the generated character set into a hidden window's back
// buffer. Without a display the test skips. With TVN_TEXT_SHOT set to a path,
// the frame is also written there as a binary PPM image.
#include "platform/files.h"
#include "platform/render_states.h"
#include "render/batch.h"
#include "render/device.h"
#include "render/state_cache.h"
#include "render_window.h"
#include "support/ppm.h"
#include "ui/buttons.h"
#include "ui/charset.h"
#include "ui/glyph_cache.h"
#include "ui/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 800, kHeight = 600;

// Loads the generated character set; BeginScene opens a hidden window with
// its device and font textures and begins a cleared scene. Whatever was
// opened is closed after the test, also after a failed check.
class TextRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadCharacterSet(TVN_RUNTIME_DIR "/data/abc/tvn.abc"));
        loaded_ = true;
    }

    // Skips the test without a display.
    void BeginScene() {
        gpu_.Open(kWidth, kHeight);
        if (IsSkipped() || HasFatalFailure()) return;
        Set2DView(0, 0, 1, 1);
        DevBeginScene();
        begun_ = true;
        DevClear(0xFF000000, platform::gpu_flag::kClearTarget | platform::gpu_flag::kClearDepth);
        SetRenderStateCached(rs::kAlphaBlendEnable, 1);
    }

    // The queued text drawn and the frame read back (empty when it cannot be
    // read); with the environment variable shotVariable set, the frame is
    // also written there as a picture.
    std::vector<uint32_t> DrawnFrame(const char* shotVariable) {
        MarkTextQueue();
        FlushGlyphsFirstPass();
        FlushGlyphsSecondPass();
        FlushAllBatches();
        std::vector<uint32_t> pixels;
        if (!RenderDev.gpu->ReadPixels(RenderDev.backBufferSurface, pixels)) return {};
        if (const char* shot = std::getenv(shotVariable)) WritePpm(shot, kWidth, kHeight, pixels);
        return pixels;
    }

    void TearDown() override {
        if (begun_) DevEndScene();
        if (gpu_.window) ClearGlyphCaches();
        gpu_.Close();
        if (loaded_) FreeCharacterSet();
    }

private:
    RenderWindow gpu_;
    bool begun_ = false, loaded_ = false;
};

TEST_F(TextRenderTest, GeneratedCharacterSetDrawsColouredText) {
    BeginScene();
    if (IsSkipped() || HasFatalFailure()) return;

    DrawText("^1Red ^2green ^4blue ^7and ^9grey", -0.9f, -0.8f, 0.06f, 0.12f, 0, 0xFFA0A0A0,
             0xFFA0A0A0, kCursorNone, 0);
    DrawText("The quick brown fox: 1:23.45 ^^ caret", -0.9f, -0.5f, 0.05f, 0.1f, 0, 0xFFFFFFFF,
             0xFFFFFFFF, 3, 0);
    DrawText("\xC0\xE9\xF1\xFC\xDF \xA9 \x80 \xBF?", -0.9f, -0.25f, 0.05f, 0.1f, 0, 0xFFFFFF00,
             0xFFFFFF00, kCursorNone, 0);
    DrawText("^C\xC4\xEE\xF0\xEE\xE3\xE0 ^G\xC1\xE1\xE3\xEB ^E\xA9\xE8\xB9 ^J\x82\xA0", -0.9f, 0.0f,
             0.05f, 0.1f, 0, 0xFF80FFFF, 0xFF80FFFF, kCursorNone, 0);
    const std::vector<uint32_t> pixels = DrawnFrame("TVN_TEXT_SHOT");
    ASSERT_FALSE(pixels.empty());
    // The first line: red pixels in its first word, green ones after it, and
    // nothing above the line.
    int red = 0, green = 0, above = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            uint32_t p = pixels[size_t(y * kWidth + x)];
            if (y < 50) above += (p & 0xFFFFFF) != 0;
            if (y >= 55 && y < 95) {
                red += (p & 0xFFFFFF) == 0xFF0000;
                green += (p & 0xFFFFFF) == 0x00FF00;
            }
        }
    }
    EXPECT_GT(red, 100);
    EXPECT_GT(green, 100);
    EXPECT_EQ(above, 0);
}

// Japanese text draws with real glyphs from the glyph caches: three different
// characters give three different inked cells (a stand-in box would give the
// same cell three times).
TEST_F(TextRenderTest, JapaneseTextDrawsRealGlyphs) {
    constexpr int kJapanese = 4;
    if (Charset.codePages.size() <= size_t(kJapanese) || Charset.codePages[kJapanese].noFont)
        GTEST_SKIP() << "no Japanese outline font installed";
    BeginScene();
    if (IsSkipped() || HasFatalFailure()) return;

    // "day", "book", "word" in Shift-JIS, each in a cell of 200 x 150 pixels.
    const char* kanji[3] = {"\x93\xFA", "\x96\x7B", "\x8C\xEA"};
    for (int i = 0; i < 3; ++i)
        DrawText(kanji[i], -0.9f + 0.5f * float(i), -0.5f, 0.3f, 0.4f, 0, 0xFFFFFFFF, 0xFFFFFFFF,
                 kCursorNone, kJapanese);
    const std::vector<uint32_t> pixels = DrawnFrame("TVN_JAPANESE_SHOT");
    ASSERT_FALSE(pixels.empty());
    std::vector<bool> cells[3];
    int inked[3] = {};
    for (int i = 0; i < 3; ++i) {
        int left = 40 + 200 * i;
        for (int y = 100; y < 300; ++y) {
            for (int x = left; x < left + 180; ++x) {
                bool ink = (pixels[size_t(y * kWidth + x)] & 0xFF) > 128;
                cells[i].push_back(ink);
                inked[i] += ink;
            }
        }
    }
    int differing[3] = {};
    for (size_t k = 0; k < cells[0].size(); ++k) {
        differing[0] += cells[0][k] != cells[1][k];
        differing[1] += cells[1][k] != cells[2][k];
        differing[2] += cells[0][k] != cells[2][k];
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_GT(inked[i], 500) << i;
        EXPECT_GT(differing[i], 500) << i;
    }
}

// How wide the ink of a shape is near its top and near its bottom (design
// units, y up): an arrow pointing up is narrow at the top and wide at the
// bottom.
struct ShapeSpread {
    float top = 0, bottom = 0;
};
ShapeSpread SpreadOf(const CharacterShape& shape) {
    float low = 1e9f, high = -1e9f;
    for (const ShapePoint& p : shape.points) low = std::min(low, p.y), high = std::max(high, p.y);
    float band = (high - low) * 0.2f;
    float topMin = 1e9f, topMax = -1e9f, bottomMin = 1e9f, bottomMax = -1e9f;
    for (const ShapePoint& p : shape.points) {
        if (p.y >= high - band) topMin = std::min(topMin, p.x), topMax = std::max(topMax, p.x);
        if (p.y <= low + band)
            bottomMin = std::min(bottomMin, p.x), bottomMax = std::max(bottomMax, p.x);
    }
    return {topMax - topMin, bottomMax - bottomMin};
}

// The symbol page draws the interface's arrows: 0xB9 points up (scroll up,
// previous page), 0xBA down, and the g-force marks 123..127 (126 up, 127
// down) take the place of the Latin braces and bar; the replay bar's bytes
// 0xAD..0xAF, 0xB6 and 0xB7 draw its symbols, not the Latin hyphen, (R),
// macron, pilcrow and dot; every other byte draws as on the Latin page.
TEST_F(TextRenderTest, SymbolPageMapsItsArrowBytesToArrowShapes) {
    ASSERT_GT(Charset.codePages.size(), size_t(kSymbolCodePage));
    const CodePageRecord& latin = Charset.codePages[0];
    const CodePageRecord& symbols = Charset.codePages[size_t(kSymbolCodePage)];
    enum Points { Up, Down, Across };
    const struct {
        uint8_t byte;
        Points points;
    } arrows[] = {{0xB9, Up},     {0xBA, Down},   {123, Across},  {124, Across},
                  {125, Across},  {126, Up},      {127, Down},    {0xAD, Across},
                  {0xAE, Across}, {0xAF, Across}, {0xB6, Across}, {0xB7, Across}};
    for (const auto& a : arrows) {
        const CharacterEntry& e = symbols.Entry(a.byte);
        EXPECT_NE(e.shape, latin.Entry(a.byte).shape) << int(a.byte);
        EXPECT_NE(e.shape, kShapeLeadByte) << int(a.byte);
        ASSERT_LT(e.shape, kShapeCount);
        EXPECT_FALSE(Charset.shapes[e.shape].triangles.empty()) << int(a.byte);
        if (a.points == Across) continue;
        ShapeSpread spread = SpreadOf(Charset.shapes[e.shape]);
        const float narrow = a.points == Up ? spread.top : spread.bottom;
        const float wide = a.points == Up ? spread.bottom : spread.top;
        EXPECT_LT(narrow * 4, wide) << int(a.byte);
    }
    for (int b = 32; b < 256; ++b) {
        if (b == 0xB9 || b == 0xBA || (b >= 123 && b <= 127) || (b >= 0xAD && b <= 0xAF) ||
            b == 0xB6 || b == 0xB7)
            continue;
        EXPECT_EQ(symbols.Entry(uint8_t(b)).shape, latin.Entry(uint8_t(b)).shape) << b;
    }
}

// Drawn through the symbol page, the up arrow's ink widens downwards on the
// screen and the down arrow's narrows.
TEST_F(TextRenderTest, SymbolPageArrowsDrawPointingUpAndDown) {
    BeginScene();
    if (IsSkipped() || HasFatalFailure()) return;

    DrawText("\xB9", -0.5f, -0.5f, 0.3f, 0.6f, 0, 0xFFFFFFFF, 0xFFFFFFFF, kCursorNone,
             kSymbolCodePage);
    DrawText("\xBA", 0.2f, -0.5f, 0.3f, 0.6f, 0, 0xFFFFFFFF, 0xFFFFFFFF, kCursorNone,
             kSymbolCodePage);
    const std::vector<uint32_t> pixels = DrawnFrame("TVN_SYMBOL_SHOT");
    ASSERT_FALSE(pixels.empty());
    // Per arrow (left half, right half of the picture) the ink of each row.
    for (int arrow = 0; arrow < 2; ++arrow) {
        std::vector<int> widths;
        for (int y = 0; y < kHeight; ++y) {
            int ink = 0;
            for (int x = arrow * kWidth / 2; x < (arrow + 1) * kWidth / 2; ++x)
                ink += (pixels[size_t(y * kWidth + x)] & 0xFF) > 128;
            if (ink) widths.push_back(ink);
        }
        ASSERT_GT(widths.size(), size_t(20)) << arrow;
        const size_t fifth = widths.size() / 5;
        int top = 0, bottom = 0;
        for (size_t i = 0; i < fifth; ++i)
            top += widths[i], bottom += widths[widths.size() - 1 - i];
        if (arrow == 0)
            EXPECT_LT(top * 2, bottom) << "the up arrow";
        else
            EXPECT_GT(top, bottom * 2) << "the down arrow";
    }
}

// An underscore alone in small text gives ink at every height and every
// fraction of a pixel the text starts at (the smallest readable text is about
// 9 pixels high): one cell of the picture per case.
TEST_F(TextRenderTest, SmallTextAlwaysShowsItsUnderscore) {
    BeginScene();
    if (IsSkipped() || HasFatalFailure()) return;

    constexpr int kCellWidth = 50, kCellHeight = 40, kColumns = kWidth / kCellWidth;
    struct Case {
        float height;
        int quarterPixels;
    };
    std::vector<Case> cases;
    for (int h = 0; h <= 16; ++h)
        for (int q = 0; q < 4; ++q) cases.push_back({0.03f + 0.0025f * float(h), q});
    for (size_t i = 0; i < cases.size(); ++i) {
        float x = -1.0f + float(int(i) % kColumns * kCellWidth + 10) * 2.0f / kWidth;
        float y = -1.0f + (float(int(i) / kColumns * kCellHeight + 5) +
                           0.25f * float(cases[i].quarterPixels)) *
                              2.0f / kHeight;
        DrawText("_", x, y, cases[i].height * 0.5f, cases[i].height, 0, 0xFFFFFFFF, 0xFFFFFFFF,
                 kCursorNone, 0);
    }
    const std::vector<uint32_t> pixels = DrawnFrame("TVN_UNDERSCORE_SHOT");
    ASSERT_FALSE(pixels.empty());
    for (size_t i = 0; i < cases.size(); ++i) {
        int left = int(i) % kColumns * kCellWidth, top = int(i) / kColumns * kCellHeight;
        int ink = 0;
        for (int y = top; y < top + kCellHeight; ++y)
            for (int x = left; x < left + kCellWidth; ++x)
                ink += (pixels[size_t(y * kWidth + x)] & 0xFF) >= 64;
        EXPECT_GT(ink, 0) << "height " << cases[i].height << ", " << cases[i].quarterPixels
                          << " quarter pixels down";
    }
}

} // namespace
