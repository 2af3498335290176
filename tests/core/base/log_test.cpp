#include "core/base/log.h"
#include "core/base/text.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <string>

namespace {
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        out.push_back(text.substr(pos, end - pos));
        pos = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
}
} // namespace

TEST(Log, LinesCarryAStampAndLoseColoursAndLength) {
    TempDir dir;
    FormatVersionText();
    ClearDebugLog();
    LogVersion();
    LogLine("^1red ^7white");
    LogLine(std::string(200, 'x').c_str());
    // Code page escapes go too (the colour restore "^8" becomes one); an
    // escaped caret stays one caret.
    LogLine("Could not load file : ^Lname^8 ^Jx 2^^3");
    auto lines = Lines(dir.Read("deb.log"));
    ASSERT_EQ(lines.size(), 4u);
    // "Mmm dd hh:mm:ss " then the text.
    for (const auto& l : lines) {
        ASSERT_GE(l.size(), 16u);
        EXPECT_EQ(l[3], ' ');
        EXPECT_EQ(l[6], ' ');
        EXPECT_EQ(l[9], ':');
        EXPECT_EQ(l[15], ' ');
    }
    EXPECT_EQ(lines[0].substr(16), "TVN : 0.5Z19");
    EXPECT_EQ(lines[1].substr(16), "red white");
    EXPECT_EQ(lines[2].substr(16), std::string(127, 'x'));
    EXPECT_EQ(lines[3].substr(16), "Could not load file : name x 2^3");
}

// The second log starts afresh with the version line and receives every line
// and the message lines; deb.log keeps every line whether or not it is set.
TEST(Log, SecondLogTakesTheLinesBesideDebLog) {
    TempDir dir;
    FormatVersionText();
    ClearDebugLog();
    dir.Write("mine.log", "old\n");
    StartSecondLog("mine.log");
    LogLine("one");
    LogMessageLine("shown");
    SetSecondLogName("");
    LogLine("two");
    LogMessageLine("not logged");
    auto mine = Lines(dir.Read("mine.log"));
    ASSERT_EQ(mine.size(), 3u);
    EXPECT_EQ(mine[0].substr(16), "TVN : 0.5Z19");
    EXPECT_EQ(mine[1].substr(16), "one");
    EXPECT_EQ(mine[2].substr(16), "shown");
    auto deb = Lines(dir.Read("deb.log"));
    ASSERT_EQ(deb.size(), 2u);
    EXPECT_EQ(deb[0].substr(16), "one");
    EXPECT_EQ(deb[1].substr(16), "two");
}

TEST(Text, CopyWithoutColours) {
    char out[16];
    CopyWithoutColours(out, "^1Red^8 x^^y", 16, -1);
    EXPECT_EQ(std::string(out, 16), std::string("Red^L x^^y\0\0\0\0\0\0", 16));
    // The output position where the input reached position 5 ("^8").
    EXPECT_EQ(CopyWithoutColours(out, "^1Red^8 x", 16, 5), 3);
    EXPECT_EQ(CopyWithoutColours(out, "^1Red", 16, 1), 0);
}

TEST(Text, BoundedCopyZeroFillsTheField) {
    char field[4] = {'q', 'q', 'q', 'q'};
    BoundedCopy(field, "abcdef", sizeof field);
    EXPECT_EQ(std::string(field, 4), std::string("abc\0", 4));
    BoundedCopy(field, "a", sizeof field);
    EXPECT_EQ(std::string(field, 4), std::string("a\0\0\0", 4));
}
