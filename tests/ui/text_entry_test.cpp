#include "core/base/command_origin.h"
#include "core/base/config.h"
#include "platform/clipboard.h"
#include "ui/charset.h"
#include "ui/dialogs.h"
#include "ui/input_method.h"
#include "ui/text_entry.h"
#include "ui/toolkit_services.h"
#include "ui_fixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kJapanese = 4, kCyrillic = 5;

// Ten code pages: every byte its own shape, except that the Japanese page
// has lead bytes 0x81..0x9F and the Cyrillic page other shapes from 0xC0 up.
class TextEntryTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        Charset.codePages.assign(kLetteredCodePages, CodePageRecord{});
        for (auto& page : Charset.codePages)
            for (int b = 32; b < 256; ++b) page.entries[b - 32].shape = uint16_t(b - 32);
        for (int b = 0x81; b <= 0x9F; ++b)
            Charset.codePages[kJapanese].entries[b - 32].flags = kLeadBytePage;
        for (int b = 0xC0; b < 256; ++b)
            Charset.codePages[kCyrillic].entries[b - 32].shape = uint16_t(300 + b - 0xC0);
        KeyboardCodePage = 0;
    }
    void TearDown() override {
        Charset.codePages.clear();
        KeyboardCodePage = 0;
        Input.ctrlHeld = false;
    }
    static void Keys(const std::vector<int>& keys) {
        for (int k : keys) {
            // Negative: the key with Ctrl held.
            Input.ctrlHeld = k < 0;
            TextInputKey(k < 0 ? -k : k);
        }
        Input.ctrlHeld = false;
    }
    static void Type(const char* text) {
        for (const char* p = text; *p; ++p) TextInputKey(uint8_t(*p));
    }
    static std::string Text() { return TextEntry.text; }
};

TEST_F(TextEntryTest, KeysEditTheLine) {
    struct Case {
        const char* initial; ///< protected whole; null: empty line
        const char* typed;
        std::vector<int> keys;
        const char* text;
        int cursor;
    };
    const Case cases[] = {
        {nullptr, "abc", {}, "abc", 3},
        {nullptr, "abc", {KeyCodeLeft, KeyCodeLeft, 'X'}, "aXbc", 2},
        {nullptr, "abc", {KeyCodeHome, KeyCodeDelete, KeyCodeEnd, 8}, "b", 1},
        // The protected prefix: no deleting into it, Home stops at it, no
        // leading space after it.
        {"/", "", {8, 8, ' ', 'k'}, "/k", 2},
        {"/", "ab", {KeyCodeHome, 8, KeyCodeLeft}, "/ab", 1},
        // Word moves and word deletes.
        {nullptr, "one two three", {-KeyCodeLeft}, "one two three", 8},
        {nullptr, "one two three", {-KeyCodeLeft, -KeyCodeLeft}, "one two three", 4},
        {nullptr, "one two three", {KeyCodeHome, -KeyCodeRight}, "one two three", 4},
        {nullptr, "one two three", {-8}, "one two ", 8},
        {nullptr, "one two three", {KeyCodeHome, -KeyCodeDelete}, "two three", 0},
        {"/x ", "ab", {-8, -8}, "/x ", 3},
        // Colour keys: a digit with Ctrl sets the typing colour, 8 the default;
        // spaces carry no colour escape.
        {nullptr, "", {-'1', 'a', ' ', 'b', -'8', 'c'}, "^1a b^9c", 4},
        {nullptr, "", {-0x64, 'a'}, "^4a", 1},
        {nullptr, "a^b", {}, "a^^b", 3},
        // Control characters type nothing.
        {nullptr, "a\x01\x1f", {}, "a", 1},
    };
    for (const Case& c : cases) {
        ResetTextInput(kEntrySize, c.initial, -1, EntryOrdinary);
        Type(c.typed);
        Keys(c.keys);
        EXPECT_EQ(Text(), c.text) << c.typed;
        EXPECT_EQ(TextEntry.cursor, c.cursor) << c.typed;
    }
}

