/*
 * Checks the order and the allowed mask of the car grid, then runs the replay list against small
 * files in a temporary folder. RescanReplays fills the list from the folders, SelectReplay makes a
 * row the current replay and builds its summary, and renaming and deleting act on the selected
 * row. The current replay is a global that outlives a scan: the next RescanReplays finds its row
 * again by kind and name. Row numbers therefore hold just until the list is scanned again.
 */
#include "screens/car_list.h"
#include "screens/replay_list.h"

#include "core/base/car_table.h"
#include "core/base/start_mode.h"
#include "core/base/text.h"
#include "core/base/ui_text.h"
#include "net/net.h"
#include "platform/files.h"
#include "support/temp_dir.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

TEST(CarList, TheGridRunsByTheDisplayOrderAndTheMaskAllowsCarsByTableRow) {
    // Indexed by grid slot, each value being a row of CarNameTable; all twenty rows appear once.
    // Slots outside the grid give -1.
    const int expected[CarListSlots] = {8,  0,  1,  5,  6,  3, 4,  2,  9,  10,
                                        13, 12, 15, 16, 17, 7, 19, 11, 14, 18};
    for (int slot = 0; slot < CarListSlots; ++slot)
        EXPECT_EQ(CarListCar(slot), expected[slot]) << "slot " << slot;
    EXPECT_STREQ(CarNameTable[CarListCar(0)].code, "JP1");
    EXPECT_STREQ(CarNameTable[CarListCar(19)].code, "HP1");
    EXPECT_EQ(CarListCar(-1), -1);
    EXPECT_EQ(CarListCar(CarListSlots), -1);

    // Bit n of the mask stands for table row n, not for grid slot n: 1u << 8 allows row 8, shown
    // in slot 0, and refuses row 0. Row -1 is refused even with every bit set, so the row has to
    // be checked before it is used as a shift.
    struct Case {
        uint32_t mask;
        int car;
        bool allowed;
    } cases[] = {
        {0xFFFFFu, 0, true},   {0xFFFFFu, 19, true},     {0xFFFFFFFFu, 19, true},
        {0xFFFFFu, 20, false}, {0xFFFFFFFFu, -1, false}, {1u << 8, 8, true},
        {1u << 8, 0, false},   {~(1u << 5), 5, false},   {~(1u << 5), 6, true},
        {0, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CarListAllowed(c.mask, c.car), c.allowed)
            << std::hex << c.mask << " car " << std::dec << c.car;
}

namespace {

// The head of a single-player replay as the recorder writes it, with one
// player and no layout objects.
std::string ReplayHead(const char* track, int config, bool reversed, bool hotLap,
                       uint32_t lengthSteps, int players = 1) {
    // Zero filled, so whatever is not set below reads as zero and the texts end by themselves.
    // Each player adds 12 + 260 bytes.
    std::string d(1160 + 8 + players * (12 + 260) + 4, '\0');
    std::memcpy(&d[0], "TVNSPR", 6);
    d[7] = char(251);
    d[8] = 14;
    d[12] = 2; // race length code
    d[13] = 1; // low wind
    d[15] = hotLap ? 1 : 0;
    std::memcpy(&d[16], "T9", 2);
    // At most 31 characters are copied, which leaves byte 63 as the closing zero.
    std::strncpy(&d[32], track, 31);
    d[128] = char(config);
    d[129] = reversed ? 1 : 0;
    d[131] = char(players);
    // Lowest byte first: 8345 is 0x2099 and is stored as 0x99, 0x20, 0, 0.
    for (int i = 0; i < 4; ++i) d[156 + i] = char(lengthSteps >> (8 * i));
    return d;
}

void SetWriteTime(const std::string& path, int minutesAgo) {
    namespace fs = std::filesystem;
    // The tests space the ages ten minutes apart, far more than the time that passes between two
    // calls.
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::minutes(minutesAgo));
}

std::vector<std::string> Names(const ReplayListState& list) {
    std::vector<std::string> names;
    for (int i = 0; i < list.files.count; ++i) {
        const FileListEntry& e = list.files.entries[size_t(i)];
        // The suffix tells apart a multiplayer and a single-player replay of the same name.
        names.push_back(std::string(e.name) + (e.secondFolder ? "/M" : "/S"));
    }
    return names;
}

} // namespace

class ReplayList : public ::testing::Test {
protected:
    void SetUp() override {
        ResetUiTexts();
        ResetCurrentReplay();
        SetDefaultPathTemplates();
    }
    void TearDown() override { ResetCurrentReplay(); }
    TempDir dir;
    ReplayListState list;
};

