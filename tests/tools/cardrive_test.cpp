// The car tool's scripted drive on the flat test surface with the default
// cars: the figures it prints and the table it builds them from.
#include "flat_drive.h"

#include "vehicle/default_car_data.h"
#include "vehicle/car.h"
#include "vehicle/engine.h"
#include "vehicle/tyre_contact.h"
#include "vehicle/tyre_tables.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

class CarDrive : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(data.Enter());
    }
    void TearDown() override { data.Leave(); }
    DefaultCarData data;
};

// What the table shows of a standing start.
struct Launch {
    float revLimit = 0;
    float lowest = 1e9f, highest = 0;    ///< engine speed once the throttle is down, rad/s
    float engaged = -1;                  ///< s when the clutch first closed fully
    float peakForward = 0, peakLoad = 0; ///< the driven wheel's, at its best grip
};

void Watch(const DriveTraceRow& row, void* user) {
    Launch& l = *static_cast<Launch*>(user);
    if (row.time <= 1.05f) return; // still standing, throttle closed
    l.lowest = std::min(l.lowest, row.engineSpeed);
    l.highest = std::max(l.highest, row.engineSpeed);
    if (l.engaged < 0 && row.clutch == 0) l.engaged = row.time - 1;
    for (int i = 0; i < row.wheels; ++i)
        if (row.load[i] > 0 &&
            row.forward[i] / row.load[i] > l.peakForward / std::max(l.peakLoad, 1.0f)) {
            l.peakForward = row.forward[i];
            l.peakLoad = row.load[i];
        }
}

// A road car, a race car and the two-wheeler through the same code as the
// tool: 0-100 km/h within their classes' ranges, the race car ahead of the
// road car; the automatic clutch takes them away from rest without stalling,
// the engine stays below its limiter, and the driven tyres pull hard but with
// no more than their compounds' peak friction (1.2 for road tyres, 2 for
// slicks).
TEST_F(CarDrive, DefaultCarsReachTheSpeedsOfTheirClasses) {
    struct Case {
        const char* code;
        float low, high; ///< s to 100 km/h
        float gripLow, gripHigh;
    };
    const Case cases[] = {
        {"KDN", 6, 14, 0.8f, 1.3f}, {"PE8", 2.5f, 6, 1.3f, 2.1f}, {"SDW", 3, 10, 0.8f, 1.3f}};
    float times[3] = {};
    for (int i = 0; i < 3; ++i) {
        const Case& c = cases[i];
        Car* car = CreateCarFromFile(c.code);
        ASSERT_NE(car, nullptr) << c.code;
        Launch launch;
        launch.revLimit = car->engine.revLimit;
        const DrivePhase phases[] = {{1, 0, 0}, {c.high + 0.5f, 1, 0}};
        DriveFigures f = DriveOnFlat(*car, phases, 2, Watch, &launch);
        DestroyCar(car);
        EXPECT_GT(f.to100, c.low) << c.code;
        EXPECT_LT(f.to100, c.high) << c.code;
        EXPECT_GT(launch.lowest, 10) << c.code; // never stalled
        EXPECT_LT(launch.highest, launch.revLimit) << c.code;
        EXPECT_GT(launch.engaged, 0) << c.code;
        EXPECT_LT(launch.engaged, 4) << c.code;
        float grip = launch.peakForward / launch.peakLoad;
        EXPECT_GT(grip, c.gripLow) << c.code;
        EXPECT_LT(grip, c.gripHigh) << c.code;
        times[i] = f.to100;
    }
    EXPECT_LT(times[1], times[0]); // the race car beats the road car
}

} // namespace
