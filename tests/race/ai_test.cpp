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
#include "knowledge.h"
#include "platform/files.h"
#include "race_fixture.h"
#include "support/message_capture.h"
#include "support/temp_dir.h"
#include "vehicle/car.h"
#include "vehicle/car_physics_view.h"
#include "vehicle/default_car_data.h"
#include "vehicle/drivetrain.h"
#include "world/track_object.h"
#include "world/track_path.h"
#include "world/track_world.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

// A path node of a plain road `half` metres either side, at (x, y) m heading
// along `heading` radians.
PathNode RoadNode(double x, double y, double heading, float half) {
    PathNode node;
    node.position = {int32_t(std::lround(x * 65536)), int32_t(std::lround(y * 65536)), 0};
    node.direction[0] = float(std::cos(heading)), node.direction[1] = float(std::sin(heading));
    node.roadLeft = node.drivableLeft = -half;
    node.roadRight = node.drivableRight = half;
    return node;
}

// A path node `s` metres along a road of a straight `straight` metres long,
// a right-angle bend to the left of radius `r` and a straight out.
PathNode BendNode(double s, double straight, double r, float half) {
    const double arc = M_PI / 2 * r;
    double x, y, heading;
    if (s < straight) {
        x = s, y = 0, heading = 0;
    } else if (s < straight + arc) {
        heading = (s - straight) / r;
        x = straight + r * std::sin(heading), y = r * (1 - std::cos(heading));
    } else {
        heading = M_PI / 2;
        x = straight + r, y = r + s - straight - arc;
    }
    return RoadNode(x, y, heading, half);
}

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

// A line on a circle of radius r (no world), turning left: every node's
// planned speed is the speed at which its grip holds the circle, downforce
// included, and a bank (sine, the right side down positive) into the turn
// adds its share to the grip, one against it takes it away.
TEST_F(AICar, CornerSpeedOnAConstantRadiusIsTheGripsSpeed) {
    Car* car = CreateCarFromFile("KPN");
    ASSERT_NE(car, nullptr);
    const struct { float bank, factor; } banks[] = {{0, 1}, {-0.17f, 1.17f}, {0.17f, 0.83f}};
    for (const auto& b : banks)
        for (float r : {30.0f, 60.0f, 150.0f}) {
            AILine line;
            line.car = car;
            const int n = 200;
            line.nodes.resize(n);
            for (int i = 0; i < n; ++i) {
                double a = 2 * M_PI * i / n;
                line.nodes[size_t(i)].position = {int32_t(std::lround(r * std::cos(a) * 65536)),
                                                  int32_t(std::lround(r * std::sin(a) * 65536)), 0};
                line.nodes[size_t(i)].bank = b.bank;
            }
            AILineCurvature(line);
            AICarLimitsInit(line);
            AINodeSpeedLimit(line, 1.0f);
            const AILineNode& node = line.nodes[50];
            EXPECT_NEAR(std::fabs(node.curvature), 1 / r, 0.02 / r);
            EXPECT_FLOAT_EQ(node.bankFactor, b.factor) << b.bank;
            // v^2 / r = grip (g + v^2 downforce) on the weaker axle.
            double best = 1e9;
            for (int a = 0; a < 2; ++a) {
                double mu = node.grip[a] * b.factor, df = line.downforce[a];
                best = std::min(best, mu * 9.81 * r / (1 - mu * df * r));
            }
            double expected = std::min(std::sqrt(best), double(car->topSpeed));
            EXPECT_NEAR(node.speed, expected, 0.1 * expected) << r << " bank " << b.bank;
        }
    DestroyCar(car);
}

// A circular path of radius r, a node every 4 m, its road `half` metres
// either side, driven anticlockwise: the smoothed line hugs the inside edge,
// well inside the path, and its curve segments between every fourth node
// must join into one steady circle, with no node bent sharper than the rest.
TEST(AIKnowledge, TheWrittenLineRoundACircleHasASteadyCurvature) {
    const float halfWidth = 0.9f;
    for (auto [r, half] : {std::pair{60.0, 20.0f}, std::pair{40.0, 6.0f}}) {
        TrackPath path;
        path.flags = PathClosed;
        const int n = int(std::lround(2 * M_PI * r / 4));
        for (int i = 0; i < n; ++i) {
            double a = 2 * M_PI * i / n;
            path.nodes.push_back(RoadNode(r * std::cos(a), r * std::sin(a), a + M_PI / 2, half));
        }
        AILine line;
        ShapeKnowledgeLine(line, path, halfWidth);
        ASSERT_TRUE(AILineBuild(line, path, halfWidth)) << r;
        double lo = 1e9, hi = 0;
        for (const AILineNode& node : line.nodes) {
            lo = std::min(lo, double(-node.curvature));
            hi = std::max(hi, double(-node.curvature));
        }
        double inside = r + line.nodes[0].offset;
        EXPECT_LT(inside, r - half + 4) << r;
        EXPECT_NEAR(lo, 1 / inside, 0.03 / inside) << r;
        EXPECT_NEAR(hi, 1 / inside, 0.03 / inside) << r;
    }
}

