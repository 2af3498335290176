#include "core/base/config.h"
#include "core/base/frame_timing.h"
#include "core/base/game_state.h"
#include "core/base/input.h"
#include "core/base/player_profile.h"
#include "core/base/start_mode.h"
#include "core/program/controllers.h"
#include "core/program/window.h"
#include "external/telvex_buttons.h"
#include "platform/events.h"
#include "platform/files.h"
#include "platform/keys.h"
#include "presentation/car_draw.h"
#include "presentation/race_camera.h"
#include "race/car_choice.h"
#include "race/game_session.h"
#include "race/lessons.h"
#include "race/race_net.h"
#include "race/race_record.h"
#include "render/custom_view.h"
#include "render/view.h"
#include "screens/game_keys.h"
#include "screens/race_frame.h"
#include "screens/race_front.h"
#include "screens/screens.h"
#include "support/temp_dir.h"
#include "ui/screen.h"
#include "vehicle/car.h"
#include "vehicle/car_controls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace platform;

// A live offline race of three cars (positions: car 2, car 1, car 0) whose
// own car 0 is viewed in the in-car view; keys arrive as window events and
// reach the game through a screen, as in the race view.
class GameKeys : public ::testing::Test {
protected:
    void SetUp() override {
        savedConfig = Config;
        savedGraphics = StartMode.graphics;
        savedFov = FovInUse();
        StartMode.graphics = 1;
        ResetInputState();
        ResetGameState();
        ResetRaceControl();
        ResetHostRules();
        ResetRaceCamera();
        ResetGameKeys();
        GameKeyHooks = {};
        race = InitRace();
        race->playerCount = 3;
        for (int i = 0; i < 3; ++i) race->slots[i].car = &cars[i];
        const uint8_t order[3] = {2, 1, 0};
        for (int i = 0; i < 3; ++i) race->positions[i] = order[i];
        race->positionCount = 3;
        RaceControl.kind = SessionRace;
        GameMode = GameLive;
        CurrentGame = &game;
        game.ownCar = game.viewedCar = &cars[0];
        RaceCamera.ownCar = RaceCamera.viewedCar = &race->slots[0].view;
        RaceView.viewMode = ViewInCar;
        // Modal, as the race view: it takes the raw key codes.
        screen.modal = 1;
        screen.key = [](Screen*, int key) { GameKey(*CurrentGame, key); };
        ShowScreen(&screen);
    }
    void TearDown() override {
        for (RaceEntry& entry : race->slots) entry.car = nullptr; // the fixture's cars
        FreeRace(race);
        ResetRaceCamera();
        ResetRaceControl();
        ResetHostRules();
        ResetGameState();
        ResetGameKeys();
        ResetInputState();
        ShowScreen(nullptr);
        FovInUse() = savedFov;
        Config = savedConfig;
        StartMode.graphics = savedGraphics;
    }
    // The key as the window delivers it, Shift held around it when asked.
    void Press(int key, bool shift = false) {
        auto send = [](EventType type, int vk) {
            Event e;
            e.type = type;
            e.key = vk;
            MainWindowProc(e);
        };
        if (shift) send(EventType::KeyDown, VkShift);
        send(EventType::KeyDown, key);
        send(EventType::KeyUp, key);
        if (shift) send(EventType::KeyUp, VkShift);
    }
    int ViewedIndex() const {
        for (int i = 0; i < 3; ++i)
            if (game.viewedCar == &cars[i]) return i;
        return -1;
    }

    ConfigSettings savedConfig;
    int savedGraphics = 0;
    float savedFov = 0;
    RaceRecord* race = nullptr;
    Car cars[3];
    GameSession game;
    Screen screen;
};

