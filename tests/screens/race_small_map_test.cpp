// The small map's geometry, its marker colours and its picking.
#include "screens/race_small_map.h"

#include "vehicle/car.h"
#include "world/track_path.h"
#include "world/track_world.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

constexpr double Pi = 3.14159265358979323846;

// A circle of 16 nodes, radius 100 m round (50, 20), driven anticlockwise.
TrackPath Circle(int flags) {
    TrackPath p;
    p.flags = flags;
    for (int i = 0; i < 16; ++i) {
        const double a = 2 * Pi * i / 16;
        PathNode n;
        n.position = {int32_t((50 + 100 * std::cos(a)) * 65536),
                      int32_t((20 + 100 * std::sin(a)) * 65536), 0};
        n.direction[0] = float(-std::sin(a));
        n.direction[1] = float(std::cos(a));
        n.roadLeft = -5;
        n.roadRight = 5;
        p.nodes.push_back(n);
    }
    p.centreX = 50 * 65536;
    p.centreY = 20 * 65536;
    p.radius = 100 * 65536;
    p.finishNode = 0;
    p.checkpointNodes[0] = 8;
    return p;
}

Matrix3 Facing(double heading) {
    // Forward axis (second column) at the heading's direction.
    const float c = float(std::cos(heading)), s = float(std::sin(heading));
    return Matrix3{{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
}

// The race's map turns with the viewed car only when the option asks;
// otherwise the track's start direction stays up whichever way the car goes.
TEST(SmallMap, TheRaceMapKeepsTheStartOrientationUnlessAsked) {
    TrackWorld* w = NewWorld();
    const Matrix3 start = Facing(0.5);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) w->startOrientation[r][c] = start.m[r][c];
    auto car = std::make_unique<Car>();
    car->orientation = Facing(2.0);
    const int flags[2] = {0xD200, 0xD200 | ScreenRotateSmallMap};
    const Matrix3 expected[2] = {start, car->orientation};
    for (int k = 0; k < 2; ++k) {
        const Matrix3 m = SmallMapOrientation(*w, *car, flags[k]);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) EXPECT_EQ(m.m[r][c], expected[k].m[r][c]) << k;
    }
    DeleteWorld(w);
}

TEST(SmallMap, OnlyClosedRoutesHaveAMap) {
    const Matrix3 m = Facing(0);
    EXPECT_FALSE(MakeSmallMapFrame(Circle(PathClosed), &m, 0, 0, 0.22f, 1.25f).valid);
    EXPECT_FALSE(MakeSmallMapFrame(Circle(4), &m, 0, 0, 0.22f, 1.25f).valid);
    EXPECT_FALSE(MakeSmallMapFrame(TrackPath{}, &m, 0, 0, 0.22f, 1.25f).valid);
    const Matrix3 upright{{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}}; // forward axis straight up
    EXPECT_FALSE(MakeSmallMapFrame(Circle(PathClosed | 4), &upright, 0, 0, 0.22f, 1.25f).valid);
    EXPECT_TRUE(MakeSmallMapFrame(Circle(PathClosed | 4), &m, 0, 0, 0.22f, 1.25f).valid);
}

// The path's radius fills the square; the car's forward direction points up.
TEST(SmallMap, TheMapTurnsWithTheCar) {
    const TrackPath p = Circle(PathClosed | 4);
    const float size = 0.2f, aspect = 1.25f;
    struct Case {
        double heading; ///< of the forward axis (0: +y)
        double x, y;    ///< world point, metres
        float sx, sy;   ///< expected offset from the square's centre
    } cases[] = {
        {0, 50, 120, 0, -aspect * size},
        {0, 150, 20, size, 0},
        {Pi / 2, -50, 20, 0, -aspect * size}, // forward towards -x
        {Pi / 2, 50, 120, size, 0},
    };
    for (const Case& c : cases) {
        const Matrix3 m = Facing(c.heading);
        SmallMapFrame f = MakeSmallMapFrame(p, &m, -0.5f, -0.5f, size, aspect);
        ASSERT_TRUE(f.valid);
        EXPECT_FLOAT_EQ(f.screenX, -0.5f + size);
        float sx, sy;
        SmallMapToScreen(f, int32_t(c.x * 65536), int32_t(c.y * 65536), sx, sy);
        EXPECT_NEAR(sx - f.screenX, c.sx, 1e-4) << c.heading << " " << c.x << "," << c.y;
        EXPECT_NEAR(sy - f.screenY, c.sy, 1e-4) << c.heading << " " << c.x << "," << c.y;
    }
}

