/*
 * Checks how a player profile is stored, migrated and turned into control flags. The tests fill
 * the global profile, player and configuration, call the code, and compare the globals, the raw
 * file bytes or the recorded messages. Files of chosen versions are built in memory and go either
 * straight to the parser or through the data/misc folder. Because that state is global, the
 * fixture resets it before each test, and the message hook is put back afterwards.
 */
#include "core/base/car_table.h"
#include "core/base/config.h"
#include "core/base/controls.h"
#include "core/base/player_profile.h"
#include "core/base/tagged_stream.h"
#include "core/base/ui_hooks.h"
#include "platform/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Filled by the hook that SetUp installs and cleared there, so a test sees only its own messages.
std::vector<std::string> Shown;
void RecordMessage(const char* text) {
    Shown.push_back(text);
}

// A profile file of an older version: auto clutch bytes as given, valid parts
// (from version 6), and count entries with colour index i and name "c<i>".
std::vector<uint8_t> OldProfile(int version, int validParts, int count,
                                std::initializer_list<int> clutch) {
    // The writes below must follow the file's byte order exactly, as the fields carry no tags: a
    // field added or left out shifts whatever comes after it.
    std::vector<uint8_t> out;
    TaggedStream s;
    CreateTaggedMemory(s, out, "TVNPLY", version);
    WriteInt(s, 77);
    WriteInt(s, 5);
    for (int b : {2, 1, 2, 0}) WriteByte(s, b);
    // The three clutch bytes land at offsets 20 to 22: sequential, H-pattern driven sequentially,
    // H-pattern with a shifter.
    for (int b : clutch) WriteByte(s, b);
    for (int i = 0; i < 5; ++i) WriteByte(s, 0);
    for (int b : {0, 1, 1, 1}) WriteByte(s, b);
    // Lesson 3 is the only one marked, so a reader that is off by a byte or drops the lessons
    // shows up at index 3.
    for (int i = 0; i < 256; ++i) WriteByte(s, i == 3 ? 1 : 0);
    // Version 5 lacks this field, so its helmet name starts at byte 288 instead of 292.
    if (version >= 6) WriteInt(s, validParts);
    WriteFixedString(s, "HLM", 16);
    WriteBytes(s, "PLATE123", 8);
    // The count takes one byte and three zeros pad it to four, which puts the first car at byte
    // 320 from version 6 on.
    WriteByte(s, count);
    for (int i = 0; i < 3; ++i) WriteByte(s, 0);
    for (int i = 0; i < count; ++i) {
        WriteInt(s, i);
        std::string number = std::to_string(i);
        WriteFixedString(s, ("c" + number).c_str(), 16);
        // An entry is 4 + 16 + 32 = 52 bytes from version 6 on, and 20 bytes without the engine
        // sound before that.
        if (version >= 6) WriteFixedString(s, ("e" + number).c_str(), 32);
    }
    CloseTagged(s);
    return out;
}

class PlayerProfileTest : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override {
        PlayerProfile = PlayerProfileData{};
        Player = PlayerIdentity{};
        Config = ConfigSettings{};
        Controls = ControllerConfig{};
        platform::MakeDirectory("data");
        platform::MakeDirectory("data/misc");
        Shown.clear();
        // The hook belongs to a global table, so the earlier one is kept here for TearDown to
        // restore.
        previousHook = Ui.messageError;
        Ui.messageError = RecordMessage;
    }
    void TearDown() override { Ui.messageError = previousHook; }
    void (*previousHook)(const char*) = nullptr;
};

