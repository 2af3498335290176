#include "vehicle/physics_blocks.h"

#include "physics_fixture.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

constexpr float Half = 0.5f;

TEST(HullMass, HollowCubeAboutItsCentreOfMass) {
    // A shell cube of side 1 m: mass 6 x density, I = 5 m a² / 18 on each
    // axis; shifting the hull moves the centre of mass with it and leaves the
    // tensor about it unchanged.
    struct Case {
        Vec3 shift;
        float radius; ///< the farthest corner
    };
    for (const Case& c :
         {Case{{0, 0, 0}, std::sqrt(0.75f)}, Case{{0.3f, -0.2f, 0.7f}, std::sqrt(2.57f)}}) {
        Vec3 shift = c.shift;
        PhysicsObject body;
        BuildBox(body, {Half, Half, Half}, 2.0f, {}, shift);
        EXPECT_FLOAT_EQ(body.mass, 12.0f);
        EXPECT_NEAR(body.centreOfMass.x, shift.x, 1e-5);
        EXPECT_NEAR(body.centreOfMass.z, shift.z, 1e-5);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(body.inertia.m[i][j], i == j ? 5.0f * 12.0f / 18.0f : 0.0f, 1e-4);
        EXPECT_NEAR(body.inverseInertia.m[1][1], 18.0f / 60.0f, 1e-4);
        EXPECT_NEAR(body.radius, c.radius, 1e-5);
        EXPECT_FLOAT_EQ(body.bounds[0], shift.y + Half);
        EXPECT_FLOAT_EQ(body.bounds[1], std::min(0.0f, shift.y - Half));
    }
}

TEST(PhysicsBody, DroppedBoxRestsWithSteadyDepthAndNoCreep) {
    SceneGuard scene; // no track world: the ground plane z = 0
    PhysicsObject box;
    BuildBox(box, {0.4f, 0.6f, 0.3f}, 10.0f, Metres(1.5f, -2.0f, 0.5f));
    box.collides = box.awake = 1;
    PhysicsSet set;
    SetActivePhysicsSet(&set);
    ASSERT_TRUE(PhysicsSetAdd(set, &box));
    for (int i = 0; i < 300; ++i) PhysicsWorldStep(set, 2);
    ASSERT_EQ(set.count, 1);
    FixedVector settled = box.position;
    float depths[8];
    for (int i = 0; i < 8; ++i) depths[i] = box.points[i].depth;
    for (int i = 0; i < 500; ++i) PhysicsWorldStep(set, 2);
    EXPECT_EQ(box.position.x, settled.x);
    EXPECT_EQ(box.position.y, settled.y);
    EXPECT_NEAR(box.position.z, settled.z, 2);
    for (int i = 0; i < 8; ++i) {
        if (box.points[i].bodyPosition.z > 0) continue;
        EXPECT_GT(box.points[i].depth, 0.0f) << i;
        EXPECT_NEAR(box.points[i].depth, depths[i], 1e-5f) << i;
        EXPECT_EQ(box.points[i].contactKind, 1);
    }
    // Weight over four corners at the spring rate: about m g / 4 k deep.
    float expected = box.mass * 9.81f / (4 * box.stiffness);
    EXPECT_NEAR(box.points[0].depth, expected, expected * 0.05f);
}

// A spinning body turns by its spin over the sub-steps, however slow the
// spin: a yaw of a few hundredths of a radian per second (a car running
// almost straight) turns it as surely as a fast one.
TEST(PhysicsBody, AnySpinTurnsTheBodyOverTheSubSteps) {
    constexpr float H = 0.0005f; // a car's sub-step
    for (float spin : {0.005f, 0.015f, 0.5f}) {
        SCOPED_TRACE(spin);
        PhysicsObject box;
        BuildBox(box, {0.4f, 0.6f, 0.3f}, 10.0f, {});
        box.angularMomentum = {0, 0, box.inertia.m[2][2] * spin};
        Vec3 w{};
        for (int i = 0; i < 2000; ++i) IntegrateSubStep(box, H, &w);
        EXPECT_NEAR(w.z, spin, spin * 1e-3f);
        float turned = std::atan2(box.orientation.m[1][0], box.orientation.m[0][0]);
        EXPECT_NEAR(turned, spin * 2000 * H, spin * 0.01f);
    }
}

TEST(PhysicsBody, TwoHullsCollideAndSeparate) {
    PlaneTrack track;
    track.gravity = 0;
    track.height = -100 * 65536;
    SceneGuard scene(&track);
    PhysicsObject a, b;
    BuildBox(a, {Half, Half, Half}, 10.0f, Metres(-1.0f, 0, 2.0f));
    BuildBox(b, {Half, Half, Half}, 10.0f, Metres(1.0f, 0.3f, 2.0f));
    for (PhysicsObject* body : {&a, &b}) body->collides = body->awake = 1;
    a.velocity = {4, 0, 0};
    b.velocity = {-4, 0, 0};
    PhysicsSet set;
    SetActivePhysicsSet(&set);
    ASSERT_TRUE(PhysicsSetAdd(set, &a));
    ASSERT_TRUE(PhysicsSetAdd(set, &b));
    float closest = 10;
    for (int i = 0; i < 100; ++i) {
        PhysicsWorldStep(set, 2);
        closest = std::min(closest, float(b.position.x - a.position.x) / 65536.0f);
    }
    EXPECT_LT(a.velocity.x, 0.0f);
    EXPECT_GT(b.velocity.x, 0.0f);
    EXPECT_NEAR(a.velocity.x + b.velocity.x, 0.0f, 0.2f); // equal masses: momentum kept
    EXPECT_GT(closest, 0.85f); // the hulls pushed apart before passing through
    EXPECT_LT(closest, 1.0f);  // they did touch
}

