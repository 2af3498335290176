#include "platform/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(Files, BackslashPathsResolveWithoutRegardToCase) {
    TempDir dir;
    dir.Write("Data/Skins/XRG_Default.JPG", "x");
    EXPECT_TRUE(FileExists("data\\skins\\xrg_default.jpg"));
    EXPECT_EQ(NativePath("DATA\\SKINS\\xrg_default.jpg"), "Data/Skins/XRG_Default.JPG");
    // A missing last element keeps its spelling below the matched folders.
    EXPECT_EQ(NativePath("data\\skins\\New.dds"), "Data/Skins/New.dds");
    EXPECT_FALSE(FileExists("data\\skins"));
    EXPECT_TRUE(IsDirectory("data\\SKINS"));
}

TEST(Files, ListFilesMatchesWildcardsWithoutCase) {
    TempDir dir;
    dir.Write("data/mpr/b.MPR", "1");
    dir.Write("data/mpr/A.mpr", "1");
    dir.Write("data/mpr/c.spr", "1");
    ASSERT_TRUE(MakeDirectory("data\\mpr\\sub.mpr"));
    EXPECT_EQ(ListFiles("data\\mpr\\*.mpr"), (std::vector<std::string>{"A.mpr", "b.MPR"}));
    EXPECT_EQ(ListFiles("data\\mpr\\*.mpr", true).size(), 3u);
    EXPECT_TRUE(ListFiles("data\\none\\*.*").empty());
}

TEST(Files, WildcardMatch) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.mpr", "x.MPR", true},
        {"*.mpr", "x.mprx", false},
        {"a?c", "ABC", true},
        {"a?c", "ac", false},
        {"*", "", true},
        {"%s_*.lyt", "%s_x.lyt", true},
        {"*_*.lyt", "AS_x.lyt", true},
        {"*_*.lyt", "ASx.lyt", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(Files, TextFilesReadAnyLineEnding) {
    TempDir dir;
    dir.Write("t.txt", "a\r\nb\rc\nd");
    std::string text;
    ASSERT_TRUE(ReadTextFile("T.TXT", text));
    EXPECT_EQ(text, "a\nb\nc\nd");
}

TEST(Files, WholeFileWritesReplaceAndCanBePrivate) {
    TempDir dir;
    ASSERT_TRUE(WriteWholeFile("secret.txt", "one", 3, true));
    ASSERT_TRUE(WriteWholeFile("SECRET.TXT", "two", 3, true));
    EXPECT_EQ(dir.Read("secret.txt"), "two");
    EXPECT_EQ(ListFiles("*").size(), 1u);
    EXPECT_TRUE(CreateNewFile("new.fl"));
    EXPECT_FALSE(CreateNewFile("new.fl"));
    int64_t minutes = 0;
    EXPECT_TRUE(FileTimeMinutes("new.fl", minutes));
    EXPECT_GT(minutes, 0);
}
