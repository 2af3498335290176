/*
 * These tests build a small valid character set in memory, change one thing, write it to a file
 * and load it through LoadCharacterSet. They then check the result and the global Charset, or the
 * code page functions that read it. Loading has to come before any code page or escape letter is
 * looked up. As the loaded set is global, the fixture frees it after each test.
 */
#include "charset_fixture.h"

#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "support/temp_dir.h"
#include "ui/ui.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

class CharsetTest : public ::testing::Test {
protected:
    void TearDown() override { FreeCharacterSet(); }
    bool Load(const TestCharset& set) {
        // A failed write is reported here, so it cannot pass for the refusal a test expects from
        // the loader.
        EXPECT_TRUE(set.Write("set.abc"));
        return LoadCharacterSet("set.abc");
    }
    // Files are named without a folder and dir.Read finds them again, so TempDir must make its
    // folder the current one while it lives.
    TempDir dir;
};

TEST_F(CharsetTest, VersionsOtherThan251AreRefused) {
    TestCharset set = TestCharset::Simple();
    // One below and one above 251, so neither older nor newer files get through.
    set.version = 250;
    EXPECT_FALSE(Load(set));
    set.version = 252;
    EXPECT_FALSE(Load(set));
    set.version = 251;
    EXPECT_TRUE(Load(set));
    EXPECT_FALSE(LoadCharacterSet("missing.abc"));
}

TEST_F(CharsetTest, MissingShapesAreEmptyAndAdvanceLikeTheirRange) {
    TestCharset set = TestCharset::Simple();
    // Shapes 96 to 99 are now in the file without points, and 100 to 543 are not in it at all.
    set.shapes.resize(100);
    // Shape 95 supplies the advance for the empty shapes after it.
    set.shapes[95].points = {{4.5f, 1}};
    set.shapes[3].points.clear();
    ASSERT_TRUE(Load(set));
    // An emptied shape below 95 advances by 1 and does not take the 4.5 of shape 95.
    EXPECT_FLOAT_EQ(Charset.shapes[3].advance, 1.0f);
    EXPECT_FLOAT_EQ(Charset.shapes[96].advance, 4.5f);
    // 543 is the last shape number; with 96 above, this checks both ends of the range that follows
    // shape 95.
    EXPECT_FLOAT_EQ(Charset.shapes[543].advance, 4.5f);
    EXPECT_EQ(Charset.shapes[95].pixelWidth, 6); // 9 x 4.5 / 7 = 5.79
}

TEST_F(CharsetTest, OutOfRangeIndicesAndPointsRefuseTheFile) {
    // spoil makes one change to a set that loads, so a refusal must come from that change. The
    // lambdas capture nothing, which lets them convert to a plain function pointer.
    struct Case {
        const char* name;
        void (*spoil)(TestCharset&);
    };
    const Case cases[] = {
        {"triangle point",
         [](TestCharset& s) {
             // The shape has one point, so index 1 is just past the end.
             s.shapes[5].triangles = {{{0, 0, 1}, 0}};
         }},
        {"shape number", [](TestCharset& s) { s.codePages[0].entries[10].shape = 544; }},
        {"page index",
         [](TestCharset& s) {
             s.codePages[0].entries[200].flags = kLeadBytePage;
             // With the lead byte flag, shape is an index into dbPages. One page exists, so 1 is
             // the first bad index.
             s.codePages[0].entries[200].shape = 1;
             s.dbPages.resize(1);
         }},
        {"shape count", [](TestCharset& s) { s.shapes.resize(545); }},
        // A point this far out once stalled the rasteriser for minutes.
        {"far point",
         [](TestCharset& s) {
             s.shapes[5].points = {{3, 0}, {0, -3.0e7f}};
         }},
        {"point not a number",
         [](TestCharset& s) {
             s.shapes[5].points = {{std::nanf(""), 1}};
         }},
        {"infinite point",
         [](TestCharset& s) {
             s.shapes[5].points = {{1, -INFINITY}};
         }},
        {"stroke angle not a number",
         [](TestCharset& s) {
             CharacterShape& shape = s.shapes[5];
             shape.points = {{1, 1}, {2, 2}};
             // The segment joins two existing points, which leaves the angle as the sole reason to
             // refuse.
             shape.segments = {{0, 1, {}, 0}};
             CurvedStroke c{};
             c.angles[1][0] = INFINITY;
             shape.strokes = {c};
         }},
    };
    for (const Case& c : cases) {
        TestCharset set = TestCharset::Simple();
        c.spoil(set);
        EXPECT_FALSE(Load(set)) << c.name;
        // A refusal must not leave code pages of a half-read file behind.
        EXPECT_TRUE(Charset.codePages.empty()) << c.name;
    }
}

