/*
 * Checks the small text helpers: names made ready for messages, colour and code page marks, number
 * parsing, and lap and clock texts. Most tests run a table of inputs through one function and
 * compare the result. The name functions read the global TranslationCodePage, which CodePageScope
 * sets for one block. Where a function fills a field of fixed size, all 8 bytes are compared, so
 * what stands after the ending zero counts too.
 */
#include "core/base/tagged_stream.h"
#include "core/base/text.h"
#include "core/base/ui_hooks.h"
#include "platform/files.h"
#include "support/temp_dir.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Undoes the digit-style shift of the time texts.
std::string Unshift(const char* text, int by) {
    std::string out(text);
    // Shifted digits lie above 127, where a plain char may be negative, so the byte is read as
    // unsigned first: 161 - 112 = 49, which is '1'.
    for (char& c : out) c = char(uint8_t(c) - by);
    return out;
}

// The destructor sets page 0 and not the earlier value, so two scopes must follow each other and
// not nest.
struct CodePageScope {
    explicit CodePageScope(int cp) { TranslationCodePage = cp; }
    ~CodePageScope() { TranslationCodePage = 0; }
};

} // namespace

TEST(Text, NamesForMessages) {
    struct Case {
        int codePage;
        const char* name;
        const char* expected;
    };
    // A ^8 inside a name becomes ^:, and a single caret left at the end is dropped, while pairs of
    // carets stay. On page 4 a byte above 127 or a backslash brings the prefix ^L; page 0 has no
    // prefix. Names are cut to 23 characters, and the prefix is added on top of that: the last
    // name loses its ^8 but no other character.
    const Case cases[] = {
        {0, "Bob^8x", "Bob^:x"},
        {0, "Bob^", "Bob"},
        {0, "^^Bob^^^", "^^Bob^^"},
        {0, "caf\xE9", "caf\xE9"},
        {4, "caf\xE9", "^Lcaf\xE9"},
        {4, "a\\b", "^La\\b"},
        {4, "^\xE9", "^L^\xE9"},
        {4, "plain^8", "plain^:"},
        {0, "abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrstuvw"},
        {4,
         "\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9"
         "\xE9\xE9^8",
         "^L\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9"
         "\xE9\xE9"},
    };
    for (const Case& c : cases) {
        CodePageScope scope(c.codePage);
        EXPECT_STREQ(NameForMessage(c.name), c.expected) << c.name;
    }
    CodePageScope scope(4);
    // The closing ^8 is added after the name's own ^8 was changed, so it stays as it is.
    EXPECT_STREQ(NameForMessageEnd("\xE9^8"), "^L\xE9^:^8");
}

TEST(Text, NameBuffersAlternate) {
    const char* first = NameForMessage("one");
    const char* second = NameForMessage("two");
    EXPECT_NE(first, second);
    EXPECT_STREQ(first, "one");
    EXPECT_STREQ(second, "two");
    // The third call writes over the first result, so a caller can hold two names at a time and no
    // more.
    EXPECT_EQ(NameForMessage("three"), first);
}

TEST(Text, CodePagePrefix) {
    EXPECT_EQ(HasSpecialCharacters("caf\xE9", 0), 0);
    EXPECT_EQ(HasSpecialCharacters("caf\xE9", 2), 1);
    EXPECT_EQ(HasSpecialCharacters("plain", 2), 0);
    char text[8] = "abcdef";
    PrefixCodePage(text, sizeof text, 3);
    EXPECT_STREQ(text, "abcdef");
    strcpy(text, "ab\\cdef");
    PrefixCodePage(text, sizeof text, 3);
    // The two prefix characters push "ef" out of the 8 bytes; the ending zero is kept.
    EXPECT_EQ(std::string(text, 8), std::string("^Bab\\cd\0", 8));
    strcpy(text, "xy");
    // The insert does not look for special characters, so even the plain "xy" gets its prefix.
    InsertCodePagePrefix(text, sizeof text, 9);
    EXPECT_STREQ(text, "^Kxy");
}

TEST(Text, CopyWithoutColoursEdges) {
    char out[8];
    // A text longer than the field still ends in a zero.
    CopyWithoutColours(out, "abcdefghijk", 8, -1);
    EXPECT_EQ(std::string(out, 8), std::string("abcdefg\0", 8));
    // A caret at the end of the text is kept; the input position at the end
    // maps to where the text ended.
    EXPECT_EQ(CopyWithoutColours(out, "^2ab^", 8, 5), 3);
    // The call before left letters in these bytes, so the zeros show that the whole rest of the
    // field is filled.
    EXPECT_EQ(std::string(out, 8), std::string("ab^\0\0\0\0\0", 8));
}

TEST(Text, WriteTextWithoutColours) {
    TempDir dir;
    TaggedStream w;
    CreateTaggedFile(w, nullptr, "t.bin", "TVNTXT", 1);
    WriteTextWithoutColours(w, "^3Ann^8!", 8);
    CloseTagged(w);
    std::vector<uint8_t> file;
    platform::ReadWholeFile("t.bin", file);
    // The text starts after the 8 bytes of the file's heading. ^3 is dropped but ^8 is written as
    // ^L, and two zeros fill the field: 3 + 2 + 1 + 2 = 8.
    EXPECT_EQ(std::string(file.begin() + 8, file.end()), std::string("Ann^L!\0\0", 8));
}