TEST(Collision, SegmentAgainstHull) {
    PhysicsObject box;
    BuildBox(box, {Half, Half, Half}, 1.0f, Metres(0, 0, 0));
    struct Case {
        const char* name;
        Vec3 point, vector;
        int32_t before; ///< fraction already held
        float fraction; ///< expected, 0 no hit
        Vec3 normal;
    };
    const Case cases[] = {
        {"zero vector", {0, 0, -0.8f}, {0, 0, 0}, 0, 0, {}},
        {"parallel to the face", {0.8f, 0, 0.5f}, {1, 0, 0}, 0, 0, {}},
        {"point on the face", {0, 0, -0.5f}, {0, 0, -1}, 0, 0, {}},
        {"short of the face", {0, 0, -0.8f}, {0, 0, 0.2f}, 0, 0, {}},
        {"into the bottom face", {0.1f, 0.3f, -0.3f}, {0, 0, 1}, 0, 0.2f, {0, 0, -1}},
        {"on the diagonal two triangles share", {0, 0, -0.3f}, {0, 0, 1}, 0, 0.2f, {0, 0, -1}},
        {"through the hull: only the face entered counts",
         {0, 0, 0.7f},
         {0, 0, 2},
         0,
         0.6f,
         {0, 0, -1}},
        {"a held larger fraction stays", {0, 0, -0.3f}, {0, 0, 1}, 30000, 30000.0f / 65536, {}},
        {"outside the triangle", {2, 0, -0.3f}, {0, 0, 1}, 0, 0, {}},
    };
    for (const Case& c : cases) {
        ContactHit hit;
        hit.fraction = c.before;
        // The segment runs from point - vector to point.
        SegmentHitsHull(box, Metres(c.point.x, c.point.y, c.point.z),
                        Metres(c.vector.x, c.vector.y, c.vector.z), hit);
        EXPECT_NEAR(hit.fraction / 65536.0f, c.fraction, 1e-3) << c.name;
        if (c.normal.z != 0) {
            EXPECT_EQ(hit.object, &box) << c.name;
            EXPECT_FLOAT_EQ(hit.normal.z, c.normal.z) << c.name;
        }
    }
}

TEST(Collision, LargerFractionWinsWhateverTheOrder) {
    // A segment rising from z = -1 to z = 3 enters a low box at -0.5 and a
    // high one at 1.5: the entry nearer the start (larger fraction) is kept.
    PhysicsObject low, high;
    BuildBox(low, {Half, Half, Half}, 1.0f, {});
    BuildBox(high, {Half, Half, Half}, 1.0f, Metres(0, 0, 2));
    FixedVector p = Metres(0.1f, 0.05f, 3), d = Metres(0, 0, 4);
    for (bool lowFirst : {true, false}) {
        ContactHit hit;
        SegmentHitsHull(lowFirst ? low : high, p, d, hit);
        SegmentHitsHull(lowFirst ? high : low, p, d, hit);
        EXPECT_EQ(hit.object, &low);
        EXPECT_EQ(hit.fraction, 57344); // 0.875
        EXPECT_EQ(hit.point.z, ToFixed(-0.5f));
    }
}

TEST(Collision, ObjectsOverlapByBoxSides) {
    PhysicsObject a, b;
    BuildBox(a, {1, 2, 0.5f}, 1.0f, {});
    struct Case {
        Vec3 at;
        float turn; ///< of b about z, radians
        bool overlap;
    };
    const Case cases[] = {
        {{0.5f, 0.5f, 0}, 0, true}, {{2.6f, 0, 0}, 0, false},     {{-2.6f, 0, 0}, 0, false},
        {{0, 2.6f, 0}, 0, false},   {{0, 2.4f, 0}, 0, true},      {{0, 0, 30}, 0, true},
        {{1.6f, 0, 0}, 0, false},   {{1.6f, 0, 0}, 0.785f, true}, // turned, a corner reaches in
    };
    for (const Case& c : cases) {
        BuildBox(b, {Half, Half, Half}, 1.0f, Metres(c.at.x, c.at.y, c.at.z));
        b.orientation = RotationMatrixZ(c.turn);
        SetPredictedPose(b);
        EXPECT_EQ(ObjectsOverlap(a, b), c.overlap) << c.at.x << "," << c.at.y << "," << c.turn;
    }
}

// One point pressed into the plane z = 0 by 1 cm with its anchor pulled aside.
class ContactForceTest : public ::testing::Test {
protected:
    PhysicsObject body;
    ContactPoint* p = nullptr;

