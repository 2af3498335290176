#include "vehicle/tyre_contact.h"

#include "vehicle/physics_object.h"
#include "vehicle/tyre_tables.h"
#include "vehicle/wheel.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>

namespace {

constexpr float H = 0.0005f, InvH = 2000, G = -9.81f;
constexpr float Pi = 3.14159265f;
constexpr int Tarmac = 0, Gravel = 4;

const Matrix3 Identity = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

// A road tyre on a 0.2 m rim, as a car would derive it from its axle.
WheelTyre RoadTyre(int type = 5) {
    WheelTyre t;
    t.type = type;
    t.radius = 0.3f;
    t.rimRadius = 0.2f;
    t.rimWidth = 0.2f;
    t.treadWidth = 0.2f;
    t.profileRadius = 0.3f;
    t.treadMassFactor = 2 * Pi * 0.3f * 0.2f / 3 / 16;
    t.sidewallMassFactor = 2 * Pi * 0.3f * 0.1f / 16;
    t.rimVolumeFactor = 0.3f * 0.02f * 0.2f * 0.2f * 2 * Pi;
    t.stiffnessFactor = TyreStiffnessFactor(type, t.treadWidth);
    t.patchFactor = TyrePatchFactor(2.83f, t.treadWidth, t.radius);
    t.contactDamping = 300;
    return t;
}

class TyreContactTest : public ::testing::Test {
protected:
    void SetUp() override {
        BuildTyreSurfaceTable();
        BuildTyreGripCurves();
        body.stiffness = 200000;
        body.damping = 4000;
        body.friction = 0.6f;
        wheel.unsprungMass = 40;
        wheel.rotationalInertia = 1.0f;
        wheel.coldPressure = 220000;
        wheel.gasMass = 0.12f;
        wheel.springRate = 40000;
        // Upright: the tread's middle hangs a radius below the hub.
        wheel.centreOffset = {0, 0, -tyre.radius};
        InitTyreTemperatures(wheel, tyre, false);
        OnGround(Tarmac);
    }

    // A level plane at height 0 under the wheel.
    void OnGround(int surface) {
        wheel.surfaceType = surface;
        wheel.contactFlags[1] = 1;
        ContactPlane& p = wheel.tyreContact.plane;
        p.currentPoint = {0, 0, 0};
        p.currentNormal = {0, 0, 1};
        p.currentFriction = TyreSurfaceTable[tyre.type * 17 + surface];
    }

    Vec3 Step(Vec3 hub, float brake = 0, bool full = true) {
        Vec3 force{};
        float steer = 0;
        UpdateTyreContact(wheel, tyre, MakeTyreFrame(Identity), hub, brake, full ? &steer : nullptr,
                          H, InvH, G, body, force, false);
        return wheel.wheelForce;
    }

    // A quarter car of the given sprung mass standing on the wheel (fixed
    // suspension, a damper on the body) until it settles; returns the hub.
    Vec3 Settle(float mass, float seconds = 1.0f) {
        float z = 0.3f, vz = 0;
        for (int i = 0; i < int(seconds / H); ++i) {
            Vec3 f = Step({0, 0, z});
            vz += ((f.z - 8000 * vz) / mass + G) * H;
            z += vz * H;
        }
        return {0, 0, z};
    }

    // Holds the wheel rolling at speed v (m/s) forwards with the slip angle
    // alpha and slip ratio; returns the road force once the tread settled.
    Vec3 Roll(Vec3 hub, float v, float alpha, float slipRatio, int subSteps = 800) {
        Vec3 along = {v * std::sin(alpha) * H, v * std::cos(alpha) * H, 0};
        float spin = v * std::cos(alpha) * (1 + slipRatio) / tyre.radius;
        Vec3 f{};
        for (int i = 0; i < subSteps; ++i) {
            hub = hub + along;
            wheel.angularSpeed = spin;
            wheel.lastTurn = spin * H;
            wheel.torqueSum = 0;
            Step(hub);
            f = wheel.wheelForce;
        }
        return f;
    }