TEST_F(GameKeys, EachKeyOfTheTableReachesItsEffect) {
    struct Case {
        const char* what;
        int key;
        bool shift;
        std::function<void()> before;
        std::function<bool()> done;
    };
    const Case cases[] = {
        {"V cycles the view on", 'V', false, [] {}, [] { return RaceView.viewMode == 4; }},
        {"Shift+V cycles it back", 'V', true, [] {}, [] { return RaceView.viewMode == 3; }},
        {"Tab after the last car comes back to the leader", VkTab, false, [] {},
         [this] { return ViewedIndex() == 2; }},
        {"Shift+Tab goes back to the last", VkTab, true, [] {},
         [this] { return ViewedIndex() == 0; }},
        {"Tab from the leader views the second", VkTab, false,
         [this] { game.viewedCar = &cars[2]; }, [this] { return ViewedIndex() == 1; }},
        {"Home views the own car", VkHome, false, [this] { game.viewedCar = &cars[2]; },
         [this] { return ViewedIndex() == 0; }},
        {"P pauses offline", 'P', false, [] {}, [] { return RaceControl.paused == 1; }},
        {"a second P resumes", 'P', false, [] {}, [] { return RaceControl.paused == 0; }},
        {"Shift+M steps the in-car mirror", 'M', true, [] { Config.mirrorInternal = 1; },
         [] { return Config.mirrorInternal == 2; }},
        {"Shift+M outside the driver's views changes nothing", 'M', true,
         [] { RaceView.viewMode = ViewHeli; }, [] { return Config.mirrorInternal == 2; }},
        {"N steps the name display", 'N', false, [] { Config.showNames = 2; },
         [] { return Config.showNames == 0; }},
        {"4 draws the racing line", '4', false, [] {}, [] { return ::GameKeys.racingLine == 1; }},
        {"4 on the host's forced cockpit view is refused", '4', false,
         [] {
             ::GameKeys.racingLine = 0;
             HostRules.flags |= HostFlagForceCockpit;
         },
         [] { return ::GameKeys.racingLine == 0; }},
        {"Esc first switches an analysis overlay off", VkEscape, false,
         [] { ::GameKeys.analysisOverlay = 1; },
         [] { return ::GameKeys.analysisOverlay == 0 && RaceControl.action == ActionNone; }},
        {"PgDn scrolls the results", VkPageDown, false, [] {},
         [this] { return race->resultsScroll == 4; }},
        {"Shift+H steps the horn type", 'H', true, [] {}, [] { return ::GameKeys.hornType == 1; }},
        {"full stop raises the force feedback strength", VkPeriod, false,
         [] { Config.ffStrength = 198; }, [] { return Config.ffStrength == 200; }},
        {"Shift+I clears the host's buttons", 'I', true, [] { TelvexButtons[3].used = true; },
         [] { return !TelvexButtons[3].Used(); }},
        {"Shift+B clears the local programs' buttons", 'B', true,
         [] { TelvexButtons[259].used = true; }, [] { return !TelvexButtons[259].Used(); }},
    };
    for (const Case& c : cases) {
        c.before();
        Press(c.key, c.shift);
        EXPECT_TRUE(c.done()) << c.what;
    }
}

// Shift+G with the mouse or keyboard switches automatic gears; the player's
// flags go out as a packet, and the car takes them when it comes back.
// With a wheel the gear shift mode steps instead.
TEST_F(GameKeys, ShiftGChangesTheGearsThroughThePlayersFlags) {
    const PlayerProfileData savedProfile = PlayerProfile;
    static std::vector<std::vector<uint8_t>> sent;
    sent.clear();
    RaceNet.queuePacket = [](const uint8_t* p, int n) { sent.emplace_back(p, p + n); };
    Config.controlType = 0;
    Config.driverPosView = 0;
    PlayerProfile.autoGearsMouseKb = 0;
    PlayerProfile.brakeHelpMouseKb = 0;
    cars[0].gearboxType = 1;
    race->slots[0].info.id = 7;
    race->slots[0].info.controlFlags = uint16_t(PlayerControlFlags(1));
    Press('G', true);
    EXPECT_EQ(PlayerProfile.autoGearsMouseKb, 1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (std::vector<uint8_t>{26, 7, 0x08, 0x02})) << "auto gears and clutch";
    EXPECT_EQ(cars[0].helpWords[HelpAutoShift], 0) << "not before the packet comes back";
    OnPlayerFlagsPacket(sent[0].data(), 4, 0);
    EXPECT_EQ(race->slots[0].info.controlFlags & PlayerFlagsMask, 0x208);
    EXPECT_EQ(cars[0].helpWords[HelpAutoShift], 8);
    // Unchanged flags send nothing.
    SendPlayerFlagsIfChanged(race->slots[0]);
    EXPECT_EQ(sent.size(), 1u);
    Config.controlType = 1;
    PlayerProfile.gearShiftMode = GearShiftShifter;
    Press('G', true);
    EXPECT_EQ(PlayerProfile.gearShiftMode, GearShiftAuto);
    RaceNet = RaceNetServices{};
    PlayerProfile = savedProfile;
}

