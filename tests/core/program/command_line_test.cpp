/*
 * Passes whole command lines to ParseCommandLine and checks what it leaves in the global state.
 * StartMode receives the start mode, the error text and the notices; the settings go to Config,
 * Player, the selected track and the race length. Because all of this is shared, a test that
 * parses several lines calls SetUp itself before each new one. Files that the options name are
 * written to a temporary folder first, and some tests also check which files and folders exist
 * afterwards.
 */
#include "core/base/config.h"
#include "core/base/log.h"
#include "core/program/command_line.h"
#include "core/program/settings_files.h"
#include "net/net.h"
#include "race/race.h"
#include "support/temp_dir.h"
#include "world/world.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class CommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        FormatVersionText();
        Config = ConfigSettings{};
        Player = PlayerIdentity{};
        StartMode = StartModeState{};
        // The track and the race length are not part of the structures above, so they need their
        // own resets.
        ResetTrackSelection();
        SetRaceLengthCode(0);
    }
    // SetUp does not end a second log, so this does. It runs before the temporary folder, a member
    // of the fixture, is destroyed.
    void TearDown() override { SetSecondLogName(""); }
    void Parse(const std::string& line) { ParseCommandLine(line.c_str()); }
    std::string Error() const { return StartMode.errorText; }
    TempDir dir;
};

// The first rows break the form of the line: no slash, an info parameter before the start
// parameter, two start parameters, no value, or an unknown name. The later rows have the right
// form but a bad value. Parameters are counted from 1, so in "/host=X/ip=" the empty one is number
// 2. HY9 fails on its configuration, while QQ1 fails on the track itself, and so does HY, which
// has no configuration digit.
TEST_F(CommandLine, ErrorsGiveTheirTexts) {
    const std::string longValue(96, 'a');
    struct Case {
        const char* line;
        const char* error;
    } cases[] = {
        {"host=X", "Invalid command line"},
        {"/pass=abc/host=X", "Info parameter before start parameter"},
        {"/join=A/host=B", "Too many start parameters"},
        {"/player=Ann/host=B", "Too many start parameters"},
        {"/host=X/ip=", "Parameter 2 contains no info"},
        {"/host=X/bogus=1", "Parameter 2 is invalid"},
        {"/host", "Parameter 1 is invalid"},
        {"/host=X/track=HY9", "Unknown track config"},
        {"/host=X/track=QQ1", "Unknown track"},
        {"/host=X/track=HY", "Unknown track"},
        {"/host=X/weather=9", "Out of bounds : weather"},
        {"/host=X/vote=maybe", "Unknown vote option"},
        {"/host=X/cars=ROAD+XX", "Invalid cars option"},
        {"/telvex=70000", "Telvex port out of bounds"},
        {"/join=12345678901234567890123456789012", "Host name is too long"},
        {"/host=X/pass=1234567890123456", "Password is too long"},
        {"/host=X/welcome=missing.txt", "Welcome file not found"},
        {"/cfg=missing.txt", "Config file not found : missing.txt"},
    };
    for (const Case& c : cases) {
        // googletest calls SetUp once per test, so each row has to clear the former row's error by
        // hand.
        SetUp();
        Parse(c.line);
        EXPECT_EQ(StartMode.mode, kStartError) << c.line;
        EXPECT_EQ(Error(), c.error) << c.line;
    }
    SetUp();
    // A value of 96 characters is refused for any length reason of its own before the host name is
    // looked at; a name of 40 characters is merely cut, as SmallerCases shows.
    Parse("/host=" + longValue);
    EXPECT_EQ(Error(), "Parameter 1 is too long");
}