    // The most sideways force over the load a tyre of the compound, inflation
    // pressure and tread width gives under a mass, at its best temperature.
    float PeakSideFriction(int type, float pressure, float width, float mass) {
        tyre = RoadTyre(type);
        if (type < 4) tyre.profileRadius = 1.0f;
        tyre.treadWidth = width;
        tyre.stiffnessFactor = TyreStiffnessFactor(type, width);
        tyre.patchFactor = TyrePatchFactor(2.83f, width, tyre.radius);
        wheel = CarWheel();
        wheel.unsprungMass = 40;
        wheel.rotationalInertia = 1;
        wheel.coldPressure = pressure;
        wheel.gasMass = 0.12f;
        wheel.centreOffset = {0, 0, -tyre.radius};
        InitTyreTemperatures(wheel, tyre, false);
        float best = TyreCompounds[type].optimumTemperature + 273.15f;
        for (TreadSegment& s : wheel.tread)
            for (TreadRib& r : s.ribs)
                r.coreHeat = tyre.treadMassFactor * 910 * 2000 * r.thickness * best;
        OnGround(Tarmac);
        Vec3 hub = Settle(mass);
        float mu = 0;
        CarWheel rest = wheel;
        for (float degrees : {4.0f, 6.0f, 8.0f, 10.0f}) {
            wheel = rest;
            Vec3 f = Roll(hub, 20, degrees * Pi / 180, 0);
            mu = std::max(mu, std::fabs(f.x) / wheel.load);
        }
        return mu;
    }

