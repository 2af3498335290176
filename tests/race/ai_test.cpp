// Computer drivers: their knowledge files, their line's speeds, their start
// and their fuel plan, and whole races of them over generated sites.
#include "race/ai_driver.h"
#include "race/ai_line.h"
#include "race/game_session.h"
#include "race/race_record.h"

#include "airace.h"
#include "core/base/config.h"
#include "core/base/frame_timing.h"
#include "core/base/tagged_stream.h"
#include "platform/files.h"
#include "race_fixture.h"
#include "support/message_capture.h"
#include "support/temp_dir.h"
#include "vehicle/car.h"
#include "vehicle/car_physics_view.h"
#include "vehicle/default_car_data.h"
#include "world/track_object.h"
#include "world/track_path.h"
#include "world/track_world.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

// A knowledge file of the given version for a path of `nodes` nodes: two
// segments halfway round.
std::vector<uint8_t> KnowledgeFile(int version, int nodes) {
    AILine line;
    line.nodes.resize(size_t(nodes));
    CurveSegment a, b;
    a.startNode = 0, a.endNode = nodes / 2;
    b.startNode = nodes / 2, b.endNode = 0;
    line.segments = {a, b};
    line.lapFuel = 2, line.lapTime = 60, line.tankSize = 50;
    std::vector<uint8_t> out;
    TaggedStream s;
    CreateTaggedMemory(s, out, KnowledgeMagic, version);
    AILineWrite(line, s);
    CloseTagged(s);
    return out;
}

TEST(AIKnowledge, OnlyVersionFiveOfTheRightPathIsRead) {
    TempDir dir;
    ASSERT_TRUE(platform::MakeDirectory("data"));
    ASSERT_TRUE(platform::MakeDirectory("data/knw"));
    struct Case {
        int version, fileNodes, pathNodes, result;
    } cases[] = {{5, 40, 40, KnowledgeOk},
                 {4, 40, 40, KnowledgeUnreadable},
                 {6, 40, 40, KnowledgeUnreadable},
                 {5, 40, 41, KnowledgeNodeCount}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = KnowledgeFile(c.version, c.fileNodes);
        ASSERT_TRUE(platform::WriteWholeFile("data/knw/AB1_XYZ.knw", bytes.data(), bytes.size()));
        MessageCapture messages;
        AILine line;
        EXPECT_EQ(AILineLoad(line, "data\\knw\\AB1_XYZ.knw", c.pathNodes), c.result) << c.version;
        EXPECT_EQ(line.segments.size(), c.result == KnowledgeOk ? 2u : 0u);
        EXPECT_EQ(messages.Has("Wrong number of nodes"), c.result == KnowledgeNodeCount);
    }
}

TEST(AIKnowledge, BrokenChainsAndCountsAreRefused) {
    std::vector<uint8_t> good = KnowledgeFile(5, 40);
    // The second segment starts where the first does not end; a segment
    // count beyond the nodes; a file cut inside its segments.
    std::vector<uint8_t> unchained = good, tooMany = good, cut = good;
    unchained[8 + 28 + 24 + 8] = 7;
    tooMany[8 + 26] = 200;
    cut.resize(cut.size() - 5);
    for (const auto& bytes : {unchained, tooMany, cut}) {
        TaggedStream s;
        int version = 0;
        ASSERT_TRUE(OpenTaggedMemory(s, bytes.data(), bytes.size(), version));
        AILine line;
        EXPECT_EQ(AILineRead(line, s, 40), KnowledgeUnreadable);
    }
}

TEST(AISkill, RaceLevelOrFallingByLessonSlot) {
    RaceRecord race;
    race.aiSkill = 3;
    EXPECT_EQ(AISkillForSlot(race, 0, false), 3);
    EXPECT_EQ(AISkillForSlot(race, 5, false), 3);
    const int lesson[] = {4, 2, 0, 0};
    for (int slot = 0; slot < 4; ++slot) EXPECT_EQ(AISkillForSlot(race, slot, true), lesson[slot]);
    race.aiSkill = 9;
    EXPECT_EQ(AISkillForSlot(race, 0, false), AISkillLevels - 1);
}

class AICar : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(data.Enter()); }
    void TearDown() override { data.Leave(); }
    DefaultCarData data;
};