// Compares fixed offsets as well as the reloaded values, since a writer and reader that were wrong
// in the same way would still agree with each other.
TEST_F(PlayerProfileTest, TheFileLayoutRoundTripsThroughTheDriversFile) {
    DefaultPlayerProfile();
    std::strcpy(Player.name, "Ann");
    std::memcpy(Player.plate, "ABCDEFGH", 8);
    PlayerProfile.hornSound = 4;
    PlayerProfile.autoClutchHShifter = 1;
    PlayerProfile.lessonResults[255] = 1;
    std::strcpy(PlayerProfile.cars[2].engineSound, "loud");
    SavePlayerProfile();

    std::vector<uint8_t> file;
    ASSERT_TRUE(platform::ReadWholeFile("data/misc/Ann.ply", file));
    ASSERT_EQ(file.size(), 320u + 20 * 52);
    // The version follows the magic with its high byte first, so 0, 7 is version 7.
    EXPECT_EQ(std::memcmp(file.data(), "TVNPLY\0\7", 8), 0);
    EXPECT_EQ(file[12], 32) << "driver figure";
    EXPECT_EQ(file[16], 4) << "horn";
    EXPECT_EQ(file[22], 1) << "auto clutch with a shifter";
    EXPECT_EQ(file[32 + 255], 1);
    // 3 sets both bits: 1 for the engine sounds and 2 for the lesson results, as the migration
    // cases show.
    EXPECT_EQ(file[288], 3) << "valid parts";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&file[292])), "HP1_NH");
    EXPECT_EQ(std::memcmp(&file[308], "ABCDEFGH", 8), 0);
    EXPECT_EQ(file[316], 20);
    // Car 2 starts at 320 + 2 * 52 = 424, and its engine sound lies 20 bytes in, after the colour
    // index and the colour name, at 444.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&file[320 + 2 * 52 + 20])), "loud");
    EXPECT_EQ(int8_t(file[320 + 18 * 52]), -1) << "a built-in colour scheme";

    // Clears what was saved so that the values checked below can only come from the file. The
    // player's name stays, because it picks the file to load.
    PlayerProfile = PlayerProfileData{};
    std::memset(Player.plate, 0, 8);
    ASSERT_EQ(LoadPlayerProfile(1), 1);
    EXPECT_EQ(PlayerProfile.hornSound, 4);
    EXPECT_EQ(PlayerProfile.autoClutchHShifter, 1);
    EXPECT_EQ(PlayerProfile.lessonResults[255], 1);
    EXPECT_STREQ(PlayerProfile.cars[2].engineSound, "loud");
    EXPECT_EQ(PlayerProfile.cars[19].colourIndex, -1);
    EXPECT_EQ(std::memcmp(Player.plate, "ABCDEFGH", 8), 0);
    EXPECT_TRUE(Shown.empty());
}

// Versions 5 and 6 are brought up to the current profile. Bit 1 of the valid parts keeps the
// engine sounds and bit 2 the lessons; a part without its bit is cleared, and version 5 has
// neither.
TEST_F(PlayerProfileTest, OlderVersionsMigrate) {
    struct Case {
        int version, validParts;
        const char* engineSound; ///< of car 1
        int lesson3;
    } cases[] = {
        {5, 0, "", 0}, {6, 0, "", 0}, {6, 1, "e1", 0}, {6, 2, "", 1}, {6, 3, "e1", 1},
    };
    for (const Case& c : cases) {
        PlayerProfile = PlayerProfileData{};
        // A stale value, so that an empty result proves the reader cleared the text and did not
        // just skip it.
        std::strcpy(PlayerProfile.cars[1].engineSound, "kept?");
        // The clutch bytes 0, 0, 1 are the reverse of the expected 1, 1, 0, which shows that these
        // versions get default clutch settings in place of the stored ones.
        std::vector<uint8_t> file = OldProfile(c.version, c.validParts, 20, {0, 0, 1});
        char plate[8];
        ASSERT_TRUE(ReadPlayerProfile(file.data(), file.size(), PlayerProfile, plate));
        EXPECT_STREQ(PlayerProfile.cars[1].engineSound, c.engineSound) << c.version;
        EXPECT_STREQ(PlayerProfile.cars[1].colourName, "c1");
        EXPECT_EQ(PlayerProfile.lessonResults[3], c.lesson3) << c.version << " " << c.validParts;
        EXPECT_EQ(PlayerProfile.autoClutchSequential, 1);
        EXPECT_EQ(PlayerProfile.autoClutchHSequential, 1);
        EXPECT_EQ(PlayerProfile.autoClutchHShifter, 0);
        EXPECT_EQ(PlayerProfile.reserved, 77);
        EXPECT_STREQ(PlayerProfile.helmetSkin, "HLM");
    }
}

