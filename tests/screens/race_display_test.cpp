// The race display on the recording device: the caption rules in their
// first-match order, the timing panel's texts and colours, the start lamps
// through a countdown, the results table's rows, the replay bar's drag, and
// the geometry of the mirror, the inset view and the name tags. Texts are
// read back from the text queue as shapes of the character set.
#include "render/recording_fixture.h"

#include "core/base/config.h"
#include "core/base/frame_timing.h"
#include "core/base/game_state.h"
#include "core/base/message_colours.h"
#include "core/base/ui_text.h"
#include "race/game_session.h"
#include "race/lessons.h"
#include "race/race_record.h"
#include "race/race_rules.h"
#include "race/results.h"
#include "render/batch.h"
#include "render/buffers.h"
#include "render/colour.h"
#include "render/frame.h"
#include "screens/game_keys.h"
#include "screens/race_display_local.h"
#include "screens/sound_editors.h"
#include "ui/buttons.h"
#include "ui/charset.h"
#include "ui/colours.h"
#include "ui/messages.h"
#include "ui/screen.h"
#include "ui/text.h"
#include "ui/text_local.h"
#include "ui/ui.h"
#include "vehicle/car.h"
#include "vehicle/physics_object.h"
#include "world/track_path.h"
#include "world/track_world.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

std::vector<platform::FakeAdapter>* RecordingFixture::nextAdapters = nullptr;

namespace {

class RaceDisplayTest : public RecordingFixture {
protected:
    void SetUp() override {
        RecordingFixture::SetUp();
        ASSERT_TRUE(LoadCharacterSet(TVN_RUNTIME_DIR "/data/abc/tvn.abc"));
        ResetUiTexts();
        InitMessagePalette();
        Frame = FrameState{};
        Frame.aspect = 4.0f / 3.0f;
        TextWidthScale = 1.0f;
        Timing = FrameTiming{};
        ResetRaceControl();
        ResetHostRules();
        ResetRaceDisplay();
        ResetRaceDisplayOptions();
        ResetGameKeys();
        ResetGameState();
        race = InitRace();
        race->lengthCode = 3;
        race->countdown = 8;
        RaceControl.kind = SessionRace;
        game.owner = nullptr;
    }
    void TearDown() override {
        for (RaceEntry& e : race->slots) e.car = nullptr;
        FreeRace(race);
        if (world) DeleteWorld(world);
        CurrentWorld = nullptr;
        ResetRaceControl();
        ResetHostRules();
        FreeCharacterSet();
        RecordingFixture::TearDown();
    }

    Car& AddCar(const char* name, int id) {
        cars.push_back(std::make_unique<Car>());
        int slot = race->playerCount++;
        RaceEntry& e = race->slots[slot];
        std::snprintf(e.info.name, sizeof e.info.name, "%s", name);
        e.info.id = uint8_t(id);
        e.car = cars.back().get();
        race->positions[race->positionCount++] = uint8_t(slot);
        return *cars.back();
    }

    // A four-wheeled car, viewed with the HUD shown, long after the start
    // information, in a world of its own.
    Car& ViewedFourWheeledCar() {
        world = NewWorld();
        CurrentWorld = world;
        race->step = 100000;
        Car& car = AddCar("Alice", 1);
        car.wheels.resize(4);
        car.wheelStates.resize(4);
        for (int i = 0; i < 4; ++i) {
            car.wheels[size_t(i)].axle = i / 2;
            car.wheelStates[size_t(i)].sideSign = i % 2 ? 1.0f : -1.0f;
        }
        game.viewedCar = game.ownCar = &car;
        GameKeys.hudLevel = 1;
        return car;
    }

    // The shapes a text queues in the code page (blanks queue none).
    static std::vector<int> Shapes(const std::string& text, int codePage = 0) {
        std::vector<int> out;
        for (unsigned char c : text)
            if (int s = Charset.codePages[size_t(codePage)].Entry(c).shape) out.push_back(s);
        return out;
    }
    // The first queued glyph of the text (in that colour when one is given),
    // -1 when it is not in the queue. Shadows queue a black copy first.
    static int Find(const std::string& text, int from = 0, uint32_t colour = 0, int codePage = 0) {
        const TextQueue& q = CurrentTextQueue();
        std::vector<int> want = Shapes(text, codePage);
        for (int i = from; i + int(want.size()) <= q.count; ++i) {
            int k = 0;
            while (k < int(want.size()) && q.glyphs[size_t(i + k)].shape == want[size_t(k)]) ++k;
            if (k == int(want.size()) && (!colour || q.glyphs[size_t(i)].colourTop == colour))
                return i;
        }
        return -1;
    }
    static const GlyphItem& Glyph(int i) { return CurrentTextQueue().glyphs[size_t(i)]; }
    static void ClearQueue() {
        CurrentTextQueue().count = 0;
        CurrentTextQueue().rectCount = 0;
        CurrentTextQueue().quadCount = 0;
    }