// A line on a circle of radius r (flat, no world): every node's planned
// speed is the speed at which its grip holds the circle, downforce included.
TEST_F(AICar, CornerSpeedOnAConstantRadiusIsTheGripsSpeed) {
    Car* car = CreateCarFromFile("KPN");
    ASSERT_NE(car, nullptr);
    for (float r : {30.0f, 60.0f, 150.0f}) {
        AILine line;
        line.car = car;
        const int n = 200;
        line.nodes.resize(n);
        for (int i = 0; i < n; ++i) {
            double a = 2 * M_PI * i / n;
            line.nodes[size_t(i)].position = {int32_t(std::lround(r * std::cos(a) * 65536)),
                                              int32_t(std::lround(r * std::sin(a) * 65536)), 0};
        }
        AILineCurvature(line);
        AICarLimitsInit(line);
        AINodeSpeedLimit(line, 1.0f);
        const AILineNode& node = line.nodes[50];
        EXPECT_NEAR(std::fabs(node.curvature), 1 / r, 0.02 / r);
        // v^2 / r = grip (g + v^2 downforce) on the weaker axle.
        double best = 1e9;
        for (int a = 0; a < 2; ++a) {
            double mu = node.grip[a], df = line.downforce[a];
            best = std::min(best, mu * 9.81 * r / (1 - mu * df * r));
        }
        double expected = std::min(std::sqrt(best), double(car->topSpeed));
        EXPECT_NEAR(node.speed, expected, 0.1 * expected) << r;
    }
    DestroyCar(car);
}

TEST(AIFuel, WithoutARaceLengthHalfATankInOneStint) {
    RaceRecord& race = *InitRace();
    race.lengthCode = 0;
    TrackWorld world{};
    CurrentWorld = &world;
    AIDriver driver;
    driver.line.nodes.resize(10);
    driver.line.lapFuel = 3;
    driver.line.tankSize = 60;
    MessageCapture messages;
    EXPECT_EQ(AIPrintLapFuel(driver, "Karvel Pica", false), 50);
    EXPECT_TRUE(messages.Has("Karvel Pica : lap fuel 5.0% - total 50% (1 stint)"));
    int stints = 0;
    // Ten laps of 3 of 60 litres, 5 % to spare, rounded up: 58 % in one stint.
    EXPECT_EQ(AIFuelPlan(driver.line, 10, false, false, &stints), 58);
    EXPECT_EQ(stints, 1);
    CurrentWorld = nullptr;
    FreeRace(&race);
}

// At the last split of a five-lap race on a track with garages: a
// drive-through is served even on the last lap, a stop-go not then; no other
// split, no pit line or no racing mode sends the driver in.
TEST(AIPitStop, PenaltiesSendTheDriverInAtTheLastSplit) {
    RaceRecord& race = *InitRace();
    race.lengthCode = 5;
    TrackWorld world{};
    world.checkpointCount = 3;
    world.pitGarageCount = 2;
    CurrentWorld = &world;
    Car car;
    struct Case {
        int penalty, laps, split, pitLine, mode, state;
    } cases[] = {{1, 2, 3, 1, AIRaceMode, 1}, {2, 4, 3, 1, AIRaceMode, 1},
                 {3, 2, 3, 1, AIRaceMode, 2}, {4, 4, 3, 1, AIRaceMode, 0},
                 {0, 2, 3, 1, AIRaceMode, 0}, {1, 2, 2, 1, AIRaceMode, 0},
                 {1, 2, 3, 0, AIRaceMode, 0}, {1, 2, 3, 1, AIInLapMode, 0}};
    for (const Case& c : cases) {
        AIDriver driver;
        driver.car = &car;
        driver.mode = uint32_t(c.mode);
        driver.pitLine = uint8_t(c.pitLine);
        car.progress.penalty = uint8_t(c.penalty);
        car.progress.lapsDone = uint16_t(c.laps);
        AIDriverPlanPitStop(driver, c.split);
        EXPECT_EQ(driver.pitState, c.state) << "penalty " << c.penalty << " laps " << c.laps
                                            << " split " << c.split << " mode " << c.mode;
    }
    CurrentWorld = nullptr;
    FreeRace(&race);
}

// Reaction at the green light: the drivers leave 10..35 steps after it.
TEST_F(RaceSession, ComputerDriversReactToTheGreenLightWithinTheirDelay) {
    LoadTrack("Harnwick", "HY", 2);
    for (uint32_t seed : {1u, 77u, 4242u}) {
        Timing.seed = seed;
        RaceRecord& race = NewRace("Karvel Pica", 2, 4);
        GameSession* game = Start();
        ASSERT_NE(game, nullptr);
        uint32_t green = uint32_t(race.countdown) * 100;
        RunUntil(green - 5);
        std::vector<int> left(4, -1);
        while (CurrentGame && race.step < green + 60) {
            RunFrames(1, 10);
            for (int i = 1; i < 4; ++i)
                if (left[size_t(i)] < 0 && race.slots[i].ai->mode == AIRaceMode)
                    left[size_t(i)] = int(race.step - green);
        }
        for (int i = 1; i < 4; ++i) {
            EXPECT_GE(left[size_t(i)], 10) << "seed " << seed << " slot " << i;
            EXPECT_LE(left[size_t(i)], 37) << "seed " << seed << " slot " << i;
        }
        EndAndClose();
        FreeRace(&race);
    }
}