TEST_F(GameKeys, ADrivingKeyDoesNothingWithoutShift) {
    GameKeyHooks.keyDrivesCar = [](int key) { return key == VkPeriod; };
    Config.ffStrength = 50;
    Press(VkPeriod);
    EXPECT_EQ(Config.ffStrength, 50);
    Press(VkPeriod, true);
    EXPECT_EQ(Config.ffStrength, 55);
}

TEST_F(GameKeys, TheForcedCockpitViewKeepsTheOwnCarOutOfTheOutsideViews) {
    // Without the host's rule every mode comes up in turn.
    int seen[5] = {};
    for (int i = 0; i < 5; ++i) {
        Press('V');
        ++seen[RaceView.viewMode];
    }
    for (int mode = 0; mode < 5; ++mode) EXPECT_EQ(seen[mode], 1) << mode;
    HostRules.flags |= HostFlagForceCockpit;
    RaceView.viewMode = ViewInCar;
    Press('V');
    EXPECT_EQ(RaceView.viewMode, ViewHeli);
    Press('V', true);
    EXPECT_EQ(RaceView.viewMode, ViewInCar);
    // Another car may be followed; coming back to the own car goes inside.
    game.viewedCar = &cars[1];
    RaceView.viewMode = ViewFollow;
    Press(VkHome);
    EXPECT_EQ(ViewedIndex(), 0);
    EXPECT_EQ(RaceView.viewMode, ViewInCar);
}

TEST_F(GameKeys, TheFieldOfViewSnapsToAWholeDegreeInItsDirection) {
    EXPECT_EQ(SnapFieldOfView(55.6f, -1), 55);
    EXPECT_EQ(SnapFieldOfView(55.6f, 1), 56);
    // Through the keys: one frame of narrowing, then the keys let go.
    FovInUse() = 55.6f;
    FieldOfViewKeys(true, false, 10);
    EXPECT_LT(FovInUse(), 55.6f);
    EXPECT_GT(FovInUse(), 55.5f);
    FieldOfViewKeys(false, false, 10);
    EXPECT_EQ(FovInUse(), 55);
    FovInUse() = 55.6f;
    FieldOfViewKeys(false, true, 10);
    FieldOfViewKeys(false, false, 10);
    EXPECT_EQ(FovInUse(), 56);
    // Held at a limit, the view stops there.
    FovInUse() = 30.2f;
    for (int i = 0; i < 20; ++i) FieldOfViewKeys(true, false, 100);
    EXPECT_EQ(FovInUse(), 30);
}

TEST_F(GameKeys, TheLookFollowsItsTargetOnASpring) {
    Config.buttonLook = 45;
    Config.steerLook = 0;
    Config.instantLook = 0;
    const float target = 45 * 3.14159265f / 180;
    SetLookState(LookLeft);
    SmoothLook(game);
    // Spring 500, damping 40, 10 ms: the first step moves 5 % of the way.
    EXPECT_NEAR(RaceCamera.smoothedLookAngle, target * 0.05f, 1e-4f);
    for (int i = 0; i < 300; ++i) SmoothLook(game);
    EXPECT_NEAR(RaceCamera.smoothedLookAngle, target, 0.01f);
    // Instant look jumps; looking back aims straight back at 0.
    Config.instantLook = 1;
    SetLookState(LookRight);
    SmoothLook(game);
    EXPECT_FLOAT_EQ(RaceCamera.smoothedLookAngle, -target);
}