    void SetUp() override {
        AllocateContactPoints(body, 1, 0);
        body.orientation = Identity();
        body.stiffness = 10000;
        body.damping = 100;
        body.friction = 1.0f;
        p = &body.points[0];
        p->bodyPosition = {0, 0, -0.01f};
        p->contactKind = 1;
        p->plane.currentNormal = {0, 0, 1};
        p->plane.currentFriction = 1.0f;
        p->depth = 0.01f; // steady: no damping
    }
};

TEST_F(ContactForceTest, AnchorHoldsUnderTheLimitAndSlidesToItAbove) {
    // N = k d = 100 N; limit 100 N. Pulls of 0.5 cm and 1.5 cm.
    struct Case {
        float pull;
        bool sliding;
        float tangential;
        float anchorX;
    };
    const Case cases[] = {{0.005f, false, 50.0f, 0.005f}, {0.015f, true, 100.0f, 0.01f}};
    for (const Case& c : cases) {
        p->anchor = {c.pull, 0, 0};
        ContactForces(body, 0.0005f);
        EXPECT_EQ(p->sliding, c.sliding ? 1 : 0);
        EXPECT_NEAR(p->force.z, 100.0f, 1e-3);
        EXPECT_NEAR(p->force.x, c.tangential, 1e-2);
        EXPECT_NEAR(p->anchor.x, c.anchorX, 1e-6);
    }
}

TEST_F(ContactForceTest, PointLeavingTheSurfaceLetsGo) {
    p->anchor = {0.3f, 0, 0};
    p->bodyPosition = {0, 0, 0.02f};
    ContactForces(body, 0.0005f);
    EXPECT_EQ(p->force.x, 0.0f);
    EXPECT_EQ(p->force.z, 0.0f);
    EXPECT_EQ(p->depth, 0.0f);
    EXPECT_EQ(p->contactState, 0);
    EXPECT_FLOAT_EQ(p->anchor.x, 0.0f);
    EXPECT_FLOAT_EQ(p->anchor.z, 0.02f);
}

TEST_F(ContactForceTest, PenetrationRateIsClampedToFourMetresPerSecond) {
    struct Case {
        float previous, now;
        float rate; ///< used for damping
        int state;
    };
    const Case cases[] = {{0.0f, 0.5f, 4.0f, 1}, {0.5f, 0.01f, -4.0f, 2}, {0.01f, 0.011f, 2.0f, 1}};
    for (const Case& c : cases) {
        p->depth = c.previous;
        p->contactState = 1;
        p->bodyPosition = {0, 0, -c.now};
        p->anchor = {0, 0, 0};
        ContactForces(body, 0.0005f);
        EXPECT_NEAR(p->force.z, body.damping * c.rate + body.stiffness * c.now, 1e-2) << c.now;
        EXPECT_EQ(p->contactState, c.state);
    }
}

TEST(ObjectStates, BlendEndsAndMiddle) {
    ObjectArray rig;
    rig.blockCount = 2;
    rig.blocks = new MovableObject[2];
    rig.blocks[0].orientation = Identity();
    rig.blocks[1].orientation = Identity();
    rig.blocks[0].position = {100, -200, 300};
    rig.blocks[1].position = {0, 0, 0};
    auto a = CaptureObjectStates(rig);
    rig.blocks[0].orientation = RotationMatrixZ(1.5707964f);
    rig.blocks[0].position = {301, -200, 1000};
    auto b = CaptureObjectStates(rig);

    InterpolateObjectStates(rig, a.get(), b.get(), 0.0f);
    ObjectState check[2];
    SaveObjectStates(rig, check);
    EXPECT_EQ(check[0].orientation, a[0].orientation);
    EXPECT_EQ(check[0].position, a[0].position);
    InterpolateObjectStates(rig, a.get(), b.get(), 1.0f);
    SaveObjectStates(rig, check);
    EXPECT_EQ(check[0].orientation, b[0].orientation);
    EXPECT_EQ(check[0].position, b[0].position);

    InterpolateObjectStates(rig, a.get(), b.get(), 0.5f);
    const Matrix3& m = rig.blocks[0].orientation;
    EXPECT_NEAR(m.m[0][0], 0.5f, 1e-4); // rows shorter than 1: not a rotation
    EXPECT_NEAR(m.m[0][0] * m.m[0][0] + m.m[0][1] * m.m[0][1], 0.5f, 1e-4);
    EXPECT_EQ(rig.blocks[0].position.x, 200); // 200.5: halves round to even, as every 16.16 value
    EXPECT_EQ(rig.blocks[0].position.z, 650);

    RestoreObjectStates(rig, a.get());
    EXPECT_EQ(rig.blocks[0].position, (FixedVector{100, -200, 300}));
    EXPECT_FLOAT_EQ(rig.blocks[0].orientation.m[0][1], 0.0f);
    EXPECT_EQ(rig.blocks[0].Kind(), 2);
    EXPECT_EQ(rig.blocks[0].pointCount, 8);
    FreeObjectArray(rig);
    EXPECT_EQ(rig.blocks, nullptr);
}

} // namespace