TEST_F(TextEntryTest, LengthLimits) {
    struct Case {
        int maximum;
        const char* start;
        int bytes; ///< built length after typing as much as possible
    };
    const Case cases[] = {
        {kEntrySize, "/", kCommandBytes}, // commands stay within 63 bytes
        {kEntrySize, "/me ", kEntrySize - 1},
        {kEntrySize, "/ME ", kEntrySize - 1},
        {kEntrySize, "", kEntrySize - 1},
        {40, "/", 39}, // short lines are not held to the command limit
    };
    for (const Case& c : cases) {
        ResetTextInput(c.maximum, nullptr, 0, EntryOrdinary);
        Type(c.start);
        for (int i = 0; i < 120; ++i) TypeChar('x');
        EXPECT_EQ(int(Text().size()), c.bytes) << c.start;
        std::string before = Text();
        EXPECT_EQ(InsertChar('y', 0, 0, 8), 0) << c.start;
        EXPECT_EQ(Text(), before);
        EXPECT_EQ(TextEntry.freeBytes, c.maximum - 1 - c.bytes);
    }
    // Escapes count: a coloured line is full sooner.
    ResetTextInput(8, nullptr, 0, EntryOrdinary);
    Keys({-'2'});
    Type("abcdefgh");
    EXPECT_EQ(Text(), "^2abcde");
}

TEST_F(TextEntryTest, DoubleByteCharactersStayWhole) {
    KeyboardCodePage = kJapanese;
    ResetTextInput(kEntrySize, nullptr, 0, EntryOrdinary);
    Type("a\x82\xA0"
         "b");
    EXPECT_EQ(TextEntry.count, 3);
    EXPECT_EQ(TextEntry.chars[1].byte, 0x82);
    EXPECT_EQ(TextEntry.chars[1].trail, 0xA0);
    EXPECT_EQ(Text(), "a^J\x82\xA0"
                      "b");
    // Backspace removes the pair at once.
    Keys({KeyCodeLeft, 8});
    EXPECT_EQ(Text(), "ab");

    // A pair that would not fit whole is refused; the text keeps no half.
    ResetTextInput(6, nullptr, 0, EntryOrdinary);
    Type("ab");
    Type("\x82\xA0"); // "a b ^J lead trail" is 6 bytes, one too many
    EXPECT_EQ(Text(), "ab");
    EXPECT_EQ(TextEntry.count, 2);
    EXPECT_EQ(TextEntry.pendingLead, 0);

    // A single-byte line refuses lead bytes; the trail byte then types as
    // itself.
    ResetTextInput(kEntrySize, nullptr, 0, EntrySingleByte);
    Type("\x82");
    EXPECT_EQ(TextEntry.count, 0);
    EXPECT_EQ(TextEntry.pendingLead, 0);
}

TEST_F(TextEntryTest, CodePageEscapesOnlyWhereTheByteDiffers) {
    ResetTextInput(kEntrySize, nullptr, 0, EntryOrdinary);
    InsertChar('a', 0, 0, 8);
    InsertChar('b', 0, kCyrillic, 8);  // same shape in both: no switch
    InsertChar(0xC0, 0, kCyrillic, 8); // differs: switch
    InsertChar(0xC1, 0, kCyrillic, 8); // already switched
    EXPECT_EQ(Text(), "ab^C\xC0\xC1");
    // Parsing the built text gives the same characters back.
    EntryChar chars[kEntrySize];
    ASSERT_EQ(ParseEscapedText(chars, nullptr, TextEntry.text, 0), 4);
    EXPECT_EQ(chars[2].codePage, kCyrillic);
    EXPECT_EQ(chars[2].byte, 0xC0);
}

TEST_F(TextEntryTest, FileNameKind) {
    ResetTextInput(kEntrySize, nullptr, 0, EntryFileName);
    Type(".a:b*");
    EXPECT_EQ(Text(), "a^cb^a");
    ResetTextInput(kEntrySize, " .x. ", 0, EntryFileName);
    TrimTextInput();
    EXPECT_EQ(Text(), "x.");
    EXPECT_EQ(TextEntry.cursor, 2);
}

TEST_F(TextEntryTest, CopyAndPasteKeepColoursOfOwnCopies) {
    ResetTextInput(kEntrySize, nullptr, 0, EntryOrdinary);
    Keys({-'1'});
    Type("red");
    Keys({-'8'});
    Type(" x");
    ASSERT_EQ(Text(), "^1red ^9x");
    Keys({KeyCodeCopy});
    ResetTextInput(kEntrySize, nullptr, 0, EntryOrdinary);
    Keys({-'4', KeyCodePaste});
    EXPECT_EQ(Text(), "^1red ^9x");

    // The same bytes from elsewhere type in the current colour.
    ASSERT_TRUE(platform::SetClipboardBytes("other"));
    ResetTextInput(kEntrySize, nullptr, 0, EntryOrdinary);
    Keys({-'4', KeyCodePaste});
    EXPECT_EQ(Text(), "^4other");
}