TEST_F(CommandLine, OptionsSetTheirSettings) {
    // A password is set beforehand so that the option is seen to replace it.
    Config.gamePass[0] = 'x';
    Parse("/host=My race /pass=abc/track=hy2r/laps=250/maxguests=3/adminslots=5"
          "/cars=ALL-RACE+PEK/usemaster=no/pps=12/vote=no/cruise=yes/dedicated=nogfx");
    ASSERT_EQ(StartMode.mode, kStartHost) << Error();
    EXPECT_STREQ(Config.gameName, "My race");
    EXPECT_STREQ(Config.gamePass, "abc");
    EXPECT_EQ(SelectedTrack.config, 2);
    // Configuration 2 is entry 1 of the table, as the entries count from 0.
    EXPECT_EQ(SelectedTrack.flip, TrackSites[0].reversible[1] ? 1 : 0);
    // Above 100 laps the code goes up by one for every 10 laps: 100 + (250 - 100) / 10 = 115.
    EXPECT_EQ(RaceLengthCode(), 115);
    // The connections are one more than the 3 guests asked for, and the 5 admin slots come out as
    // 2.
    EXPECT_EQ(Config.maxConns, 4);
    EXPECT_EQ(Config.adminSlots, 2);
    EXPECT_EQ(Config.mpRules, 4095);
    // The 12 packets are kept because the line also says usemaster=no; SmallerCases shows them
    // lowered to 6 without it.
    EXPECT_EQ(Config.packsPerSec, 12);
    EXPECT_EQ(Config.mpFlags, (0x23 & ~1) | 0x200);
    EXPECT_EQ(StartMode.dedicated, kDedicatedNoGraphics);
    EXPECT_FALSE(StartMode.graphics);

    SaveConfig();
    // The saved file must hold the adjusted values, such as 4 connections, and not the numbers
    // that were typed.
    std::string cfg = dir.Read("cfg.txt");
    for (const char* line : {"Max Conns 4\n", "Admin Slots 2\n", "MP Rules 4095\n"})
        EXPECT_NE(cfg.find(line), std::string::npos) << line;
}

TEST_F(CommandLine, SmallerCases) {
    Parse("/host=X/laps=105");
    // Laps between two steps round down, so 105 gives the code of 100 laps.
    EXPECT_EQ(RaceLengthCode(), 100);
    SetUp();
    Parse("/host=X/hours=2/pps=12");
    EXPECT_EQ(RaceLengthCode(), 192);
    EXPECT_EQ(Config.packsPerSec, 6); // connected to the master server
    SetUp();
    Config.gamePass[0] = 'x';
    // An empty password is allowed and clears the old one, whereas an empty ip is an error.
    Parse("/host=X/pass=");
    EXPECT_EQ(StartMode.mode, kStartHost);
    EXPECT_STREQ(Config.gamePass, "");
    SetUp();
    Parse("/player=Ann/windowed=yes");
    EXPECT_EQ(StartMode.mode, kStartNormal);
    EXPECT_STREQ(Player.name, "Ann");
    EXPECT_EQ(Config.startWindowed, 1);
    SetUp();
    Parse("/join=Far/pass=p1/admin=a1");
    EXPECT_EQ(StartMode.mode, kStartJoin);
    // When both a password and an admin password are given, the admin one is kept for the server.
    EXPECT_STREQ(Config.serverPass, "a1");
    SetUp();
    Parse("/host=" + std::string(40, 'h'));
    EXPECT_EQ(std::string(Config.gameName), std::string(31, 'h'));
    ASSERT_EQ(StartMode.notices.size(), 1u);
    EXPECT_EQ(StartMode.notices[0], "Host name truncated to 31 chars");
}

// Asking for a direction that the configuration lacks is not an error: the start goes ahead with
// flip 0 and one notice, which gives the code without its R. Without an R there is nothing to
// report.
TEST_F(CommandLine, AReversedCodeOfAConfigurationWithoutOneIsDrivenForwardsAndSaysSo) {
    struct Case {
        const char* line;
        int flip;
        const char* notice; // none when null
    } cases[] = {
        {"/track=HY2R", 1, nullptr},
        {"/track=hy2r", 1, nullptr},
        {"/track=IJ1R", 0, "Track IJ1 cannot be driven reversed"},
        {"/track=HY3r", 0, "Track HY3 cannot be driven reversed"},
        {"/track=IJ1", 0, nullptr},
    };
    for (const Case& c : cases) {
        SetUp();
        Parse(c.line);
        ASSERT_NE(StartMode.mode, kStartError) << c.line << ": " << Error();
        EXPECT_EQ(SelectedTrack.flip, c.flip) << c.line;
        if (c.notice) {
            // The size is asserted first, because reading entry 0 of an empty list is undefined.
            ASSERT_EQ(StartMode.notices.size(), 1u) << c.line;
            EXPECT_EQ(StartMode.notices[0], c.notice);
        } else {
            EXPECT_TRUE(StartMode.notices.empty()) << c.line;
        }
    }
}

