/*
 * Runs the whole program from start to shut-down through RunProgram, in a temporary folder and on
 * a fake clock, and judges each run by its exit code, its log, the files it leaves and the global
 * state it set. A test usually lays down the default data first, then adds or removes the files it
 * is about, and then calls Run, which queues a quit signal so that the main loop ends by itself.
 * Since settings, camera, track choice and player data are globals, they can still be read after
 * the program has shut down, but they also carry over from one run to the next.
 */
#include "core/base/car_table.h"
#include "core/base/config.h"
#include "core/base/controls.h"
#include "core/base/file_helpers.h"
#include "core/base/frame_timing.h"
#include "core/base/input.h"
#include "core/base/player_profile.h"
#include "core/base/small_files.h"
#include "core/base/text.h"
#include "core/program/command_line.h"
#include "core/program/startup.h"
#include "net/net.h"
#include "platform/files.h"
#include "platform/instance_link.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "render/colour.h"
#include "render/model/object3d.h"
#include "render/view.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"
#include "ui/messages.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <sstream>

namespace {

// These codes name the default skin and engine files only; the model files go by CarModelCodes.
// The missing-file cases below use PQD and KDW from this list.
const char* const CarCodes[] = {"KPN", "KDN", "KDW", "DH4", "PKE", "YK4", "YK6",
                                "SDW", "JP1", "DIV", "PQ5", "PEK", "KPD", "JPD",
                                "PE8", "PKD", "KDD", "PQD", "HP1", "PHS"};

class StartupTest : public ::testing::Test {
protected:
    TempDir dir;
    FakeClock clock;

    // RunProgram works on globals, so what an earlier test's run left in them is put back to
    // defaults here. Message boxes go headless first, because some tests make the start fail on
    // purpose.
    void SetUp() override {
        platform::SetMessageBoxesHeadless(true);
        Config = ConfigSettings{};
        LoopRequests = MainLoopRequests{};
        StartMode = StartModeState{};
        ResetTrackSelection();
    }

    // Lays down enough data for a start to succeed; a test that wants a failure takes something
    // away afterwards. A failed ASSERT here leaves only this function, not the test that called
    // it.
    void WriteDefaultData() {
        // The character set and the driver figures are copied from the real runtime data, while
        // the skins and engines below get by with one letter of content.
        std::vector<uint8_t> charset;
        ASSERT_TRUE(platform::ReadWholeFile(TVN_RUNTIME_DIR "/data/abc/tvn.abc", charset));
        dir.Write("data/abc/tvn.abc", std::string(charset.begin(), charset.end()));
        // The driver figures: start-up stops without them.
        std::vector<uint8_t> humans;
        ASSERT_TRUE(platform::ReadWholeFile(TVN_RUNTIME_DIR "/data/hmn/hmn.hmn", humans));
        dir.Write("data/hmn/hmn.hmn", std::string(humans.begin(), humans.end()));
        dir.Write("data/skins/HEL_DEFAULT.jpg", "j");
        for (const char* code : CarCodes) {
            dir.Write(std::string("data/skins/") + code + "_DEFAULT.jpg", "j");
            dir.Write(std::string("data/engine/") + code + "_default.eng", "e");
        }
        // SaveObjectFile is handed a plain path, so the folder is made beforehand.
        platform::MakeDirectory("data/veh");
        // One freshly initialised object is saved under every model code. These must be genuine
        // object files: the last case of MissingDefaultFilesAreNamed shows that a model holding
        // other content stops the start.
        Object3D model;
        InitObject3D(&model);
        for (const char* code : CarModelCodes)
            SaveObjectFile(&model, nullptr, (std::string("data/veh/") + code + ".vob").c_str());
    }

    // The log's texts without their time stamps.
    std::vector<std::string> LogTexts() {
        // The first 16 characters of each line are the stamp. A line of exactly 16 gives an empty
        // text, and a shorter one would make substr throw.
        std::vector<std::string> out;
        std::istringstream in(dir.Read("deb.log"));
        for (std::string line; std::getline(in, line);) out.push_back(line.substr(16));
        return out;
    }