TEST_F(CharsetTest, TruncatedFileIsRefused) {
    TestCharset set = TestCharset::Simple();
    ASSERT_TRUE(set.Write("set.abc"));
    std::string bytes = dir.Read("set.abc");
    // The cuts fall near the start, in the middle and one byte before the end, so the check cannot
    // rest on the beginning of the file.
    for (size_t keep : {size_t(20), bytes.size() / 2, bytes.size() - 1}) {
        dir.Write("cut.abc", bytes.substr(0, keep));
        EXPECT_FALSE(LoadCharacterSet("cut.abc")) << keep;
    }
}

TEST_F(CharsetTest, CodePagesBeyondTenAreSelectedOnlyByIndex) {
    TestCharset set = TestCharset::Simple();
    for (int i = 1; i < 12; ++i) {
        set.codePages.push_back(set.codePages[0]);
        set.codePages.back().number = uint16_t(1000 + i);
    }
    // Two pages share number 1253, so the lookup by number below has to choose; it takes the lower
    // index, 6.
    set.codePages[6].number = 1253;
    set.codePages[11].number = 1253;
    ASSERT_TRUE(Load(set));
    SelectCodePage(11);
    EXPECT_EQ(CurrentCodePageIndex(), 11);
    // Twelve pages have indices 0 to 11; 12 is out of range and selects page 0.
    SelectCodePage(12);
    EXPECT_EQ(CurrentCodePageIndex(), 0);

    ResetUiTexts();
    UiTexts[TX_tx_codepage] = "1253";
    SetTranslationCodePage();
    EXPECT_EQ(TranslationCodePage, 6);
    UiTexts[TX_tx_codepage] = "1011";
    SetTranslationCodePage();
    EXPECT_EQ(TranslationCodePage, 0);
    // The texts are global, so the changed code page must not reach later tests.
    ResetUiTexts();
}

// A page drawn from the set's own shapes needs no font: a language of its
// code page is available. A double-byte page waits for its script's font.
TEST_F(CharsetTest, OnlyDoubleBytePagesWaitForAFont) {
    TestCharset set = TestCharset::Simple();
    set.codePages.push_back(set.codePages[0]);
    set.codePages[1].number = 932;
    // Entries start at byte 32, hence the subtraction. 0x81 is a lead byte in code page 932, and
    // the 0 below is then a page index, not a shape.
    set.codePages[1].entries[0x81 - 32].flags = kLeadBytePage;
    set.codePages[1].entries[0x81 - 32].shape = 0;
    set.dbPages.resize(1);
    ASSERT_TRUE(Load(set));
    EXPECT_FALSE(CodePageWithoutFont(1252));
    EXPECT_TRUE(CodePageWithoutFont(932));
}

TEST_F(CharsetTest, EscapeLetters) {
    ASSERT_TRUE(Load(TestCharset::Simple()));
    int index = -1;
    // G delivers its result through the index; the letters below return a character and accept a
    // null pointer.
    EXPECT_EQ(ResolveEscapeLetter('G', &index), 0);
    EXPECT_EQ(index, 0); // only one record: corrected to 0
    EXPECT_EQ(ResolveEscapeLetter('d', nullptr), '\\');
    EXPECT_EQ(ResolveEscapeLetter('t', nullptr), '"');
    EXPECT_EQ(ResolveEscapeLetter('^', nullptr), '^');
    EXPECT_EQ(ResolveEscapeLetter('x', nullptr), 'x');
}

} // namespace
