#include "core/base/fixed_math.h"
#include "presentation/car_draw.h"
#include "presentation/car_forces.h"
#include "presentation/car_wheels.h"
#include "render/mesh_object.h"
#include "render/model/object3d.h"
#include "vehicle/car.h"
#include "vehicle/car_class.h"
#include "world/track_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

namespace {

constexpr int32_t M = 65536;

TEST(CarDrawTest, LevelOfDetailByDistance) {
    const int32_t far[2] = {60 * M, 1000 * M};
    struct Case {
        int32_t distance;
        float factor;
        int level;
    } cases[] = {
        {0, 1.25f, 0},                // inside the car: never below 1 m
        {40 * M, 1.25f, 0},           // 50 m
        {50 * M, 1.25f, 1},           // 62.5 m: past the first level
        {800 * M, 1.25f, 1},          // 1000 m: not below the last far distance
        {801 * M, 1.25f, 2},          // 1001.25 m: too far, not drawn
        {799 * M, 1.25f, 1},          // 998.75 m
        {30 * M, 1.25f / 0.5625f, 1}, // dynamic scale 0.5625: 66.7 m
    };
    for (const Case& c : cases) {
        int32_t L = CarLodDistance(c.distance, c.factor);
        EXPECT_GE(L, M);
        EXPECT_EQ(CarLevelForDistance(far, 2, L), c.level) << c.distance / M << " m";
    }
    EXPECT_EQ(CarLodDistance(M / 4, 1), M);
    // With one level only, the car is drawn to its far distance, then not.
    const int32_t one[1] = {100 * M};
    EXPECT_EQ(CarLevelForDistance(one, 1, 100 * M), 0);
    EXPECT_EQ(CarLevelForDistance(one, 1, 100 * M + 1), 1);
}

TEST(CarDrawTest, VisibilityByte) {
    const int32_t far[3] = {20 * M, 60 * M, 300 * M};
    struct Case {
        uint8_t before;
        int32_t detail;
        uint8_t after;
    } cases[] = {
        {0, 10 * M, 4},  {1, 10 * M, 4},                   // within the first level: 4
        {0, 30 * M, 2},  {1, 30 * M, 2},  {4, 30 * M, 4},  // second: raised to 2
        {0, 100 * M, 1}, {2, 100 * M, 2}, {4, 400 * M, 4}, // farther: 1 from 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(CarVisibilityAfter(c.before, far, 3, c.detail), c.after)
            << int(c.before) << " at " << c.detail / M;
}

TEST(CarDrawTest, DynamicLevelOfDetailScale) {
    EXPECT_NEAR(DynamicLodScale(66, 0.5f, false), 0.5625f, 1e-6f);
    EXPECT_FLOAT_EQ(DynamicLodScale(4, 0.5f, false), 1);
    EXPECT_FLOAT_EQ(DynamicLodScale(0, 0.5f, false), 1); // inside capped at 1
    EXPECT_FLOAT_EQ(DynamicLodScale(128, 1, false), 0.1f);
    // Ever more cars close by never make the view finer again.
    EXPECT_FLOAT_EQ(DynamicLodScale(300, 1, false), 0.1f);
    EXPECT_FLOAT_EQ(DynamicLodScale(66, 0, false), 1);
    EXPECT_FLOAT_EQ(DynamicLodScale(66, 0.5f, true), 1);
}

TEST(CarDrawTest, QueuesDropItemsBeyondTheirCaps) {
    MeshObject node;
    FixedTransform t{};
    CarDrawQueue<CarPartQueueSize> parts;
    CarDrawQueue<CarOverlayQueueSize> overlays;
    for (int i = 0; i < CarPartQueueSize; ++i) EXPECT_TRUE(parts.Add({&node, &t}));
    EXPECT_FALSE(parts.Add({&node, &t})); // the 65th
    EXPECT_EQ(parts.count, 64);
    for (int i = 0; i < CarOverlayQueueSize; ++i) EXPECT_TRUE(overlays.Add({&node, &t}));
    EXPECT_FALSE(overlays.Add({&node, &t})); // the 17th
    EXPECT_EQ(overlays.count, 16);
    CarDrawQueue<4> empty;
    EXPECT_FALSE(empty.Add({nullptr, &t})); // a part without a mesh
}

TEST(CarDrawTest, ColouringRule) {
    const uint8_t group[4][4] = {
        {100, 50, 25, 7}, {150, 100, 55, 8}, {10, 20, 30, 9}, {160, 80, 40, 10}};
    struct Case {
        const char* name;
        bool coloured;
        uint8_t r, g, b, a;
    } cases[] = {
        {"M1body", true, 100, 50, 25, 7}, {"c3trim", true, 10, 20, 30, 9},
        {"D2wing", true, 90, 60, 33, 1}, // 3/5, fourth byte kept
        {"e4rim", true, 64, 32, 16, 1},  // 2/5
        {"M0body", false, 1, 1, 1, 1},   // digit outside 1..4
        {"M5body", false, 1, 1, 1, 1},    {"X1body", false, 1, 1, 1, 1},
        {"l_brk", false, 1, 1, 1, 1},     {"", false, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        uint8_t rgb[4] = {1, 1, 1, 1};
        EXPECT_EQ(MaterialColourFromGroup(c.name, group, rgb), c.coloured) << c.name;
        const uint8_t want[4] = {c.r, c.g, c.b, c.a};
        for (int k = 0; k < 4; ++k) EXPECT_EQ(rgb[k], want[k]) << c.name << " channel " << k;
    }
}

TEST(CarDrawTest, LightGroups) {
    struct Case {
        const char* name;
        bool tailFromBrake;
        uint8_t groups;
    } cases[] = {
        {"l_brk", false, 1 << 0},         {"L_SBRK", false, 1 << 0},
        {"l_brk", true, 1 << 0 | 1 << 2}, // no "l_tail": tail shows on the brake lamps
        {"l_cbrk", true, 1 << 0},         // not among the tail's stand-ins
        {"l_head", false, 1 << 1},        {"l_side", false, 1 << 1},
        {"l_tail", false, 1 << 2},        {"l_rind", false, 1 << 3 | 1 << 4},
        {"l_rfog", false, 1 << 5},        {"l_ffog", false, 1 << 6},
        {"l_rev", false, 1 << 7},         {"M1body", true, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LightGroupsOfMaterial(c.name, c.tailFromBrake), c.groups) << c.name;
}

// A body of a brake lamp, a head lamp, paint and, in a sub-object, another
// brake lamp: each light group's mesh source keeps its own lamps.
TEST(CarDrawTest, EachLightGroupKeepsItsLamps) {
    auto part = [](const char* name) {
        Object3DPart p;
        snprintf(p.name, sizeof p.name, "%s", name);
        p.red = p.green = p.blue = 90;
        return p;
    };
    auto triangle = [](uint8_t part) {
        Object3DTriangle t;
        t.part = part;
        return t;
    };
    Object3D body;
    body.partTable.parts = {part("l_brk"), part("l_head"), part("M1body")};
    body.triangles = {triangle(0), triangle(1), triangle(2), triangle(2), triangle(0)};
    body.subObjects.emplace_back();
    body.subObjects[0].partTable.parts = {part("l_sbrk"), part("M2wing")};
    body.subObjects[0].triangles = {triangle(1), triangle(0)};
    const uint8_t red[4] = {250, 40, 30, 0};
    struct Case {
        int group;
        bool tailFromBrake, any;
        size_t own, sub; ///< triangles kept in the body and the sub-object
    } cases[] = {
        {0, false, true, 2, 1}, {1, false, true, 1, 0},  {2, false, false, 0, 0},
        {2, true, true, 2, 1},  {7, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        Object3D copy = body;
        EXPECT_EQ(KeepLightGroup(copy, c.group, c.tailFromBrake, red), c.any) << c.group;
        EXPECT_EQ(copy.triangles.size(), c.own) << c.group;
        EXPECT_EQ(copy.subObjects[0].triangles.size(), c.sub) << c.group;
        for (const Object3DTriangle& t : copy.triangles) {
            const Object3DPart& p = copy.partTable.parts[t.part];
            EXPECT_EQ(p.red, 250) << c.group << " " << p.name;
            EXPECT_EQ(p.blue, 30) << c.group << " " << p.name;
            EXPECT_TRUE(p.flags & SurfaceUnlit) << c.group << " " << p.name;
        }
        EXPECT_EQ(copy.partTable.parts[2].red, 90) << "the paint keeps its colour";
    }
}

TEST(CarDrawTest, LightFlagsFollowTheCar) {
    // brake, head, tail, left, right, rear fog, front fog, reverse
    struct Case {
        const char* what;
        int classId;
        float brake;
        uint8_t brakeLight, lights, flashWord, indicators, reverse;
        int32_t blinkMs;
        uint8_t want[CarLightGroups];
    } cases[] = {
        {"nothing", 0, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"brake", 0, 0.05f, 0, 0, 0, 0, 0, 0, {1, 0, 0, 0, 0, 0, 0, 0}},
        {"light brake", 0, 0.049f, 1, 0, 0, 0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"headlights", 0, 0, 0, 1, 0, 0, 0, 0, {0, 1, 1, 0, 0, 0, 0, 0}},
        {"flash", 0, 0, 0, 0, 1, 0, 0, 0, {0, 1, 0, 0, 0, 0, 0, 0}},
        {"left on", 0, 0, 0, 0, 0, 1, 0, 499, {0, 0, 0, 1, 0, 0, 0, 0}},
        {"left off", 0, 0, 0, 0, 0, 1, 0, 500, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"hazards", 0, 0, 0, 0, 0, 3, 0, 0, {0, 0, 0, 1, 1, 0, 0, 0}},
        {"right", 0, 0, 0, 0, 0, 2, 0, 250, {0, 0, 0, 0, 1, 0, 0, 0}},
        {"reverse", 0, 0, 0, 0, 0, 0, 1, 0, {0, 0, 0, 0, 0, 0, 0, 1}},
        // The one-seater: its stop light, only early in the blink.
        {"stop light", ClassP1, 0, 1, 0, 0, 0, 0, 99, {1, 0, 0, 0, 0, 0, 0, 0}},
        {"stop light late", ClassP1, 0, 1, 0, 0, 0, 0, 100, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"pedal alone", ClassP1, 1, 0, 0, 0, 0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Car car;
        car.classId = c.classId;
        car.driver.brake = c.brake;
        car.driver.brakeLight = c.brakeLight;
        car.driver.reverseLight = c.reverse;
        car.progress.lights = c.lights;
        car.controls[CarWordFlash] = c.flashWord;
        car.progress.indicators = c.indicators;
        car.progress.blinkPhase = c.blinkMs;
        uint8_t lit[CarLightGroups];
        CarLightFlags(car, lit);
        for (int i = 0; i < CarLightGroups; ++i) EXPECT_EQ(lit[i], c.want[i]) << c.what << " " << i;
    }
}

// Where the steering wheel takes the part's axes: spun about its column,
// tilted towards the driver, turned about the vertical.
TEST(CarDrawTest, SteeringWheelTurnsWithTheFrontWheels) {
    InitTrigTables();
    const float pi = 3.14159265f, c65 = std::cos(65 * pi / 180), s65 = std::sin(65 * pi / 180);
    struct Case {
        const char* what;
        float steer, lock, atLock, tilt, turn;
        float x[3], z[3]; ///< the part's first axis and column in the car
    } cases[] = {
        {"straight", 0, 30, 2 * pi, 0, 0, {1, 0, 0}, {0, 0, 1}},
        // A quarter of the lock with a full turn at lock: a quarter turn left.
        {"quarter", 30 * pi / 180 / 4, 30, 2 * pi, 0, 0, {0, 1, 0}, {0, 0, 1}},
        {"right", -30 * pi / 180 / 4, 30, 2 * pi, 0, 0, {0, -1, 0}, {0, 0, 1}},
        {"tilted", 0, 30, 2 * pi, 65 * pi / 180, 0, {1, 0, 0}, {0, -s65, c65}},
        {"turned", 0, 30, 2 * pi, 0, pi / 2, {0, 1, 0}, {0, 0, 1}},
        {"no lock", 0.3f, 0, 2 * pi, 0, 0, {1, 0, 0}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        FixedMatrix m;
        SteeringWheelRotation(c.steer, c.lock, c.atLock, c.tilt, c.turn, m);
        for (int r = 0; r < 3; ++r) {
            EXPECT_NEAR(m.m[r][0] / 65536.0, c.x[r], 2e-3) << c.what << " row " << r;
            EXPECT_NEAR(m.m[r][2] / 65536.0, c.z[r], 2e-3) << c.what << " row " << r;
        }
    }
    struct Shown {
        int mode, show;
        bool interior, shown;
    } shown[] = {
        {CarDrawCockpit, 0, false, true},   {CarDrawCockpit, 1, false, true},
        {CarDrawCockpit, 2, true, false},   {CarDrawCustom, 1, false, true},
        {CarDrawCustom, 2, true, false},    {CarDrawExternal, 2, true, true},
        {CarDrawExternal, 0, false, false}, {CarDrawPlain, 0, true, false},
    };
    for (const Shown& c : shown)
        EXPECT_EQ(SteeringWheelShown(c.mode, c.show, c.interior), c.shown)
            << "mode " << c.mode << " show " << c.show;
    // Mode 1 (the custom view's "wheels") shows it only in the force view.
    EXPECT_FALSE(SteeringWheelShown(CarDrawForce, 0, true));
    CarForceView = 1;
    EXPECT_TRUE(SteeringWheelShown(CarDrawForce, 0, true));
    CarForceView = 0;
}

TEST(CarDrawTest, ShadowDecision) {
    // Span 1.2 m: the ground shadow reaches 0.3996 m, full strength to half that.
    struct Case {
        const char* what;
        bool ground;
        float height; ///< of the shadow centre above the ground at 10 m
        int scheme;
        bool sun, groundShadow;
        float level;
    } cases[] = {
        {"no ground", false, 0.1f, 0, false, false, 0},
        {"low", true, 0.1f, 0, true, true, 0.6f},
        {"halfway up", true, 0.2997f, 0, true, true, 0.6f + 0.4f * 0.5f},
        {"too high", true, 0.41f, 0, true, false, 0},
        {"night", true, 0.1f, 2, false, true, 0.4f},
    };
    for (const Case& c : cases) {
        CarShadowInput in;
        in.centre[0] = 5;
        in.centre[1] = -3;
        in.centre[2] = 10 + c.height;
        in.span = 1.2f;
        in.groundFound = c.ground;
        in.groundHeight = 10;
        in.lightSchemeKind = c.scheme;
        in.sun[0] = 0.6f;
        in.sun[2] = 0.8f;
        CarShadowDecision d = DecideCarShadows(in);
        EXPECT_EQ(d.sunShadow, c.sun) << c.what;
        EXPECT_EQ(d.groundShadow, c.groundShadow) << c.what;
        if (d.groundShadow) {
            EXPECT_NEAR(d.level, c.level, 1e-3f) << c.what;
            EXPECT_FLOAT_EQ(d.groundLight[0], 5) << c.what;
            EXPECT_NEAR(d.groundLight[2], 10 - (2 * c.height + 1.2f), 1e-4f) << c.what;
        }
        if (d.sunShadow) {
            EXPECT_NEAR(d.sunLight[0], 65, 1e-3f) << c.what;
            EXPECT_NEAR(d.sunLight[2], 90 + c.height, 1e-3f) << c.what;
        }
    }
    struct Gate {
        const char* what;
        CarShadowGate gate;
        bool considered;
    } gates[] = {
        {"outside", {}, true},
        {"unlit", {false, 0, 1, CarDrawExternal, 0, 1, true, false}, false},
        {"simple track", {true, 2, 1, CarDrawExternal, 0, 1, true, false}, false},
        {"shadows off", {true, 0, 0, CarDrawExternal, 0, 1, true, false}, false},
        {"cockpit", {true, 0, 1, CarDrawCockpit, 0, 1, true, false}, false},
        {"last level", {true, 0, 1, CarDrawExternal, 1, 1, true, false}, false},
        {"no world shadows", {true, 0, 1, CarDrawExternal, 0, 1, false, false}, false},
        {"custom", {true, 0, 1, CarDrawCustom, 0, 1, true, false}, true},
        {"custom, no wheels", {true, 0, 1, CarDrawCustom, 0, 1, true, true}, false},
        {"outside, no wheels", {true, 0, 1, CarDrawExternal, 0, 1, true, true}, true},
    };
    for (const Gate& g : gates) EXPECT_EQ(CarShadowsConsidered(g.gate), g.considered) << g.what;
}

TEST(CarDrawTest, ViewedCarModeByViewMode) {
    EXPECT_EQ(ViewedCarDrawMode(0, 4), CarDrawExternal);
    EXPECT_EQ(ViewedCarDrawMode(2, 4), CarDrawExternal);
    EXPECT_EQ(ViewedCarDrawMode(3, 4), CarDrawCockpit);
    EXPECT_EQ(ViewedCarDrawMode(4, 4), CarDrawCustom);
    EXPECT_EQ(ViewedCarDrawMode(4, 3), CarDrawExternal);
    // The layout editor's user view shows the whole car, body included.
    EXPECT_EQ(ViewedCarDrawMode(5, 3), CarDrawExternal);
    EXPECT_EQ(ViewedCarDrawMode(6, 3), CarDrawForce);
}

TEST(CarDrawTest, TyreSegmentsByDistance) {
    struct Case {
        float metres, c1;
        int spoke, segments;
    } cases[] = {
        {16, 0, 2, 12},                 // end-on at 16 m: 24 x 8 / 16
        {24, 0, 2, 8},   {48, 0, 2, 0}, // 4 segments: the low-detail tyre
        {20, 0, 2, 8},                  // 9.6 down to a multiple of 4
        {8, 0, 2, 30},                  // within b: the table's count
        {16, 1, 13, 26},                // side-on: b = 16 m
        {1, 0, 3, 27},   {1, 0, 22, 30},
        {1, 0, 0, 30},   {1, 0, 40, 30}, // out-of-range bytes read as 2
    };
    for (const Case& c : cases)
        EXPECT_EQ(TyreSegments(int32_t(c.metres * M), c.c1, c.spoke), c.segments)
            << c.metres << " m, c1 " << c.c1 << ", byte " << c.spoke;
}

// The patch under a tyre of radius 0.3 m with its centre at (1, 2, h) over
// level ground at z 0: a square of the patch size in the ground plane (1 cm
// up), moved along the axle towards the side that faces the ground, and
// only while the tyre reaches to within the patch offset plus 10 units of
// the ground.
TEST(CarDrawTest, TyreShadowPatchLiesUnderTheTyre) {
    constexpr float U = 66.0f / 65536;
    struct Case {
        const char* what;
        uint8_t size;
        int8_t offset;
        float height;
        float axle[3]; // the wheel's axle in the world
        bool drawn;
        float centreX, centreY, centreZ; // of the patch, when drawn
        float halfX, halfY;              // of the patch along x and y
    };
    const float s = 100 * U;
    const Case cases[] = {
        {"upright, touching", 100, 0, 0.3f, {1, 0, 0}, true, 1 - 10 * U, 2, 0.01f, s, s},
        {"squashed by its load", 100, 0, 0.27f, {1, 0, 0}, true, 1 - 10 * U, 2, 0.01f, s, s},
        {"5 mm up", 100, 0, 0.305f, {1, 0, 0}, true, 1 - 10 * U, 2, 0.01f, s, s},
        {"5 cm up", 100, 0, 0.35f, {1, 0, 0}, false, 0, 0, 0, 0, 0},
        {"5 cm up, offset 50", 100, 50, 0.35f, {1, 0, 0}, true, 1 + 40 * U, 2, 0.01f, s, s},
        {"leaning onto its +x side",
         100,
         0,
         0.3f,
         {0.8f, 0, -0.6f},
         true,
         1 + 10 * U,
         2,
         0.01f,
         s,
         s},
        {"axle along y", 100, -20, 0.3f, {0, 1, 0}, true, 1, 2 - 30 * U, 0.01f, s, s},
        {"no patch size", 0, 0, 0.3f, {1, 0, 0}, false, 0, 0, 0, 0, 0},
        {"lying flat", 100, 0, 0.3f, {0, 0, 1}, false, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The wheel's rotation: x the axle, z up, y completing them.
        const float up[3] = {0, 0, 1};
        float z[3] = {up[0] - c.axle[2] * c.axle[0], up[1] - c.axle[2] * c.axle[1],
                      up[2] - c.axle[2] * c.axle[2]};
        FixedTransform wheel{};
        for (int r = 0; r < 3; ++r) {
            wheel.m.m[r][0] = ToFixed(c.axle[r]);
            wheel.m.m[r][2] = ToFixed(z[r]);
        }
        wheel.t = {ToFixed(1.0f), ToFixed(2.0f), ToFixed(c.height)};
        TyreShadowPatch patch;
        ASSERT_EQ(TyreShadowPatchOf(c.size, c.offset, 0.3f, wheel, {5, 5, 0}, {0, 0, 1}, patch),
                  c.drawn)
            << c.what;
        if (!c.drawn) continue;
        float centre[3] = {}, lowX = 1e9f, highX = -1e9f, lowY = 1e9f, highY = -1e9f;
        for (const auto& p : patch.corner) {
            for (int k = 0; k < 3; ++k) centre[k] += p[k] / 4;
            lowX = std::min(lowX, p[0]), highX = std::max(highX, p[0]);
            lowY = std::min(lowY, p[1]), highY = std::max(highY, p[1]);
            EXPECT_NEAR(p[2], 0.01f, 1e-4f) << c.what;
        }
        EXPECT_NEAR(centre[0], c.centreX, 1e-4f) << c.what;
        EXPECT_NEAR(centre[1], c.centreY, 1e-4f) << c.what;
        EXPECT_NEAR(highX - lowX, 2 * c.halfX, 1e-4f) << c.what;
        EXPECT_NEAR(highY - lowY, 2 * c.halfY, 1e-4f) << c.what;
        // Clockwise seen from above: each turn from one side to the next
        // goes right.
        for (int i = 0; i < 4; ++i) {
            const auto& a = patch.corner[i];
            const auto& b = patch.corner[(i + 1) % 4];
            const auto& d = patch.corner[(i + 2) % 4];
            const float cross = (b[0] - a[0]) * (d[1] - b[1]) - (b[1] - a[1]) * (d[0] - b[0]);
            EXPECT_LT(cross, 0) << c.what << " corner " << i;
        }
    }
}

WheelGraphicsDef Def() {
    WheelGraphicsDef d{};
    d.tyreWidth = 0.2f;
    d.aspect = 0.5f;
    d.rimRadius = 0.2f;
    d.rimWidth = 0.18f;
    return d;
}

TEST(CarDrawTest, TyreProfileTable) {
    ProfilePoint p[TyreProfilePoints];
    BuildTyreProfile(Def(), false, 0.25f, p);
    // Flat tyre: w 0.1, u 0.3, v 0.215, t 0.09, m 0.004, f 0.296, B 0.0243,
    // b 0.2717, c 0.0757, e 0.02523, d 0.2393, r 0.3.
    const float B = 0.3f * (0.296f - 0.215f);
    struct Want {
        float x, radius, row;
        uint8_t kind;
    } want[TyreProfilePoints] = {
        {-0.09f, 0.215f, 0.125f, 1},       {-0.1f, 0.215f + B, 0.125f, 2},
        {-(0.1f - B), 0.296f, 0.2625f, 3}, {-(0.1f - B) / 3, 0.3f, 0.295f, 3},
        {(0.1f - B) / 3, 0.3f, 0.33f, 3},  {0.1f - B, 0.296f, 0.3625f, 3},
        {0.1f, 0.215f + B, 0.125f, 2},     {0.09f, 0.215f, 0.125f, 1},
        {-0.1f, 0.296f - B, 0.125f, 2},    {0.1f, 0.296f - B, 0.125f, 2},
        {-0.09f, 0.215f, 0.125f, 0},       {0.09f, 0.215f, 0.125f, 0},
        {-0.09f, 0.195f, 0.125f, 0},       {0.09f, 0.195f, 0.125f, 0},
        {-0.1f, 0.296f - B, 0.25f, 2},     {0.1f, 0.296f - B, 0.375f, 2},
    };
    for (int i = 0; i < TyreProfilePoints; ++i) {
        EXPECT_NEAR(p[i].x, want[i].x, 1e-5f) << i;
        EXPECT_NEAR(p[i].radius, want[i].radius, 1e-5f) << i;
        EXPECT_NEAR(p[i].row, want[i].row, 1e-5f) << i;
        EXPECT_EQ(p[i].kind, want[i].kind) << i;
    }
    // The round tyre: crown radius C = w x 1.4142, the tread top at u - 0.0123 C.
    BuildTyreProfile(Def(), true, 0, p);
    float C = 0.1f * 1.4142f;
    EXPECT_NEAR(p[3].radius, 0.3f - 0.0123f * C, 1e-5f);
    EXPECT_NEAR(p[8].radius, 0.3f - 0.2929f * C, 1e-5f);
    EXPECT_NEAR(p[2].x, -0.4539f * C, 1e-5f);
}

TEST(CarDrawTest, WheelMeshCounts) {
    ProfilePoint p[TyreProfilePoints];
    BuildTyreProfile(Def(), false, 0, p);
    SurfaceColour tyre, rim;
    for (int n : {8, 12, 30}) {
        MeshObject mesh;
        BuildWheelMesh(mesh, p, n, true, &tyre, &rim);
        ASSERT_EQ(mesh.groups.size(), 2u);
        EXPECT_EQ(mesh.groups[0].triangleCount, 2 * n * TyreEdgeCount);
        EXPECT_EQ(mesh.groups[1].triangleCount, 2 * n * RimEdgeCount) << n;
        EXPECT_EQ(int(mesh.triangles.size()), 2 * n * (TyreEdgeCount + RimEdgeCount));
        // The farthest point: the tread's shoulder (c, f).
        EXPECT_NEAR(mesh.radius / 65536.0, std::hypot(0.1 - 0.0243, 0.296), 0.002);
        for (const MeshTriangle& t : mesh.triangles)
            for (uint16_t c : t.corner) EXPECT_LT(c, mesh.vertices.size());
    }
    MeshObject low;
    BuildWheelMesh(low, p, 0, false, &tyre, &rim);
    ASSERT_EQ(low.groups.size(), 1u);
    EXPECT_EQ(low.groups[0].triangleCount, 2 * 8 * TyreEdgeCount);
}

// Faces point away from the axle on the tread and outwards on the rim face:
// the corners run clockwise seen from outside, as in every render mesh (the
// back faces are culled).
TEST(CarDrawTest, WheelMeshFacesOutwards) {
    ProfilePoint p[TyreProfilePoints];
    BuildTyreProfile(Def(), false, 0, p);
    SurfaceColour tyre, rim;
    MeshObject mesh;
    BuildWheelMesh(mesh, p, 12, true, &tyre, &rim);
    int checked = 0;
    for (const MeshTriangle& t : mesh.triangles) {
        const FixedVector& a = mesh.vertices[t.corner[0]].position;
        const FixedVector& b = mesh.vertices[t.corner[1]].position;
        const FixedVector& c = mesh.vertices[t.corner[2]].position;
        double e1[3] = {double(b.x - a.x), double(b.y - a.y), double(b.z - a.z)};
        double e2[3] = {double(c.x - b.x), double(c.y - b.y), double(c.z - b.z)};
        double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                       e1[0] * e2[1] - e1[1] * e2[0]};
        double area = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (area < 1e3) continue; // a sliver at the hub
        const FixedVector& vn = mesh.vertices[t.corner[0]].normal;
        double dot = n[0] * vn.x + n[1] * vn.y + n[2] * vn.z;
        EXPECT_LT(dot, 0);
        ++checked;
    }
    EXPECT_GT(checked, 200);
}

// The eight-sided band and the two side fans, every face clockwise seen
// from outside (the shape is convex round the mesh's origin).
TEST(CarDrawTest, LowDetailTyre) {
    SurfaceColour tyre;
    MeshObject low;
    BuildLowDetailTyre(low, Def(), 0.5f, &tyre);
    ASSERT_EQ(low.groups.size(), 1u);
    EXPECT_EQ(low.vertices.size(), 20u);
    EXPECT_EQ(low.triangles.size(), 32u);
    EXPECT_EQ(low.groups[0].triangleCount, 32);
    EXPECT_NEAR(low.radius / 65536.0, std::hypot(0.1, 0.3), 0.002);
    EXPECT_EQ(low.vertices[18].colour->red, 0); // the side centres are black
    EXPECT_FLOAT_EQ(low.vertices[19].v, 0.625f);
    for (const MeshTriangle& t : low.triangles) {
        double p[3][3];
        for (int k = 0; k < 3; ++k) {
            const FixedVector& v = low.vertices[t.corner[k]].position;
            p[k][0] = v.x, p[k][1] = v.y, p[k][2] = v.z;
        }
        double e1[3], e2[3], mid[3];
        for (int k = 0; k < 3; ++k) {
            e1[k] = p[1][k] - p[0][k];
            e2[k] = p[2][k] - p[1][k];
            mid[k] = p[0][k] + p[1][k] + p[2][k];
        }
        const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                             e1[0] * e2[1] - e1[1] * e2[0]};
        EXPECT_LT(n[0] * mid[0] + n[1] * mid[1] + n[2] * mid[2], 0);
    }
}

// A wheel of outer radius 0.3 m standing on level ground (its mesh's z up,
// the ground 0.3 m under the hub): the tyre squashes by its load over what
// its pressure carries, flattening where it meets the ground and swelling,
// and stays round without load.
TEST(CarDrawTest, TyreDeformsWithItsLoad) {
    ProfilePoint p[TyreProfilePoints];
    BuildTyreProfile(Def(), false, 0, p);
    SurfaceColour tyre, rim;
    MeshObject round;
    BuildWheelMesh(round, p, 24, true, &tyre, &rim);
    FixedTransform wheel;
    wheel.m = {{{M, 0, 0}, {0, M, 0}, {0, 0, M}}};
    wheel.t = {M, 2 * M, int32_t(0.3f * M)};
    TyreGround ground = TyreGroundOf(wheel, {5, 7, 0}, {0, 0, 1});
    EXPECT_FLOAT_EQ(ground.normal[2], 1);
    EXPECT_NEAR(ground.distance, -0.3f, 1e-4f);

    CarWheel w;
    WheelTyre t;
    t.patchFactor = 2;
    w.pressure = 200000;
    w.contactFlags[0] = 1;
    struct Case {
        float load, deflection;
    } cases[] = {{0, 0}, {-100, 0}, {2000, 0.005f}, {4000, 0.01f}, {1e7f, 0.8f * 0.085f}};
    for (const Case& c : cases) {
        w.load = c.load;
        EXPECT_NEAR(TyreDeflection(w, t, Def()), c.deflection, 1e-6f) << c.load;
    }
    w.load = 4000;
    w.contactFlags[0] = 0;
    EXPECT_EQ(TyreDeflection(w, t, Def()), 0) << "off the ground";

    auto lowest = [&](const MeshObject& m) {
        int32_t z = INT32_MAX;
        for (int i = 0; i < round.groups[0].vertexCount; ++i)
            z = std::min(z, m.vertices[size_t(i)].position.z);
        return z / 65536.0;
    };
    auto moved = [&](const MeshObject& m) {
        int count = 0;
        for (size_t i = 0; i < m.vertices.size(); ++i)
            count += !(m.vertices[i].position == round.vertices[i].position);
        return count;
    };
    MeshObject out;
    EXPECT_EQ(DeformTyre(round, p, 0.3f, ground, 0, out), 0);
    EXPECT_EQ(moved(out), 0) << "unloaded: round";
    EXPECT_NEAR(lowest(out), -0.3, 1e-4);

    float lastLift = 0;
    int lastMoved = 0;
    for (float deflection : {0.005f, 0.02f}) {
        const float lift = DeformTyre(round, p, 0.3f, ground, deflection, out);
        ASSERT_EQ(out.vertices.size(), round.vertices.size());
        EXPECT_NEAR(lowest(out), -0.3 + deflection, 1e-4) << "flat at the load's depth";
        EXPECT_GT(lift, lastLift);
        EXPECT_GE(moved(out), lastMoved);
        lastLift = lift;
        lastMoved = moved(out);
        // The rim face keeps its shape; the sidewalls swell outwards by at
        // most 0.7 of the deflection.
        for (size_t i = 0; i < round.vertices.size(); ++i) {
            const FixedVector &a = round.vertices[i].position, &b = out.vertices[i].position;
            if (int(i) >= round.groups[0].vertexCount) {
                EXPECT_EQ(a, b);
            } else if (p[round.vertices[i].builder[0]].kind == ProfileSidewall) {
                EXPECT_GE(std::abs(b.x), std::abs(a.x));
                EXPECT_LE(std::abs(b.x - a.x), int32_t(0.7f * deflection * M) + 2);
            }
        }
    }
    EXPECT_GT(lastMoved, 24 * 4) << "the tread of every ring swells";
    // The same ground through a tilted wheel frame: the ground's normal is
    // the world's up in the mesh's axes.
    wheel.m = {{{M, 0, 0}, {0, 0, -M}, {0, M, 0}}};
    ground = TyreGroundOf(wheel, {0, 0, 0}, {0, 0, 1});
    EXPECT_FLOAT_EQ(ground.normal[1], 1);
    EXPECT_FLOAT_EQ(ground.normal[2], 0);
}

TEST(CarDrawTest, WheelTransformBySide) {
    CarWheel w;
    w.pivotPosition = {0.8f, 1.3f, 0.3f};
    w.centreOffset = {0.05f, 0, -0.3f};
    w.steerAngle = 0;
    w.spinAngle = 0;
    struct Case {
        int side;
        int32_t axleX; ///< where the mesh's +x (its rim face) points
    } cases[] = {{1, M}, {-1, -M}, {0, M}};
    for (const Case& c : cases) {
        FixedTransform t = WheelTransform(w, c.side, 0.3f);
        EXPECT_NEAR(t.m.m[0][0], c.axleX, 2) << c.side;
        EXPECT_NEAR(t.m.m[2][2], M, 2) << c.side; // upright without spin
        EXPECT_NEAR(t.t.x, int32_t(0.85f * M), 2);
        EXPECT_NEAR(t.t.z, int32_t(0.3f * M), 2); // the hub a radius above the tread
    }
    // Steering turns the wheel and its offset about the vertical.
    w.steerAngle = 0.3f;
    FixedTransform t = WheelTransform(w, 1, 0.3f);
    EXPECT_NEAR(t.m.m[0][0] / 65536.0, std::cos(0.3), 1e-4);
    EXPECT_NEAR(t.m.m[1][0] / 65536.0, std::sin(0.3), 1e-4);
    EXPECT_NEAR(t.t.y / 65536.0, 1.3 + std::sin(0.3) * 0.05, 1e-4);
    // Spin turns about the axle: a quarter turn brings the mesh's up axis
    // level with the ground; both sides roll the same way.
    w.steerAngle = 0;
    w.spinAngle = 3.14159265f / 2;
    FixedTransform right = WheelTransform(w, 1, 0.3f), left = WheelTransform(w, -1, 0.3f);
    EXPECT_NEAR(right.m.m[2][2], 0, 2);
    EXPECT_NEAR(right.m.m[1][2], left.m.m[1][2], 2);
    EXPECT_NEAR(std::abs(right.m.m[1][2]), M, 2);
}

// A light grid of 3 columns and 4 rows: the ambient and light colour red of
// cell (column, row) is 10 x row + column; rows 0-2 light from +x, row 3 from
// +y.
TEST(CarDrawTest, LightGridBlendsWithTheRowWrappingAndTheColumnClamped) {
    PathLightMap grid;
    grid.columns = 3;
    grid.rows = 4;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 3; ++column) {
            const uint8_t red = uint8_t(10 * row + column);
            grid.colours.push_back(red | 0x00200000u);
            const uint8_t x = row == 3 ? 127 : 254, y = row == 3 ? 254 : 127;
            for (uint8_t b :
                 {x, y, uint8_t(127), uint8_t(0), red, uint8_t(0), uint8_t(0), uint8_t(0)})
                grid.entries.push_back(b);
        }
    }
    struct Case {
        float u, v;
        float red;    ///< ambient and light colour
        float dx, dy; ///< light direction
    } cases[] = {
        {0, 0, 0, 1, 0},
        {0.5f, 0.25f, 11.5f, 1, 0},                // between columns 1 and 2 of row 1
        {1, 0.25f, 12, 1, 0},                      // the column is clamped to w - 2
        {0, 0.875f, 15, 0.70710678f, 0.70710678f}, // the last row blends with the first
        {0, 1, 0, 1, 0},                           // v = 1 is the start of the lap again
        {-3, std::nanf(""), 0, 1, 0},              // out of range or not a number: 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.u << " " << c.v);
        LightGridSample out;
        ASSERT_TRUE(BlendLightGrid(grid, c.u, c.v, out));
        EXPECT_NEAR(out.ambient[0], c.red, 1e-4);
        EXPECT_NEAR(out.colour[0], c.red, 1e-4);
        EXPECT_NEAR(out.ambient[2], 32, 1e-4);
        EXPECT_NEAR(out.direction[0], c.dx, 1e-5);
        EXPECT_NEAR(out.direction[1], c.dy, 1e-5);
    }
    LightGridSample out;
    PathLightMap narrow = grid;
    narrow.columns = 1; // no second column to blend across
    EXPECT_FALSE(BlendLightGrid(narrow, 0.5f, 0.5f, out));
    PathLightMap short_ = grid;
    short_.entries.resize(8 * 11);
    EXPECT_FALSE(BlendLightGrid(short_, 0.5f, 0.5f, out));
}

// A closed square-cornered path of four nodes 10 m apart heading +y, then
// +x: drivable 4 m to the left and 6 m to the right.
TEST(CarDrawTest, CarPlaceOnTheLightGrid) {
    TrackPath path;
    const float at[4][2] = {{0, 0}, {0, 10}, {0, 20}, {10, 20}};
    const float heading[4][2] = {{0, 1}, {0, 1}, {1, 0}, {0, -1}};
    for (int i = 0; i < 4; ++i) {
        PathNode n;
        n.position = {int32_t(at[i][0] * M), int32_t(at[i][1] * M), 0};
        n.direction[0] = heading[i][0];
        n.direction[1] = heading[i][1];
        n.drivableLeft = -4;
        n.drivableRight = 6;
        path.nodes.push_back(n);
    }
    struct Case {
        int node;
        float x, y;
        float u, v;
    } cases[] = {
        {0, 0, 0, 0.4f, 0},       // on the node's centre line
        {0, -4, 5, 0, 0.125f},    // on the left limit, halfway along
        {0, 9, 2.5f, 1, 0.0625f}, // beyond the right limit: held at 1
        {1, 1, 10, 0.5f, 0.25f},  // 1 m right of the second node
        {3, 10, 20, 0.4f, 0.75f}, // the last node's segment runs back to the first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.node << " (" << c.x << ", " << c.y << ")");
        const float position[3] = {c.x, c.y, 0};
        LightGridPlace place;
        ASSERT_TRUE(CarLightGridPlace(path, c.node, position, 5, 8, place));
        EXPECT_NEAR(place.u, c.u, 1e-5);
        EXPECT_NEAR(place.v, c.v, 1e-5);
        EXPECT_NEAR(place.cellWidth, 2, 1e-5);
    }
    // Between the second and third nodes the directions blend.
    const float corner[3] = {-5, 15, 0};
    LightGridPlace place;
    ASSERT_TRUE(CarLightGridPlace(path, 1, corner, 5, 8, place));
    EXPECT_NEAR(place.direction[0], 0.70710678f, 1e-5);
    EXPECT_NEAR(place.direction[1], 0.70710678f, 1e-5);
    EXPECT_NEAR(place.cellLength, 4 * 10.0f / 8, 1e-4);
    EXPECT_FALSE(CarLightGridPlace(path, 4, corner, 5, 8, place));
    EXPECT_FALSE(CarLightGridPlace(path, -1, corner, 5, 8, place));
}

} // namespace