    int Run() {
        // A quit signal waiting: the loop runs one frame, then shuts down.
        platform::InstallQuitSignals();
        // The handler has to be installed before this, since an unhandled SIGTERM would end the
        // test process itself.
        raise(SIGTERM);
        // The empty string is the command line; tests that need options call RunProgram themselves
        // and repeat the signal steps around it.
        int code = RunProgram("", clock);
        // A start that fails never reaches the loop, so the signal is taken here to keep it from
        // ending a later run.
        platform::TakeQuitSignal();
        return code;
    }
};

// No default data is written, so the start stops before the main loop and needs no quit signal.
TEST_F(StartupTest, AMissingDataFolderStopsWithTheInstallationWarning) {
    EXPECT_NE(RunProgram("", clock), 0);
    auto log = LogTexts();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0], "TVN : 0.5Z19");
    // The rest of this line depends on the machine, so only its beginning is compared: rfind from
    // position 0 can match nowhere but at the start.
    EXPECT_EQ(log[1].rfind("timer resolution ", 0), 0u);
    EXPECT_EQ(log[2], "read config");
    EXPECT_EQ(log[3], "get command line");
    EXPECT_EQ(log[4], "Is TVN correctly installed on a hard drive?");
}

// Each case removes one file from a complete set and may add another. A skin is also accepted as a
// .dds in skins_dds, so the third case starts normally; the last case puts the model back with
// unusable content, which is reported just like a missing one.
TEST_F(StartupTest, MissingDefaultFilesAreNamed) {
    struct Case {
        const char* remove;
        const char* add;
        const char* error; ///< empty: the start succeeds
    } cases[] = {
        {"data/skins/HEL_DEFAULT.jpg", "", "Could not open file : data/skins/HEL_DEFAULT.jpg"},
        {"data/skins/PQD_DEFAULT.jpg", "", "Could not open file : data/skins/PQD_DEFAULT.jpg"},
        {"data/skins/PQD_DEFAULT.jpg", "data/skins_dds/PQD_DEFAULT.dds", ""},
        {"data/engine/KDW_default.eng", "", "Could not open file : data/engine/KDW_default.eng"},
        {"data/veh/PE.vob", "", "Could not open file : data/veh/PE.vob"},
        {"data/veh/P1.vob", "data/veh/P1.vob", "Could not open file : data/veh/P1.vob"},
    };
    for (const Case& c : cases) {
        TempDir caseDir;
        // The set is written again for each case, so a file removed by the case before does not
        // count as missing in this one.
        WriteDefaultData();
        std::remove(c.remove);
        if (*c.add) caseDir.Write(c.add, "d");
        int code = Run();
        auto log = LogTexts();
        // A failed start must end its log with the error, with no shut-down steps after it; a good
        // one ends with EXIT.
        if (*c.error) {
            EXPECT_NE(code, 0) << c.remove;
            EXPECT_EQ(log.back(), c.error);
        } else {
            EXPECT_EQ(code, 0) << c.remove;
            EXPECT_EQ(log.back(), "EXIT");
        }
    }
}