TEST_F(ReplayList, ListsByKindByNameOrNewestFirst) {
    dir.Write("data/spr/beta.spr", "x");
    dir.Write("data/spr/alpha.spr", "x");
    dir.Write("data/mpr/alpha.mpr", "x");
    dir.Write("data/mpr/gamma.mpr", "x");
    SetWriteTime("data/spr/beta.spr", 30);
    SetWriteTime("data/spr/alpha.spr", 10);
    SetWriteTime("data/mpr/alpha.mpr", 40);
    SetWriteTime("data/mpr/gamma.mpr", 20);
    // Kind 0 lists both folders, 1 the single-player and 2 the multiplayer replays. By name, the
    // multiplayer alpha comes before the single-player one; by date the ages run 10, 20, 30, 40
    // minutes.
    struct Case {
        int kind;
        bool byDate;
        std::vector<std::string> names;
    } cases[] = {
        {0, false, {"alpha/M", "alpha/S", "beta/S", "gamma/M"}},
        {0, true, {"alpha/S", "gamma/M", "beta/S", "alpha/M"}},
        {1, false, {"alpha/S", "beta/S"}},
        {1, true, {"alpha/S", "beta/S"}},
        {2, false, {"alpha/M", "gamma/M"}},
        {2, true, {"gamma/M", "alpha/M"}},
    };
    for (const Case& c : cases) {
        RescanReplays(list, c.kind, c.byDate);
        EXPECT_EQ(Names(list), c.names) << "kind " << c.kind << " by date " << c.byDate;
        EXPECT_EQ(list.selected, -1);
    }
    // Selecting makes the row the current replay, of its own kind; a rescan
    // selects it again, and only in its kind.
    RescanReplays(list, 0, false);
    SelectReplay(list, 0);
    // The current replay counts kinds differently from the list: here 0 is single-player and 1
    // multiplayer, while the list's filter uses 1 and 2.
    EXPECT_EQ(CurrentReplay.kind, 1);
    EXPECT_STREQ(CurrentReplay.name, "alpha");
    RescanReplays(list, 0, true);
    EXPECT_EQ(list.selected, 3);
    // The single-player alpha is listed, but the current replay is the multiplayer one, so nothing
    // is selected and the summary is emptied.
    RescanReplays(list, 1, true);
    EXPECT_EQ(list.selected, -1);
    EXPECT_EQ(TextPageLineCount(list.summary), 0);
}

TEST_F(ReplayList, TheCurrentReplayIsSelectedAndScrolledIntoView) {
    for (int i = 0; i < 40; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "data/spr/r%02d.spr", i);
        dir.Write(name, "x");
    }
    // The list scrolls just far enough to put the selected row last on a page of 35: row 39 gives
    // 39 - 34 = 5. Names match whatever their case, and an unknown name goes back to the top.
    struct Case {
        const char* current;
        int selected, firstRow;
    } cases[] = {
        {"r00", 0, 0},  {"r34", 34, 0}, {"R35", 35, 1},
        {"r36", 36, 2}, {"r39", 39, 5}, {"none", -1, 0},
    };
    for (const Case& c : cases) {
        SetCurrentReplay(0, c.current);
        RescanReplays(list, 1, false);
        EXPECT_EQ(list.selected, c.selected) << c.current;
        EXPECT_EQ(list.firstRow, c.firstRow) << c.current;
        // The selected row is on the page.
        if (c.selected >= 0) {
            EXPECT_GE(c.selected, list.firstRow);
            EXPECT_LT(c.selected, list.firstRow + ReplayListRows);
        }
    }
    // A multiplayer replay of that name is another replay.
    SetCurrentReplay(1, "r10");
    RescanReplays(list, 0, false);
    EXPECT_EQ(list.selected, -1);
}