TEST_F(PlayerProfileTest, CountsAndVersionsAreChecked) {
    // Entries past the 20th are dropped; cars past the stored count are kept.
    PlayerProfile.cars[19].colourIndex = 55;
    char plate[8];
    std::vector<uint8_t> few = OldProfile(7, 3, 3, {1, 1, 1});
    ASSERT_TRUE(ReadPlayerProfile(few.data(), few.size(), PlayerProfile, plate));
    EXPECT_EQ(PlayerProfile.cars[2].colourIndex, 2);
    EXPECT_EQ(PlayerProfile.cars[19].colourIndex, 55);
    EXPECT_EQ(PlayerProfile.autoClutchHShifter, 1) << "version 7 keeps its clutch settings";
    // Thirty entries are stored but the table has 20 cars, so car 19 takes its own entry and the
    // last ten are dropped.
    std::vector<uint8_t> many = OldProfile(7, 3, 30, {1, 1, 1});
    ASSERT_TRUE(ReadPlayerProfile(many.data(), many.size(), PlayerProfile, plate));
    EXPECT_EQ(PlayerProfile.cars[19].colourIndex, 19);

    // The missing byte belongs to the 30th entry, which would be dropped anyway; the file is still
    // refused because its size does not match its count.
    std::vector<uint8_t> shortFile(many.begin(), many.end() - 1);
    std::vector<uint8_t> tooOld = OldProfile(4, 0, 20, {1, 1, 1});
    std::vector<uint8_t> later = OldProfile(8, 3, 20, {1, 1, 1});
    for (const auto* file : {&shortFile, &tooOld, &later}) {
        // A refused file must leave the profile as it was, so the whole structure is compared and
        // not just a few fields.
        PlayerProfileData before = PlayerProfile;
        EXPECT_FALSE(ReadPlayerProfile(file->data(), file->size(), PlayerProfile, plate));
        EXPECT_EQ(std::memcmp(&before, &PlayerProfile, sizeof before), 0);
    }
    platform::WriteWholeFile("data/misc/Bo.ply", later.data(), later.size());
    std::strcpy(Player.name, "Bo");
    PlayerProfile.driverFigure = 3;
    // Argument 0 leaves the profile alone when the file cannot be used, while 1 fills in the
    // defaults. Both calls return 0.
    EXPECT_EQ(LoadPlayerProfile(0), 0);
    EXPECT_EQ(PlayerProfile.driverFigure, 3);
    EXPECT_EQ(LoadPlayerProfile(1), 0);
    EXPECT_EQ(PlayerProfile.driverFigure, 32) << "the defaults when asked";
}

// The player's name becomes part of a path, so separators, drive colons and ".." are refused on
// saving and on loading.
TEST_F(PlayerProfileTest, NamesThatCannotBeFileNamesSaveNothing) {
    for (const char* name : {"", "../up", "a/b", "c:x", "x\\y", ".."}) {
        std::strcpy(Player.name, name);
        SavePlayerProfile();
        EXPECT_EQ(LoadPlayerProfile(0), 0) << name;
    }
    EXPECT_TRUE(platform::ListFiles("data/misc/*").empty());
    // This is where "../up" would lead from data/misc.
    EXPECT_FALSE(platform::FileExists("data/up.ply"));
    // The empty name is silent; each refused one gives a line when saving and
    // when loading.
    EXPECT_EQ(Shown.size(), 10u);
    EXPECT_EQ(Shown[0], "Name not usable for a file : ../up");
}