TEST_F(StartupTest, AFullStartAndShutDownLogEveryStepInOrder) {
    WriteDefaultData();
    ASSERT_EQ(Run(), 0);
    std::vector<std::string> expected = {"TVN : 0.5Z19",
                                         "read config",
                                         "get command line",
                                         "preinit d3d",
                                         "load bans",
                                         "load font",
                                         "create english file",
                                         "initialisations",
                                         "human system",
                                         "tables",
                                         "helmet",
                                         "controllers",
                                         "load objects",
                                         "default light map",
                                         "start intro",
                                         "end of initialisation",
                                         "shutting down",
                                         "free objects",
                                         "free languages",
                                         "free controllers",
                                         "clear light map",
                                         "close sound",
                                         "free humans",
                                         "free font",
                                         "free helmet",
                                         "free host list",
                                         "kill graphics",
                                         "save calibrations",
                                         "save controls",
                                         "save views",
                                         "save config",
                                         "free mouse",
                                         "EXIT"};
    // The steps in order; the device, capability and timer reports between
    // them depend on the machine.
    std::vector<std::string> steps;
    // next moves on only when a line equals the step awaited, so other lines are passed over. If
    // "load font" were missing or came too early, steps would stop at the five entries before it
    // and the comparison would show where.
    size_t next = 0;
    for (const std::string& line : LogTexts())
        if (next < expected.size() && line == expected[next]) steps.push_back(expected[next++]);
    EXPECT_EQ(steps, expected);
    // WriteDefaultData makes none of these folders, so they must come from the run.
    for (const char* f : {"spr", "mpr", "knw", "raf", "layout", "skins_dds", "skins_x", "skins_y",
                          "views", "shots", "grids", "setups", "colours"})
        EXPECT_TRUE(platform::IsDirectory(std::string("data/") + f)) << f;
    EXPECT_FALSE(platform::FileExists("data/file.fl"));

    // The start stamp is on the scale of file times.
    dir.Write("data/now.fl", "");
    // One minute of difference is allowed because the minute can turn between the start and the
    // writing of this file. The 64-bit type keeps the difference signed.
    EXPECT_LE(std::llabs(int64_t(GetFileMinutes("data\\now.fl")) - Timing.StartTimeMinutes), 1);
    // The adapter is named, though the graphics are gone by the time it is saved.
    std::string card = dir.Read("card_cfg.txt");
    // "Adapter Name " is 13 characters long, so name + 13 is the first character of the value; a
    // line break there would mean an empty name.
    size_t name = card.find("Adapter Name ");
    ASSERT_NE(name, std::string::npos) << card;
    EXPECT_NE(card[name + 13], '\n') << card;
}

// The temporary multiplayer replay is deleted where the replays are kept.
TEST_F(StartupTest, ShutDownDeletesTheTemporaryReplayOfTheReplayFolder) {
    // The mprdir option moves the replay folder to data/mine, so a shut-down that looked only in
    // the default folder would leave the file behind.
    WriteDefaultData();
    dir.Write("data/mine/temp_mpr.mpr", "replay");
    platform::InstallQuitSignals();
    raise(SIGTERM);
    EXPECT_EQ(RunProgram("/player=Ann/mprdir=mine", clock), 0);
    platform::TakeQuitSignal();
    EXPECT_FALSE(platform::FileExists("data/mine/temp_mpr.mpr"));
}

TEST_F(StartupTest, StartUpAimsTheViewCameraAndLightsItWithTheConfiguredSun) {
    WriteDefaultData();
    dir.Write("cfg.txt", "Sun Colour 200 100 50\nGround 10 20 30\nSky High 40 50 60\n");
    // Values no start would leave, so the check at the end proves that the rows were set anew.
    CameraViewportTop = 5;
    CameraViewportBottom = 9;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(CurrentCamera, &TheViewCamera);
    EXPECT_EQ(TheViewCamera.heading, 0xE800);
    EXPECT_EQ(TheViewCamera.pitch, 0x0C00);
    EXPECT_EQ(TheViewCamera.viewWidth, 0x20000);
    // Positions and directions are fixed point with 65536 as one: 10 / 15 gives 43690.7, checked
    // as 43691, and 0.5 / 2.2913 gives 14301. The tolerance of 8 is about 0.0001.
    EXPECT_EQ(TheViewCamera.position.x, 10 * 65536);
    EXPECT_EQ(TheViewCamera.position.y, 10 * 65536);
    EXPECT_EQ(TheViewCamera.position.z, 3 * 65536);
    // (10, 10, 5) / 15 and (0.5, -1, 2) / 2.29, to the normaliser's precision.
    const FixedVector& back = TheViewCamera.backDirection;
    EXPECT_NEAR(back.x, 43691, 8);
    EXPECT_NEAR(back.y, 43691, 8);
    EXPECT_NEAR(back.z, 21845, 8);
    const FixedVector& sun = TheViewCamera.objectSunDirection;
    EXPECT_NEAR(sun.x, 14301, 8);
    EXPECT_NEAR(sun.y, -28602, 8);
    EXPECT_NEAR(sun.z, 57205, 8);
    // Ground becomes the camera's ambient colour and Sky High its sky colour, while the sun's
    // colour goes to Light.
    EXPECT_EQ(TheViewCamera.ambient[0], 10);
    EXPECT_EQ(TheViewCamera.ambient[2], 30);
    EXPECT_EQ(TheViewCamera.sky[0], 40);
    EXPECT_EQ(TheViewCamera.sky[2], 60);
    EXPECT_EQ(Light.sunColour[0], 200);
    EXPECT_EQ(Light.sunColour[1], 100);
    EXPECT_EQ(Light.sunColour[2], 50);
    // The camera viewport's rows span the window until a view sets its own.
    EXPECT_EQ(CameraViewportTop, 0);
    EXPECT_EQ(CameraViewportBottom, WindowHeight);
}

