/*
 * Loads text pages from a real file and checks how they are split, wrapped, limited and drawn.
 * Open writes the contents and leaves the file open, so a second load continues where the first
 * one stopped. Width comes from a measuring hook that the fixture replaces, which lets line breaks
 * be worked out by counting characters. The hooks and the code page are global, so TearDown puts
 * them back for the tests that follow.
 */
#include "core/base/text.h"
#include "core/base/ui_hooks.h"
#include "platform/files.h"
#include "support/temp_dir.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Pages read from a file, with text measured one unit per character.
class TextPageTest : public testing::Test {
protected:
    void SetUp() override {
        Ui.measureText = [](const char* text, float size, int) { return strlen(text) * size; };
        TextPageInit(page, 1);
    }
    void TearDown() override {
        // The file is still null in a test that never called Open, and fclose must not get a null
        // pointer.
        if (file) fclose(file);
        Ui = UiHooks();
        TranslationCodePage = 0;
    }
    void Open(const std::string& contents) {
        dir.Write("page.txt", contents);
        file = platform::OpenFile("page.txt", "rb");
        ASSERT_TRUE(file);
    }
    // Width for lines of n characters at scale 1 (measured at 0.85 x scale).
    static float WidthFor(int n) { return (n - 0.5f) * 0.85f; }

    TempDir dir;
    FILE* file = nullptr;
    TextPage page;
};

std::vector<std::string>* errors = nullptr;

} // namespace

TEST_F(TextPageTest, PagesFollowEachOtherInOneFile) {
    Open("@header line\r\n\r\n\nfirst\r\nsecond\n\nfourth\n\\\nnext page\nmore\n");
    LoadTextPage(page, file, nullptr, 1.0f, 100.0f);
    EXPECT_STREQ(page.lines[0], "first");
    EXPECT_STREQ(page.lines[1], "second");
    EXPECT_STREQ(page.lines[2], "");
    EXPECT_STREQ(page.lines[3], "fourth");
    EXPECT_EQ(TextPageLineCount(page), 4);
    TextPageInit(page, 0);
    LoadTextPage(page, file, "Title", 1.0f, 100.0f);
    EXPECT_STREQ(page.lines[0], "Title");
    EXPECT_STREQ(page.lines[1], "next page");
    EXPECT_STREQ(page.lines[2], "more");
    EXPECT_EQ(TextPageLineCount(page), 3);
}

TEST_F(TextPageTest, LongLinesBreakAfterABlankInTheirLastQuarter) {
    Open("abcdefghijklmno pqrstu vw\n");
    // The width is 19.5 x 0.85 = 16.575. 19 characters measure 16.15 and 20 measure 17, so the
    // limit is passed at the 20th and the break goes back to the blank at index 15.
    LoadTextPage(page, file, nullptr, 1.0f, WidthFor(20));
    EXPECT_STREQ(page.lines[0], "abcdefghijklmno ");
    EXPECT_STREQ(page.lines[1], "pqrstu vw");
}

TEST_F(TextPageTest, LinesWithoutBreaksAreCutAt127Characters) {
    // Without a measuring hook only the length limit is left: 130 characters become 127 and 3. The
    // title is cut too, but its rest is dropped.
    Ui.measureText = nullptr;
    Open(std::string(130, 'x'));
    LoadTextPage(page, file, std::string(200, 't').c_str(), 1.0f, 1.0f);
    EXPECT_EQ(std::string(page.lines[0]), std::string(127, 't'));
    EXPECT_EQ(std::string(page.lines[1]), std::string(127, 'x'));
    EXPECT_EQ(std::string(page.lines[2]), std::string(3, 'x'));
}

TEST_F(TextPageTest, AFullPageEndsAtLine19) {
    std::string text;
    for (int i = 0; i < 25; ++i) text += "line " + std::to_string(i) + "\n";
    Open(text);
    LoadTextPage(page, file, nullptr, 1.0f, 100.0f);
    EXPECT_STREQ(page.lines[19], "line 19");
    EXPECT_EQ(TextPageLineCount(page), 20);
}

TEST_F(TextPageTest, ALeadByteWithoutItsTrailByteMovesToTheNextLine) {
    Ui.isLeadByte = [](int codePage, uint8_t b) { return codePage == 2 && b >= 0x81 && b <= 0x9F; };
    static std::vector<std::string> shown;
    shown.clear();
    errors = &shown;
    Ui.messageError = [](const char* text) { errors->push_back(text); };
    TranslationCodePage = 2;
    TextPageInit(page, 0);
    // The lead byte is the 20th character, where the line ends, so a cut there would part it from
    // its trail byte \x40.
    Open(std::string(18, 'x') + "\x01\x81\x40yz\n");
    LoadTextPage(page, file, nullptr, 1.0f, WidthFor(20));
    EXPECT_EQ(std::string(page.lines[0]), std::string(18, 'x') + "\x01");
    EXPECT_STREQ(page.lines[1], "\x81\x40yz");
    EXPECT_EQ(shown, std::vector<std::string>{"Invalid character"});
}

TEST_F(TextPageTest, LimitLinesAndDraw) {
    for (int i = 0; i < 6; ++i) strcpy(page.lines[i], i == 2 ? "" : "text");
    EXPECT_EQ(TextPageLimitLines(page, 4), 3);
    EXPECT_STREQ(page.lines[4], "");
    EXPECT_EQ(TextPageLineCount(page), 4);

    static std::vector<float> tops;
    tops.clear();
    Ui.addLabel = [](float left, float top, float right, float bottom, const char* text,
                     uint32_t colour, bool inCodePage) {
        EXPECT_EQ(left, -0.5f);
        EXPECT_EQ(right, 0.5f);
        EXPECT_FLOAT_EQ(bottom - top, 0.25f);
        EXPECT_EQ(colour, 0xFF00FF00u);
        EXPECT_TRUE(inCodePage);
        tops.push_back(top);
    };
    EXPECT_EQ(DrawTextPage(page, -0.5f, 0.5f, 0.0f, 0.25f, 0xFF00FF00u), 4);
    EXPECT_EQ(tops, (std::vector<float>{0.0f, 0.25f, 0.75f}));
}
