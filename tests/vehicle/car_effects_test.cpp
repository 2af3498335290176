#include "track_car_fixture.h"

#include "core/base/config.h"
#include "vehicle/car_controls.h"
#include "vehicle/car_effects.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {

struct MarkCall {
    FixedVector left, right;
    float intensity;
    int previous, node;
};
std::vector<MarkCall> Marks;
std::vector<SmokeEmission> Puffs;

int RecordMark(const FixedVector& l, const FixedVector& r, float m, int previous, int node) {
    Marks.push_back({l, r, m, previous, node});
    // A new segment for the first two calls of a strip, then the same one.
    return previous >= 0 && Marks.size() > 2 ? previous : int(Marks.size()) - 1;
}
void RecordSmoke(const SmokeEmission& e) {
    Puffs.push_back(e);
}

class CarEffectsTest : public TrackCars {
protected:
    void SetUp() override {
        TrackCars::SetUp();
        Marks.clear();
        Puffs.clear();
        CarEffects.addTyreMark = RecordMark;
        CarEffects.addSmoke = RecordSmoke;
        CarRace.tyreMark = CarTyreMarkStep;
        CarRace.smoke = CarSmokeStep;
        saved = Config;
    }
    void TearDown() override {
        Config = saved;
        CarEffects = CarEffectSink{};
        TrackCars::TearDown();
    }
    // Settled on the grid, then thrown forward at 20 m/s with the wheels
    // locked by the brake.
    Car& LockedStop() {
        Car& car = AddCar("KDN", 0);
        Step(200);
        car.follower.node = 7;
        const Vec3 forward = Column(car.orientation, 1);
        car.velocity = forward * 20.0f;
        car.controls[CarWordBrake] = 65535;
        car.controls[CarWordHandbrake] = 65535;
        return car;
    }
    ConfigSettings saved;
};

// Locked wheels sliding on the road lay chained mark segments on both sides
// of each contact, across the direction of travel, at the car's path node.
TEST_F(CarEffectsTest, ALockedWheelStopLaysChainedMarks) {
    Car& car = LockedStop();
    const FixedVector start = car.position;
    Step(60);
    ASSERT_GT(Marks.size(), 20u);
    int fresh = 0;
    for (const MarkCall& m : Marks) {
        EXPECT_GT(m.intensity, 0.0625f);
        EXPECT_LE(m.intensity, 1.0f);
        EXPECT_EQ(m.node, 7);
        const float width = FixedDistance(m.left, m.right);
        EXPECT_GT(width, 0.05f);
        EXPECT_LT(width, 0.6f);
        EXPECT_LT(FixedDistance(m.left, start), 30.0f);
        fresh += m.previous < 0;
    }
    // Strips are started now and then (a lightly loaded wheel drops under
    // the threshold) but mostly continued.
    EXPECT_GT(fresh, 0);
    EXPECT_LT(fresh * 4, int(Marks.size()));
    // The mark setting 2 lays none and ends the strips.
    Marks.clear();
    Config.noRubber = 2;
    Step(5);
    EXPECT_TRUE(Marks.empty());
    for (int i = 0; i < int(car.wheelStates.size()); ++i) EXPECT_LT(car.trails[i].markIndex, 0);
}

// A hot sliding tyre smokes every fourth step at the full smoke setting and
// every twentieth at the lowest; a rolling one does not.
TEST_F(CarEffectsTest, HotSlidingTyresSmokeAtTheSettingsRate) {
    Car& car = AddCar("KDN", 0);
    Step(100);
    EXPECT_TRUE(Puffs.empty());
    car.velocity = Column(car.orientation, 1) * 20.0f;
    car.controls[CarWordBrake] = 65535;
    car.controls[CarWordHandbrake] = 65535;
    for (float setting : {1.0f, 0.2f}) {
        Config.dustLod = setting;
        Puffs.clear();
        int sliding = 0;
        for (int step = 0; step < 40; ++step) {
            for (CarWheel& w : car.wheelStates)
                for (TreadSegment& s : w.tread)
                    for (TreadRib& rib : s.ribs) {
                        const WheelTyre& t = car.axles[w.axleIndex].tyre;
                        rib.surfaceHeat =
                            t.treadMassFactor * 2000.0f * 910.0f * t.radius * 0.001f * 573.15f;
                    }
            Step(1);
            for (int i = 0; i < int(car.wheelStates.size()); ++i)
                sliding += WheelSlideShare(car, i) >= 1;
        }
        ASSERT_GT(sliding, 0);
        const int every = setting == 1.0f ? 4 : 20;
        EXPECT_NEAR(float(Puffs.size()), float(sliding) / float(every), 4.0f) << setting;
        for (const SmokeEmission& e : Puffs) {
            EXPECT_LE(e.colour[3], 128);
            EXPECT_GT(e.colour[3], 0);
            EXPECT_GT(e.lifetimeMs, 0);
            EXPECT_LT(e.startSize, e.endSize);
        }
    }
}

// The smoke reads the tread segment on the road from the spin angle; an
// angle out of range or not a number (a wheel gone wrong) reads segment 0.
TEST_F(CarEffectsTest, ASpinAngleOutOfRangeReadsTheFirstTreadSegment) {
    Car& car = LockedStop();
    Step(3);
    Config.dustLod = 1;
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float angle;
        bool hot;
    } cases[] = {{0.05f, true}, {1.0f, false}, {3e38f, true}, {-inf, true}, {std::nanf(""), true}};
    for (const auto& c : cases) {
        Puffs.clear();
        for (int i = 0; i < int(car.wheelStates.size()); ++i) {
            CarWheel& w = car.wheelStates[size_t(i)];
            const WheelTyre& t = car.axles[w.axleIndex].tyre;
            for (int k = 0; k < TreadSegments; ++k)
                for (TreadRib& rib : w.tread[k].ribs)
                    rib.surfaceHeat =
                        k == 0 ? t.treadMassFactor * 2000.0f * 910.0f * t.radius * 0.001f * 573.15f
                               : 0;
            w.spinAngle = c.angle;
            if (WheelSlideShare(car, i) < 1) continue;
            car.trails[i].smokeCounter = 3; // the next one smokes
            CarSmokeStep(car, i);
        }
        EXPECT_EQ(!Puffs.empty(), c.hot) << c.angle;
    }
}

} // namespace