TEST(Text, SmallServices) {
    char out[16];
    // The limit of 5 counts characters read, quotes included, so the copy ends before the third
    // quote and "d" is not reached.
    EXPECT_EQ(CopyWithoutQuotes(out, "\"a\"bc\"d", 5), 3);
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(CopyWithoutQuotes(out, "xy", 10), 2);
    EXPECT_STREQ(out, "xy");

    const std::string chars = "\\/:*?\"<>|";
    const std::string letters = "dscaqtlrv";
    for (size_t i = 0; i < chars.size(); ++i) EXPECT_EQ(FileNameCharCode(chars[i]), letters[i]);
    EXPECT_EQ(FileNameCharCode('a'), 0);
    EXPECT_EQ(FileNameCharCode(0), 0);
    char name[] = "a:b/c|d";
    StripFileNameChars(name);
    EXPECT_STREQ(name, "abcd");

    EXPECT_EQ(StartsWithNoCase("Hello world", "hELLO"), 1);
    EXPECT_EQ(StartsWithNoCase("Hello", ""), 1);
    EXPECT_EQ(StartsWithNoCase("Hel", "hello"), 0);
    EXPECT_STREQ(PluralSuffix(0), "s");
    EXPECT_STREQ(PluralSuffix(1), "");
    EXPECT_STREQ(PluralSuffix(2), "s");

    char a[32] = "Alice", b[32] = "Bob";
    // The plate is the 8 bytes from offset 24 and need not end in a zero. The different names in
    // front of it do not matter.
    memcpy(a + 24, "AB12CD34", 8);
    memcpy(b + 24, "AB12CD34", 8);
    EXPECT_EQ(PlateDiffers(a, b), 0);
    b[31] = '5';
    EXPECT_EQ(PlateDiffers(a, b), 1);
    // Bytes after a zero inside the plate are not compared.
    memcpy(a + 24, "XY\0junk1", 8);
    memcpy(b + 24, "XY\0other", 8);
    EXPECT_EQ(PlateDiffers(a, b), 0);
}

TEST(Text, ParseNumbers) {
    struct IntCase {
        const char* text;
        int value;
    };
    const IntCase ints[] = {{"42", 42},
                            {"  -17x", -17},
                            {"+5", 5},
                            {"abc", 0},
                            {"", 0},
                            {"\t 9", 9},
                            {"99999999999", 2147483647},
                            {"-99999999999", -2147483647 - 1}};
    for (const IntCase& c : ints) EXPECT_EQ(ParseInt(c.text), c.value) << c.text;
    EXPECT_FLOAT_EQ(ParseFloat("1,5"), 1.5f);
    EXPECT_FLOAT_EQ(ParseFloat(" -2.25"), -2.25f);
    EXPECT_EQ(ParseFloat("none"), 0.0f);
    // Only the first 15 characters count.
    EXPECT_FLOAT_EQ(ParseFloat("0.0000000000001234"), 0.0000000000001f);
}

TEST(Text, LapTimes) {
    struct Case {
        const char* prefix;
        bool blank;
        int time;
        const char* expected;
    };
    // Times are in hundredths of a second: 6543 is 65.43 s, or 1:05.43. 359999 is the last time
    // without an hour part, and a negative time shows as zero.
    const Case cases[] = {
        {"", false, 6543, "1:05.43"},    {"", false, 372000, "1:02:00.00"},
        {"", false, -5, "0:00.00"},      {"Best", true, 6543, "Best 1:05.43"},
        {"", false, 359999, "59:59.99"}, {"", false, 0, "0:00.00"},
    };
    char out[32];
    for (const Case& c : cases) {
        FormatLapTime(out, sizeof out, c.prefix, c.blank, c.time, 0);
        EXPECT_STREQ(out, c.expected) << c.time;
    }
    FormatLapTime(out, sizeof out, "T", false, 6543, 2);
    // Style 2 moves every character up by 112, the prefix included.
    EXPECT_EQ(Unshift(out, 112), "T1:05.43");
    EXPECT_EQ(uint8_t(out[1]), '1' + 112);
    FormatLapTime(out, 5, "", false, 6543, 0);
    EXPECT_STREQ(out, "1:05");
}

TEST(Text, Clock) {
    char out[2][8];
    // With the flag set just the first clock turns to 12 hours: hour 0 shows as 12, and 15:30 as
    // 3:30 without a leading zero. The second clock stays at 24 hours.
    FormatClock(out, {0, 7, 23, 7}, true);
    EXPECT_EQ(Unshift(out[0], 112), "12:07");
    EXPECT_EQ(Unshift(out[1], 112), "23:07");
    FormatClock(out, {15, 30, 14, 30}, true);
    EXPECT_EQ(Unshift(out[0], 112), "3:30");
    FormatClock(out, {5, 3, 4, 3}, false);
    EXPECT_EQ(Unshift(out[0], 112), "05:03");
    EXPECT_EQ(Unshift(out[1], 112), "04:03");
}
