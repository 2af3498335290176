// The motion output's angles of a car's orientation: the car's axes are
// right, forward and up, and a level car going along +y has none.
#include "core/base/fixed_math.h"
#include "external/telemetry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A rotation about one axis (0 x, 1 y, 2 z) by a radians: columns are the
// car's right, forward and up axes in the world.
Matrix3 About(int axis, float a) {
    const float c = std::cos(a), s = std::sin(a);
    switch (axis) {
    case 0:
        return {{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
    case 1:
        return {{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
    default:
        return {{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
    }
}

TEST(MotrexAngles, HeadingPitchAndRollOfTheCarsAxes) {
    const struct {
        const char* what;
        Matrix3 m;
        float heading, pitch, roll;
    } cases[] = {
        {"level along +y", About(2, 0), 0, 0, 0},
        {"turned left", About(2, 0.5f), 0.5f, 0, 0},
        {"nose up", About(0, 0.2f), 0, 0.2f, 0},
        {"rolled", About(1, 0.3f), 0, 0, 0.3f},
        {"standing on its tail", About(0, 1.5707964f), 0, 0, 0},
    };
    for (const auto& c : cases) {
        float h, p, r;
        MotrexAngles(c.m, &h, &p, &r);
        EXPECT_NEAR(h, c.heading, 1e-5) << c.what;
        EXPECT_NEAR(p, c.pitch, 1e-5) << c.what;
        EXPECT_NEAR(r, c.roll, 1e-5) << c.what;
    }
}

} // namespace