// A right-angle bend to the left of radius r between two straights, its
// road `half` metres either side: the written line takes the bend wide, on
// the outside (right) half of the road 30 m before and after it, and bends
// no node sharper than `most`. The shortest line comes in on the inside and
// bends sharper than the inside edge where it meets it (0.0424, 0.0665 and
// 0.0277 1/m here, against 0.0265, 0.0394 and 0.0213 for the line of least
// bending).
TEST(AIKnowledge, TheWrittenLineTakesABendFromTheOutside) {
    const float halfWidth = 0.9f;
    struct Bend {
        double r;
        float half;
        double most;
    };
    for (auto [r, half, most] : {Bend{30, 8, 0.032}, Bend{20, 6, 0.048}, Bend{45, 8, 0.024}}) {
        TrackPath path;
        const double step = 4, straight = 120, arc = M_PI / 2 * r;
        for (double s = 0; s <= 2 * straight + arc; s += step) {
            path.nodes.push_back(BendNode(s, straight, r, half));
        }
        AILine line;
        ShapeKnowledgeLine(line, path, halfWidth);
        ASSERT_TRUE(AILineBuild(line, path, halfWidth)) << r;
        double sharpest = 0;
        for (const AILineNode& node : line.nodes)
            sharpest = std::max(sharpest, double(std::fabs(node.curvature)));
        EXPECT_LT(sharpest, most) << r;
        const int entry = int((straight - 30) / step), exit = int((straight + arc + 30) / step);
        EXPECT_GT(line.nodes[size_t(entry)].offset, 0) << r;
        EXPECT_GT(line.nodes[size_t(exit)].offset, 0) << r;
    }
}

