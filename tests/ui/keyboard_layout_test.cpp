// The keyboard code page from the keyboard's locale, typed text converted to
// it, and the announcement when it changes.
#include "platform/events.h"
#include "ui/charset.h"
#include "ui/keyboard_layout.h"
#include "ui/messages.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Follows a locale name to a Windows code page, and from there to the keyboard state that
// DescribeKeyboardLayout sets from the environment. KeyboardCodePage holds the program's own page
// index, not the Windows number: Japanese, 932, is 4 and simplified Chinese, 936, is 8. The
// environment, that index and the text conversion are shared by the whole process, so the fixture
// resets them around each test.
TEST(KeyboardLayout, LocalesGiveTheirAnsiCodePage) {
    struct Case {
        const char* locale;
        int codePage;
    } cases[] = {
        {"", 1252},           {"en_GB.UTF-8", 1252}, {"ja_JP.UTF-8", 932},  {"zh_CN.UTF-8", 936},
        {"zh_TW.UTF-8", 950}, {"zh_HK", 950},        {"ko_KR.EUC-KR", 949}, {"ru_RU", 1251},
        {"el_GR@euro", 1253}, {"tr_TR", 1254},       {"pl_PL", 1250},       {"lt_LT", 1257},
        {"zha_CN", 1252},     {"sr_RS@latin", 1251}, {"de", 1252},
    };
    // The country can decide, as with zh_CN and zh_TW, while an encoding or @ suffix changes
    // nothing. "zha_CN" must not match as "zh", so it gets the default 1252.
    for (const Case& c : cases) EXPECT_EQ(AnsiCodePageOfLocale(c.locale), c.codePage) << c.locale;
}

class KeyboardCodePageTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        ASSERT_TRUE(LoadCharacterSet(TVN_RUNTIME_DIR "/data/abc/tvn.abc"));
        KeyboardCodePage = 0;
        // Copied at once, because a later setenv may invalidate the pointer getenv returned. An
        // unset variable is kept as an empty string.
        saved = getenv("LC_ALL") ? getenv("LC_ALL") : "";
        savedModifiers = getenv("XMODIFIERS") ? getenv("XMODIFIERS") : "";
    }
    void TearDown() override {
        // The locale goes back first, since DescribeKeyboardLayout reads it; the index and
        // conversion are then forced to the Western defaults, whatever the locale gives.
        Use(saved.c_str());
        setenv("XMODIFIERS", savedModifiers.c_str(), 1);
        DescribeKeyboardLayout(0);
        KeyboardCodePage = 0;
        platform::SetTextInputCodePage(1252);
        FreeCharacterSet();
    }
    // LC_ALL overrides the other locale variables; an empty name removes it.
    static void Use(const char* locale) {
        if (locale[0])
            setenv("LC_ALL", locale, 1);
        else
            unsetenv("LC_ALL");
    }
    std::string saved, savedModifiers;
};

TEST_F(KeyboardCodePageTest, AJapaneseKeyboardTypesShiftJisAndIsAnnouncedOnce) {
    Use("ja_JP.UTF-8");
    DescribeKeyboardLayout(1);
    EXPECT_EQ(KeyboardCodePage, 4);
    ASSERT_EQ(Messages.count, 1);
    EXPECT_STREQ(Messages.current[0].text, "Keyboard : Japanese");
    uint8_t bytes[2] = {};
    // Two bytes come out only because the call above switched the conversion to Shift-JIS.
    ASSERT_EQ(platform::CodePointToCodePage(0x65E5, bytes), 2); // the kanji for "day"
    EXPECT_EQ(bytes[0], 0x93);
    EXPECT_EQ(bytes[1], 0xFA);
    // Another layout of the same code page says nothing.
    Use("ja_JP.eucJP");
    DescribeKeyboardLayout(1);
    EXPECT_EQ(Messages.count, 1);
    EXPECT_FALSE(KeyboardLayout.imeLayout);
}

TEST_F(KeyboardCodePageTest, AChineseKeyboardNamesItsInputMethod) {
    setenv("XMODIFIERS", "@im=fcitx", 1);
    Use("zh_CN.UTF-8");
    DescribeKeyboardLayout(0);
    EXPECT_EQ(KeyboardCodePage, 8);
    EXPECT_EQ(Messages.count, 0); // without the flag only the log hears of it
    EXPECT_TRUE(KeyboardLayout.imeLayout);
    EXPECT_STREQ(KeyboardLayout.name, "fcitx");
    EXPECT_EQ(KeyboardLayout.showTime, 3000);
    // XMODIFIERS still names fcitx here, so the locale alone turns the input method state off.
    Use("en_US.UTF-8");
    DescribeKeyboardLayout(0);
    EXPECT_EQ(KeyboardCodePage, 0);
    EXPECT_FALSE(KeyboardLayout.imeLayout);
    EXPECT_EQ(KeyboardLayout.showTime, 0);
}

} // namespace
