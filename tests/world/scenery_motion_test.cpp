// Flag cloth, wind rotors and crowd slots driven by the race's steps.
#include "core/base/fixed_math.h"
#include "core/base/tagged_stream.h"
#include "world/track_object.h"
#include "world/track_world.h"
#include "world/wind_lights.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

using WorldOwner = std::unique_ptr<TrackWorld, void (*)(TrackWorld*)>;

WorldOwner MakeWorld() {
    return WorldOwner(NewWorld(), DeleteWorld);
}

FlagObject HungFlag(TrackWorld* w) {
    FlagObject f(10 * 65536, -4 * 65536);
    f.topHeight = 5;
    f.width = 2;
    f.height = 1.5f;
    f.ComputeBounds(w);
    return f;
}

class SceneryMotionTest : public ::testing::Test {
protected:
    void SetUp() override { InitTrigTables(); }
};

TEST_F(SceneryMotionTest, TheClothHangsAlongXFromItsPoleAtRest) {
    WorldOwner w = MakeWorld();
    const FlagObject f = HungFlag(w.get());
    // Grid point (2, 3) and the centre of cell (1, 4).
    const ClothPoint& grid = f.cloth[2 * ClothColumns + 3];
    EXPECT_EQ(grid.position.x, 10 * 65536 + 3 * 65536 / 2);
    EXPECT_EQ(grid.position.y, -4 * 65536);
    EXPECT_EQ(grid.position.z, 4 * 65536);
    const ClothPoint& centre = f.cloth[ClothGridPoints + 3];
    EXPECT_EQ(centre.position.x, 10 * 65536 + 7 * 65536 / 4);
    EXPECT_EQ(centre.position.z, 5 * 65536 - 65536 / 4);
    for (int i = 0; i < ClothPointCount; ++i)
        EXPECT_EQ(f.cloth[i].movable, i >= ClothGridPoints || i % ClothColumns != 0) << i;
    EXPECT_FLOAT_EQ(grid.force[2], 2 * 1.5f / 32 * -9.81f);
    EXPECT_EQ(f.lastStep, 0);
}

// The wind blows the free end downwind while the fixed edge stays put;
// without wind the cloth falls and hangs below its top.
TEST_F(SceneryMotionTest, TheWindBlowsTheClothAndTheFixedEdgeNeverMoves) {
    WorldOwner w = MakeWorld();
    struct Case {
        float windX, windY;
    };
    for (const Case c : {Case{0, 0}, Case{0, 8}, Case{0, -8}}) {
        FlagObject f = HungFlag(w.get());
        const FlagObject start = f;
        for (int i = 0; i < 600; ++i) StepCloth(f, c.windX, c.windY);
        for (int r = 0; r < ClothRows; ++r) {
            const ClothPoint& fixed = f.cloth[r * ClothColumns];
            EXPECT_EQ(fixed.position, start.cloth[r * ClothColumns].position);
        }
        const ClothPoint& tip = f.cloth[ClothColumns - 1]; // top row, free end
        const double dy = (tip.position.y - start.cloth[ClothColumns - 1].position.y) / 65536.0;
        const double dz = (tip.position.z - start.cloth[ClothColumns - 1].position.z) / 65536.0;
        SCOPED_TRACE(c.windY);
        if (c.windY == 0) {
            EXPECT_LT(dz, -0.3);
            EXPECT_NEAR(dy, 0, 0.01);
        } else {
            EXPECT_GT(dy * c.windY, 0.3); // downwind
        }
        for (const ClothPoint& p : f.cloth) {
            EXPECT_TRUE(std::isfinite(p.velocity[0]) && std::isfinite(p.velocity[2]));
            EXPECT_LT(std::abs(p.position.x - f.x), 5 * 65536);
        }
    }
}

// The same world, wind and steps give the same cloth to the bit.
TEST_F(SceneryMotionTest, TheClothMotionIsTheSameEveryRun) {
    WorldOwner w = MakeWorld();
    SetWind(w.get(), 9, 0.7f);
    auto run = [&] {
        FlagObject f = HungFlag(w.get());
        w->stepCount = 0;
        for (int frame = 0; frame < 200; ++frame) {
            w->stepCount += uint32_t(1 + frame % 3);
            CatchUpCloth(f, *w);
        }
        return f;
    };
    const FlagObject a = run(), b = run();
    for (int i = 0; i < ClothPointCount; ++i) {
        EXPECT_EQ(a.cloth[i].position, b.cloth[i].position) << i;
        EXPECT_EQ(std::memcmp(a.cloth[i].velocity, b.cloth[i].velocity, sizeof a.cloth[i].velocity),
                  0)
            << i;
    }
    EXPECT_NE(a.cloth[ClothColumns - 1].position,
              HungFlag(w.get()).cloth[ClothColumns - 1].position);
}

// A drawn object catches up on the steps since it was last drawn, at most
// four; the step count's low byte wraps.
TEST_F(SceneryMotionTest, ADrawnObjectCatchesUpOnAtMostFourSteps) {
    const struct {
        uint8_t last;
        uint32_t now;
        int steps;
    } cases[] = {{0, 0, 0},         {0, 1, 1},     {10, 13, 3},    {10, 40, 4},
                 {250, 256 + 2, 4}, {255, 256, 1}, {7, 7 + 256, 0}};
    for (const auto& c : cases) EXPECT_EQ(SceneryStepsDue(c.last, c.now), c.steps) << c.now;
    WorldOwner w = MakeWorld();
    FlagObject f = HungFlag(w.get());
    w->stepCount = 30; // 300 ms unseen
    EXPECT_EQ(CatchUpCloth(f, *w), 4);
    EXPECT_EQ(f.lastStep, 30);
    EXPECT_EQ(CatchUpCloth(f, *w), 0);
}