TEST_F(CommandLine, FolderAndLogOptions) {
    Parse("/host=X/mprdir=mine");
    EXPECT_EQ(Error(), "Could not create the MPR folder"); // no data folder yet
    SetUp();
    // Writing a file inside it creates the data folder, which the option needs before it can add
    // its own folder.
    dir.Write("data/keep", "");
    // The first line has the form of a log heading, and this is what allows the file to be
    // replaced.
    dir.Write("old.log", "Jan  1 10:00:00 TVN : 0.5Z19\nold line\n"); // an earlier log
    Parse("/host=X/mprdir=mine/lytdir=lay/log=old.log/dedicated=yes");
    ASSERT_EQ(StartMode.mode, kStartHost) << Error();
    EXPECT_TRUE(std::filesystem::is_directory("data/mine"));
    EXPECT_STREQ(PathTemplates.mprFile, "data\\mine\\%s.mpr");
    EXPECT_STREQ(PathTemplates.mprPattern, "data\\mine\\*.mpr");
    EXPECT_STREQ(PathTemplates.layoutPattern, "data\\lay\\%s_*.lyt");
    std::string log = dir.Read("old.log");
    EXPECT_EQ(log.find("old line"), std::string::npos);
    EXPECT_NE(log.find("TVN : 0.5Z19"), std::string::npos);
    // dedicated=yes keeps the graphics on; nogfx is the value that turns them off.
    EXPECT_TRUE(StartMode.graphics);
    // Any other file is never replaced by a log.
    SetUp();
    dir.Write("notes.txt", "keep me\n");
    Parse("/host=X/log=notes.txt");
    EXPECT_EQ(Error(), "Log file error");
    EXPECT_EQ(dir.Read("notes.txt"), "keep me\n");
    SetUp();
    Parse("/hlvc=check1");
    EXPECT_EQ(StartMode.mode, kStartReplayCheck);
    EXPECT_STREQ(HandOverName, "check1");
    EXPECT_FALSE(StartMode.graphics);
}

TEST_F(CommandLine, NamesStayInTheProgramFolder) {
    dir.Write("data/keep", "");
    // The list really exists, so the refusals below come from the folder in its name and not from
    // a missing file.
    dir.Write("outside/list.txt", "x");
    // A rooted name of this folder, written the program's way.
    std::string rooted = dir.Path() + "/abs.log";
    std::replace(rooted.begin(), rooted.end(), '/', '\\');
    struct Case {
        std::string option;
        const char* error;
    };
    std::vector<Case> cases = {
        {"log=..\\outside\\evil.log", "Log file error"},
        {"mprdir=..\\..\\tvnout", "Could not create the MPR folder"},
        {"lytdir=..\\y", "Could not create the LYT folder"},
        {"mprdir=c:x", "Could not create the MPR folder"},
        {"welcome=outside\\list.txt", "Welcome file not found"},
        {"tracks=outside\\..\\outside\\list.txt", "Tracks file not found"},
    };
    // A longer path could be refused for its length alone, which would say nothing about rooted
    // names.
    if (rooted.size() <= 31) cases.push_back({"log=" + rooted, "Log file error"});
    for (const Case& c : cases) {
        SetUp();
        Parse("/host=X/" + c.option);
        EXPECT_EQ(Error(), c.error) << c.option;
    }
    // The error text does not prove that nothing was made, so the places are checked too. Folder
    // names start in data: ..\..\tvnout would land beside the program folder, and ..\y directly in
    // it.
    EXPECT_FALSE(std::filesystem::exists("abs.log"));
    EXPECT_FALSE(std::filesystem::exists("outside/evil.log"));
    EXPECT_FALSE(std::filesystem::exists("../tvnout"));
    EXPECT_FALSE(std::filesystem::exists("y"));

    SetUp();
    // The templates are format strings, so a % in a folder name is doubled. Otherwise the %s in
    // "a%sb" would take the file name meant for the last %s.
    Parse("/host=X/mprdir=a%sb/lytdir=%n");
    ASSERT_EQ(StartMode.mode, kStartHost) << Error();
    EXPECT_STREQ(PathTemplates.mprFile, "data\\a%%sb\\%s.mpr");
    EXPECT_STREQ(PathTemplates.layoutFile, "data\\%%n\\%s.lyt");
    EXPECT_STREQ(PathTemplates.layoutPattern, "data\\%%n\\%s_*.lyt");
}