TEST_F(TextEntryTest, ParseAndMatchNames) {
    struct Case {
        const char* text;
        const char* plain;
        int count;
    };
    const Case cases[] = {
        {"^1Al^9ex", "Alex", 4},
        {"a^^b", "a^b", 3},
        {"^s^v", "/|", 2},
        {"x\x01y", "xy", 2},
        {"^Ja\x82", "a", 1}, // a lead byte without its trail is dropped
        {"^J\x82\xA0z", "\x82\xA0z", 2},
        {"end^", "end^", 4},
    };
    for (const Case& c : cases) {
        char plain[kEntrySize];
        EXPECT_EQ(ParseEscapedText(nullptr, plain, c.text, 0), c.count) << c.text;
        EXPECT_STREQ(plain, c.plain) << c.text;
    }
    NormaliseForMatch("^3Max^8 Power");
    EXPECT_EQ(MatchesName("max power"), 1);
    EXPECT_EQ(MatchesName("^1MAX ^2POWER"), 1);
    EXPECT_EQ(MatchesName("Max Powers"), 0);
}

TEST_F(TextEntryTest, ResetReturnsAndProtects) {
    EXPECT_EQ(ResetTextInput(50, nullptr, 0, EntryOrdinary), 0);
    EXPECT_EQ(TextEntry.freeBytes, 49);
    EXPECT_EQ(ResetTextInput(50, "abc", 1, EntryOrdinary), 49);
    EXPECT_EQ(TextEntry.protectedLength, 1);
    EXPECT_EQ(ResetTextInput(50, "abc", -1, EntryOrdinary), -1);
    EXPECT_EQ(TextEntry.protectedLength, 3);
    EXPECT_EQ(TextEntry.cursor, 3);
}

TEST_F(TextEntryTest, CompositionLongerThanTheRoomIsStillShown) {
    ResetTextInput(4, nullptr, 0, EntryOrdinary);
    UpdateComposition("abcdef", 2);
    EXPECT_TRUE(Ime.composing);
    EXPECT_STREQ(Ime.composition, "abcdef");
    EXPECT_EQ(Ime.cursor, 2);
    UpdateComposition("", 0);
    EXPECT_FALSE(Ime.composing);
}

// The chat line on a screen: "T" opens it, typed characters appear, Enter
// hands the line to the command handler as a local line, Escape closes it
// unsent.
std::vector<std::string> handedLines;

TEST_F(TextEntryTest, ChatLineOnAScreen) {
    handedLines.clear();
    Toolkit.runCommand = [](const char* text, int quiet, int origin) {
        EXPECT_EQ(quiet, 0);
        EXPECT_EQ(origin, OriginLocal);
        handedLines.push_back(text);
    };
    StartMode.graphics = true;
    std::snprintf(Player.name, sizeof Player.name, "Kim");
    Screen parent;
    InitScreen(&parent, nullptr, nullptr, ScreenDefaultKey, ScreenDefaultMouse, nullptr, 1);
    ShowScreen(&parent);

    ScreenDefaultKey(&parent, 'T');
    ASSERT_NE(parent.child, nullptr);
    Screen* chat = Input.screen;
    ASSERT_EQ(chat, parent.child);
    for (const char* p = "hello"; *p; ++p) chat->key(chat, *p);
    EXPECT_EQ(Text(), "hello");
    chat->key(chat, 13);
    EXPECT_EQ(Input.screen, &parent);
    RunScreenChild(&parent);
    EXPECT_EQ(parent.child, nullptr);
    EXPECT_EQ(handedLines, (std::vector<std::string>{"hello"}));
    EXPECT_EQ(TextEntry.freeBytes, 0); // no entry line open

    ScreenDefaultKey(&parent, 'T');
    chat = Input.screen;
    chat->key(chat, 'z');
    chat->key(chat, 27);
    RunScreenChild(&parent);
    EXPECT_EQ(handedLines.size(), 1u);

    // "/" opens the line with the slash protected.
    ScreenDefaultKey(&parent, 191);
    chat = Input.screen;
    chat->key(chat, 8);
    EXPECT_EQ(Text(), "/");
    chat->key(chat, 27);
    RunScreenChild(&parent);
    Toolkit.runCommand = nullptr;
}

} // namespace