// A racing driver whose engine dies under way brakes, starts it again once
// the car has almost stopped and drives on from a standstill; with an empty
// tank it pulls over and stops instead.
TEST_F(RaceSession, AComputerDriverStartsAStalledEngineAgainUnlessTheTankIsEmpty) {
    LoadTrack("Harnwick", "HY", 2);
    for (bool fuel : {true, false}) {
        RaceRecord& race = NewRace("Karvel Pica", 2, 2);
        GameSession* game = Start();
        ASSERT_NE(game, nullptr);
        uint32_t green = uint32_t(race.countdown) * 100;
        RunUntil(green + 600);
        Car& car = *race.slots[1].car;
        AIDriver& ai = *race.slots[1].ai;
        ASSERT_EQ(ai.mode, AIRaceMode);
        ASSERT_GT(CarSpeed(car), 10.0f);
        if (!fuel) car.fuel = 0;
        car.engine.running = 0;
        float slowest = CarSpeed(car);
        bool restarted = false;
        while (CurrentGame && race.step < green + 2500) {
            RunFrames(1, 10);
            slowest = std::min(slowest, CarSpeed(car));
            restarted = restarted || car.engine.running;
        }
        if (fuel) {
            EXPECT_LT(slowest, 1.0f);
            EXPECT_TRUE(restarted);
            EXPECT_EQ(ai.mode, AIRaceMode);
            EXPECT_GT(CarSpeed(car), 8.0f) << "drives on from a standstill";
        } else {
            EXPECT_FALSE(car.engine.running);
            EXPECT_EQ(ai.mode, AIStoppedMode);
            EXPECT_LT(CarSpeed(car), 0.1f);
        }
        EndAndClose();
        FreeRace(&race);
    }
}

// A drive-through penalty: the driver turns off at the pit entry, drives
// down the lane within its speed limit, serves the penalty on the way out
// and races on.
TEST_F(RaceSession, AComputerDriverServesADriveThroughInThePitLane) {
    LoadTrack("Kelby", "IM", 1);
    RaceRecord& race = NewRace("Karvel Pica", 3, 2);
    GameSession* game = Start();
    ASSERT_NE(game, nullptr);
    uint32_t green = uint32_t(race.countdown) * 100;
    RunUntil(green + 300);
    Car& car = *race.slots[1].car;
    AIDriver& ai = *race.slots[1].ai;
    ASSERT_EQ(ai.pitLine, 1) << "no way into the pit lane";
    ASSERT_EQ(ai.mode, AIRaceMode);
    car.progress.penalty = 1;
    bool inLane = false, onPitLine = false;
    float fastest = 0;
    int lapsAtPenalty = car.progress.lapsDone;
    while (CurrentGame && car.progress.penalty != 0 && race.step < green + 20000) {
        RunFrames(1, 10);
        onPitLine = onPitLine || ai.onPitLine;
        if (car.driver.pitLaneState != 0) {
            inLane = true;
            fastest = std::max(fastest, CarSpeed(car));
        }
    }
    EXPECT_TRUE(onPitLine);
    EXPECT_TRUE(inLane);
    EXPECT_EQ(car.progress.penalty, 0) << "not served";
    EXPECT_LE(fastest, (PitSpeedLimit(CurrentWorld) + 1) / 3.6f) << "speeding in the pit lane";
    // Back on the main line, racing on.
    RunUntil(race.step + 3000);
    EXPECT_EQ(ai.onPitLine, 0);
    EXPECT_EQ(ai.mode, AIRaceMode);
    EXPECT_GT(CarSpeed(car), 10.0f);
    EXPECT_GT(car.progress.lapsDone, lapsAtPenalty);
    EndAndClose();
    FreeRace(&race);
}

