/*
 * Checks how file lists are made, ordered, filtered, searched and pruned. Lists come from two
 * places: FileListScan reads real folders laid out in a temporary directory, while FileListBuild
 * takes made-up sources whose times and flags the test controls. Both refill the list they are
 * given, so one list can serve several checks in a row. Names then reduces it to its names in
 * order, so that one comparison covers order, filtering and count together.
 */
#include "core/base/file_list.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Names(const FileList& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.count; ++i) out.push_back(list.entries[size_t(i)].name);
    return out;
}

// Source times count nanoseconds since 1970.
constexpr int64_t Second = 1000000000;

TEST(FileList, ScanKeepsTheExtensionOnlyForAPatternEndingInAStar) {
    TempDir dir;
    for (const char* f : {"data/spr/a.b.c", "data/spr/Race.spr", "data/spr/longfilename.spr",
                          "data/spr/other.mpr", "data/misc/x.bin"})
        dir.Write(f, "r");
    // Name order ignores case: by bytes, the capital R of Race would come before longfilename.
    FileList list;
    FileListScan(list, "data\\spr\\*.spr", FileListByName, 64, nullptr, false, nullptr, false);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"longfilename", "Race"}));
    FileListScan(list, "data\\spr\\*", FileListByName, 64, nullptr, false, nullptr, false);
    EXPECT_EQ(Names(list),
              (std::vector<std::string>{"a.b.c", "longfilename.spr", "other.mpr", "Race.spr"}));
    // Only the last extension is cut, so a.b.c becomes a.b.
    FileListScan(list, "data\\spr\\*.c", FileListByName, 64, nullptr, false, nullptr, false);
    EXPECT_EQ(Names(list), std::vector<std::string>{"a.b"});
    // The limit counts the terminating zero: 8 leaves seven characters, longfil.
    FileListScan(list, "data\\spr\\*.spr", FileListByName, 8, nullptr, false, nullptr, false);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"longfil", "Race"}));
    EXPECT_EQ(list.nameLimit, 8);

    // A second folder adds its files with their flag; an empty first pattern
    // leaves the second alone.
    FileListScan(list, "data\\spr\\*.spr", FileListByName, 100, nullptr, false, "data\\misc\\*.bin",
                 false);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"longfilename", "Race", "x"}));
    EXPECT_EQ(list.entries[2].secondFolder, 1);
    EXPECT_EQ(list.entries[0].secondFolder, 0);
    // The 100 asked for was held to 64.
    EXPECT_EQ(list.nameLimit, 64);
    FileListScan(list, "data\\none\\*.spr", FileListByName, 64, nullptr, false, "data\\misc\\*.bin",
                 false);
    EXPECT_EQ(Names(list), std::vector<std::string>{"x"});
    // The write time comes from the clock, so only the length of the hh:mm.ss form can be checked.
    EXPECT_EQ(std::string(list.entries[0].time).size(), 8u);
    FileListScan(list, "data\\none\\*", FileListByName, 64, nullptr, false, nullptr, false);
    EXPECT_EQ(list.count, 0);
}