// In these rows 8 goes with automatic gears, 0x40 with brake help, 0x200 with the automatic clutch
// and 0x2000 with the driver view. Control type 0 uses the mouse and keyboard settings and ignores
// the wheel's brake help. The gearbox and shift mode decide which clutch setting counts: with
// shift mode 2 the H-sequential setting does not give 0x200, while with mode 3 the shifter setting
// does. The paddle box gets 0x200 with no clutch setting on.
TEST_F(PlayerProfileTest, ControlFlagsFollowTheControlsAndTheGearbox) {
    struct Case {
        int controlType, gearShiftMode, autoGearsKb, clutchSeq, clutchHSeq, clutchHShift, brakeKb,
            brakeWheel, clutchMode, driverPosView, gearbox, flags;
    } cases[] = {
        {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, GearboxHPattern, 0x208},
        {1, 0, 0, 0, 0, 0, 0, 1, 0, 1, GearboxPaddle, 0x2248},
        {0, 1, 0, 0, 0, 0, 0, 1, 0, 0, GearboxHPattern, 0},
        {0, 1, 1, 0, 0, 0, 1, 0, 0, 0, GearboxHPattern, 0x248},
        {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, GearboxHPattern, 0x200},
        {1, 2, 0, 0, 1, 0, 0, 0, 0, 0, GearboxHPattern, 0x90},
        {1, 3, 0, 0, 0, 1, 0, 0, 0, 0, GearboxHPattern, 0x210},
        {1, 1, 0, 0, 1, 0, 0, 0, 1, 0, GearboxHPattern, 0x200},
        {1, 1, 0, 0, 0, 0, 0, 0, 1, 0, GearboxHPattern, 0},
        {1, 1, 0, 1, 0, 0, 0, 0, 0, 0, GearboxSequentialCut, 0x200},
        {0, 1, 0, 0, 1, 1, 0, 0, 0, 0, GearboxMotorbike, 0},
        {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, GearboxPaddle, 0x200},
    };
    for (const Case& c : cases) {
        Config.controlType = c.controlType;
        Config.driverPosView = c.driverPosView;
        Controls.clutchMode = c.clutchMode;
        PlayerProfileData& p = PlayerProfile;
        p.gearShiftMode = c.gearShiftMode;
        p.autoGearsMouseKb = c.autoGearsKb;
        p.autoClutchSequential = c.clutchSeq;
        p.autoClutchHSequential = c.clutchHSeq;
        p.autoClutchHShifter = c.clutchHShift;
        p.brakeHelpMouseKb = c.brakeKb;
        p.brakeHelpWheel = c.brakeWheel;
        // The reference points into the array, so the difference is the row number from 0, shown
        // on failure.
        EXPECT_EQ(PlayerControlFlags(c.gearbox), c.flags) << &c - cases;
    }
}

TEST_F(PlayerProfileTest, CarEntriesAndTheLanguageDefaults) {
    std::strcpy(Config.selectedCar, CarNameTable[4].fullName);
    EXPECT_EQ(PlayerCarSettings(), &PlayerProfile.cars[4]);
    EXPECT_EQ(PlayerCarSettingsByCode(CarNameTable[7].code), &PlayerProfile.cars[7]);
    EXPECT_EQ(PlayerCarSettingsByCode("ZZZ"), nullptr);
    std::strcpy(Config.selectedCar, "No Such Car");
    EXPECT_EQ(PlayerCarSettings(), nullptr);
    PlayerCarEntry& e = PlayerProfile.cars[7];
    e = {4, "red", "v8"};
    // Clearing the colour must leave the engine sound, and each has its own call.
    ClearCarColourChoice(&e);
    EXPECT_EQ(e.colourIndex, 0);
    EXPECT_STREQ(e.colourName, "");
    EXPECT_STREQ(e.engineSound, "v8");
    ClearCarEngineSound(&e);
    EXPECT_STREQ(e.engineSound, "");

    const char* saved = getenv("LANG");
    // Copied at once, because setenv may invalidate the pointer that getenv returned.
    std::string old = saved ? saved : "";
    struct Case {
        const char* lang;
        int flag;
    } cases[] = {{"de_DE.UTF-8", 1}, {"en_GB.UTF-8", 0}, {"C", 0}};
    for (const Case& c : cases) {
        setenv("LANG", c.lang, 1);
        // LC_ALL and LC_MESSAGES take precedence over LANG, so a value from the machine running
        // the test would hide the one set here.
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        DetectLanguageFlag();
        EXPECT_EQ(PlayerProfile.driverPosition, c.flag) << c.lang;
        EXPECT_EQ(PlayerProfile.speedDisplay, c.flag) << c.lang;
        EXPECT_EQ(PlayerProfile.pressureDisplay, c.flag) << c.lang;
    }
    // An unset variable is put back as unset, not as an empty string.
    if (saved)
        setenv("LANG", old.c_str(), 1);
    else
        unsetenv("LANG");
}

} // namespace