// A long right-angle bend to the left, radius 200 m, between straights, its
// road 8 m either side, the same on the level and climbing at a steady
// gradient (a node's direction then rises with the road, its level part
// shorter than a metre): the written line, which reaches well into the
// inside on the level, lies where it does there within 5 cm everywhere. A line that took
// the level part of the direction for a metre would sink towards the path
// at every round of its optimiser, nearly to the middle on the steeper
// climbs.
TEST(AIKnowledge, AClimbLeavesTheWrittenLineWhereItIsOnTheLevel) {
    const float halfWidth = 0.9f;
    const double r = 200, step = 4, straight = 240, arc = M_PI / 2 * r;
    auto lineOn = [&](double gradient) {
        TrackPath path;
        const double rise = gradient / std::sqrt(1 + gradient * gradient);
        for (double s = 0; s <= 2 * straight + arc; s += step) {
            PathNode node = BendNode(s, straight, r, 8);
            node.position.z = int32_t(std::lround(s * gradient * 65536));
            for (int axis = 0; axis < 2; ++axis)
                node.direction[axis] *= float(std::sqrt(1 - rise * rise));
            node.direction[2] = float(rise);
            path.nodes.push_back(node);
        }
        AILine line;
        ShapeKnowledgeLine(line, path, halfWidth);
        EXPECT_TRUE(AILineBuild(line, path, halfWidth)) << gradient;
        return line;
    };
    const AILine level = lineOn(0);
    double inside = 0;
    for (const AILineNode& node : level.nodes) inside = std::min(inside, double(node.offset));
    ASSERT_LT(inside, -4);
    for (double gradient : {0.03, 0.08}) {
        const AILine climbing = lineOn(gradient);
        ASSERT_EQ(climbing.nodes.size(), level.nodes.size());
        double worst = 0;
        for (size_t i = 0; i < level.nodes.size(); ++i)
            worst = std::max(worst,
                             double(std::fabs(climbing.nodes[i].offset - level.nodes[i].offset)));
        EXPECT_LT(worst, 0.05) << gradient;
    }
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

// A four-wheeled car on new tyres without damage.
void SoundWheels(Car& car) {
    car.wheels.assign(4, CarWheelSetup{});
    car.wheelStates.assign(4, CarWheel{});
    for (int i = 0; i < 4; ++i) {
        car.wheels[size_t(i)].axle = i / 2;
        for (int rib = 0; rib < 3; ++rib) car.wheelStates[size_t(i)].treadBytes[rib] = 7;
    }
    for (CarAxle& axle : car.axles) {
        axle.tyre.radius = 0.3f;
        axle.tyre.upperArmLength = 0.2f;
        axle.tyre.lowerArmLength = 0.4f;
    }
}

// The state of the wheels: a bend at its breaking limit (3 % of the tyre
// radius, a third of an arm) counts 1, and a sum of 1 calls for a stop; a deflated or
// worn-out tyre forces one; the grip planned with falls to at most half.
TEST(AIPitStop, TheWheelsStateDecidesAStopAndTheGripPlannedWith) {
    struct Case {
        const char* what;
        void (*harm)(Car&);
        bool stop;
        float factor;
    } cases[] = {
        {"sound", [](Car&) {}, false, 1.0f},
        {"suspension just beyond its limit",
         [](Car& c) { c.wheelStates[0].suspensionBend = 0.0092f; }, true,
         1 - 1.0222f * 1.0222f * 1.0222f / 4},
        {"suspension half bent", [](Car& c) { c.wheelStates[0].suspensionBend = 0.0045f; }, false,
         1 - 0.125f / 4},
        {"lower arm at its limit", [](Car& c) { c.wheelStates[2].lowerArmBend = 0.4f * 0.34f; },
         true, 1 - 0.34f / 0.333f / 4},
        {"upper arm a third bent", [](Car& c) { c.wheelStates[3].upperArmBend = 0.2f * 0.111f; },
         false, 1 - 1.0f / 12},
        {"deflated", [](Car& c) { c.wheelStates[1].deflated = 1; }, true, 0.5f},
        {"worn", [](Car& c) { c.wheelStates[1].treadBytes[1] = 2; }, true, 1.0f},
    };
    for (const Case& c : cases) {
        Car car;
        SoundWheels(car);
        c.harm(car);
        float factor = 0;
        EXPECT_EQ(AITyreCondition(car, &factor), c.stop) << c.what;
        EXPECT_NEAR(factor, c.factor, 1e-3) << c.what;
    }
}

// At the last split (node 80 of 100, the lap line at node 0) of a five-lap
// race: the fuel left must last the rest of the lap with a tenth to spare
// and one more lap, at the line's estimate or the car's measured use when
// that is higher; a host that requires a stop sends a car that has not
// made one in with three laps to go; a damaged car comes in.
TEST(AIPitStop, FuelDamageAndARequiredStopSendTheDriverIn) {
    RaceRecord& race = *InitRace();
    race.lengthCode = 5;
    TrackPath path;
    path.nodes.resize(100);
    path.finishNode = 0;
    path.checkpointNodes[0] = 40;
    path.checkpointNodes[1] = 80;
    TrackWorld world{};
    world.checkpointCount = 3;
    world.pitGarageCount = 2;
    world.routeInfo = &path;
    CurrentWorld = &world;
    struct Case {
        float fuel;
        int fuelLaps;
        float fuelUsed;
        int laps, pitStops;
        uint32_t hostFlags;
        float bend;
        int state;
    } cases[] = {
        {2.5f, 0, 0, 1, 0, 0, 0, 0},
        {2.4f, 0, 0, 1, 0, 0, 0, 3},
        {2.5f, 2, 6, 1, 0, 0, 0, 3},
        {2.5f, 2, 3, 1, 0, 0, 0, 0},
        {9, 0, 0, 2, 0, HostFlagPitStop, 0, 3},
        {9, 0, 0, 1, 0, HostFlagPitStop, 0, 0},
        {9, 0, 0, 2, 1, HostFlagPitStop, 0, 0},
        {9, 0, 0, 1, 0, 0, 0.0092f, 3},
        {2.4f, 0, 0, 4, 0, 0, 0, 0}, // the last lap
    };
    for (const Case& c : cases) {
        Car car;
        SoundWheels(car);
        car.fuel = c.fuel;
        car.progress.fuelLaps = c.fuelLaps;
        car.progress.fuelUsedTotal = c.fuelUsed;
        car.progress.lapsDone = uint16_t(c.laps);
        car.progress.pitStops = uint8_t(c.pitStops);
        car.wheelStates[0].suspensionBend = c.bend;
        HostRules.flags = c.hostFlags;
        AIDriver driver;
        driver.car = &car;
        driver.mode = AIRaceMode;
        driver.pitLine = 1;
        driver.line.lapFuel = 2;
        AIDriverPlanPitStop(driver, 3);
        EXPECT_EQ(driver.pitState, c.state)
            << "fuel " << c.fuel << " measured " << c.fuelUsed << "/" << c.fuelLaps << " laps "
            << c.laps << " host " << c.hostFlags << " bend " << c.bend;
        if (c.state == 3) {
            EXPECT_EQ(driver.stintLap, c.laps + 1);
        }
    }
    HostRules.flags = 0;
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

// A four-lap race on Kelby's short circuit in which the computer driver of
// slot 1 is sent to its garage by what `prepare` does to its car once the
// race runs; what the stop looked like.
class GarageStopRace : public RaceSession {
protected:
    struct Seen {
        bool turnedIn = false, worked = false;
        float stoppedAt = 100; ///< m from the garage while standing in it
        float fastest = 0;     ///< m/s in the pit lane
        float lowestFuel = 0;
        uint8_t pitStateAtFinish = 255; ///< the driver's pit state as it crossed the line
    };
    template <typename Prepare> Seen Run(Prepare prepare) {
        LoadTrack("Kelby", "IM", 1);
        race = &NewRace("Karvel Pica", 4, 2);
        Seen seen;
        if (!Start()) return seen;
        EXPECT_GT(CurrentWorld->pitGarageCount, 0);
        uint32_t green = uint32_t(race->countdown) * 100;
        RunUntil(green + 300);
        car = race->slots[1].car;
        ai = race->slots[1].ai;
        EXPECT_EQ(ai->pitLine, 1) << "no way into the pit lane";
        prepare(*car, *ai);
        seen.lowestFuel = car->fuel;
        const TrackObject* garage = nullptr;
        while (CurrentGame && !car->progress.finished && race->step < green + 40000) {
            uint8_t pitState = ai->pitState;
            RunFrames(1, 10);
            if (car->progress.finished) seen.pitStateAtFinish = pitState;
            if (ai->pitStage != 0) garage = CurrentWorld->pitGarages[ai->pitBoxIndex];
            seen.turnedIn = seen.turnedIn || ai->pitStage >= 2;
            if (car->stopped && car->driver.pitWorkStage && garage) {
                seen.worked = seen.worked || car->driver.pitLaneState == 2;
                seen.stoppedAt = std::hypot((car->position.x - garage->x) / 65536.0f,
                                            (car->position.y - garage->y) / 65536.0f);
            }
            if (car->driver.pitLaneState != 0)
                seen.fastest = std::max(seen.fastest, CarSpeed(*car));
            seen.lowestFuel = std::min(seen.lowestFuel, car->fuel);
        }
        return seen;
    }
    void ExpectFinished(const Seen& seen) {
        ASSERT_NE(car, nullptr) << "the race did not start";
        EXPECT_EQ(car->progress.finished, 1);
        EXPECT_EQ(car->progress.lapsDone, 4);
        EXPECT_EQ(seen.pitStateAtFinish, 0) << "the stop was not over by the finish";
        EXPECT_EQ(ai->pitState, 4) << "not on its way to park";
        EXPECT_EQ(ai->recoveries, 0u);
        EndAndClose();
        FreeRace(race);
    }
    RaceRecord* race = nullptr;
    Car* car = nullptr;
    AIDriver* ai = nullptr;
};

// A driver whose fuel will not last the race comes in at the last split
// before the lap line, turns into its garage, stops there while the crew
// fills the tank, pulls back into the lane within its speed limit and
// finishes the race.
TEST_F(GarageStopRace, AComputerDriverShortOfFuelStopsInItsGarageAndFinishes) {
    float lapFuel = 0;
    Seen seen = Run([&](Car& c, AIDriver& d) {
        lapFuel = d.line.lapFuel;
        ASSERT_GT(lapFuel, 0);
        c.fuel = lapFuel * 1.5f; // a lap and a half of the four
    });
    EXPECT_TRUE(seen.turnedIn) << "never turned into a garage";
    EXPECT_TRUE(seen.worked) << "no work done in the garage";
    EXPECT_LT(seen.stoppedAt, 2.5f);
    EXPECT_GT(car->progress.lastStopTime, 100) << "the stop took the work's time";
    EXPECT_GT(seen.lowestFuel, 0.0f) << "ran dry";
    EXPECT_GT(car->fuel, lapFuel) << "not refuelled";
    EXPECT_LE(seen.fastest, (PitSpeedLimit(CurrentWorld) + 1) / 3.6f) << "speeding in the pit lane";
    ExpectFinished(seen);
}

// A stop-go penalty is served in the garage: the car stands there, with no
// work done, for more than the ten seconds, and the penalty is cleared.
TEST_F(GarageStopRace, AComputerDriverServesAStopGoInItsGarage) {
    Seen seen = Run([](Car& c, AIDriver&) { c.progress.penalty = 4; });
    EXPECT_TRUE(seen.turnedIn) << "never turned into a garage";
    EXPECT_FALSE(seen.worked);
    EXPECT_LT(seen.stoppedAt, 2.5f);
    EXPECT_GE(car->progress.lastStopTime, 1000);
    EXPECT_EQ(car->progress.penalty, 0) << "not served";
    ExpectFinished(seen);
}

// Round the skid pad's circle at the limit of the tyres, a computer driver
// keeps to its line at the speed planned for it: the throttle holds the
// speed the grip allows instead of pushing the car wide.
TEST_F(RaceSession, AComputerDriverHoldsItsLineRoundTheSkidPad) {
    LoadSkidPad();
    RaceRecord& race = NewRace("Karvel Pica", 30, 2);
    ASSERT_NE(Start(), nullptr);
    const AIDriver& ai = *race.slots[1].ai;
    const Car& car = *race.slots[1].car;
    RunUntil(uint32_t(race.countdown) * 100 + 3000);
    double worst = 0, speed = 0, planned = 0;
    int samples = 0;
    for (uint32_t end = race.step + 1000; CurrentGame && race.step < end; ++samples) {
        RunFrames(10, 10);
        ASSERT_EQ(ai.mode, uint32_t(AIRaceMode));
        const PathNode& node = world->routeInfo->nodes[size_t(car.follower.node)];
        const AILineNode& line = ai.line.nodes[size_t(car.follower.node)];
        double dx = double(car.position.x - node.position.x) / 65536;
        double dy = double(car.position.y - node.position.y) / 65536;
        double across = dx * node.direction[1] - dy * node.direction[0];
        worst = std::max(worst, std::fabs(across - line.offset - ai.lateralOffset));
        speed += CarSpeed(car), planned += line.speed;
    }
    ASSERT_GT(samples, 50);
    EXPECT_LT(worst, 1.0);
    EXPECT_NEAR(speed / samples, planned / samples, 0.05 * planned / samples);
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

// Whether two cars' bodies overlap, seen from above (boxes of their
// extents, separated along none of their four axes).
bool BodiesOverlap(const Car& a, const CarViewState& va, const Car& b, const CarViewState& vb) {
    struct Box {
        double cx, cy, f[2], r[2], halfLength, halfWidth;
    };
    auto box = [](const Car& c, const CarViewState& v) {
        Vec3 f = CarAxis(c, 1), r = CarAxis(c, 0);
        double shift = (v.frontLimit + v.rearLimit) / 2;
        return Box{c.position.x / 65536.0 + f.x * shift,
                   c.position.y / 65536.0 + f.y * shift,
                   {f.x, f.y},
                   {r.x, r.y},
                   (v.frontLimit - v.rearLimit) / 2.0,
                   double(v.halfWidth)};
    };
    Box p = box(a, va), q = box(b, vb);
    auto reach = [](const Box& x, const double* axis) {
        return std::fabs(x.f[0] * axis[0] + x.f[1] * axis[1]) * x.halfLength +
               std::fabs(x.r[0] * axis[0] + x.r[1] * axis[1]) * x.halfWidth;
    };
    for (const double* axis : {p.f, p.r, q.f, q.r}) {
        double apart = std::fabs((q.cx - p.cx) * axis[0] + (q.cy - p.cy) * axis[1]);
        if (apart > reach(p, axis) + reach(q, axis)) return false;
    }
    return true;
}

// After a one-lap race the computer drivers drive their in-lap, go down the
// pit lane past the cars already parked and park in the garages of their
// race entries: standing, engine off, facing the garage's way, without
// touching another car on the way in.
TEST_F(RaceSession, ComputerDriversParkInTheirGaragesAfterTheRace) {
    LoadTrack("Kelby", "IM", 1);
    const int players = 6;
    RaceRecord& race = NewRace("Karvel Pica", 1, players);
    ASSERT_NE(Start(), nullptr);
    ASSERT_GE(CurrentWorld->pitGarageCount, players);
    uint32_t green = uint32_t(race.countdown) * 100;
    auto parked = [&] {
        for (int i = 1; i < players; ++i)
            if (race.slots[i].ai->mode != AIStoppedMode) return false;
        return true;
    };
    int contacts = 0;
    std::vector<uint8_t> touching(players * players, 0);
    while (CurrentGame && !parked() && race.step < green + 40000) {
        RunFrames(1, 10);
        for (int i = 1; i < players; ++i)
            for (int j = 0; j < players; ++j) {
                const Car& a = *race.slots[i].car;
                const Car& b = *race.slots[j].car;
                if (i == j || !a.progress.finished || !a.progress.inPitArea) continue;
                bool touch = BodiesOverlap(a, race.slots[i].view, b, race.slots[j].view);
                uint8_t& was = touching[size_t(i * players + j)];
                contacts += touch && !was;
                was = touch;
            }
    }
    EXPECT_EQ(contacts, 0) << "cars touched in the pit lane after the finish";
    RunUntil(race.step + 300); // the last one in sets its handbrake and stops its engine
    for (int i = 1; i < players; ++i) {
        const Car& car = *race.slots[i].car;
        const AIDriver& ai = *race.slots[i].ai;
        const TrackObject* garage = CurrentWorld->pitGarages[i];
        EXPECT_TRUE(car.progress.finished) << "slot " << i;
        EXPECT_EQ(ai.mode, AIStoppedMode) << "slot " << i;
        EXPECT_EQ(ai.pitState, 4) << "slot " << i;
        float off = std::hypot((car.position.x - garage->x) / 65536.0f,
                               (car.position.y - garage->y) / 65536.0f);
        EXPECT_LT(off, 1.0f) << "slot " << i << " stands away from its garage";
        Vec3 f = CarAxis(car, 1);
        float heading[2];
        AIGarageHeading(*garage, heading);
        EXPECT_GT(f.x * heading[0] + f.y * heading[1], 0.97f) << "slot " << i;
        EXPECT_LT(CarSpeed(car), 0.1f) << "slot " << i;
        EXPECT_FALSE(car.engine.running) << "slot " << i;
    }
    EndAndClose();
    FreeRace(&race);
}

// Puts `car` at path node `node`, `across` metres right of driver d's line
// there, heading along the path at `speed` m/s.
void PlaceOnLine(Car& car, const AIDriver& d, const TrackPath& path, int node, float across,
                 float speed) {
    const PathNode& n = path.nodes[size_t(node)];
    const float fx = n.direction[0], fy = n.direction[1];
    const double offset = d.line.nodes[size_t(node)].offset + across;
    car.position = {n.position.x + int32_t(std::lround(fy * offset * 65536)),
                    n.position.y - int32_t(std::lround(fx * offset * 65536)), n.position.z};
    car.orientation = {};
    car.orientation.m[0][0] = fy, car.orientation.m[1][0] = -fx; // right
    car.orientation.m[0][1] = fx, car.orientation.m[1][1] = fy;  // forward
    car.orientation.m[2][2] = 1;
    car.velocity = {fx * speed, fy * speed, 0};
    car.angularVelocity = {};
    car.accelerationG = {};
    car.speed = speed;
    car.follower.node = node;
    car.progress.lateralOffset = float(offset);
}

// A driver at 30 m/s closing on a car at 20 m/s in its lane inside the
// following distance: it takes the first free lane round it, slowing while
// it gets across; a lane with a car beside it, or with a slower car ahead
// it could not brake behind in time, is not free, and with no free lane it
// follows. A close car ahead that is not slower holds the driver back only
// under way.
TEST_F(RaceSession, AComputerDriverTakesOnlyALaneItHasRoomIn) {
    LoadTrack("Harnwick", "HY", 1);
    RaceRecord& race = NewRace("Karvel Pica", 5, 4);
    ASSERT_NE(Start(), nullptr);
    RunUntil(uint32_t(race.countdown) * 100 + 1000);
    while (CurrentGame && race.step % 128 == 0) RunFrames(1, 10);
    ASSERT_NE(CurrentGame, nullptr);
    AIDriver& ai = *race.slots[1].ai;
    ASSERT_EQ(ai.mode, uint32_t(AIRaceMode));
    // A straight with room for a lane either side of the line for 150 m.
    const TrackPath& path = *world->routeInfo;
    const int count = int(path.nodes.size());
    auto metres = [&](int a, int b) {
        double dx = double(path.nodes[size_t(b)].position.x - path.nodes[size_t(a)].position.x);
        double dy = double(path.nodes[size_t(b)].position.y - path.nodes[size_t(a)].position.y);
        return std::sqrt(dx * dx + dy * dy) / 65536;
    };
    int start = -1;
    for (int i = 0; i + 80 < count && start < 0; ++i) {
        bool fits = true;
        for (int j = i; j < count && metres(i, j) < 150 && fits; ++j) {
            const PathNode& n = path.nodes[size_t(j)];
            float line = ai.line.nodes[size_t(j)].offset;
            fits = n.direction[0] * path.nodes[size_t(i)].direction[0] +
                           n.direction[1] * path.nodes[size_t(i)].direction[1] >
                       0.999f &&
                   line - 5 > n.roadLeft && line + 5 < n.roadRight;
        }
        if (fits) start = i;
    }
    ASSERT_GE(start, 0);
    auto nodeAt = [&](double m) {
        int n = start;
        while (metres(start, n) < m) ++n;
        return n;
    };
    Car* own = race.slots[1].car;
    Car* ahead = race.slots[2].car;
    Car* others[2] = {race.slots[3].car, race.slots[0].car};
    const double from = metres(start, start + 2);
    // The two other cars: metres ahead of the driver (out of the way 140 m
    // on at the same speed when not given), metres right, m/s.
    struct Other {
        float along = 140, across = 0, speed = 30;
    };
    struct Case {
        const char* what;
        Other other[2];
        int lane; ///< -1 left, 1 right, 0 follows
    } cases[] = {
        {"clear road", {{}, {150}}, -1},
        {"a car beside on the left", {{0, -2.5f}, {}}, 1},
        {"cars beside on both sides", {{0, -2.5f}, {0, 2.5f}}, 0},
        {"a crawling car ahead on the left", {{25, -2.5f, 5}, {}}, 1},
        {"a car far ahead on the left", {{90, -2.5f, 25}, {}}, -1},
    };
    for (const Case& c : cases) {
        PlaceOnLine(*own, ai, path, start + 2, 0, 30);
        PlaceOnLine(*ahead, ai, path, nodeAt(from + 8), 0, 20);
        for (int i = 0; i < 2; ++i) {
            const Other& o = c.other[i];
            PlaceOnLine(*others[i], ai, path, o.along == 0 ? start + 2 : nodeAt(from + o.along),
                        o.across, o.speed);
        }
        ai.follower.node = start + 2;
        ai.lateralOffset = ai.lateralOffsetTarget = 0;
        for (AITrafficEntry& t : ai.traffic) t = AITrafficEntry{};
        AIDrive(ai, 0.01f);
        if (c.lane == 0) {
            EXPECT_EQ(ai.following, 1) << c.what;
            EXPECT_LE(ai.speedCap, 17.01f) << c.what;
            EXPECT_EQ(ai.lateralOffsetTarget, 0.0f) << c.what;
        } else {
            EXPECT_EQ(ai.following, 0) << c.what;
            EXPECT_EQ(ai.lateralOffsetTarget > 0 ? 1 : -1, c.lane) << c.what;
            EXPECT_GT(std::fabs(ai.lateralOffsetTarget), 2.0f) << c.what;
            EXPECT_GT(ai.speedCap, 20.0f) << c.what;
            EXPECT_LT(ai.speedCap, 30.0f) << c.what;
        }
    }
    // Behind a close car that is not slower a driver keeps the gap under
    // way; standing on the grid it is not held.
    for (float speed : {30.0f, 0.0f}) {
        PlaceOnLine(*own, ai, path, start + 2, 0, speed);
        PlaceOnLine(*ahead, ai, path, nodeAt(from + 6), 0, speed);
        PlaceOnLine(*others[0], ai, path, nodeAt(from + 140), 0, 30);
        PlaceOnLine(*others[1], ai, path, nodeAt(from + 150), 0, 30);
        ai.follower.node = start + 2;
        ai.lateralOffset = ai.lateralOffsetTarget = 0;
        for (AITrafficEntry& t : ai.traffic) t = AITrafficEntry{};
        AIDrive(ai, 0.01f);
        EXPECT_EQ(ai.following, 0) << speed;
        EXPECT_EQ(ai.speedCap, speed > 0 ? speed - 3 : 200.0f) << speed;
    }
    EndAndClose();
    FreeRace(&race);
}

// Held at a crawl behind a close car (a start queue), a driver with a race
// launch gives no more throttle than keeps the engine at the speed its wheels
// turn it at the speed the car ahead leaves it (a creep's throttle when that
// is none), so its clutch closes instead of slipping all the way; with the
// road clear, or only a standing car to go round, it launches on a full
// throttle. A clutch that heat has made slip
// with the pedal up is asked for no more torque than it still carries.
TEST_F(RaceSession, AComputerDriverSparesItsClutch) {
    LoadTrack("Kelby", "IM", 1);
    RaceRecord& race = NewRace("Halbrook Single-Seater", 2, 4);
    ASSERT_NE(Start(), nullptr);
    RunUntil(uint32_t(race.countdown) * 100 + 500);
    ASSERT_NE(CurrentGame, nullptr);
    AIDriver& ai = *race.slots[1].ai;
    ASSERT_EQ(ai.mode, uint32_t(AIRaceMode));
    Car& own = *race.slots[1].car;
    Car& ahead = *race.slots[0].car;
    ASSERT_EQ(own.engine.idleSpeed, 0.0f); // a race launch
    const TrackPath& path = *world->routeInfo;
    const int count = int(path.nodes.size());
    const int node = own.follower.node;
    auto nodeAhead = [&](double m) {
        int n = node;
        for (double done = 0; done < m; n = (n + 1) % count)
            done += ai.line.nodes[size_t(n)].segmentLength;
        return n;
    };
    own.driver.gear = own.driver.requestedGear = GearFirst;
    own.engine.totalRatio = CarGearRatio(own, GearFirst) * own.finalDrive;
    const float creep = AutoClutchLaunchSpeed(own, 0.15f);
    struct Case {
        const char* what;
        float speed, gap, aheadSpeed;
        float held; ///< the speed the car ahead leaves, < 0 a clear road
    } cases[] = {
        {"crawling behind a car 8 m ahead", 3.2f, 8, 7, 4},
        {"standing behind a car 8 m ahead", 0.5f, 8, 2, 0},
        {"a clear road", 3.2f, 90, 7, -1},
        {"standing behind a standing car 8 m ahead", 0.5f, 8, 0, -1},
    };
    for (const Case& c : cases) {
        PlaceOnLine(own, ai, path, node, 0, c.speed);
        PlaceOnLine(ahead, ai, path, nodeAhead(c.gap), 0, c.aheadSpeed);
        own.engine.speed = EngineSpeedFromWheels(own);
        ai.follower.node = node;
        ai.lateralOffset = ai.lateralOffsetTarget = 0;
        for (AITrafficEntry& t : ai.traffic) t = AITrafficEntry{};
        AIDrive(ai, 0.01f);
        EXPECT_EQ(ai.brakeTarget, 0.0f) << c.what;
        if (c.held < 0) {
            EXPECT_GT(ai.throttleTarget, 0.9f) << c.what;
            continue;
        }
        float wanted = std::max(EngineSpeedAtRoadSpeed(own, c.held), creep);
        EXPECT_GT(ai.throttleTarget, 0.0f) << c.what;
        EXPECT_LE(AutoClutchLaunchSpeed(own, ai.throttleTarget), wanted * 1.001f) << c.what;
    }
    const int third = GearFirst + 2;
    own.driver.gear = own.driver.requestedGear = third;
    own.engine.totalRatio = CarGearRatio(own, third) * own.finalDrive;
    PlaceOnLine(own, ai, path, node, 0, 15);
    PlaceOnLine(ahead, ai, path, nodeAhead(90), 0, 15);
    EngineModel& e = own.engine;
    e.speed = EngineSpeedFromWheels(own) * 1.2f;
    e.clutchHeat = 0.7f;
    e.slipping = 1;
    e.appliedClutch = 0;
    for (AITrafficEntry& t : ai.traffic) t = AITrafficEntry{};
    AIDrive(ai, 0.01f);
    float torque = EngineTorqueAt(e, e.speed) * (e.boostAvailable + 1);
    EXPECT_GT(ai.throttleTarget, 0.0f);
    EXPECT_LE(ai.throttleTarget * torque + EngineFrictionAt(e, e.speed),
              (1 - e.clutchHeat) * e.maxClutchTorque);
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

// Three drivers of one skill in one car do not run as one: each has its own
// best lap, and the order changes during a five-lap race.
TEST_F(AIRace, DriversInTheSameCarLapApartAndPassEachOther) {
    AIRaceSettings s;
    s.site = "Pellard", s.code = "IJ", s.config = 2;
    s.cars = 3;
    s.laps = 5;
    AIRaceFigures f = RunAIRace(s);
    ASSERT_TRUE(f.loaded) << f.error;
    EXPECT_EQ(f.finished, 3);
    EXPECT_GE(f.overtakes, 1);
    ASSERT_EQ(f.carBestLaps.size(), 3u);
    std::vector<uint32_t> laps = f.carBestLaps;
    std::sort(laps.begin(), laps.end());
    EXPECT_GT(laps.front(), 0u);
    EXPECT_GE(std::unique(laps.begin(), laps.end()) - laps.begin(), 2) << "all alike";
}

} // namespace