// A view file read from disk turns and tilts the driver's view: the look
// comes to rest at the view's rotation (a positive angle to the right), the
// pitch tilts it; a file that is refused says why and leaves the view
// straight ahead.
TEST_F(GameKeys, TheViewFileTurnsAndTiltsTheDriversView) {
    TempDir dir;
    platform::MakeDirectory("data");
    platform::MakeDirectory("data/views");
    const CustomView savedView = CarCustomView;
    const int savedMode = RaceView.viewMode;
    Config.steerLook = 0;
    Config.instantLook = 0;
    Config.tiltDpg = 0;
    Config.lspg = Config.fspg = Config.vspg = 0;
    // Header, then the 76-byte body of version 6 with the two angle pairs.
    auto file = [](const char* magic, int version, float customPitch, float customRotation,
                   float driverRotation, size_t bodySize = 76) {
        std::vector<uint8_t> body(76, 0);
        body[0] = 1;
        body[2] = 1;
        auto put = [&](size_t at, float f) { std::memcpy(&body[at], &f, 4); };
        put(12, 90);
        put(16, 120);
        put(32, customPitch);
        put(36, customRotation);
        put(64, driverRotation);
        body.resize(bodySize);
        std::vector<uint8_t> data(magic, magic + 6);
        data.push_back(0);
        data.push_back(uint8_t(version));
        data.insert(data.end(), body.begin(), body.end());
        return data;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        int viewMode;
        const char* refusal;  // start of the reason given, null when read
        float heading, pitch; // degrees the view ends at
    } cases[] = {
        {"custom view turned right, tilted down", file("TVNCVW", 6, -10, 30, 0), ViewCustom,
         nullptr, -30, -10},
        {"custom view looking back", file("TVNCVW", 6, 0, 180, 0), ViewCustom, nullptr, -180, 0},
        {"in-car view turned left", file("TVNCVW", 6, 0, 90, -20), ViewInCar, nullptr, 20, 0},
        {"another file type", file("TVNCFG", 6, -10, 30, 0), ViewCustom,
         "File failed header check : data/views/TST.cvw", 0, 0},
        {"a later version", file("TVNCVW", 7, -10, 30, 0), ViewCustom,
         "File was created by a later version : data/views/TST.cvw", 0, 0},
        {"cut short", file("TVNCVW", 6, -10, 30, 0, 40), ViewCustom,
         "File is too short : data/views/TST.cvw", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(platform::WriteWholeFile("data/views/TST.cvw", c.data.data(), c.data.size()));
        std::memcpy(CarCustomView.carCode, "TST", 4);
        const char* error = LoadCustomView();
        if (c.refusal) {
            ASSERT_NE(error, nullptr);
            EXPECT_EQ(std::string(error) + " data/views/TST.cvw", c.refusal);
        } else {
            EXPECT_EQ(error, nullptr);
        }
        RaceView.viewMode = c.viewMode;
        ResetRaceCamera();
        RaceCamera.ownCar = RaceCamera.viewedCar = &race->slots[0].view;
        game.input.lookTargetAngle = 0;
        for (int i = 0; i < 300; ++i) SmoothLook(game);
        DriverViewOrientation(false, 0.01f);
        // The view's depth row: where it looks, in car axes (forward is +y).
        const float h = c.heading * 3.14159265f / 180, p = c.pitch * 3.14159265f / 180;
        const float forward[3] = {-std::sin(h) * std::cos(p), std::cos(h) * std::cos(p),
                                  std::sin(p)};
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(ViewTransform.m.m[2][k] / 65536.0f, forward[k], 0.01f) << k;
    }
    CarCustomView = savedView;
    RaceView.viewMode = savedMode;
}

// A game starts with the HUD on, whatever the last one left; the intro
// demonstration runs without it. A connection list left on becomes the names
// over the cars; a dedicated host starts with the list.
TEST_F(GameKeys, TheIntroDemonstrationStartsWithoutTheHud) {
    for (int intro : {1, 0}) {
        SCOPED_TRACE(intro);
        GameSession started;
        started.introDemo = intro;
        ::GameKeys.hudLevel = 2;
        RaceViewStart(started);
        EXPECT_EQ(::GameKeys.hudLevel, intro ? 0 : 1);
    }
    const int savedNames = Config.showNames;
    struct Case {
        bool dedicated;
        int before, after;
    } cases[] = {{false, 1, 2}, {false, 0, 0}, {false, 2, 2}, {true, 0, 1}, {true, 2, 1}};
    for (const Case& c : cases) {
        GameSession started;
        StartMode.dedicated = c.dedicated;
        Config.showNames = c.before;
        RaceViewStart(started);
        EXPECT_EQ(Config.showNames, c.after) << c.dedicated << c.before;
    }
    StartMode.dedicated = false;
    Config.showNames = savedNames;
}

// A replay opened from the replay list keeps its own few keys: Shift+X ends
// it, Esc opens its menu instead of ending it, and Space pauses it.
TEST_F(GameKeys, AReplayFromTheListEndsOnShiftXAndOpensItsMenuOnEsc) {
    game.replayViewer = game.replayView = 1;
    game.owner = &screen;
    GameMode = GameReplay;
    Press(VkSpace);
    EXPECT_EQ(RaceControl.paused, 1);
    Press('X', true);
    EXPECT_EQ(game.alive, 0);
    game.alive = 1;
    GameMode = GameReplay;
    Press(VkEscape);
    EXPECT_EQ(game.alive, 1);
    ASSERT_NE(screen.child, nullptr);
    screen.child = nullptr;
    ResetRaceMenu();
    game.owner = nullptr;
}

// Shift+O opens the options over a live race and over a replay from the
// list, the game going on behind; a lesson keeps its own keys.
TEST_F(GameKeys, ShiftOOpensTheOptionsOverTheRaceButNotOverALesson) {
    game.owner = &screen;
    struct Case {
        bool viewer;
        int lesson;
        bool opens;
    };
    for (const Case c : {Case{false, 0, true}, Case{true, 0, true}, Case{false, 1, false}}) {
        game.replayViewer = game.replayView = c.viewer ? 1 : 0;
        GameMode = c.viewer ? GameReplay : GameLive;
        Lesson.state = c.lesson;
        Press('O', true);
        EXPECT_EQ(screen.child != nullptr, c.opens) << c.viewer << c.lesson;
        if (screen.child) {
            EXPECT_STREQ(screen.child->name, "options");
        }
        EXPECT_EQ(game.alive, 1);
        screen.child = nullptr;
        ResetOptionsScreen();
        MessageLayerMode = 0;
        ShowScreen(&screen);
    }
    Lesson.state = 0;
    game.owner = nullptr;
}

TEST(RaceFrame, LetterboxDetailAndMirrorRules) {
    int first = 0, last = 0;
    LetterboxRows(768, first, last);
    EXPECT_EQ(first, 96);
    EXPECT_EQ(last, 671);
    // Five cars at the highest detail (4 each) with "Dynamic Lod" 1.
    EXPECT_NEAR(DynamicLodScale(20, 1, false), 0.758f, 0.001f);
    EXPECT_EQ(DynamicLodScale(20, 1, true), 1);

    const ConfigSettings savedConfig = Config;
    const CustomView savedView = CarCustomView;
    Config.mirrorInternal = 3;
    EXPECT_EQ(MirrorModeOfView(ViewInCar, LookNone), 3);
    EXPECT_EQ(MirrorModeOfView(ViewInCar, LookLeft), 1);
    EXPECT_EQ(MirrorModeOfView(ViewInCar, LookRear), 0);
    EXPECT_EQ(MirrorModeOfView(ViewFollow, LookNone), 0);
    CarCustomView.mirrorMode = 3;
    CarCustomView.clocksMode = 1;
    EXPECT_EQ(MirrorModeOfView(ViewCustom, LookNone), 2);
    Config = savedConfig;
    CarCustomView = savedView;
}

TEST(RaceFrame, DashboardInViewByViewAndClockSettings) {
    const ConfigSettings savedConfig = Config;
    const CustomView savedView = CarCustomView;
    const struct {
        int view, clocksInternal, customClocks;
        bool drawn;
    } cases[] = {
        {ViewInCar, 1, 0, true},   {ViewInCar, 3, 0, true},      {ViewInCar, 2, 2, false},
        {ViewCustom, 1, 2, true},  {ViewCustom, 1, 1, false},    {ViewCustom, 0, 2, false},
        {ViewFollow, 1, 2, false}, {ViewTrackside, 3, 2, false},
    };
    for (const auto& c : cases) {
        Config.clocksInternal = c.clocksInternal;
        CarCustomView.clocksMode = uint8_t(c.customClocks);
        EXPECT_EQ(DashboardInView(c.view), c.drawn)
            << c.view << " " << c.clocksInternal << " " << c.customClocks;
    }
    Config = savedConfig;
    CarCustomView = savedView;
}

} // namespace