    WheelTyre tyre = RoadTyre();
    CarWheel wheel;
    PhysicsObject body;
};

TEST_F(TyreContactTest, GripCurvesRiseToTheirPeakAndSettle) {
    const float peaks[GripCurveCount] = {1.0f, 0.86f, 1.0f, 1.0f};
    for (int k = 0; k < GripCurveCount; ++k) {
        const GripCurve& c = TyreGripCurves[k];
        EXPECT_FLOAT_EQ(c.step, c.end / 64);
        EXPECT_GT(c.samples[0], 0);
        int peak = int(c.knee / c.step) - 1;
        for (int i = 1; i <= peak; ++i) EXPECT_GT(c.samples[i], c.samples[i - 1]);
        EXPECT_NEAR(ReadGripCurve(c, c.knee), peaks[k], 1e-3);
        EXPECT_LT(c.samples[63], peaks[k]);
    }
    // On tarmac the grip falls slowly past the peak: 3.5 times the peak's
    // slip (a wheel braked to 20 % slip) still grips at 0.93 or more, which
    // the anti-lock brakes work on.
    const GripCurve& along = TyreGripCurves[GripTarmacLong];
    EXPECT_GT(ReadGripCurve(along, 3.5f * along.knee), 0.93f);
    // The lookup: linear to the first sample, between samples, the last one
    // beyond the end.
    const GripCurve& c = TyreGripCurves[GripTarmacLong];
    struct Case {
        float x, want;
    } cases[] = {
        {0, 0},
        {c.step * 0.5f, c.samples[0] * 0.5f},
        {c.step * 2.25f, c.samples[1] + (c.samples[2] - c.samples[1]) * 0.25f},
        {c.end * 5, c.samples[63]},
    };
    for (const Case& k : cases) EXPECT_FLOAT_EQ(ReadGripCurve(c, k.x), k.want) << k.x;
    EXPECT_FLOAT_EQ(TyreGripCurves[GripTarmacLong].samples[63], 0.80f);
    EXPECT_FLOAT_EQ(TyreGripCurves[GripTarmacLat].samples[63], 0.645f);
}

TEST_F(TyreContactTest, OneWheelOnAPlaneCarriesItsLoad) {
    const float mass = 300;
    Vec3 hub = Settle(mass);
    // Body and wheel weight, within the damping's last wobble.
    EXPECT_NEAR(wheel.wheelForce.z, (mass) * -G, 0.01f * mass * -G);
    EXPECT_NEAR(wheel.load, (mass + wheel.unsprungMass) * -G, 0.02f * mass * -G);
    EXPECT_EQ(wheel.contactFlags[0], 1);
    // A road tyre sinks about a centimetre.
    float deflection = tyre.radius - hub.z;
    EXPECT_GT(deflection, 0.005f);
    EXPECT_LT(deflection, 0.02f);
    EXPECT_NEAR(wheel.wheelForce.x, 0, 1);
    EXPECT_NEAR(wheel.wheelForce.y, 0, 1);

    // The simple mode of driverless cars takes the deflection into a slider
    // suspension in one call.
    CarWheel simple;
    simple.suspensionType = 1;
    simple.springRate = 40000;
    simple.unsprungMass = 40;
    simple.mountHeight = 0.28f; // 2 cm into the ground
    simple.coldPressure = 220000;
    simple.gasMass = 0.12f;
    simple.centreOffset = {0, 0, -tyre.radius};
    InitTyreTemperatures(simple, tyre, true);
    SuspensionGeometry(simple, tyre);
    simple.contactFlags[1] = 1;
    simple.tyreContact.plane = wheel.tyreContact.plane;
    Vec3 force{};
    UpdateTyreContact(simple, tyre, MakeTyreFrame(Identity), simple.pivotPosition, 0, nullptr,
                      0.01f, 100, G, body, force, true);
    EXPECT_NEAR(simple.compression, 0.02f, 1e-4);
    EXPECT_NEAR(simple.load, 40000 * simple.compression + 40 * -G, 1);
    EXPECT_NEAR(simple.pivotPosition.z, 0.30f, 1e-4);
}

// With its top leaning towards the car (the camber of a road car) a tyre
// loads its inner rib more than its outer one, on either side of the car
// (the axle points to the car's left on both, so the lean is mirrored).
TEST_F(TyreContactTest, CamberLoadsTheInnerRibOnBothSides) {
    const CarWheel fresh = wheel;
    const float lean = 3 * Pi / 180;
    for (float side : {1.0f, -1.0f}) {
        wheel = fresh;
        wheel.sideSign = side;
        wheel.planeDirection = {-std::cos(lean), 0, side * std::sin(lean)};
        Settle(300);
        const float* share = wheel.ribLoadShares;
        EXPECT_GT(share[0], 1.2f * share[2]) << side;
        EXPECT_GT(share[1], 0) << side;
    }
}

TEST_F(TyreContactTest, AStandingTyreHoldsUpToTheStaticShareOfItsGrip) {
    const float mass = 300;
    Vec3 hub = Settle(mass);
    Step(hub);
    float cap = wheel.gripLimit;
    EXPECT_NEAR(cap, 0.95f * wheel.gripFactor * wheel.load, 0.01f * cap);
    // A 10 % slope pulls with a tenth of the weight: far below the grip.
    EXPECT_GT(cap, 0.5f * mass * -G);
    // Below the static share the tread holds (the brake holds the wheel);
    // above it the wheel creeps away.
    struct Case {
        float share;
        Vec3 direction;
        bool holds;
    } cases[] = {
        {0.0995f * mass * -G / cap, {0, 1, 0}, true},
        {0.0995f * mass * -G / cap, {1, 0, 0}, true},
        {0.9f, {0, 1, 0}, true},
        {0.9f, {1, 0, 0}, true},
        {1.1f, {0, 1, 0}, false},
        {1.1f, {1, 0, 0}, false},
    };
    CarWheel rest = wheel;
    for (const Case& c : cases) {
        wheel = rest;
        Vec3 at = hub, v{}, half{};
        Vec3 push = c.direction * (c.share * cap);
        for (int i = 0; i < 4000; ++i) {
            if (i == 2000) half = at;
            wheel.torqueSum = 0; // the drivetrain sets it every sub-step
            Vec3 f = Step(at, 5000);
            v = v + (f + push - v * 3000) * (H / mass);
            v.z = 0;
            at = at + v * H;
        }
        float creep = std::hypot(at.x - half.x, at.y - half.y);
        if (c.holds)
            EXPECT_LT(creep, 0.001f) << c.share << " " << c.direction.x;
        else
            EXPECT_GT(creep, 0.1f) << c.share << " " << c.direction.x;
    }
}

TEST_F(TyreContactTest, SlipGivesTheCurvesForce) {
    Vec3 hub = Settle(300);
    CarWheel rest = wheel;
    // Sideways: the force across the wheel over its grip limit follows the
    // lateral curve at the slip over the slip scale.
    float last = 0, peak = 0;
    for (float degrees : {1.0f, 2.0f, 4.0f, 7.0f, 10.0f, 20.0f, 40.0f}) {
        wheel = rest;
        float alpha = degrees * Pi / 180;
        Vec3 f = Roll(hub, 20, alpha, 0);
        float ratio = -f.x / wheel.gripLimit;
        // The camber sine is taken along the axle, which points to the left;
        // camber pushes towards the side the tyre's top leans to.
        float lambda = std::tan(alpha) - 0.1f * wheel.contactCosine;
        const GripCurve& lat = TyreGripCurves[GripTarmacLat];
        float x = TyreGripCurves[GripTarmacLong].knee * lambda / wheel.longitudinalSlipScale;
        EXPECT_NEAR(ratio, ReadGripCurve(lat, x), 0.03f) << degrees;
        if (degrees <= 4) {
            EXPECT_GT(ratio, last) << degrees;
        }
        peak = std::max(peak, ratio);
        last = ratio;
    }
    EXPECT_NEAR(peak, 0.86f, 0.03f);
    EXPECT_LT(last, 0.8f * peak); // sliding sideways grips less than the peak
    // The peak comes at a road tyre's slip angle.
    EXPECT_GT(rest.longitudinalSlipScale, 0);
    wheel = rest;
    Roll(hub, 20, 0.05f, 0, 2);
    EXPECT_GT(wheel.longitudinalSlipScale, std::tan(3 * Pi / 180));
    EXPECT_LT(wheel.longitudinalSlipScale, std::tan(12 * Pi / 180));

    // Lengthwise: braking slip pulls backwards (the car goes towards +y).
    float prev = 0;
    for (float slip : {-0.01f, -0.03f, -0.06f}) {
        wheel = rest;
        Vec3 f = Roll(hub, 20, 0, slip);
        EXPECT_LT(f.y, prev) << slip;
        prev = f.y;
    }
    wheel = rest;
    Vec3 locked = Roll(hub, 20, 0, -1);
    EXPECT_LT(-locked.y / wheel.gripLimit, 0.9f);
    EXPECT_GT(-locked.y / wheel.gripLimit, 0.7f);
}

// The compounds grip as their friction factors say, and the rubber grips less
// the harder it is pressed: a wider tread under the same load, or a lighter
// load on the same tread, grips more.
TEST_F(TyreContactTest, PeakFrictionFollowsTheCompoundAndTheContactPressure) {
    struct Case {
        int type;
        float pressure, low, high;
    } cases[] = {{5, 220000, 0.95f, 1.1f}, {4, 220000, 1.05f, 1.2f}, {0, 170000, 1.6f, 1.85f}};
    for (const Case& c : cases) {
        float mu = PeakSideFriction(c.type, c.pressure, 0.2f, 300);
        EXPECT_GT(mu, c.low) << c.type;
        EXPECT_LT(mu, c.high) << c.type;
    }
    float narrow = PeakSideFriction(5, 220000, 0.165f, 300);
    float wide = PeakSideFriction(5, 220000, 0.245f, 300);
    EXPECT_GT(wide, narrow * 1.04f);
    float light = PeakSideFriction(5, 220000, 0.2f, 200);
    float heavy = PeakSideFriction(5, 220000, 0.2f, 450);
    EXPECT_GT(light, heavy * 1.04f);
}

TEST_F(TyreContactTest, SlidingWearsHeatsAndCleansTheTreadAndLooseGroundDirtiesIt) {
    Vec3 hub = Settle(300);
    tyre.hold = 1; // the same segment stays on the ground
    CarWheel rest = wheel;
    for (TreadSegment& s : wheel.tread) s.dirt = 0.1f;
    float thickness = wheel.tread[8].ribs[1].thickness;
    float surface = wheel.tread[8].ribs[1].surfaceHeat;
    float core = wheel.tread[8].ribs[1].coreHeat;
    wheel.spinAngle = Pi; // segment 8 on the ground
    Roll(hub, 15, 0.3f, 0, 2000);
    const TreadSegment& seg = wheel.tread[8];
    EXPECT_LT(seg.ribs[1].thickness, thickness);
    EXPECT_GT(seg.ribs[1].surfaceHeat, surface);
    EXPECT_GT(seg.ribs[1].coreHeat, core);
    EXPECT_LT(seg.dirt, 0.1f);
    EXPECT_EQ(wheel.tread[3].ribs[1].thickness, thickness); // only the patch wears

    // Driverless cars do not wear the rubber.
    wheel = rest;
    wheel.spinAngle = Pi;
    for (int i = 0; i < 200; ++i) {
        Vec3 force{};
        float steer = 0;
        wheel.angularSpeed = 0;
        wheel.lastTurn = 0;
        hub.x += 0.005f;
        UpdateTyreContact(wheel, tyre, MakeTyreFrame(Identity), hub, 0, &steer, H, InvH, G, body,
                          force, true);
    }
    EXPECT_EQ(wheel.tread[0].ribs[1].thickness, thickness);

    // Gravel: dirt builds up to the surface's level, at most 0.16.
    wheel = rest;
    OnGround(Gravel);
    wheel.spinAngle = Pi;
    Roll(hub, 15, 0, 0, 4000);
    float dirt = wheel.tread[8].dirt;
    EXPECT_GE(dirt, 0.15f);
    EXPECT_LE(dirt, 0.16f);
}

TEST_F(TyreContactTest, TheSideOfTheWheelPushesOffAWall) {
    Vec3 hub = {0, 0, 0.5f}; // off the ground
    // A wall on the wheel's outer side (the right), 1 cm into the face.
    float face = tyre.treadWidth * 0.5f + tyre.sideOffset;
    wheel.contactFlags[3] = 1;
    ContactPlane& wall = wheel.sideContact.plane;
    wall.currentPoint = {face - 0.01f, 0, 0};
    wall.currentNormal = {-1, 0, 0};
    wall.currentFriction = 1;
    PhysicsObject other;
    other.stiffness = 100000;
    other.damping = 1000;
    wheel.sideContact.hit.object = &other;
    wheel.sideAnchor = {face - 0.01f, 0, 0.5f}; // resting against it: no friction force
    Vec3 f = Step(hub);
    EXPECT_EQ(wheel.contactFlags[2], 1);
    EXPECT_NEAR(wheel.sideDepth, 0.01f, 1e-5);
    EXPECT_LT(f.x, -1000); // pushed back towards the car, at the softer stiffness
    EXPECT_NEAR(f.x, -(100000 * 0.01f + 1000 * 4), 1);
    EXPECT_GT(other.contactImpulse.x, 0);
    // Away from the wall the contact ends.
    wall.currentPoint = {face + 0.05f, 0, 0};
    Step(hub);
    EXPECT_EQ(wheel.contactFlags[2], 0);
    EXPECT_EQ(wheel.sideDepth, 0);
}

TEST_F(TyreContactTest, OverloadBendsSuspensionAndSteeringUpToTheirLimits) {
    Vec3 hub = {0, 0, 0.5f}; // off the ground: the spring alone loads the wheel
    wheel.suspensionType = 1;
    wheel.compression = 0.05f;
    wheel.travelLimit = 0.2f;
    wheel.damageLimit1 = 100;
    wheel.damageRate1 = 0.06f;
    wheel.damageLimit2 = 100;
    wheel.damageRate2 = 1.2f;
    // A wall on the right, struck at an angle.
    float face = tyre.treadWidth * 0.5f + tyre.sideOffset;
    wheel.contactFlags[3] = 1;
    wheel.sideContact.plane.currentPoint = {face - 0.02f, 0, 0};
    wheel.sideContact.plane.currentNormal = {-1, 0, 0};
    wheel.sideContact.hit.normal = {-0.894f, 0.447f, 0};
    for (int i = 0; i < 2000; ++i) Step(hub);
    EXPECT_FLOAT_EQ(wheel.suspensionBend, tyre.radius * 0.03f);
    EXPECT_EQ(wheel.suspensionState, 3);
    EXPECT_EQ(wheel.springRate, 0); // broken
    EXPECT_FLOAT_EQ(wheel.steeringDamageAngle, -Pi / 8);
    EXPECT_EQ(wheel.steeringState, 3);
}

TEST_F(TyreContactTest, ALiftedWheelLosesItsDeformationAndKeepsSpinning) {
    Vec3 hub = Settle(300);
    Roll(hub, 10, 0.1f, 0, 50);
    ASSERT_NE(wheel.lateralDeformation, 0);
    wheel.torqueSum = 0;
    wheel.angularSpeed = -30;
    hub.z = 1;
    Step(hub);
    EXPECT_EQ(wheel.lateralDeformation, 0);
    EXPECT_EQ(wheel.longitudinalDeformation, 0);
    EXPECT_EQ(wheel.contactFlags[0], 0);
    EXPECT_FLOAT_EQ(wheel.angularSpeed, -30);
    // The brake slows it by h / inertia × torque per sub-step, then stops it.
    Step(hub, 1000);
    EXPECT_FLOAT_EQ(wheel.angularSpeed, -30 + H * 1000);
    for (int i = 0; i < 100; ++i) Step(hub, 1000);
    EXPECT_EQ(wheel.angularSpeed, 0);
}

TEST_F(TyreContactTest, OnItsShoulderTheContactMovesBackTowardsTheTread) {
    Vec3 hub = {0, 0, 0.25f}, centre = hub + wheel.centreOffset;
    wheel.tyreContact.plane.currentPoint = centre;
    auto contactAcross = [&](float tilt) {
        Vec3 n = {std::sin(tilt), 0, std::cos(tilt)};
        wheel.tyreContact.plane.currentNormal = n;
        wheel.previousContact = centre;
        wheel.deformation = {};
        wheel.longitudinalDeformation = wheel.lateralDeformation = 0;
        Step(hub);
        Vec3 across = {-n.z, 0, n.x};
        return std::fabs(Dot(wheel.contact - centre, across));
    };
    float upright = contactAcross(0);
    float leaning = contactAcross(0.9f);  // camber sine 0.78: held at the tread's edge
    float shoulder = contactAcross(1.2f); // camber sine 0.93: back towards the middle
    EXPECT_NEAR(upright, 0, 1e-5);
    EXPECT_NEAR(leaning, tyre.treadWidth * 0.5f, 1e-4);
    EXPECT_NEAR(shoulder, tyre.treadWidth * 0.5f * (1 - std::sin(1.2f)) * 7.4626865f, 1e-3);
}

} // namespace