TEST(FileList, SortModesAndFilters) {
    std::vector<FileListSource> files = {
        {"old.spr", 10 * Second, 0},    {"new.spr", 30 * Second, 0},
        {"mid.spr", 20 * Second, 0},    {"Mid.spr", 20 * Second, 1},
        {"KPN_red.jpg", 5 * Second, 0}, {"red.jpg", 40 * Second, 0},
        {"KPNred.jpg", 50 * Second, 0}, {"tmp_\xe9t\xe9.spr", 1 * Second, 0}};
    // Equal times or names put the later source first, so Mid precedes mid; dropping duplicates
    // keeps mid, the earlier one. The printable filter removes the name with bytes above 127. The
    // car skin mode keeps the two names with an underscore after three letters and drops KPNred.
    // The excluded text matches without regard to case: k removes both KPN names.
    struct Case {
        int sortMode;
        const char* excluded;
        bool printable, dropDuplicates;
        std::vector<std::string> names;
    } cases[] = {
        {FileListByTime,
         nullptr,
         false,
         false,
         {"KPNred", "red", "new", "Mid", "mid", "old", "KPN_red", "tmp_\xe9t\xe9"}},
        {FileListByName,
         nullptr,
         false,
         true,
         {"KPN_red", "KPNred", "mid", "new", "old", "red", "tmp_\xe9t\xe9"}},
        {FileListByName,
         "tmp_",
         true,
         false,
         {"KPN_red", "KPNred", "Mid", "mid", "new", "old", "red"}},
        {FileListByName,
         nullptr,
         true,
         false,
         {"KPN_red", "KPNred", "Mid", "mid", "new", "old", "red"}},
        {FileListCarSkins, nullptr, false, false, {"KPN_red", "tmp_\xe9t\xe9"}},
        {-1, "k", false, false, {"Mid", "mid", "new", "old", "red", "tmp_\xe9t\xe9"}},
    };
    for (const Case& c : cases) {
        FileList list;
        FileListBuild(list, files, false, c.sortMode, 64, c.excluded, c.printable,
                      c.dropDuplicates);
        EXPECT_EQ(Names(list), c.names) << c.sortMode;
    }
    FileList list;
    FileListBuild(list, files, false, FileListByName, 64, nullptr, false, false);
    // The result is an index, found by time whatever the sort order; here it lands on KPNred.
    EXPECT_EQ(list.entries[size_t(FileListNewest(list))].written, 50 * Second);
    FileListBuild(list, files, false, FileListByTime, 64, nullptr, false, false);
    EXPECT_EQ(FileListNewest(list), 0);
    FileListBuild(list, {{"a", 7, 0}, {"b", 7, 0}}, false, FileListByName, 64, nullptr, false,
                  false);
    EXPECT_EQ(FileListNewest(list), 0) << "the first of equals";
    FileListClear(list);
    // An empty list also gives 0, so the index means nothing until count has been checked.
    EXPECT_EQ(FileListNewest(list), 0);
}

TEST(FileList, TimesSelectionRemovalAndLanguages) {
    TempDir dir; // no language files
    FileList list;
    // 2024-03-05 07:08:09 UTC.
    FileListBuild(list,
                  {{"race.spr", 1709622489 * Second, 0},
                   {"Deutsch.txt", 0, 0},
                   {"max_len.txt", 0, 0},
                   {"English.txt", 0, 0},
                   {"RACE.mpr", 0, 0}},
                  false, FileListByLanguage, 64, nullptr, false, false);
    // Equal languages: a new entry goes before the ones listed.
    EXPECT_EQ(Names(list),
              (std::vector<std::string>{"English", "Deutsch", "RACE", "max_len", "race"}));
    EXPECT_EQ(list.entries[1].language, 1);
    // A name that is no known language gets 255, which sorts it after the known ones.
    EXPECT_EQ(list.entries[2].language, 255);
    EXPECT_STREQ(list.entries[4].time, "07:08.09");
    EXPECT_STREQ(list.entries[4].date, "5/3/24");
    EXPECT_STREQ(list.entries[2].date, "1/1/70");

    // The extension in the argument does not count: the entry is listed as plain race.
    FileListSelectName(list, "race.spr");
    EXPECT_EQ(list.selected, 4) << "the last entry of that name";
    FileListSelectName(list, "nothing");
    EXPECT_EQ(list.selected, -1);
    EXPECT_EQ(FileListFindPrefix(list, "DEU"), 1);
    EXPECT_EQ(FileListFindPrefix(list, "x"), -1);

    FileListMarkAll(list);
    EXPECT_EQ(list.entries[0].secondFolder, 1);
    // max_len drops out here, so the entry after it moves down: race goes from 4 to 3.
    FileListReadLanguageNames(list);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"English", "Deutsch", "RACE", "race"}));
    EXPECT_STREQ(list.entries[1].displayName, "Deutsch") << "no file: its own name";
    list.selected = 3;
    // Removal ignores case and takes both RACE and race; the selected entry goes with them, which
    // resets the selection to -1.
    FileListRemove(list, "Race");
    EXPECT_EQ(Names(list), (std::vector<std::string>{"English", "Deutsch"}));
    EXPECT_EQ(list.selected, -1);
    FileListRemove(list, "english");
    FileListRemove(list, "deutsch");
    EXPECT_EQ(list.count, 0);
    EXPECT_TRUE(list.entries.empty());

    EXPECT_EQ(FileListLanguageIndex("ENGLISH"), 0);
    EXPECT_EQ(FileListLanguageIndex("deutsch"), 1);
    EXPECT_EQ(FileListLanguageIndex("Latino"), 33);
    EXPECT_EQ(FileListLanguageIndex("Klingon"), 255);
}

} // namespace