// A driver whose fuel will not last the race comes in at the last split
// before the lap line, turns into its garage, stops there while the crew
// fills the tank, pulls back into the lane within its speed limit and
// finishes the race.
TEST_F(RaceSession, AComputerDriverShortOfFuelStopsInItsGarageAndFinishes) {
    LoadTrack("Kelby", "IM", 1);
    RaceRecord& race = NewRace("Karvel Pica", 4, 2);
    GameSession* game = Start();
    ASSERT_NE(game, nullptr);
    ASSERT_GT(CurrentWorld->pitGarageCount, 0);
    uint32_t green = uint32_t(race.countdown) * 100;
    RunUntil(green + 300);
    Car& car = *race.slots[1].car;
    AIDriver& ai = *race.slots[1].ai;
    ASSERT_EQ(ai.pitLine, 1) << "no way into the pit lane";
    ASSERT_GT(ai.line.lapFuel, 0);
    // Enough for a lap and a half of the four.
    car.fuel = ai.line.lapFuel * 1.5f;
    const TrackObject* garage = nullptr;
    bool worked = false;
    float fastest = 0, lowest = car.fuel, stoppedAt = 100;
    while (CurrentGame && !car.progress.finished && race.step < green + 40000) {
        RunFrames(1, 10);
        if (ai.pitStage != 0) garage = CurrentWorld->pitGarages[ai.pitBoxIndex];
        if (car.driver.pitLaneState == 2 && garage) {
            worked = true;
            stoppedAt = std::hypot((car.position.x - garage->x) / 65536.0f,
                                   (car.position.y - garage->y) / 65536.0f);
        }
        if (car.driver.pitLaneState != 0) fastest = std::max(fastest, CarSpeed(car));
        lowest = std::min(lowest, car.fuel);
    }
    ASSERT_NE(garage, nullptr) << "never turned into a garage";
    EXPECT_TRUE(worked) << "no work done in the garage";
    EXPECT_LT(stoppedAt, 2.5f);
    EXPECT_GT(car.progress.lastStopTime, 100) << "the stop took the work's time";
    EXPECT_GT(lowest, 0.0f) << "ran dry";
    EXPECT_GT(car.fuel, ai.line.lapFuel) << "not refuelled";
    EXPECT_LE(fastest, (PitSpeedLimit(CurrentWorld) + 1) / 3.6f) << "speeding in the pit lane";
    EXPECT_EQ(car.progress.finished, 1);
    EXPECT_EQ(car.progress.lapsDone, 4);
    EXPECT_EQ(ai.pitState, 0);
    EXPECT_EQ(ai.recoveries, 0u);
    EndAndClose();
    FreeRace(&race);
}

// Without a race length the drivers start in the pit boxes: each leaves
// down the pit line, within the speed limit, and joins the main line.
TEST_F(RaceSession, AComputerDriverLeavesThePitsDownThePitLine) {
    LoadTrack("Kelby", "IM", 1);
    RaceRecord& race = NewRace("Karvel Pica", 0, 2);
    GameSession* game = Start();
    ASSERT_NE(game, nullptr);
    Car& car = *race.slots[1].car;
    AIDriver& ai = *race.slots[1].ai;
    ASSERT_EQ(ai.mode, AILeavePitsMode);
    ASSERT_EQ(ai.pitLine, 1);
    while (CurrentGame && ai.mode == AILeavePitsMode && race.step < 5000) RunFrames(1, 10);
    ASSERT_EQ(ai.mode, AIRaceMode);
    EXPECT_EQ(ai.onPitLine, 1);
    float fastest = 0;
    uint32_t until = race.step + 6000;
    while (CurrentGame && ai.onPitLine && race.step < until) {
        RunFrames(1, 10);
        if (car.driver.pitLaneState != 0) fastest = std::max(fastest, CarSpeed(car));
    }
    EXPECT_EQ(ai.onPitLine, 0) << "still in the pit lane";
    EXPECT_GT(fastest, 10.0f);
    EXPECT_LE(fastest, (PitSpeedLimit(CurrentWorld) + 1) / 3.6f) << "speeding in the pit lane";
    RunUntil(race.step + 1000);
    EXPECT_EQ(car.driver.pitLaneState, 0);
    EXPECT_EQ(car.progress.penalty, 0);
    EXPECT_GT(CarSpeed(car), 15.0f);
    EXPECT_LT(std::fabs(car.progress.lateralOffset), 6.0f) << "off the road";
    EndAndClose();
    FreeRace(&race);
}

class AIRace : public AICar {};

// The same race twice ends on the same step with every car in the same state.
TEST_F(AIRace, TheSameRaceEndsTheSameTwice) {
    AIRaceSettings s;
    s.site = "Harnwick", s.code = "HY", s.config = 3;
    s.cars = 3;
    s.laps = 1;
    AIRaceFigures a = RunAIRace(s), b = RunAIRace(s);
    ASSERT_TRUE(a.loaded) << a.error;
    EXPECT_EQ(a.finished, a.cars);
    // A small car laps the 357 m circuit in 15..45 s.
    EXPECT_GE(a.bestLap, 1500u);
    EXPECT_LE(a.bestLap, 4500u);
    EXPECT_EQ(a.endStep, b.endStep);
    EXPECT_EQ(a.stateHash, b.stateHash);
}

} // namespace