namespace {

TEST(SteerForce, SmallChangesWaitAndLargeOnesGoAtOnce) {
    // "FF Step Num" 256, fast enough that the demand is taken whole.
    SteerForceState s;
    s.lastSent = 100;
    s.smoothed = 100.0f / 256;
    int step = 0, sentAt = 0;
    for (int frame = 1; frame <= 20 && !sentAt; ++frame)
        if (SteerForceFrame(s, 101.0f / 256, 10, 256, step)) sentAt = frame;
    EXPECT_EQ(sentAt, 16);
    EXPECT_EQ(step, 101);
    EXPECT_TRUE(SteerForceFrame(s, 131.0f / 256, 10, 256, step));
    EXPECT_EQ(step, 131);
    // Slowly, only a fifth of the demand comes in each frame.
    SteerForceState slow;
    SteerForceFrame(slow, 1, 0.5f, 256, step);
    EXPECT_FLOAT_EQ(slow.smoothed, 0.2f);
}

// The own car's aligning torque reaches the wheel through the filter: the
// force ramps in over 2 s of game time, and a pause or a dialog takes it
// back to nothing and restarts the ramp.
TEST(SteerForce, TheOwnCarsTorqueRampsInAndStopsWhileThePauseLasts) {
    const ConfigSettings savedConfig = Config;
    const FrameTiming savedTiming = Timing;
    ResetRaceControl();
    ResetHostRules();
    Config.controlType = 1;
    Config.ffStrength = 100;
    Config.ffStepNum = 256;
    Car car;
    car.speed = 10; // the demand is taken whole
    car.steerGain = 1;
    car.driver.steerTorqueTotal = 25; // 100 x 25 x 0.0002 = 0.5 at the full ramp
    GameSession game;
    game.ownCar = &car;
    struct Frame {
        int gameMs;
        bool paused, dialog;
        float ramp;
        int sent; ///< the step value last sent after the frame
    } frames[] = {
        {500, false, false, 500, 32},    // a quarter of the ramp: 0.125
        {1000, false, false, 1500, 96},  // three quarters
        {1000, false, false, 2000, 128}, // capped at 2 s
        {10, true, false, 0, 128},       // paused: nothing computed
        {100, false, true, 0, 128},      // a dialog: the same
        {100, false, false, 100, 6},     // back from the start of the ramp
    };
    for (const Frame& f : frames) {
        Timing.gameMs = f.gameMs;
        RaceControl.paused = f.paused ? 1 : 0;
        RaceForceFeedback(game, f.dialog);
        EXPECT_EQ(RaceForce.rampMs, f.ramp) << f.gameMs;
        EXPECT_EQ(RaceForce.steer.lastSent, f.sent) << f.gameMs;
    }
    // Another game starts from zero.
    GameSession next;
    next.ownCar = &car;
    Timing.gameMs = 0;
    RaceForceFeedback(next, false);
    EXPECT_EQ(RaceForce.steer.lastSent, 0);
    // A driver who asked to leave for the spectators feels nothing more.
    RaceRecord* race = InitRace();
    race->playerCount = 1;
    race->slots[0].car = &car;
    Timing.gameMs = 100;
    RaceForceFeedback(next, false);
    EXPECT_EQ(RaceForce.rampMs, 100);
    race->slots[0].retireAsked = 1;
    RaceForceFeedback(next, false);
    EXPECT_EQ(RaceForce.rampMs, 0);
    race->slots[0].car = nullptr;
    FreeRace(race);
    RaceForce = RaceForceState{};
    ResetRaceControl();
    ResetHostRules();
    Config = savedConfig;
    Timing = savedTiming;
}

} // namespace