TEST(SmallMap, TheOutlineJoinsEveryStepthNodeAndCloses) {
    const TrackPath p = Circle(PathClosed | 4);
    const Matrix3 m = Facing(0);
    SmallMapFrame f = MakeSmallMapFrame(p, &m, 0, 0, 0.2f, 1);
    EXPECT_EQ(SmallMapOutline(f, p, 4, 0xFF102030u, false).size(), 4u);
    auto all = SmallMapOutline(f, p, 1, 0xFF102030u, true);
    ASSERT_EQ(all.size(), 16u);
    EXPECT_EQ(all[7].colour, 0xFFE0E0E0u);  // ends at the first split node
    EXPECT_EQ(all[15].colour, 0xFFFFFF80u); // closes at the finish node
    EXPECT_EQ(all[3].colour, 0xFF102030u);
    // The strip's width: 20 m x sqrt(100 / 1024) each side of the road's middle.
    const float across = all[0].x[1] - all[0].x[0];
    EXPECT_NEAR(std::fabs(across), 2 * 20 * std::sqrt(100.0 / 1024) * f.scaleX, 1e-4);
}

TEST(SmallMap, MarkerColoursFollowLapsAndPlaces) {
    struct Case {
        SmallMapLap viewed, other;
        bool computer, behind, finished;
        int colour;
    } cases[] = {
        {{10, 2}, {20, 2}, false, false, false, 1},
        {{10, 2}, {20, 2}, true, false, false, 3},
        {{10, 2}, {5, 2}, false, true, false, 2},
        {{10, 2}, {5, 2}, true, true, false, 4},
        {{10, 3}, {5, 2}, false, true, false, 5},  // a lap down and behind on the lap
        {{10, 3}, {15, 2}, false, true, false, 2}, // a lap down but further along
        {{10, 4}, {15, 2}, false, true, false, 5},
        {{10, 2}, {5, 3}, false, false, false, 1}, // a lap up but nearer the line
        {{10, 2}, {15, 3}, false, false, false, 6},
        {{10, 2}, {5, 4}, true, false, false, 6},
        {{10, 2}, {5, 2}, false, true, true, 1}, // finished counts as ahead
    };
    for (const Case& c : cases)
        EXPECT_EQ(SmallMapMarkerColour(c.viewed, c.other, c.computer, c.behind, c.finished),
                  c.colour)
            << c.viewed.laps << "/" << c.viewed.r << " " << c.other.laps << "/" << c.other.r;
    // Before the line at the start a car counts one lap less.
    EXPECT_EQ(SmallMapLapOf(14, 0, 2, 0, 8, 16).laps, -1);
    EXPECT_EQ(SmallMapLapOf(14, 0, 1, 0, 8, 16).laps, 0);
    EXPECT_EQ(SmallMapLapOf(3, 1, 2, 10, 2, 16).r, 9);
}

// A marker points up for a car going the way the map's up does, and turns
// anticlockwise on the screen as the car turns left of it.
TEST(SmallMap, MarkersTurnWithTheCarAgainstTheMap) {
    const TrackPath p = Circle(PathClosed | 4);
    struct Case {
        double mapHeading, carHeading, angle;
    } cases[] = {
        {0, 0, 0},
        {0, Pi / 2, Pi / 2},
        {Pi / 2, Pi / 2, 0},
        {Pi / 2, 0, -Pi / 2},
        {-Pi / 4, Pi / 4, Pi / 2},
    };
    for (const Case& c : cases) {
        const Matrix3 m = Facing(c.mapHeading);
        const SmallMapFrame f = MakeSmallMapFrame(p, &m, 0, 0, 0.22f, 1.25f);
        ASSERT_TRUE(f.valid);
        const float angle =
            SmallMapMarkerAngle(f, float(-std::sin(c.carHeading)), float(std::cos(c.carHeading)));
        EXPECT_NEAR(std::remainder(angle - c.angle, 2 * Pi), 0, 1e-5)
            << c.mapHeading << " " << c.carHeading;
    }
}

TEST(SmallMap, AClickPicksTheNearestMarkerWithinItsSize) {
    float best = 1;
    EXPECT_TRUE(SmallMapPick(0.511f, 0.2f, 0.5f, 0.2f, 1.25f, best));
    EXPECT_FALSE(SmallMapPick(0.513f, 0.2f, 0.5f, 0.2f, 1.25f, best = 1));
    best = 1;
    EXPECT_TRUE(SmallMapPick(0.5f, 0.2f + 0.011f * 1.25f, 0.5f, 0.2f, 1.25f, best));
    EXPECT_FALSE(SmallMapPick(0.5f, 0.2f + 0.0115f * 1.25f, 0.5f, 0.2f, 1.25f, best)); // farther
}

} // namespace