TEST_F(CommandLine, ParameterFiles) {
    // The comment line holds a /pass= of its own, which must not be taken for a parameter.
    dir.Write("race.txt", "/host=From file\r\n// a comment /pass=no\r\n/pass=pw\r\n/laps=3\r\n");
    Parse("/cfg=race.txt/windowed=yes");
    EXPECT_EQ(StartMode.mode, kStartHost) << Error();
    EXPECT_STREQ(Config.gameName, "From file");
    EXPECT_STREQ(Config.gamePass, "pw");
    EXPECT_EQ(RaceLengthCode(), 3);
    EXPECT_EQ(Config.startWindowed, 0); // the rest of the command line is ignored

    struct Case {
        std::string contents;
        // "/host=" has 6 characters, so 4091 more make 4097, one over the limit. A file may not
        // name another with /cfg, and the order of start and info parameters is the same as on the
        // command line.
        const char* error;
    } cases[] = {
        {"/host=" + std::string(4091, 'x'), "Config file is too long"},
        {"", "Config file is empty"},
        {"host=X", "Config file is not valid"},
        {"/cfg=race2.txt", "Config file is not valid"},
        {"/host=X/ip=", "Parameter 2 contains no info"},
        {"/ip=1.2.3.4", "Info parameter before start parameter"},
    };
    for (const Case& c : cases) {
        SetUp();
        dir.Write("race2.txt", c.contents);
        Parse("/cfg=race2.txt");
        EXPECT_EQ(Error(), c.error) << c.contents.substr(0, 20);
    }
    SetUp();
    dir.Write("race2.txt", "/host=" + std::string(4090, 'x'));
    Parse("/cfg=race2.txt");
    EXPECT_EQ(Error(), "Parameter 1 is too long"); // 4096 bytes are read
}

// Terms are three letters or a group name in either case, and are worked off from left to right:
// ALL-RACE+PEK removes the race cars and then adds PEK back. A blank ends the expression. An
// expression that leaves no car, such as ALL-ALL, is refused.
TEST(CarsOption, Expressions) {
    struct Case {
        const char* expression;
        bool ok;
        int mask;
    } cases[] = {
        {"ALL", true, 0xFFFFF},
        {"ROAD-YDP", true, 0x13F}, // rows 1-6 and 9
        {"ALL-RACE+PEK", true, 0xFFF},
        {"kpn+pHs", true, 0x80001},
        {"WHE+NWD rest ignored", true, 0x1C | 0x38000},
        {"KP", false, 0},
        {"XYZ", false, 0},
        {"ALL-ALL", false, 0},
        {"PEKPEKPEK", false, 0},
    };
    for (const Case& c : cases) {
        int mask = 0;
        EXPECT_EQ(ParseCarsOption(c.expression, mask), c.ok) << c.expression;
        // The mask has a promised value only when the expression was accepted.
        if (c.ok) {
            EXPECT_EQ(mask, c.mask) << c.expression;
        }
    }
}

} // namespace