// An unknown name drops the whole choice for Harnwick's first configuration. With a known name
// each value is corrected by itself: velmont keeps its flip of 1 but configuration 9 becomes 1 and
// lighting 3 becomes 0, while Harnwick keeps configuration 3 and lighting 2 and loses only the
// flip.
TEST_F(StartupTest, AnUnknownOrImpossibleTrackChoiceIsCorrected) {
    WriteDefaultData();
    struct Case {
        const char* name;
        int config, reversed, lighting;
        const char* wantName;
        int wantConfig, wantReversed, wantLighting;
    } cases[] = {
        {"Nowhere", 4, 1, 2, "Harnwick", 1, 0, 0},
        {"velmont", 9, 1, 3, "velmont", 1, 1, 0},
        {"Harnwick", 3, 1, 2, "Harnwick", 3, 0, 2},
        {"Pellard", 2, 1, 1, "Pellard", 2, 0, 1},
    };
    for (const Case& c : cases) {
        char cfg[256];
        snprintf(cfg, sizeof cfg, "Welcome Z 0\nMap Name %s\nConfig %d\nFlip %d\nLighting %d\n",
                 c.name, c.config, c.reversed, c.lighting);
        // Written before every run, because each shut-down saves the configuration again.
        dir.Write("cfg.txt", cfg);
        ASSERT_EQ(Run(), 0);
        EXPECT_STREQ(SelectedTrack.mapName, c.wantName);
        EXPECT_EQ(SelectedTrack.config, c.wantConfig) << c.name;
        EXPECT_EQ(SelectedTrack.flip, c.wantReversed) << c.name;
        EXPECT_EQ(SelectedTrack.lighting, c.wantLighting) << c.name;
    }
}

} // namespace

TEST_F(StartupTest, AStartWritesTheEnglishLanguageFile) {
    WriteDefaultData();
    // An existing file must be replaced, not kept or added to.
    dir.Write("data/language/English.txt", "old");
    ASSERT_EQ(Run(), 0);
    std::string english = dir.Read("data/language/English.txt");
    EXPECT_EQ(english.rfind("English.txt - Generated by Tarvolan\n\ntx_codepage 1252\n"
                            "tx_langname English\ntx_noun_adj an\n",
                            0),
              0u);
    std::string last = "3h_notrxudp Host did not receive UDP packet\n";
    // Without this guard a shorter file would make the unsigned subtraction below wrap round and
    // substr throw.
    ASSERT_GT(english.size(), last.size());
    EXPECT_EQ(english.substr(english.size() - last.size()), last);
}