    RaceRecord* race = nullptr;
    TrackWorld* world = nullptr;
    GameSession game;
    std::vector<std::unique_ptr<Car>> cars;
};

struct CaptionCase {
    const char* what;
    void (*set)(CaptionFacts&);
    const char* main;
    const char* sub;
    uint32_t colour;
};

constexpr uint32_t kWhite = 0xFFFFFFFF;

// Each case also holds the facts of the rules below it, so only the first
// match may show.
const CaptionCase kCaptionCases[] = {
    {"exiting", [](CaptionFacts& f) { f.exiting = f.paused = f.noRaceCar = true; }, "exiting...",
     "", kWhite},
    {"end vote",
     [](CaptionFacts& f) { f.action = ActionEnd, f.actionSeconds = 2, f.pendingRequest = 2; },
     "Race ENDS : 3", "", kWhite},
    {"qualify vote while qualifying",
     [](CaptionFacts& f) { f.action = ActionQualify, f.qualifying = true; },
     "Qualifying RESTARTS : 1", "", kWhite},
    {"qualify vote in a race", [](CaptionFacts& f) { f.action = ActionQualify; },
     "Qualifying STARTS : 1", "", kWhite},
    {"request", [](CaptionFacts& f) { f.pendingRequest = RequestPits, f.paused = true; }, "pits",
     "", kWhite},
    {"paused, lit", [](CaptionFacts& f) { f.paused = true, f.clock = 1024, f.hasCar = true; },
     "paused", "", kWhite},
    {"paused, dark: nothing below shows",
     [](CaptionFacts& f) { f.paused = true, f.clock = 2148, f.hasCar = true, f.retired = true; },
     "", "", kWhite},
    {"out of step", [](CaptionFacts& f) { f.replayOutOfStep = f.paused = true, f.clock = 3072; },
     "replay OOS error", "", kWhite},
    {"loading", [](CaptionFacts& f) { f.loadingLabel = "loading objects", f.noRaceCar = true; },
     "loading objects", "", kWhite},
    {"no car in the race", [](CaptionFacts& f) { f.noRaceCar = true; }, "car error", "", kWhite},
    {"no viewed car", [](CaptionFacts&) {}, "no cars in race", "", kWhite},
    {"no viewed car on a dedicated host", [](CaptionFacts& f) { f.dedicatedHost = true; }, "", "",
     kWhite},
    {"warning with an action",
     [](CaptionFacts& f) {
         f.hasCar = true, f.warningLevel = 1, f.warningAction = 2, f.retired = true;
     },
     "WARNING : WRONG WAY - BAN", "", 0xFFFF0000},
    {"warning", [](CaptionFacts& f) { f.hasCar = true, f.warningLevel = 1; }, "WARNING : WRONG WAY",
     "", 0xFFFF0000},
    {"retired", [](CaptionFacts& f) { f.hasCar = f.retired = f.yellowFlag = true; }, "RETIRED", "",
     kWhite},
    {"yellow before blue",
     [](CaptionFacts& f) { f.hasCar = f.yellowFlag = f.blueFlag = true, f.penalty = 1; },
     "YELLOW FLAG", "", 0xFFFFFF78},
    {"blue", [](CaptionFacts& f) { f.hasCar = f.blueFlag = true, f.wrongWaySteps = 500; },
     "BLUE FLAG", "", 0xFF5050FF},
    {"blue over pit work",
     [](CaptionFacts& f) { f.hasCar = f.blueFlag = true, f.pitWorkStage = 3, f.pitLaneState = 2; },
     "BLUE FLAG", "", 0xFF5050FF},
    {"pit work: a tyre change",
     [](CaptionFacts& f) {
         f.hasCar = true, f.pitWorkStage = 5, f.pitLaneState = 2, f.pitStopSteps = 750;
         f.statusText = "Engine", f.wrongWaySteps = 500, f.penalty = 3;
     },
     "PIT STOP : 7", "LEFT FRONT TYRE CHANGE", kWhite},
    {"pit work: a repair",
     [](CaptionFacts& f) {
         f.hasCar = true, f.pitWorkStage = 12, f.pitLaneState = 2, f.pitStopSteps = 99;
     },
     "PIT STOP : 0", "DAMAGE TO RIGHT REAR", kWhite},
    {"pit work: the body",
     [](CaptionFacts& f) { f.hasCar = true, f.pitWorkStage = 15, f.pitLaneState = 2; },
     "PIT STOP : 0", "MAJOR DAMAGE", kWhite},
    {"pit work: refuelling",
     [](CaptionFacts& f) {
         f.hasCar = true, f.pitWorkStage = 17, f.pitLaneState = 2, f.pitStopSteps = 2050;
     },
     "PIT STOP : 20", "REFUELLING", kWhite},
    {"stop done for a drive-through",
     [](CaptionFacts& f) {
         f.hasCar = true, f.pitWorkStage = 1, f.pitLaneState = 4, f.pitStopSteps = 1200;
         f.penalty = 2;
     },
     "PIT STOP [no work] : 12", "", kWhite},
    {"stop-go not served yet",
     [](CaptionFacts& f) {
         f.hasCar = true, f.pitWorkStage = 1, f.pitLaneState = 4, f.pitStopSteps = 999;
         f.penalty = 4;
     },
     "PIT STOP [penalty] : 9", "", kWhite},
    {"stop-go served",
     [](CaptionFacts& f) {
         f.hasCar = true, f.pitWorkStage = 1, f.pitLaneState = 4, f.pitStopSteps = 1000;
         f.penalty = 4;
     },
     "PIT STOP [finished] : 10", "", kWhite},
    {"a lesson stop shorter than required",
     [](CaptionFacts& f) {
         f.hasCar = true, f.pitWorkStage = 1, f.pitLaneState = 4, f.pitStopSteps = 499;
         f.lesson = true, f.lessonStop = 500;
     },
     "PIT STOP [no work] : 4", "", kWhite},
    {"a lesson stop long enough",
     [](CaptionFacts& f) {
         f.hasCar = true, f.pitWorkStage = 1, f.pitLaneState = 4, f.pitStopSteps = 500;
         f.lesson = true, f.lessonStop = 500;
     },
     "PIT STOP [finished] : 5", "", kWhite},
    {"a car driven elsewhere stops",
     [](CaptionFacts& f) {
         f.hasCar = true, f.drivenHere = false, f.pitWorkStage = 3, f.pitLaneState = 2;
         f.statusText = "Engine";
     },
     "PIT STOP", "", kWhite},
    {"wrong way", [](CaptionFacts& f) { f.hasCar = true, f.wrongWaySteps = 201, f.penalty = 5; },
     "WRONG WAY", "", kWhite},
    {"penalty with its reason",
     [](CaptionFacts& f) {
         f.hasCar = true, f.wrongWaySteps = 200, f.penalty = 3, f.penaltyReason = 3;
         f.lapSplitShown = true;
     },
     "STOP-GO PENALTY", "FALSE START", kWhite},
    {"lap time",
     [](CaptionFacts& f) {
         f.hasCar = f.lapSplitShown = f.lapRecorded = true, f.lastTime = 6250, f.raceStep = 10;
     },
     "lap time 1:02.50", "", kWhite},
    {"split time", [](CaptionFacts& f) { f.hasCar = f.lapSplitShown = true, f.lastTime = 3000; },
     "split time 0:30.00", "", kWhite},
    {"start information",
     [](CaptionFacts& f) {
         f.hasCar = f.pitLaneTurned = true, f.raceStep = 499;
         std::strcpy(f.startInfo, "Pellard : 3 laps");
         std::strcpy(f.windLine, "wind speed 11 km/h");
     },
     "Pellard : 3 laps", "wind speed 11 km/h", kWhite},
    {"after the start window", [](CaptionFacts& f) { f.hasCar = true, f.raceStep = 500; }, "", "",
     kWhite},
    {"turned right in the pit lane",
     [](CaptionFacts& f) {
         f.hasCar = f.pitLaneTurned = f.layoutStart = true, f.raceStep = 500;
         f.pitLaneArrow = char(0x9B), f.pitLaneLimit = 80, f.startLightState = 1;
     },
     "\x9B", "80 km/h", kWhite},
    {"turned round in the pit lane",
     [](CaptionFacts& f) {
         f.hasCar = f.pitLaneTurned = true, f.raceStep = 500, f.pitLaneLimit = 50;
         f.speedUnit = "mph";
     },
     "", "50 mph", kWhite},
    {"layout start with the lights running",
     [](CaptionFacts& f) {
         f.hasCar = f.layoutStart = true, f.raceStep = 300, f.startLightState = 1;
     },
     "Ready : 3", "", kWhite},
};

TEST_F(RaceDisplayTest, CaptionRulesFirstMatchWins) {
    for (const CaptionCase& c : kCaptionCases) {
        CaptionFacts f;
        c.set(f);
        CaptionText out;
        RaceCaption(f, out);
        EXPECT_STREQ(out.main, c.main) << c.what;
        EXPECT_STREQ(out.sub, c.sub) << c.what;
        if (c.main[0]) {
            EXPECT_EQ(out.colour, c.colour) << c.what;
        }
    }
    // The centre message stands in for everything below the retirement.
    SetCentreMessage("Lesson 1");
    CaptionFacts f;
    f.hasCar = f.yellowFlag = true;
    CaptionText out;
    RaceCaption(f, out);
    EXPECT_STREQ(out.main, "Lesson 1");
}

// The flag captions: blue while the viewed car is flagged and exactly 100
// steps after; yellow while it moves on towards a car flagged as stopped
// 1..30 path nodes ahead; neither where the host lets cars drive the wrong
// way.
TEST_F(RaceDisplayTest, FlagTimersFollowTheRaceFlags) {
    world = NewWorld();
    CurrentWorld = world;
    TrackPath path;
    path.nodes.resize(100);
    world->currentPath = &path;
    Car& own = AddCar("Alice", 1);
    Car& other = AddCar("Bob", 2);
    for (Car* c : {&own, &other}) c->follower.path = &path;
    own.follower.node = 95, other.follower.node = 20; // 25 nodes ahead, across the line
    race->step = 1000;
    UpdateFlagTimers(&own);
    own.progress.raceFlags = RaceFlagBlue;
    UpdateFlagTimers(&own);
    EXPECT_EQ(RaceDisplay.blueTimer, 100);
    own.progress.raceFlags = 0;
    race->step = 1099;
    UpdateFlagTimers(&own);
    EXPECT_GT(RaceDisplay.blueTimer, 0);
    race->step = 1100;
    UpdateFlagTimers(&own);
    EXPECT_EQ(RaceDisplay.blueTimer, 0);

    other.progress.raceFlags = RaceFlagYellow;
    own.speed = 20, own.progress.movingThreshold = 5;
    const struct {
        int otherNode;
        float speed;
        uint32_t hostFlags;
        bool yellow;
    } cases[] = {{20, 20, 0, true},
                 {25, 20, 0, true},
                 {26, 20, 0, false},
                 {95, 20, 0, false},
                 {90, 20, 0, false},
                 {20, 4, 0, false},
                 {20, 20, HostFlagCruise, false}};
    for (const auto& c : cases) {
        RaceDisplay.yellowTimer = 0;
        other.follower.node = c.otherNode;
        own.speed = c.speed;
        HostRules.flags = c.hostFlags;
        UpdateFlagTimers(&own);
        EXPECT_EQ(RaceDisplay.yellowTimer > 0, c.yellow) << c.otherNode << " " << c.speed;
    }
    world->currentPath = nullptr;
}

// What the rules stored on the car reaches its caption: the penalty with its
// reason, the host's wrong-way warnings, which come first, and a halted car
// sent to the spectators, which has retired (a halted car waiting for its
// reset has not).
TEST_F(RaceDisplayTest, TheCarsPenaltyAndWarningReachItsCaption) {
    Car& car = AddCar("Alice", 1);
    const struct {
        uint8_t penalty, reason;
        uint8_t warning[4];
        uint8_t halted;
        const char *main, *sub;
    } cases[] = {
        {2, 4, {}, 0, "DRIVE-THROUGH PENALTY", "SPEEDING IN THE PIT LANE"},
        {4, 5, {}, 0, "STOP-GO PENALTY", "PIT STOP TOO SHORT"},
        {2, 4, {68, 1, 0, 2}, 0, "WARNING : WRONG WAY", ""},
        {0, 0, {68, 1, 2, 2}, 0, "WARNING : WRONG WAY - BAN", ""},
        {2, 4, {}, 2, "RETIRED", ""},
        {2, 4, {}, 1, "DRIVE-THROUGH PENALTY", "SPEEDING IN THE PIT LANE"},
    };
    for (const auto& c : cases) {
        car.halted = c.halted;
        car.progress.penalty = c.penalty;
        car.progress.penaltyReason = c.reason;
        std::memcpy(car.progress.warning, c.warning, 4);
        CaptionFacts f;
        GatherCaptionFacts(game, &car, f);
        CaptionText out;
        RaceCaption(f, out);
        EXPECT_STREQ(out.main, c.main);
        EXPECT_STREQ(out.sub, c.sub);
    }
}

// In the pit lane with the limiter off, a car turned more than 45 degrees
// off the path (here along +y) gets the arrow of the side it faces.
TEST_F(RaceDisplayTest, PitLaneArrowBySideTheCarFaces) {
    world = NewWorld();
    CurrentWorld = world;
    TrackPath path;
    path.nodes.resize(10);
    for (PathNode& n : path.nodes) n.direction[1] = 1;
    world->currentPath = &path;
    Car& car = AddCar("Alice", 1);
    car.follower.path = &path;
    car.follower.node = 3;
    car.progress.inPitArea = 1;
    const struct {
        float x, y;
        uint8_t limiter;
        bool turned;
        char arrow;
    } cases[] = {{0, 1, 0, false, 0},
                 {0.8f, 0.6f, 0, true, char(0x9B)},
                 {-0.8f, 0.6f, 0, true, char(0x8B)},
                 {0.6f, -0.8f, 0, true, 0},
                 {0, -1, 0, true, 0},
                 {1, 0, 80, false, 0}};
    for (const auto& c : cases) {
        SetColumn(car.orientation, 1, Vec3{c.x, c.y, 0});
        car.driver.pitLimiter = c.limiter;
        CaptionFacts f;
        GatherCaptionFacts(game, &car, f);
        EXPECT_EQ(f.pitLaneTurned, c.turned) << c.x << " " << c.y;
        EXPECT_EQ(f.pitLaneArrow, c.arrow) << c.x << " " << c.y;
    }
    world->currentPath = nullptr;
}

// A layout's own start with an 8 s countdown outside a race: 9 at the first
// step, then 8 down to 1, then the start word in green for 2 s.
TEST_F(RaceDisplayTest, LayoutStartCountsDownToTheStartWord) {
    const struct {
        int32_t stepsToStart;
        const char* main;
    } steps[] = {{800, "Ready : 9"}, {799, "Ready : 8"}, {101, "Ready : 2"}, {1, "Ready : 1"},
                 {0, "GO"},          {-199, "GO"},       {-200, ""}};
    for (const auto& s : steps) {
        CaptionFacts f;
        f.hasCar = f.layoutStart = true;
        f.raceStep = 1000;
        f.stepsToStart = s.stepsToStart;
        CaptionText out;
        RaceCaption(f, out);
        EXPECT_STREQ(out.main, s.main) << s.stepsToStart;
        if (s.main[0] == 'G') {
            EXPECT_EQ(out.colour, 0xFF00F000u);
        }
    }
}

// The drawn display: the caption line and the timing panel's rows, each 0.05
// below the last, the last lap slower than the best in light red.
TEST_F(RaceDisplayTest, TimingPanelShowsTheLapTheBestAndTheLastLap) {
    Car& car = AddCar("Alice", 1);
    AddCar("Bob", 2);
    game.viewedCar = game.ownCar = &car;
    race->step = 9000;
    car.stepCounter = 9000;
    car.raceStartStep = 800;
    car.lapStartStep = 8750;
    car.progress.lapsDone = 1;
    car.progress.bestLap = 6000;
    car.progress.lastTime = 6250;
    car.progress.lapRecorded = 1;
    car.progress.splitDisplayCountdown = 3000;
    ClearQueue();
    DrawRaceDisplay(game);

    int caption = Find("lap time 1:02.50", 0, kWhite);
    ASSERT_GE(caption, 0);
    const int afterCaption = caption + int(Shapes("lap time 1:02.50").size());
    // Texts carry a black shadow first; the rows are found in their colours.
    int time = Find("time", afterCaption, kWhite), best = Find("best", 0, kWhite);
    int lap = Find("lap", best, 0xFFFA8C78u);
    ASSERT_GE(time, 0);
    ASSERT_GE(best, 0);
    ASSERT_GE(lap, 0);
    EXPECT_GE(Find("0:02.50"), 0) << "the current lap: 250 steps";
    EXPECT_GE(Find("1:00.00"), 0);
    EXPECT_NEAR(Glyph(best).y0 - Glyph(time).y0, 0.05f, 1e-4f);
    EXPECT_NEAR(Glyph(lap).y0 - Glyph(best).y0, 0.05f, 1e-4f);
    int counter = Find("2/3");
    ASSERT_GE(counter, 0) << "lap 2 of 3 in large text";
    EXPECT_GE(Find("1", counter + 1), 0) << "the race position";

    // A split is never slower: light green, with its caption.
    car.progress.lapRecorded = 0;
    car.progress.lastTime = 3000;
    ClearQueue();
    DrawRaceDisplay(game);
    ASSERT_GE(Find("split time 0:30.00", 0, kWhite), 0);
    EXPECT_GE(Find("split", 0, 0xFFA0FFA0u), 0);
    EXPECT_GE(Find("0:30.00", 0, 0xFFA0FFA0u), 0);
}

// A hot-lap session heads the panel with its check line in yellow: the
// checks the lap failed (a wrong way spares the next lap, a wall does not),
// then the best valid lap and its number.
TEST_F(RaceDisplayTest, TheHotLapLineNamesTheFailedChecksAndTheBestLap) {
    Car& car = AddCar("Alice", 1);
    race->hotLapMode = 1;
    race->lapValidity = race->nextLapValidity = 1;
    TimingRow rows[kMaxTimingRows];
    auto first = [&] {
        EXPECT_GT(TimingRows(car, *race, rows), 1);
        EXPECT_EQ(rows[0].colour, 0xFFFFFF00u);
        return std::string(rows[0].value);
    };
    EXPECT_EQ(first(), "HLVC :");
    InvalidateHotLap(*race, 1);
    InvalidateHotLap(*race, 3);
    EXPECT_EQ(first(), "HLVC : wall wrong way");
    AdvanceHotLapValidity(*race);
    EXPECT_EQ(first(), "HLVC : wall");
    AdvanceHotLapValidity(*race);
    race->hotLap.bestSlot = 1;
    race->hotLap.bestSplits[0] = 6123;
    race->hotLap.bestLapNumber = 2;
    EXPECT_EQ(first(), "HLVC : [1:01.23 lap 2]");
    race->hotLapMode = 0;
    EXPECT_EQ(TimingRows(car, *race, rows) > 0 ? std::string(rows[0].label) : "", "time");
}

// The engine sound editor's panel takes the right of the view from
// kEngineSoundPanelLeft: the timing panel, the race's clock, stands left of it.
TEST_F(RaceDisplayTest, TheTimingPanelStandsLeftOfTheEngineSoundPanel) {
    Car& car = AddCar("Alice", 1);
    game.viewedCar = game.ownCar = &car;
    race->step = 9000;
    car.stepCounter = 9000;
    car.raceStartStep = 800;
    car.lapStartStep = 8750;
    for (int overlay : {0, 2}) {
        GameKeys.analysisOverlay = overlay;
        ClearQueue();
        DrawRaceDisplay(game);
        const int lap = Find("0:02.50");
        ASSERT_GE(lap, 0) << overlay;
        const float right = Glyph(lap + 6).x1;
        if (overlay == 2)
            EXPECT_LE(right, kEngineSoundPanelLeft);
        else
            EXPECT_GT(right, 0.9f);
    }
    GameKeys.analysisOverlay = 0;
}

TEST_F(RaceDisplayTest, StartLampsThroughTheCountdown) {
    const uint32_t red = 0xFFFF1414, darkRed = 0xFF3C1414, green = 0xFF14FF14,
                   darkGreen = 0xFF143C14;
    const uint32_t expected[5][4] = {{darkRed, darkRed, darkRed, darkGreen},
                                     {red, darkRed, darkRed, darkGreen},
                                     {red, red, darkRed, darkGreen},
                                     {red, red, red, darkGreen},
                                     {darkRed, darkRed, darkRed, green}};
    for (int state = 0; state <= 4; ++state)
        for (int lamp = 0; lamp < 4; ++lamp)
            EXPECT_EQ(StartLampColour(lamp, state), expected[state][lamp]) << state << lamp;

    // Drawn at once, not queued behind the screens' texts: three columns of
    // four lamps (no set has light materials) at the right, below the timing
    // panel, until 2 s after the green light.
    world = NewWorld();
    CurrentWorld = world;
    Car& car = AddCar("Alice", 1);
    game.viewedCar = game.ownCar = &car;
    RaceView.infoView = 1;    // the tyre panels of a car without wheels: no g-force bar
    Current2DView = View2D{}; // 800 x 600: x = px / 400 - 1, y = py / 300 - 1
    race->step = 500;
    for (int state = 0; state <= 4; ++state) {
        world->startLightState = state;
        ClearQueue();
        DrawRaceDisplay(game);
        EXPECT_EQ(CurrentTextQueue().quadCount, 0) << state;
        EXPECT_TRUE(rec->Has("DrawIndexed 4 0 60 0 30")) << "15 quads in one draw, state " << state;
        rec->calls.clear();
        DrawStartLights(game, RaceDisplay.lowestTimingY);
        ASSERT_EQ(rec->Count("DrawIndexed"), 1);
        ScreenVertex v[60];
        std::memcpy(v, rec->BufferBytes(Batch2D.vertexBuffer->device).data(), sizeof v);
        for (int column = 0; column < 3; ++column) {
            const ScreenVertex* c = &v[column * 20];
            EXPECT_EQ(c[0].colour, 0xFF000000u);
            EXPECT_NEAR(c[0].x / 400 - 1, 0.76f + 0.05f * float(column), 1e-5f);
            EXPECT_GT(c[0].y / 300 - 1, RaceDisplay.lowestTimingY);
            for (int lamp = 0; lamp < 4; ++lamp)
                for (int corner = 0; corner < 4; ++corner)
                    EXPECT_EQ(c[4 + 4 * lamp + corner].colour, expected[state][lamp])
                        << state << " " << column << " " << lamp;
            EXPECT_NEAR((c[8].y - c[4].y) / 300, 0.045f, 1e-5f);
            EXPECT_NEAR((c[6].y - c[4].y) / 300, 2 * 0.015749998f * Frame.aspect, 1e-5f);
        }
    }
    race->step = 8 * 100 + 200;
    rec->calls.clear();
    DrawRaceDisplay(game);
    EXPECT_FALSE(rec->Has("DrawIndexed 4 0 60 0 30"));
}

// The game's HUD level decides how much shows: 1 everything, 0 (what the
// layout editor sets while its interface shows) no timing panel and no
// lamps but still the info line, 2 nothing at all. A lesson that has ended
// (its replay plays at level 0) keeps the lamps.
TEST_F(RaceDisplayTest, TheHudLevelDecidesWhatShows) {
    world = NewWorld();
    CurrentWorld = world;
    world->startLightState = 2;
    Car& car = AddCar("Alice", 1);
    game.viewedCar = game.ownCar = &car;
    game.frameRate = 12.5f;
    RaceDisplayOpts.infoLine = 2; // shown beside any caption
    race->step = 500;
    struct HudCase {
        int level;
        bool panel, lamps, infoLine;
        int lesson = 0;
    };
    for (const HudCase& c : {HudCase{1, true, true, true}, HudCase{0, false, false, true},
                             HudCase{2, false, false, false}, HudCase{0, false, true, true, 4}}) {
        GameKeys.hudLevel = c.level;
        Lesson.state = c.lesson;
        ClearQueue();
        rec->calls.clear();
        DrawRaceDisplay(game);
        EXPECT_EQ(Find("1/3") >= 0, c.panel) << c.level;
        EXPECT_EQ(rec->Has("DrawIndexed 4 0 60 0 30"), c.lamps) << c.level;
        EXPECT_EQ(Find("12.5") >= 0, c.infoLine) << c.level;
    }
    Lesson.state = 0;
}

// The g-force readouts show the symbol page's marks by sign, not the Latin
// braces and bar of the same bytes: 123 below 0.005 g, 124/125 sideways to
// the left/right, 126/127 ahead/back; values stop at 9.99.
TEST_F(RaceDisplayTest, GforceReadoutsShowTheSymbolPagesMarks) {
    world = NewWorld();
    CurrentWorld = world;
    Car& car = AddCar("Alice", 1);
    game.viewedCar = game.ownCar = &car;
    GameKeys.hudLevel = 1;
    const struct {
        float side, ahead;
        const char* sideText;
        const char* aheadText;
    } cases[] = {{-0.5f, 0.25f, "0.50 \x7C", "\x7E 0.25"},
                 {1.25f, -12.0f, "1.25 \x7D", "\x7F 9.99"},
                 {0.004f, -0.001f, "0.00 \x7B", "\x7B 0.00"}};
    const CodePageRecord& latin = Charset.codePages[0];
    for (const auto& c : cases) {
        car.accelerationG = {c.side, c.ahead, 0};
        ClearQueue();
        DrawRaceDisplay(game);
        EXPECT_GE(Find(c.sideText, 0, 0xFFC0C000, kSymbolCodePage), 0) << c.sideText;
        EXPECT_GE(Find(c.aheadText, 0, 0xFFC0C000, kSymbolCodePage), 0) << c.aheadText;
        for (uint8_t mark : {uint8_t(c.sideText[5]), uint8_t(c.aheadText[0])})
            EXPECT_NE(Charset.codePages[size_t(kSymbolCodePage)].Entry(mark).shape,
                      latin.Entry(mark).shape)
                << int(mark);
    }
}

// The info view of function keys 9 and 10 takes the g-force panel's place
// with a panel per wheel of a four-wheeled car: the links' panel shows its
// labels; the live suspension view and the engine sound editor leave the
// wheel panels out.
TEST_F(RaceDisplayTest, TheInfoViewShowsTheWheelPanelsInPlaceOfTheGforcePanel) {
    Car& car = ViewedFourWheeledCar();
    car.axles[0].graphics.style1[0] = car.axles[1].graphics.style1[0] = 4; // double wishbones
    const struct {
        int infoView, overlay;
        bool gforce, links;
    } cases[] = {{0, 0, true, false},
                 {1, 0, false, false},
                 {2, 0, false, true},
                 {2, 1, false, false},
                 {2, 2, false, false}};
    for (const auto& c : cases) {
        RaceView.infoView = c.infoView;
        GameKeys.analysisOverlay = c.overlay;
        ClearQueue();
        DrawRaceDisplay(game);
        EXPECT_EQ(Find("CT") >= 0, c.gforce) << c.infoView << " " << c.overlay;
        for (const char* label : {"TOE", "LWR", "UPR"})
            EXPECT_EQ(Find(label) >= 0, c.links) << label << " " << c.infoView;
    }
    GameKeys.analysisOverlay = 0;
}

// The wheel panels fill the bottom corners of a race; in a replay they stand
// on the bar's strip (from 0.95 down), whose buttons they would hide.
TEST_F(RaceDisplayTest, TheWheelPanelsStandAboveTheReplayBar) {
    ViewedFourWheeledCar();
    for (int view : {1, 2})
        for (bool replay : {false, true}) {
            GameMode = replay ? GameReplay : GameNone;
            RaceView.infoView = view;
            ClearQueue();
            DrawRaceDisplay(game);
            const TextQueue& q = CurrentTextQueue();
            float lowest = -1;
            for (int i = 0; i < q.quadCount; ++i)
                if (q.quads[i].colour == 0x60000000u) lowest = std::max(lowest, q.quads[i].y[2]);
            if (replay)
                EXPECT_LE(lowest, 0.95f) << view;
            else
                EXPECT_GT(lowest, 0.95f) << view;
        }
    GameMode = GameNone;
}

// The message lines of the frame (command errors, notices) start below the
// frame-rate figure at the top left, and below a screen title over the race.
TEST_F(RaceDisplayTest, MessageLinesStartBelowTheInfoLine) {
    world = NewWorld();
    CurrentWorld = world;
    race->step = 100000; // long after the start information
    Car& car = AddCar("Alice", 1);
    game.viewedCar = game.ownCar = &car;
    game.frameRate = 12.5f;
    RaceDisplayOpts.infoLine = 1; // the left
    GameKeys.hudLevel = 1;
    struct Case {
        float before, after; // the message area's top
    };
    for (const Case c : {Case{-1, -0.92f}, Case{-0.85f, -0.85f}}) {
        MessageAreaTop = c.before; // -1 as every frame begins, -0.85 under a title
        ClearQueue();
        DrawRaceDisplay(game);
        EXPECT_FLOAT_EQ(MessageAreaTop, c.after) << c.before;
        const int figure = Find("12.5");
        ASSERT_GE(figure, 0);
        EXPECT_LT(Glyph(figure).x0, -0.9f);
        EXPECT_LE(Glyph(figure).y1, MessageAreaTop);
    }
    MessageAreaTop = -1;
}

// A timed line ("Not recording", 8000 ms) takes the info line's place for
// its time, counted in the frames' game milliseconds; while the centre
// message area is in use it goes there instead.
TEST_F(RaceDisplayTest, ATimedLineHoldsTheInfoLineForItsTime) {
    world = NewWorld();
    CurrentWorld = world;
    race->step = 100000;
    Car& car = AddCar("Alice", 1);
    game.viewedCar = game.ownCar = &car;
    RaceDisplayOpts.infoLine = 1;
    GameKeys.hudLevel = 1;
    ClearQueue();
    DrawRaceDisplay(game); // the info line is drawn: a timed line waits for it
    ShowTimedInfoLine("Not recording", ColourInfo, 8000);
    for (const auto& [ms, shown] : {std::pair{7000, true}, {2000, true}, {100, false}}) {
        Timing.gameMs = ms;
        ClearQueue();
        DrawRaceDisplay(game);
        EXPECT_EQ(Find("Not recording") >= 0, shown) << ms;
    }
    Timing.gameMs = 0;
    SetCentreMessage("Wrong route");
    ShowTimedInfoLine("Not recording", ColourInfo, 8000);
    EXPECT_STREQ(RaceDisplay.centreMessage, "Not recording");
    EXPECT_LE(RaceDisplay.infoMs, 0);
}

// Row heights shrink by 24 / count above 24 results: 32 rows of 0.03.
TEST_F(RaceDisplayTest, ResultsTableRows) {
    for (auto [count, height] : {std::pair{24, 0.04f}, {30, 0.032f}, {32, 0.03f}}) {
        race->resultCount = uint8_t(count);
        for (int r = 0; r < count; ++r) {
            RaceResult& row = race->results[r];
            row = RaceResult{};
            std::snprintf(row.name, sizeof row.name, "Driver %02d", r + 1);
            std::memcpy(row.car, "XRT", 3);
            row.laps = uint16_t(r < 30 ? 3 : 2);
            row.totalTime = uint32_t(30000 + 100 * r);
            row.bestLap = uint32_t(9000 + r);
            row.flags = ResultFinal;
        }
        ClearQueue();
        DrawResultsTable(nullptr);
        int first = Find("Driver 01"), last = -1;
        ASSERT_GE(first, 0) << count;
        for (int r = 2; r <= count; ++r) {
            char name[24];
            std::snprintf(name, sizeof name, "Driver %02d", r);
            int at = Find(name);
            ASSERT_GE(at, 0) << name;
            EXPECT_NEAR(Glyph(at).y0 - Glyph(first).y0, height * float(r - 1), 1e-4f) << name;
            last = at;
        }
        (void)last;
        EXPECT_GE(Find("DRIVER"), 0);
        EXPECT_GE(Find("3 LAPS"), 0);
        EXPECT_GE(Find("+0:01.00"), 0) << "the second finisher's gap";
        if (count == 32) {
            EXPECT_GE(Find("+1 lap"), 0);
        }
        // The best lap of all stands out.
        EXPECT_GE(Find("1:30.00", 0, 0xFFFFFF00u), 0);
        EXPECT_LT(Find("1:30.01", 0, 0xFFFFFF00u), 0);
    }
}

// With results in, the player's own car shows the table only once it is out
// of the race's running: finished, left driverless, halted for good, waiting
// in a pit stop for more than 599 steps, or within 600 steps of its last
// timing line; another car viewed always shows it.
TEST_F(RaceDisplayTest, ResultsTableShowsOnceTheOwnCarIsDone) {
    Config.showResultsMode = 1;
    Car& own = AddCar("Alice", 1);
    Car& other = AddCar("Bob", 2);
    race->resultCount = 1;
    race->results[0] = RaceResult{};
    race->results[0].playerId = 2;
    struct Case {
        const char* what;
        void (*set)(Car&);
        bool shown;
    };
    const Case cases[] = {
        {"driving mid-lap", [](Car&) {}, false},
        {"finished", [](Car& c) { c.progress.finished = 1; }, true},
        {"left driverless", [](Car& c) { c.driverless = 1; }, true},
        {"halted for good", [](Car& c) { c.halted = 2; }, true},
        {"halted, being reset", [](Car& c) { c.halted = 1; }, false},
        {"split line 599 steps ago", [](Car& c) { c.progress.totalTime = 50000 - 599; }, true},
        {"split line 600 steps ago", [](Car& c) { c.progress.totalTime = 50000 - 600; }, false},
        {"pit stop of 600 steps",
         [](Car& c) {
             c.driver.pitWorkStage = 3, c.stopped = 1;
             c.raceStopStep = c.stepCounter - 600;
         },
         true},
        {"pit stop of 599 steps",
         [](Car& c) {
             c.driver.pitWorkStage = 3, c.stopped = 1;
             c.raceStopStep = c.stepCounter - 599;
         },
         false},
    };
    for (const Case& c : cases) {
        own.progress = CarRaceProgress{};
        own.driver.pitWorkStage = 0;
        own.driverless = own.halted = own.stopped = 0;
        own.stepCounter = 60000;
        own.raceStartStep = 10000;
        own.progress.totalTime = 40000;
        c.set(own);
        game.ownCar = game.viewedCar = &own;
        EXPECT_EQ(ResultsTableShown(game), c.shown) << c.what;
        game.viewedCar = &other;
        EXPECT_TRUE(ResultsTableShown(game)) << c.what << ", another car viewed";
    }
    race->resultCount = 0;
    EXPECT_FALSE(ResultsTableShown(game)) << "no results yet";
}

// From last to first upwards from the bottom, the viewed car in green, the
// gaps of cars on the same lap in the colours of ahead and behind; a click
// views the car of the row.
TEST_F(RaceDisplayTest, PositionListRowsGapsAndClicks) {
    Car& alice = AddCar("Alice", 1);
    Car& bob = AddCar("Bob", 2);
    Car& carol = AddCar("Carol", 3);
    race->positions[0] = 1, race->positions[1] = 0, race->positions[2] = 2;
    for (Car* c : {&alice, &bob, &carol}) c->progress.lapsDone = 1, c->nextTimingLine = 2;
    bob.progress.totalTime = 1000, alice.progress.totalTime = 1150;
    carol.progress.totalTime = 1300;
    game.viewedCar = game.ownCar = &alice;
    Screen owner{};
    game.owner = &owner;
    ButtonsResetInput();
    ClearQueue();
    DrawRaceDisplay(game);
    std::vector<const ButtonRecord*> rows;
    for (int i = 0; i < Buttons.count; ++i)
        if (Buttons.records[i].type == PanelLabelLeft) rows.push_back(&Buttons.records[i]);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_STREQ(rows[0]->text.Text(), "3 Carol");
    EXPECT_STREQ(rows[1]->text.Text(), "2 Alice");
    EXPECT_STREQ(rows[2]->text.Text(), "1 Bob");
    EXPECT_NEAR(rows[0]->bottom, 0.9f, 1e-6f);
    EXPECT_NEAR(rows[0]->top - rows[1]->top, 0.04f, 1e-6f);
    EXPECT_EQ(rows[1]->colour->green, 255);
    EXPECT_EQ(rows[0]->colour->red, 255);
    const UiColour& ahead = InterfaceColours.carAhead;
    const UiColour& behind = InterfaceColours.carBehind;
    EXPECT_GE(Find("-1.50", 0, Rgb(ahead.red, ahead.green, ahead.blue)), 0);
    EXPECT_GE(Find("+1.50", 0, Rgb(behind.red, behind.green, behind.blue)), 0);
    // The g-force panel's readouts and label stand clear of the rows and
    // of every other text.
    const TextQueue& q = CurrentTextQueue();
    auto overlap = [](float a0, float a1, float b0, float b1) { return a0 < b1 && b0 < a1; };
    int gforceGlyphs = 0;
    for (int i = 0; i < q.count; ++i) {
        const GlyphItem& g = q.glyphs[size_t(i)];
        if (g.colourTop != 0xFFC0C000u) continue;
        ++gforceGlyphs;
        for (const ButtonRecord* r : rows)
            EXPECT_FALSE(overlap(g.x0, g.x1, r->left, r->right) &&
                         overlap(g.y0, g.y1, r->top, r->bottom))
                << "g-force glyph at " << g.x0 << ", " << g.y0;
        for (int k = 0; k < q.count; ++k) {
            const GlyphItem& o = q.glyphs[size_t(k)];
            if (o.colourTop == 0xFFC0C000u || o.colourTop == 0xFF000000u) continue;
            EXPECT_FALSE(overlap(g.x0, g.x1, o.x0, o.x1) && overlap(g.y0, g.y1, o.y0, o.y1))
                << "g-force glyph at " << g.x0 << ", " << g.y0;
        }
    }
    EXPECT_GE(gforceGlyphs, 8);
    EXPECT_EQ(rows[2]->context, nullptr) << "the own car's driver clicks the pedals";
    game.ownCar = nullptr;
    ButtonsResetInput();
    DrawRaceDisplay(game);
    ASSERT_EQ(Buttons.records[0].context, &owner);
    rows[2] = &Buttons.records[2];
    CurrentGame = &game;
    rows[2]->callback(rows[2]->context, 1, rows[2]->value.i);
    CurrentGame = nullptr;
    EXPECT_EQ(game.viewedCar, &bob);
}

// A replay shows its bar's buttons along the bottom row; under a lesson's
// result page, whose buttons take that row, it does not.
TEST_F(RaceDisplayTest, TheReplayBarIsLeftOutUnderALessonsResult) {
    game.viewedCar = game.ownCar = &AddCar("Alice", 1);
    GameMode = GameReplay;
    auto barButtons = [&] {
        ButtonsResetInput();
        DrawRaceDisplay(game);
        int n = 0;
        for (int i = 0; i < Buttons.count; ++i)
            n += Buttons.records[i].top == 0.95f && Buttons.records[i].type == ButtonPlain;
        return n;
    };
    EXPECT_EQ(barButtons(), 4);
    Lesson.state = 4;
    EXPECT_EQ(barButtons(), 0);
    ResetLessonProgress();
    GameMode = GameNone;
}

TEST_F(RaceDisplayTest, ReplayBarDragClampsAndTheRightButtonCancels) {
    RaceDisplay.barLeft = -0.8f;
    RaceDisplay.barRight = 0.2f;
    RaceDisplay.replayStart = 100;
    RaceDisplay.replayLength = 1000;
    RaceDisplay.dragging = true;
    for (auto [x, position] : {std::pair{-0.3f, 500u}, {-0.9f, 0u}, {0.5f, 1000u}}) {
        ReplayBarRelease(x, false, true);
        EXPECT_EQ(RaceDisplay.dragPosition, position) << x;
        EXPECT_TRUE(RaceDisplay.dragging);
    }
    ReplayBarRelease(0, true, true);
    EXPECT_FALSE(RaceDisplay.dragging);
    // Without a replay the bar cannot be grabbed.
    EXPECT_FALSE(ReplayBarGrab(-0.3f, 0.97f));
}

TEST(RaceMirror, MirrorIsFlippedLeftToRightAndFollowsTheViewAngle) {
    const float px = 2.0f / 800, py = 2.0f / 600, aspect = 4.0f / 3.0f;
    for (auto [angle, centre] : {std::pair{-0.3926991f, -0.8999f},
                                 {-1.0f, -0.8999f},
                                 {0.0f, -0.8333f},
                                 {0.5f, -0.8333f}}) {
        FramedQuad m = VirtualMirrorQuads(angle, false, aspect, px, py);
        EXPECT_NEAR((m.picture.y0 + m.picture.y1) / 2, centre, 1e-4f) << angle;
        EXPECT_FLOAT_EQ(m.picture.u0, 0.99902344f);
        EXPECT_FLOAT_EQ(m.picture.u1, 0.0009765625f);
        EXPECT_FLOAT_EQ(m.picture.x0, -0.3f);
        EXPECT_EQ(m.frame[0].colour, 0xFF000000u);
    }
    FramedQuad top = VirtualMirrorQuads(0, true, aspect, px, py);
    EXPECT_NEAR(top.picture.y0, -0.725f, 1e-5f);
}

// Frame lines are whole pixels: 0.006 at 800 x 600 is 2.4 pixels across
// (three) and, with the aspect factor, 2.4 down (three); below a pixel, one.
TEST(RaceMirror, InsetFrameIsPixelSnapped) {
    const float px = 2.0f / 800, py = 2.0f / 600;
    FramedQuad inset = InsetViewQuads(4.0f / 3.0f, px, py);
    EXPECT_FLOAT_EQ(inset.picture.v1, 0.5f);
    EXPECT_EQ(inset.frame[0].colour, 0xFF808080u);
    EXPECT_NEAR(inset.frame[0].y1 - inset.frame[0].y0, 3 * py, 1e-6f);
    EXPECT_NEAR(inset.frame[2].x1 - inset.frame[2].x0, 3 * px, 1e-6f);
    EXPECT_NEAR(inset.frame[0].y1, inset.picture.y0, 1e-6f);
    EXPECT_FLOAT_EQ(SnappedFrameThickness(0.01f, 0.006f), 0.01f);
}

// At 1280 x 1024 the inset's nominal top (0.38) falls inside a pixel row;
// the picture and every frame line start and end on pixel edges.
TEST(RaceMirror, InsetQuadIsPixelSnapped) {
    const float px = 2.0f / 1280, py = 2.0f / 1024;
    FramedQuad inset = InsetViewQuads(1.25f, px, py);
    auto onEdge = [](float v, float pixel) {
        const float n = (v + 1) / pixel;
        return std::fabs(n - std::round(n)) < 1e-3f;
    };
    std::vector<ScreenQuad> quads(std::begin(inset.frame), std::end(inset.frame));
    quads.push_back(inset.picture);
    for (const ScreenQuad& q : quads) {
        EXPECT_TRUE(onEdge(q.x0, px) && onEdge(q.x1, px)) << q.x0 << " " << q.x1;
        EXPECT_TRUE(onEdge(q.y0, py) && onEdge(q.y1, py)) << q.y0 << " " << q.y1;
    }
    EXPECT_NEAR(inset.picture.y0, 0.38f, py / 2);
    EXPECT_NEAR(inset.picture.x1, 0.2f, px / 2);
    EXPECT_FLOAT_EQ(inset.picture.u1, 1.0f);
    EXPECT_FLOAT_EQ(inset.picture.v0, 0.0f);
}

TEST(RaceNameTags, FadeOverTheLastFifthOfTheLimit) {
    NameTagLook look;
    ASSERT_TRUE(NameTagFor(55 * 65536, 1.0f, false, 0.2f, look));
    EXPECT_EQ(look.colour >> 24, 106u);
    EXPECT_EQ(look.colour & 0xFFFFFF, 0xA0F050u);
    EXPECT_FLOAT_EQ(look.offsetX, -0.1f);
    ASSERT_TRUE(NameTagFor(40 * 65536, 1.0f, false, 0.2f, look));
    EXPECT_EQ(look.colour >> 24, 255u);
    EXPECT_TRUE(NameTagFor(50 * 65536, 1.0f, false, 0.2f, look));
    EXPECT_FALSE(NameTagFor(50 * 65536, 1.0f, true, 0.2f, look)) << "30 m with side";
    EXPECT_FALSE(NameTagFor(60 * 65536, 1.0f, false, 0.2f, look));
    EXPECT_FALSE(NameTagFor(-65536, 1.0f, false, 0.2f, look)) << "behind the camera";
    EXPECT_FALSE(NameTagFor(16384, 1.0f, false, 0.2f, look));
}

TEST(RaceNameTags, Texts) {
    struct Case {
        NameTagSource source;
        const char* text;
    } cases[] = {
        {{"Ann", false, 0.5f, nullptr, nullptr, false}, "Ann"},
        {{"Ann", true, 1.234f, "pit", nullptr, true}, "LAG (1.23)"},
        {{"Ann", false, 0.5f, "pit", nullptr, true}, "Ann^8 (pit)"},
        {{"Ann", false, 0.5f, "pit", "^J", false}, "Ann^8 (^Jpit)"},
        {{"Ann", false, 0.5f, "", nullptr, true}, "Ann^8 (0.50)"},
    };
    for (const Case& c : cases) {
        char out[64];
        NameTagText(c.source, out, sizeof out);
        EXPECT_STREQ(out, c.text);
    }
    char small[6];
    NameTagText(cases[2].source, small, sizeof small);
    EXPECT_STREQ(small, "Ann^8");
}

} // namespace