TEST_F(ReplayList, TheSummaryComesFromTheReplayHead) {
    const int site = FindTrackSite("Harnwick");
    ASSERT_GE(site, 0);
    dir.Write("data/spr/race.spr", ReplayHead("Harnwick", 1, true, false, 8345, 3));
    dir.Write("data/spr/hot.spr", ReplayHead("Nowhere", 1, false, true, 6012));
    dir.Write("data/spr/broken.spr", "TVNSPR");
    RescanReplays(list, 1, false); // broken, hot, race
    ASSERT_EQ(list.files.count, 3);

    SelectReplay(list, 2);
    // Points at the line array inside the list's summary, so it shows the new text after each
    // SelectReplay.
    const char(*l)[TextPage::LineSize] = list.summary.lines;
    EXPECT_STREQ(l[0], "^7race");
    EXPECT_STREQ(l[2], "Harnwick");
    EXPECT_EQ(std::string(l[3]), std::string(SiteConfigName(site, 1)) + " REV");
    EXPECT_EQ(std::string(l[4]), std::string(SkyWord(TrackSites[site].sky[0])) + " " +
                                     TimeOfDayWord(TrackSites[site].timeOfDay[0]));
    EXPECT_STREQ(l[6], "Single player (3)");
    char wind[64], length[64];
    FormatWind(wind, sizeof wind, 1);
    FormatRaceLength(length, sizeof length, 2);
    EXPECT_STREQ(l[7], wind);
    EXPECT_STREQ(l[8], length);
    // A step is a hundredth of a second: 8345 steps are 83.45 s, or 1:23.45.
    EXPECT_STREQ(l[10], "TVN T9 - 1:23.45");
    EXPECT_EQ(TextPageLineCount(list.summary), 11);

    SelectReplay(list, 1); // an unknown track: the lines move up by two
    EXPECT_STREQ(l[0], "^7hot");
    EXPECT_STREQ(l[2], "Nowhere");
    EXPECT_STREQ(l[3], "");
    EXPECT_STREQ(l[4], "Hot lapping");
    EXPECT_STREQ(l[6], "TVN T9 - 1:00.12");
    EXPECT_EQ(TextPageLineCount(list.summary), 7);

    SelectReplay(list, 0); // the reader's own text
    EXPECT_EQ(TextPageLineCount(list.summary), 1);
    EXPECT_STRNE(l[0], "");
    EXPECT_EQ(std::strstr(l[0], "broken"), nullptr);

    // There is no rescan after this, so row 2 still names the file and SelectReplay has to cope
    // with opening it.
    ASSERT_TRUE(platform::RemoveFile("data\\spr\\race.spr"));
    SelectReplay(list, 2); // gone meanwhile: the error text ends with ':'
    EXPECT_EQ(std::string(l[0]), std::string(UiTexts[TX_3a_cnocolon]) + " race");
}

TEST_F(ReplayList, RenamesKeepEveryFileAndTakeOnlyPlainNames) {
    dir.Write("data/spr/first.spr", "1");
    dir.Write("data/spr/second.spr", "2");
    dir.Write("data/mpr/first.mpr", "3");
    RescanReplays(list, 0, false); // first/M, first/S, second/S
    SelectReplay(list, 1);
    // A name of exactly ReplayNameLimit characters is already too long.
    const std::string tooLong(ReplayNameLimit, 'n');
    struct Case {
        const char* name;
        const char* refusal;
    } cases[] = {
        {"", "Can't create unnamed replay"}, {"second", "Name is already used"},
        {"SECOND", "Name is already used"},  {"../first", "Invalid character"},
        {"sub\\first", "Invalid character"}, {"sub/first", "Invalid character"},
        {"c:first", "Invalid character"},    {tooLong.c_str(), "Name is too long"},
    };
    for (const Case& c : cases) {
        // RenameReplay returns the refusal text, or null once the file is renamed.
        const char* refusal = RenameReplay(list, c.name);
        EXPECT_STREQ(refusal ? refusal : "(renamed)", c.refusal) << c.name;
    }
    EXPECT_EQ(dir.Read("data/spr/first.spr"), "1");
    EXPECT_EQ(dir.Read("data/spr/second.spr"), "2");
    EXPECT_EQ(platform::ListFiles("data\\spr\\*").size(), 2u);

    // The multiplayer replay of the same name is not in the way.
    SelectReplay(list, 0);
    EXPECT_EQ(RenameReplay(list, "abc"), nullptr);
    EXPECT_EQ(dir.Read("data/mpr/abc.mpr"), "3");
    EXPECT_FALSE(platform::FileExists("data\\mpr\\first.mpr"));
    // The current replay takes the new name along, which is how the rescan below selects the row
    // again.
    EXPECT_EQ(CurrentReplay.kind, 1);
    EXPECT_STREQ(CurrentReplay.name, "abc");
    RescanReplays(list, 0, false);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"abc/M", "first/S", "second/S"}));
    EXPECT_EQ(list.selected, 0);

    EXPECT_TRUE(DeleteReplay(list));
    EXPECT_FALSE(platform::FileExists("data\\mpr\\abc.mpr"));
    // DeleteReplay leaves the row in the list, so a second call aims at the same missing file and
    // reports failure.
    EXPECT_FALSE(DeleteReplay(list)); // already gone
    RescanReplays(list, 0, false);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"first/S", "second/S"}));
}