namespace {

// The whole text must match; a message that merely contains it does not count.
bool MessageShown(const char* text) {
    for (const MessageLine& line : Messages.current)
        if (strcmp(line.text, text) == 0) return true;
    return false;
}

TEST_F(StartupTest, OnlyARealSecondCopyIsReported) {
    const char* warning = "Warning : Another instance of TVN is running";
    WriteDefaultData();
    MessagesReset();
    ASSERT_EQ(Run(), 0);
    EXPECT_FALSE(MessageShown(warning)); // its own hand-over listener is not another copy

    // A listener on the same socket path plays the first copy. The program still starts and ends
    // normally beside it and only shows the warning.
    platform::InstanceLink* first = platform::InstanceLinkListen("data\\tvn.sock");
    ASSERT_NE(first, nullptr);
    // Cleared again so that only messages from the second run can match.
    MessagesReset();
    ASSERT_EQ(Run(), 0);
    EXPECT_TRUE(MessageShown(warning));
    platform::InstanceLinkClose(first);
}

// The first run finds no player files and must write defaults; the second finds prepared ones and
// must load them and save them unchanged.
TEST_F(StartupTest, ThePlayersFilesAreReadAtStartAndSavedAtShutDown) {
    WriteDefaultData();
    platform::MakeDirectory("data/misc");
    dir.Write("cfg.txt", "Welcome Z 0\nPly Name Ann\n");
    ASSERT_EQ(Run(), 0);
    EXPECT_TRUE(platform::FileExists("data/misc/Ann.ply"));
    EXPECT_TRUE(platform::FileExists("data/misc/DEFAULT.con"));
    // The default names count from one, so index 19 holds "AI 20".
    EXPECT_STREQ(AINames[19].name, "AI 20");
    EXPECT_STREQ(FKeyMessages[23], "/exit");

    // Files as an earlier run left them: read at start, written back whole at
    // shut-down.
    PlayerProfileData profile;
    profile.hornSound = 3;
    profile.gearShiftMode = GearShiftShifter;
    std::strcpy(profile.cars[5].engineSound, "v12");
    std::vector<uint8_t> profileFile, controlsFile, namesFile, keysFile;
    // The plate is passed separately from the profile and padded with spaces to 8 characters; it
    // is compared further down by memcmp over all 8.
    WritePlayerProfile(profile, "TVN 42  ", profileFile);
    ControllerConfig controls;
    controls.wheelTurn = 400;
    controls.functions[FnHorn] = {9, 'H'};
    WriteControllerConfig(controls, controlsFile);
    AINameEntry names[AINameCount] = {};
    std::strcpy(names[0].name, "Kim");
    WriteAINames(names, namesFile);
    char keys[FKeyMessageCount][64] = {};
    std::strcpy(keys[0], "gg");
    WriteFKeyMessages(keys, keysFile);
    for (auto [path, data] :
         {std::pair{"data/misc/Ann.ply", &profileFile},
          std::pair{"data/misc/DEFAULT.con", &controlsFile},
          std::pair{"data/misc/drv.nam", &namesFile}, std::pair{"data/misc/fkeys.msg", &keysFile}})
        ASSERT_TRUE(platform::WriteWholeFile(path, data->data(), data->size()));
    // The first run left its values in these globals. Emptying them means that what is checked
    // below can only have come from the files.
    PlayerProfile = PlayerProfileData{};
    Controls = ControllerConfig{};

    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(PlayerProfile.hornSound, 3);
    EXPECT_EQ(PlayerProfile.gearShiftMode, GearShiftShifter);
    EXPECT_STREQ(PlayerProfile.cars[5].engineSound, "v12");
    EXPECT_EQ(std::memcmp(Player.plate, "TVN 42  ", 8), 0);
    EXPECT_EQ(Controls.wheelTurn, 400.0f);
    EXPECT_EQ(Controls.functions[FnHorn].button, 9);
    EXPECT_STREQ(AINames[0].name, "Kim");
    EXPECT_STREQ(FKeyMessages[0], "gg");
    std::vector<uint8_t> saved;
    ASSERT_TRUE(platform::ReadWholeFile("data/misc/Ann.ply", saved));
    // Comparing bytes covers every field of the profile, including those not checked one by one
    // above.
    EXPECT_EQ(saved, profileFile);
    ASSERT_TRUE(platform::ReadWholeFile("data/misc/DEFAULT.con", saved));
    EXPECT_EQ(saved, controlsFile);
}

} // namespace