// The four wheels of a car stepped together must give every wheel the same
// bits as four single calls in order, whichever way each wheel goes: rolling,
// sliding, without slip, standing, creeping sideways, lifted, over no
// plane, on loose ground, deflated, or on its rim.
TEST_F(TyreContactTest, FourWheelsTogetherGiveTheBitsOfOneAtATime) {
    struct Setup {
        float speed, slipAngle, slipRatio, height; ///< m/s, rad, -, hub height (m)
        int surface;
        bool deflated;
        float tread = 0;      ///< rib thickness, m (0: as new)
        float tilt = 0;       ///< of the ground across the wheel, rad
        bool wall = false;    ///< the outer face 2 cm into a side plane
        float overload = 0;   ///< N along the suspension that bends it (0: never)
        bool unfound = false; ///< the contact search found no plane under it
    };
    const Setup rolling = {20, 0.05f, 0.02f, 0.28f, Tarmac, false};
    const Setup sliding = {25, 0.4f, 0.6f, 0.28f, Tarmac, false};
    const Setup free = {15, 0, 0, 0.28f, Tarmac, false};
    const Setup standing = {0, 0, 0, 0.28f, Tarmac, false};
    const Setup creeping = {1.5f, 0.6f, 0.3f, 0.28f, Tarmac, false}; // the held tread gives
    const Setup creepingLoose = {1.5f, 0.6f, 0.3f, 0.28f, Gravel, false};
    const Setup lifted = {20, 0.05f, 0, 1.0f, Tarmac, false};
    const Setup gravel = {18, 0.3f, -0.3f, 0.28f, Gravel, false};
    const Setup flat = {20, 0.1f, 0.1f, 0.28f, Tarmac, true};
    const Setup rim = {20, 0.1f, 0.05f, 0.19f, Tarmac, false};
    const Setup thin = {25, 0.3f, 0.5f, 0.28f, Tarmac, false, 0.0027003f}; // wears through
    const Setup leaning = {20, 0, 0.02f, 0.28f, Tarmac, false, 0, 0.9f};   // on the tread's edge
    const Setup shoulder = {20, 0, 0.02f, 0.28f, Tarmac, false, 0, 1.2f};  // on the sidewall
    const Setup backwards = {20, 0.05f, -1.6f, 0.28f, Tarmac, false};      // spun backwards
    const Setup walled = {20, 0.05f, 0.02f, 0.28f, Tarmac, false, 0, 0, true};
    const Setup bending = {20, 0.05f, 0.02f, 0.28f, Tarmac, false, 0, 0, false, 500};
    const Setup unfound = {20, 0.05f, 0.02f, 0.28f, Tarmac, false, 0, 0, false, 0, true};
    const Setup cars[][4] = {
        {rolling, sliding, free, rolling},
        {rolling, gravel, sliding, flat},
        {rim, rolling, sliding, gravel},
        {rolling, standing, sliding, rolling},
        {standing, creeping, creepingLoose, standing},
        {creeping, rolling, rim, creepingLoose},
        {lifted, rolling, gravel, rolling},
        {flat, gravel, rim, free},
        {rolling, thin, gravel, thin},
        {leaning, rolling, shoulder, sliding},
        {rolling, sliding, backwards, backwards},
        {rolling, walled, rolling, rolling},
        {rolling, rolling, bending, rolling},
        {rolling, unfound, gravel, sliding},
    };
    // Each car with its drivers, then driverless (tread segment 0 alone, no wear).
    for (const bool driverless : {false, true})
        for (const auto& car : cars) {
            CarWheel wheels[4];
            Vec3 hubs[4];
            for (int k = 0; k < 4; ++k) {
                const Setup& s = car[k];
                OnGround(s.surface);
                wheel.contactFlags[1] = !s.unfound;
                wheel.tyreContact.plane.currentNormal = {std::sin(s.tilt), 0, std::cos(s.tilt)};
                wheel.sideSign = k & 1 ? -1.0f : 1.0f;
                wheel.axleIndex = k < 2 ? 1 : 0;
                wheel.steerAngle = k < 2 ? 0.03f * float(k + 1) : 0.0f;
                wheel.deflated = s.deflated;
                // Suspensions: held at the bottom, held at the top, free and
                // light (its speed runs into the bound), none.
                const float compression[4] = {0, 0.1f, 0.05f, 0};
                const float speed[4] = {2, -0.5f, 0.3f, 0};
                const float unsprung[4] = {40, 0, 0.5f, 40};
                wheel.suspensionType = k == 3 ? 0 : 1;
                wheel.suspensionAxis = {0, 0.1f, 0.995f};
                wheel.compression = compression[k];
                wheel.compressionSpeed = speed[k];
                wheel.unsprungMass = unsprung[k];
                wheel.travelLimit = 0.1f;
                wheel.bumpRate = 3000;
                wheel.reboundRate = 2000;
                wheel.springPreload = 1000.3f;
                wheel.antiRollForce = 100.7f * float(k);
                // Spins: about to wrap either way, and one without inertia.
                const float angle[4] = {0, 32 * Pi - 0.3f, -32 * Pi + 0.01f, 1};
                wheel.spinAngle = angle[k];
                wheel.rotationalInertia = k == 3 ? 0 : 1;
                wheel.contactFlags[3] = s.wall;
                wheel.sideContact.plane.currentPoint = {0, 0, 0.3f};
                wheel.sideContact.plane.currentNormal = {0, 0, 1};
                wheel.damageLimit1 = s.overload;
                wheel.damageRate1 = 0.001f;
                // Left by a last sub-step, for the contact's start to clear.
                wheel.load = 500;
                wheel.contactWidth = 0.25f;
                wheel.displaySlip = 0.3f;
                for (TreadSegment& seg : wheel.tread) {
                    seg.dirt = 0.05f;
                    if (s.tread > 0)
                        for (TreadRib& rib : seg.ribs) rib.thickness = s.tread;
                }
                wheels[k] = wheel;
                hubs[k] = {0, 0, s.height};
            }
            CarWheel together[4] = {wheels[0], wheels[1], wheels[2], wheels[3]};
            WheelTyre tyres[4] = {tyre, tyre, tyre, tyre};
            tyres[3].hold = 1;
            float steerAlone = 0, steerTogether = 0;
            for (int step = 0; step < 300; ++step) {
                TyreCall calls[4];
                Vec3 alone[4];
                for (int k = 0; k < 4; ++k) {
                    const Setup& s = car[k];
                    hubs[k] = hubs[k] + Vec3{s.speed * std::sin(s.slipAngle) * H,
                                             s.speed * std::cos(s.slipAngle) * H, 0};
                    float spin = s.speed * std::cos(s.slipAngle) * (1 + s.slipRatio) / tyre.radius;
                    for (CarWheel* w : {&wheels[k], &together[k]}) {
                        w->angularSpeed = spin;
                        w->lastTurn = spin * H;
                        w->torqueSum = 0;
                    }
                    alone[k] = {};
                    UpdateTyreContact(wheels[k], tyres[k], MakeTyreFrame(Identity), hubs[k], 50,
                                      &steerAlone, H, InvH, G, body, alone[k], driverless);
                    calls[k] = {&together[k], &tyres[k], hubs[k], 50, Vec3{}};
                }
                UpdateCarTyres(calls, MakeTyreFrame(Identity), steerTogether, H, InvH, G, body,
                               driverless);
                for (int k = 0; k < 4; ++k) {
                    const CarWheel &a = wheels[k], &b = together[k];
                    const float pairs[][2] = {
                        {alone[k].x, calls[k].wheelForce.x},
                        {alone[k].y, calls[k].wheelForce.y},
                        {alone[k].z, calls[k].wheelForce.z},
                        {a.wheelForce.x, b.wheelForce.x},
                        {a.wheelForce.y, b.wheelForce.y},
                        {a.wheelForce.z, b.wheelForce.z},
                        {a.load, b.load},
                        {a.angularSpeed, b.angularSpeed},
                        {a.longitudinalDeformation, b.longitudinalDeformation},
                        {a.lateralDeformation, b.lateralDeformation},
                        {a.frictionRatio, b.frictionRatio},
                        {a.combinedSlip, b.combinedSlip},
                        {a.displaySlip, b.displaySlip},
                        {a.gripLimit, b.gripLimit},
                        {a.gripFactor, b.gripFactor},
                        {a.gripPerLoad, b.gripPerLoad},
                        {a.lateralSlipScale, b.lateralSlipScale},
                        {a.ribLoadShares[0], b.ribLoadShares[0]},
                        {a.ribLoadShares[1], b.ribLoadShares[1]},
                        {a.ribLoadShares[2], b.ribLoadShares[2]},
                        {a.contactWidth, b.contactWidth},
                        {a.contactCosine, b.contactCosine},
                        {a.longitudinalSlipScale, b.longitudinalSlipScale},
                        {a.pressure, b.pressure},
                        {float(a.deflated), float(b.deflated)},
                        {steerAlone, steerTogether},
                        {a.compressionSpeed, b.compressionSpeed},
                        {a.torqueSum, b.torqueSum},
                        {a.spinAngle, b.spinAngle},
                        {a.contact.x, b.contact.x},
                        {a.contact.y, b.contact.y},
                        {a.contact.z, b.contact.z},
                        {a.deformation.y, b.deformation.y},
                        {a.rollingDirection.x, b.rollingDirection.x},
                        {a.dragAnchor.x, b.dragAnchor.x},
                        {a.dragAnchor.y, b.dragAnchor.y},
                        {a.lastTurn, b.lastTurn},
                        {a.deformation.x, b.deformation.x},
                        {a.sideAnchor.x, b.sideAnchor.x},
                        {a.sideAnchor.z, b.sideAnchor.z},
                        {a.suspensionBend, b.suspensionBend},
                    };
                    for (const auto& p : pairs)
                        ASSERT_EQ(std::bit_cast<uint32_t>(p[0]), std::bit_cast<uint32_t>(p[1]))
                            << "wheel " << k << " step " << step << " value " << (&p - pairs);
                    for (int i = 0; i < 16; ++i) {
                        const TreadSegment &sa = a.tread[i], &sb = b.tread[i];
                        ASSERT_EQ(std::bit_cast<uint32_t>(sa.dirt),
                                  std::bit_cast<uint32_t>(sb.dirt));
                        ASSERT_EQ(std::bit_cast<uint32_t>(sa.innerSideHeat),
                                  std::bit_cast<uint32_t>(sb.innerSideHeat));
                        ASSERT_EQ(std::bit_cast<uint32_t>(sa.outerSideHeat),
                                  std::bit_cast<uint32_t>(sb.outerSideHeat));
                        for (int j = 0; j < 3; ++j) {
                            ASSERT_EQ(std::bit_cast<uint32_t>(sa.ribs[j].coreHeat),
                                      std::bit_cast<uint32_t>(sb.ribs[j].coreHeat));
                            ASSERT_EQ(std::bit_cast<uint32_t>(sa.ribs[j].thickness),
                                      std::bit_cast<uint32_t>(sb.ribs[j].thickness));
                            ASSERT_EQ(std::bit_cast<uint32_t>(sa.ribs[j].surfaceHeat),
                                      std::bit_cast<uint32_t>(sb.ribs[j].surfaceHeat));
                        }
                    }
                }
            }
        }
}
