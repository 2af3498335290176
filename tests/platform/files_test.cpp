/*
 * Exercises the platform file layer against a real directory on disk, from path lookup through
 * reading and writing to renaming. Tests that touch the disk create a TempDir first and then use
 * relative names, so that object has to exist before the first call. Files are usually laid down
 * through it in one spelling and reached through the layer in another, with backslashes or
 * different case. Failure cases also check what is left behind, such as buffers and neighbouring
 * files.
 */
#include "platform/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

TEST(Files, BackslashPathsResolveWithoutRegardToCase) {
    TempDir dir;
    dir.Write("Data/Skins/XRG_Default.JPG", "x");
    EXPECT_TRUE(FileExists("data\\skins\\xrg_default.jpg"));
    EXPECT_EQ(NativePath("DATA\\SKINS\\xrg_default.jpg"), "Data/Skins/XRG_Default.JPG");
    // A missing last element keeps its spelling below the matched folders.
    EXPECT_EQ(NativePath("data\\skins\\New.dds"), "Data/Skins/New.dds");
    // A folder is not a file here: the path resolves, as the IsDirectory check shows, yet
    // FileExists answers false.
    EXPECT_FALSE(FileExists("data\\skins"));
    EXPECT_TRUE(IsDirectory("data\\SKINS"));
}

TEST(Files, ListFilesMatchesWildcardsWithoutCase) {
    TempDir dir;
    dir.Write("data/mpr/b.MPR", "1");
    dir.Write("data/mpr/A.mpr", "1");
    dir.Write("data/mpr/c.spr", "1");
    // This folder also matches *.mpr. It is left out by default and counted only when the second
    // argument is true: two files plus one folder gives 3.
    ASSERT_TRUE(MakeDirectory("data\\mpr\\sub.mpr"));
    EXPECT_EQ(ListFiles("data\\mpr\\*.mpr"), (std::vector<std::string>{"A.mpr", "b.MPR"}));
    EXPECT_EQ(ListFiles("data\\mpr\\*.mpr", true).size(), 3u);
    EXPECT_TRUE(ListFiles("data\\none\\*.*").empty());
}

// A ? takes exactly one character, so a?c refuses ac, while * may take none. The percent sign has
// no special meaning, and the underscore in *_*.lyt must be present.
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
    // The pair \r\n has to collapse into one break; converting each character separately would
    // give an empty line between a and b.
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
    // One entry proves that the second spelling replaced the first file and that no temporary file
    // stayed behind.
    EXPECT_EQ(ListFiles("*").size(), 1u);
    EXPECT_TRUE(CreateNewFile("new.fl"));
    EXPECT_FALSE(CreateNewFile("new.fl"));
    int64_t minutes = 0;
    EXPECT_TRUE(FileTimeMinutes("new.fl", minutes));
    EXPECT_GT(minutes, 0);
}

TEST(Files, OnlyRegularFilesOpen) {
    TempDir dir;
    ASSERT_EQ(mkfifo("pipe", 0600), 0);
    ASSERT_TRUE(MakeDirectory("folder"));
    std::vector<uint8_t> bytes;
    std::string text;
    for (const char* name : {"pipe", "folder"}) {
        SCOPED_TRACE(name);
        // Each returns at once; a FIFO opened the ordinary way waits for a peer.
        for (const char* mode : {"rb", "wb", "ab"}) EXPECT_EQ(OpenFile(name, mode), nullptr);
        EXPECT_FALSE(ReadWholeFile(name, bytes));
        EXPECT_FALSE(ReadTextFile(name, text));
    }
    dir.Write("plain.txt", "x");
    FILE* f = OpenFile("plain.txt", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fgetc(f), 'x');
    fclose(f);
}

TEST(Files, AFileOverItsLimitIsNotRead) {
    TempDir dir;
    dir.Write("ten.bin", "0123456789");
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(ReadWholeFile("ten.bin", bytes, 10));
    EXPECT_EQ(bytes.size(), 10u);
    // The limit is inclusive: 10 bytes pass at 10 and fail at 9. The vector still holds the
    // earlier read, so the next check shows that a refusal empties it.
    EXPECT_FALSE(ReadWholeFile("ten.bin", bytes, 9));
    EXPECT_TRUE(bytes.empty());
    std::string text;
    EXPECT_FALSE(ReadTextFile("ten.bin", text, 9));
    EXPECT_TRUE(ReadTextFile("ten.bin", text, 10));
}

TEST(Files, TheWholeFileWriterNeverWritesThroughALink) {
    TempDir dir;
    dir.Write("victim", "untouched");
    // The link occupies the target's name plus .tmp. A writer that opened that name and followed
    // it would put the settings into victim.
    ASSERT_EQ(symlink("victim", "cfg.txt.tmp"), 0);
    ASSERT_TRUE(WriteWholeFile("cfg.txt", "settings", 8, true));
    EXPECT_EQ(dir.Read("victim"), "untouched");
    EXPECT_EQ(dir.Read("cfg.txt"), "settings");
    struct stat st;
    // lstat does not follow links, so a cfg.txt that was itself a link would fail the regular file
    // check.
    ASSERT_EQ(lstat("cfg.txt", &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Files, ARenameNeverReplacesOrLosesAFile) {
    TempDir dir;
    dir.Write("data/spr/a.spr", "first");
    dir.Write("data/spr/b.spr", "second");
    // The marker keeps a file that can't be read distinct from one with the wrong contents.
    auto text = [](const char* path) {
        std::string t;
        return ReadTextFile(path, t) ? t : std::string("(none)");
    };
    // An existing target, also one spelt in another case, is refused and
    // both files stay as they were.
    for (const char* target : {"data\\spr\\b.spr", "data\\spr\\B.SPR"}) {
        EXPECT_FALSE(RenameFile("data\\spr\\a.spr", target)) << target;
        EXPECT_EQ(text("data/spr/a.spr"), "first");
        EXPECT_EQ(text("data/spr/b.spr"), "second");
    }
    // A missing source must fail without creating the target.
    EXPECT_FALSE(RenameFile("data\\spr\\none.spr", "data\\spr\\c.spr"));
    EXPECT_FALSE(FileExists("data\\spr\\c.spr"));
    EXPECT_TRUE(RenameFile("data\\spr\\A.SPR", "data\\spr\\c.spr"));
    EXPECT_EQ(text("data/spr/c.spr"), "first");
    EXPECT_FALSE(FileExists("data\\spr\\a.spr"));
}
