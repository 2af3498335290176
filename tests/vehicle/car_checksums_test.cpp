// The car's part of the session's state checksum: each group of values feeds
// its own running check, and the checks chain over the cars in order.

#include "vehicle/car.h"
#include "vehicle/car_checksums.h"
#include "vehicle/tyre_tables.h"

#include "core/base/crc_tea.h"

#include <gtest/gtest.h>

namespace {

// Copies the named checks into an array in the order body, wheels, engine, so that a case can name
// the one it expects to change by index. CarChecks is new on every call, so nothing chains in from
// an earlier car. The fourth check, progress, has to stay 0 for each car passed in here.
void Checks(const Car& car, uint32_t out[3]) {
    CarChecks checks;
    ComputeCarChecksums(car, checks);
    out[0] = checks.body;
    out[1] = checks.wheels;
    out[2] = checks.engine;
    EXPECT_EQ(checks.progress, 0u);
}

TEST(CarChecks, EachGroupOfValuesFeedsItsOwnCheck) {
    InitCrcTable();
    BuildTyreSurfaceTable();
    uint32_t base[3];
    Checks(Car{}, base);

    struct Case {
        const char* what;
        void (*change)(Car&);
        int check; ///< the one that differs, -1 none
    } cases[] = {
        {"mass", [](Car& c) { c.massModel.mass += 1; }, 0},
        {"drive layout", [](Car& c) { c.driveByte = 1; }, 0},
        {"drag", [](Car& c) { c.aeroDrag = 0.3f; }, 0},
        {"aids", [](Car& c) { c.tractionControl = 2; }, 0},
        {"axle share", [](Car& c) { c.axles[0].torqueFactor = 0.5f; }, 1},
        {"rim", [](Car& c) { c.axles[1].tyre.rimRadius = 0.25f; }, 1},
        {"tyre type", [](Car& c) { c.axles[1].tyre.type = 3; }, 1},
        {"engine torque", [](Car& c) { c.engine.peakTorque = 300; }, 2},
        {"boost of an engine without a turbo", [](Car& c) { c.engine.maxBoost = 1; }, -1},
        {"boost of a turbo engine",
         [](Car& c) {
             // The case above sets the same boost without this flag and expects no change. With
             // the flag set, check 2 must move.
             c.engine.flags = EngineTurbo;
             c.engine.maxBoost = 1;
         },
         2},
        {"running state", [](Car& c) { c.engine.speed = 500; }, -1},
    };
    for (const Case& k : cases) {
        Car car;
        k.change(car);
        uint32_t got[3];
        Checks(car, got);
        // Both directions are tested: for "mass" (0) the body check must differ while wheels and
        // engine equal the base. With -1 no index matches, so all three must equal it.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(got[i] != base[i], i == k.check) << k.what << " check " << i;
    }
}

// The second call carries on from the values the first left in the same CarChecks, so swapping two
// unequal cars must give another body check.
TEST(CarChecks, ChecksChainOverTheCarsInOrder) {
    InitCrcTable();
    Car light, heavy;
    heavy.massModel.mass = 1500;
    CarChecks forward, backward;
    ComputeCarChecksums(light, forward);
    ComputeCarChecksums(heavy, forward);
    ComputeCarChecksums(heavy, backward);
    ComputeCarChecksums(light, backward);
    EXPECT_NE(forward.body, backward.body);
}

} // namespace