// A spring pulls with at most half its rest length's stretch and pushes an
// eighth as hard, along the line between its ends.
TEST_F(SceneryMotionTest, ASpringsPullIsLimited) {
    const struct {
        float length, expected; ///< m, N on the first end towards the second
    } cases[] = {{2.0f, 100 * 0.5f},
                 {1.2f, 100 * 0.2f},
                 {4.0f, 100 * 0.5f},
                 {0.4f, -100 * 0.5f / 8},
                 {0.8f, -100 * 0.2f / 8}};
    for (const auto& c : cases) {
        ClothPoint a, b;
        a.position = {0, 0, 0};
        b.position = {0, 0, ToFixed(c.length)};
        ClothSpring(a, b, 1.0f, 100);
        EXPECT_NEAR(a.force[2], c.expected, 1e-3) << c.length;
        EXPECT_NEAR(b.force[2], -c.expected, 1e-3) << c.length;
        EXPECT_EQ(a.force[0], 0);
    }
}

TEST_F(SceneryMotionTest, AFlagRecordIsLimitedOnReading) {
    const struct {
        float width, height, wantWidth, wantHeight;
    } cases[] = {{6, 2, 4, 4 * 2 / 6.0f}, {0.5f, 1, 1, 1}, {2, 5, 2, 3}, {2, 0.2f, 2, 0.5f}};
    for (const auto& c : cases) {
        // i32 flags, f32 top height, f32 width, f32 height, u16 material, u16.
        uint8_t record[20] = {};
        const float values[3] = {2, c.width, c.height};
        std::memcpy(record + 4, values, sizeof values);
        TaggedStream in;
        OpenBlockMemory(in, record, sizeof record);
        FlagObject back(0, 0);
        ASSERT_TRUE(back.Read(in, {251, 0, "XX"}));
        EXPECT_FLOAT_EQ(back.width, c.wantWidth);
        EXPECT_NEAR(back.height, c.wantHeight, 1e-5);
    }
}

// The rotor turns to the base wind's direction; its blades spin by the root
// of the base strength per step, catching up on four steps at most.
TEST_F(SceneryMotionTest, ARotorTurnsToTheWindAndSpinsWithItsStrength) {
    WorldOwner w = MakeWorld();
    WindRotorObject r(0, 0);
    r.spinAngle = 1000;
    const struct {
        float strength;
        uint32_t steps;
        int turned; ///< table angle the spin goes back
    } cases[] = {{0, 3, 0}, {4, 1, 139}, {4, 3, 417}, {9, 2, 417}, {4, 100, 557}};
    for (const auto& c : cases) {
        SetWind(w.get(), c.strength, 1.0f);
        w->stepCount = 0;
        r.lastStep = 0;
        r.spinAngle = 1000;
        w->stepCount = c.steps;
        SpinWindRotor(r, *w);
        EXPECT_EQ(r.spinAngle, uint16_t(1000 - c.turned)) << c.strength << " m/s " << c.steps;
        FixedMatrix expected;
        FixedRotZ(expected, 10430);
        EXPECT_EQ(r.transform.m, expected);
    }
}

TEST_F(SceneryMotionTest, ARotorWithoutALibraryObjectHasNoBounds) {
    WorldOwner w = MakeWorld();
    WindRotorObject r(5 * 65536, 6 * 65536);
    r.ComputeBounds(w.get());
    EXPECT_EQ(r.boundsRadius, 0);
    EXPECT_EQ(r.boundsCentre, (FixedVector{0, 0, 0}));
}

// One slot every 0.8 m; the fill takes its share of them, the same ones for
// the same seed.
TEST_F(SceneryMotionTest, ACrowdFillsItsSlots) {
    CrowdObject c(0, 0);
    c.length = 4;
    c.startHeight = 1;
    c.endHeight = 2;
    int seed = 77;
    EXPECT_TRUE(CrowdSlots(c, 0, seed).empty());
    seed = 77;
    const std::vector<CrowdSlot> full = CrowdSlots(c, 1, seed);
    ASSERT_EQ(full.size(), 5u);
    EXPECT_FLOAT_EQ(full[0].along, -1.6f);
    EXPECT_FLOAT_EQ(full[4].along, 1.6f);
    EXPECT_FLOAT_EQ(full[0].height, 1.1f);
    EXPECT_FLOAT_EQ(full[2].height, 1.5f);
    c.length = 80;
    int a = 5, b = 5;
    const std::vector<CrowdSlot> half = CrowdSlots(c, 0.5f, a), again = CrowdSlots(c, 0.5f, b);
    EXPECT_GT(half.size(), 30u);
    EXPECT_LT(half.size(), 70u);
    ASSERT_EQ(half.size(), again.size());
    for (size_t i = 0; i < half.size(); ++i) EXPECT_EQ(half[i].slot, again[i].slot);
    EXPECT_EQ(a, b);
}

TEST_F(SceneryMotionTest, PeopleAndCrowdsHaveBoundsAroundTheirFigures) {
    CrowdObject c(0, 0);
    c.length = 10;
    c.startHeight = 0;
    c.endHeight = 3;
    c.ComputeBounds(nullptr);
    EXPECT_NEAR(c.boundsRadius / 65536.0, std::sqrt(25.0 + 9) + 1, 1e-4);
    EXPECT_EQ(c.boundsCentre.z, 3 * 65536 / 2);
    PersonObject p(0, 0);
    p.height = 2;
    p.ComputeBounds(nullptr);
    EXPECT_EQ(p.boundsRadius, 2 * 65536);
    EXPECT_EQ(p.boundsCentre.z, 2 * 65536);
    EXPECT_TRUE(p.figures.empty());
}

} // namespace
