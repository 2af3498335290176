// The force view's arrows: each force split along the car's axes, scaled by
// the car's mass, and coloured by how much of the tyre's grip it uses and
// whether the tyre slides.
#include "presentation/car_forces.h"

#include "vehicle/car.h"
#include "vehicle/physics_object.h"
#include "vehicle/wheel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// The arrows' vectors (tip less the middle of the base) added up.
Vec3 Sum(const ForceArrow* arrows, int n) {
    Vec3 s{0, 0, 0};
    for (int i = 0; i < n; ++i) {
        const ForceArrow& a = arrows[i];
        for (int k = 0; k < 3; ++k) {
            const float v = a.tip[k] - (a.base[0][k] + a.base[1][k]) / 2;
            (k == 0 ? s.x : k == 1 ? s.y : s.z) += v;
        }
    }
    return s;
}

// The z of the lying arrow's face normal (base 0 to base 1, then to the tip).
float FacingUp(const ForceArrow& a) {
    const float ux = a.base[1][0] - a.base[0][0], uy = a.base[1][1] - a.base[0][1];
    const float vx = a.tip[0] - a.base[0][0], vy = a.tip[1] - a.base[0][1];
    return ux * vy - uy * vx;
}

std::unique_ptr<Car> OneWheelCar(float heading) {
    auto car = std::make_unique<Car>();
    car->massModel.mass = 1000;
    const float c = std::cos(heading), s = std::sin(heading);
    car->orientation = Matrix3{{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
    CarWheel w;
    w.contact = {0.7f, 1.2f, -0.3f};
    w.gripLimit = 3000;
    car->wheelStates.push_back(w);
    return car;
}

TEST(CarForces, TyreArrowsShowTheForceAndHowMuchGripItUses) {
    struct Case {
        Vec3 force; // world, N
        float combined, shown;
        uint32_t lying, standing;
    } cases[] = {
        {{0, 0, 4000}, 0, 0, 0xFF0000FF, 0xFFFF0000},           // load only: blue, red
        {{1500, 0, 4000}, 0.1f, 0.1f, 0xFF008080, 0xFFFF0000},  // half the grip
        {{0, 3000, 4000}, 0.1f, 0.1f, 0xFF00FF00, 0xFFFF0000},  // all of it: green
        {{0, 3100, 4000}, 0.1f, 0.1f, 0xFFFF0000, 0xFFFF0000},  // beyond: red
        {{0, 3100, 4000}, 0.9f, 0.4f, 0xFFFF0000, 0xFFFFB43C},  // sliding: orange
        {{-1500, 0, 4000}, 0.1f, 0.1f, 0xFF008080, 0xFFFF0000}, // the other way
        {{0, -3000, 4000}, 0.1f, 0.1f, 0xFF00FF00, 0xFFFF0000},
    };
    const Vec3 across{1, 0, 0};
    for (float heading : {0.0f, 1.1f}) {
        for (const Case& c : cases) {
            auto car = OneWheelCar(heading);
            CarWheel& w = car->wheelStates[0];
            // The force is given in the car's axes and turned into the world.
            w.wheelForce = MulMat(car->orientation, c.force);
            w.combinedSlip = c.combined;
            w.displaySlip = c.shown;
            ForceArrow arrows[MaxForceArrows];
            const int n = CarForceArrows(*car, across, arrows, MaxForceArrows);
            SCOPED_TRACE(testing::Message() << heading << " " << c.force.x << " " << c.force.y);
            ASSERT_EQ(n, c.force.x != 0 || c.force.y != 0 ? 2 : 1);
            // One metre for 1.6 x the mass in newtons, from the contact point
            // lifted 1/64 m.
            const Vec3 sum = Sum(arrows, n), want = w.wheelForce * (1.0f / 1600);
            EXPECT_NEAR(sum.x, want.x, 1e-4f);
            EXPECT_NEAR(sum.y, want.y, 1e-4f);
            EXPECT_NEAR(sum.z, want.z, 1e-4f);
            const ForceArrow& up = arrows[n - 1];
            EXPECT_NEAR((up.base[0][2] + up.base[1][2]) / 2, -0.3f + 1.0f / 64, 1e-5f);
            EXPECT_EQ(up.colour, c.standing);
            EXPECT_TRUE(up.doubleSided);
            if (n == 2) {
                EXPECT_EQ(arrows[0].colour, c.lying);
                EXPECT_FALSE(arrows[0].doubleSided);
                EXPECT_LT(FacingUp(arrows[0]), 0) << "clockwise seen from above";
            }
        }
    }
}

// The points in use only, from their place on the car, light yellow and
// light blue; the standing arrow is reversed.
TEST(CarForces, AerodynamicArrowsStandReversed) {
    auto car = OneWheelCar(0.5f);
    car->wheelStates.clear();
    car->aero[1].flags = 1;
    car->aero[1].position = {0, -2, 0.8f};
    car->aero[1].force = MulMat(car->orientation, Vec3{0, -300, -1200});
    car->aero[1].separated = MulMat(car->orientation, Vec3{0, 0, -400});
    car->aero[2].force = {0, 0, -5000}; // not in use
    ForceArrow arrows[MaxForceArrows];
    const int n = CarForceArrows(*car, {1, 0, 0}, arrows, MaxForceArrows);
    ASSERT_EQ(n, 2);
    const Vec3 sum = MulMatTransposed(car->orientation, Sum(arrows, n));
    EXPECT_NEAR(sum.y, -300.0f / 1600, 1e-5f);
    EXPECT_NEAR(sum.z, 1600.0f / 1600, 1e-5f);
    const Vec3 origin = MulMat(car->orientation, car->aero[1].position);
    EXPECT_NEAR((arrows[0].base[0][0] + arrows[0].base[1][0]) / 2, origin.x, 1e-5f);
    EXPECT_NEAR((arrows[0].base[0][1] + arrows[0].base[1][1]) / 2, origin.y, 1e-5f);
    EXPECT_EQ(arrows[0].colour, 0xFFFFFFA0u);
    EXPECT_EQ(arrows[1].colour, 0xFFA0A0FFu);
}

} // namespace
