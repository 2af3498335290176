// Applying the setup in use to the car: the setup is clamped into what the
// car and its class allow, and the car's physical values are derived from it.
#include "vehicle/car.h"

#include "core/base/car_table.h"
#include "vehicle/car_class.h"
#include "vehicle/car_step.h"
#include "vehicle/tyre_contact.h"
#include "world/track_world.h"
#include "world/world.h"

#include <cmath>
#include <numbers>
#include <strings.h>

namespace {

// Turns the setup in use into the numbers the simulation runs on. ApplyCarSetup runs the stages in
// a fixed order, from gears, limits and wheel assignment through mass, aerodynamics, brakes and
// tyres to the wheel states and handicaps. Each stage reads car fields left by earlier ones, so
// moving a call can feed it values from the previous setup. Limited values are written back into
// car.setup, which then shows what is in force. The car's first built-in setup is the reference
// for several of the allowed ranges.
constexpr float Pi = std::numbers::pi_v<float>;
// The steering system's own inertia about the steering axis (rack, column and
// wheel) before the front wheels add theirs, kg m^2.
constexpr float SteerInertiaBase = 0.05f;

// With low above high the result is high, because that test runs last. NaN passes through
// unchanged, so floats must be cleaned beforehand.
template <class T> T Clamp(T v, T low, T high) {
    if (v < low) v = low;
    if (v > high) v = high;
    return v;
}

// A car without built-in setups is measured against an all-zero record; its tyre pressure range,
// for one, is then 0 to 0.
const CarSetup& BuiltIn0(const Car& car) {
    static const CarSetup none{};
    return car.setups.empty() ? none : car.setups[0].setup;
}

// The word spans ratios 0.5 to 7.5; 32768, for example, gives about 4.0.
float Ratio(uint16_t word) {
    return float(word) * 7 / 65535 + 0.5f;
}

void ApplyGears(Car& car) {
    uint16_t* g = car.setup.gears;
    // No gear may have a higher ratio than the one below it. Words 40000, 30000, 35000 become
    // 40000, 30000, 30000, and each step uses the neighbour already lowered.
    for (int i = 1; i < 7; ++i) g[i] = std::min(g[i], g[i - 1]);
    // Gear 1 lands at index 1; entry 0 is not written here.
    for (int i = 0; i < 7; ++i) car.gearRatio[i + 1] = Ratio(g[i]);
    car.finalDrive = Ratio(car.setup.finalDrive);
}

// The checks a setup from outside the car's own list goes through.
void ClampOwnSetup(Car& car) {
    CarSetup& st = car.setup;
    ValidateCarSetup(st);
    // Entries 0 and 1 of pitAdjust bound the rear wing, 4 and 5 the front wing. Entries 2 and 6
    // are offsets that CollectAeroParts adds to the angles.
    st.rearWing = Clamp(st.rearWing, car.pitAdjust[0], car.pitAdjust[1]);
    st.frontWing = Clamp(st.frontWing, car.pitAdjust[4], car.pitAdjust[5]);
    uint8_t lock = 0;
    // The cap is the largest lock among the car's built-in setups: with 30 and 35 in the list, a
    // request for 40 becomes 35.
    for (const NamedCarSetup& n : car.setups) lock = std::max(lock, n.setup.steerLock);
    if (st.steerLock > lock) st.steerLock = lock;
    int low, high;
    CarTyreTypeRange(car, low, high);
    for (int axle = 0; axle < 2; ++axle) {
        CarAxleSetup& a = st.axles[axle];
        float rl, rh;
        CarRideHeightRange(car, axle, rl, rh);
        a.rideHeight = Clamp(a.rideHeight, rl, rh);
        a.extra = 0;
        a.tyreType = uint8_t(Clamp<int>(a.tyreType, low, high));
        int pl, ph;
        CarTyrePressureRange(car, axle, pl, ph);
        a.pressureLeft = uint16_t(Clamp<int>(a.pressureLeft, pl, ph));
        a.pressureRight = uint16_t(Clamp<int>(a.pressureRight, pl, ph));
    }
}

void ApplyCaster(Car& car) {
    const CarSetup& b0 = BuiltIn0(car);
    for (int axle = 0; axle < 2; ++axle) {
        CarAxle& a = car.axles[axle];
        // -1 marks an empty wheel slot. AssignWheels fills the slots later, and ApplyDrive decides
        // from them whether the axle is in use.
        a.wheel[0] = a.wheel[1] = -1;
        CarAxleSetup& block = car.setup.axles[axle];
        a.tyreType = block.tyreType;
        int type = a.graphics.style1[0];
        // Only suspension types 0 and 4 use caster; for the others the setup value is cleared.
        if (type != 0 && type != 4) {
            block.caster = 0;
        } else if (axle == 0) {
            block.caster = b0.axles[0].caster;
        } else {
            // On the front axle 0 means not set. The clamp is in tenths of a degree: 1 to 6
            // degrees for type 4, 4 to 24 degrees for type 0.
            if (block.caster == 0) block.caster = b0.axles[1].caster;
            block.caster = type == 4 ? Clamp<uint8_t>(block.caster, 10, 60)
                                     : Clamp<uint8_t>(block.caster, 40, 240);
        }
        // Tenths of a degree to radians: 60 is 6 degrees, about 0.105.
        a.caster = block.caster * Pi / 1800;
    }
    for (uint16_t& w : car.helpWords) w = 0;
}

// Negative rod ends are codes, not point indices, and only set the left or right flag of the car.
// Flags, marks and point radii are cleared first, so applying a setup again does not build on the
// last result.
void PrepareRods(Car& car) {
    car.flags &= ~(CarFlagRods | CarFlagRodsRight | CarFlagRodsLeft);
    for (CarPoint& p : car.points) {
        p.marks &= ~1u;
        p.radius = 0;
    }
    int n = int(car.points.size());
    for (CarRod& r : car.rods) {
        // Must come before the next line clears the mass of rods with a coded end. On a later call
        // such a rod has mass 0 and keeps the radius found the first time.
        if (r.massPerMetre != 0) r.radius = std::sqrt(r.massPerMetre) * 0.01f;
        if (r.first < 0 || r.second < 0) r.massPerMetre = 0;
        for (int i : {int(r.first), int(r.second)}) {
            if (i == -6 || i == -4 || i == -3) car.flags |= CarFlagRods | CarFlagRodsLeft;
            if (i == -5 || i == -2 || i == -1) car.flags |= CarFlagRods | CarFlagRodsRight;
        }
        // Coded or out-of-range ends stop here, before they are used to index the points.
        if (r.first < 0 || r.second < 0 || r.first >= n || r.second >= n) continue;
        for (int i : {int(r.first), int(r.second)}) {
            CarPoint& p = car.points[size_t(i)];
            // A point shared by several rods takes the radius of the thickest.
            p.radius = std::max(p.radius, r.radius);
            if (r.flags & 1) p.marks |= 1;
        }
        if (r.flags & 1) car.flags |= CarFlagRods;
    }
}

void AssignWheels(Car& car) {
    for (size_t i = 0; i < car.wheels.size(); ++i) {
        CarWheelSetup& w = car.wheels[i];
        w.position = w.definition;
        w.axle = w.position.y > 0 ? 1 : 0;
        // A wheel within 1 cm of the centre line has side 0, which later leaves it without arms
        // and without mirrored camber.
        w.side = w.position.x > 0.01f ? 1 : w.position.x < -0.01f ? -1 : 0;
        // A centre wheel takes slot 0. If it is the only wheel, slot 1 stays -1 and the axle does
        // not count as in use.
        car.axles[w.axle].wheel[w.side > 0 ? 1 : 0] = int(i);
        // Gives rear left 0, rear right 1, front left 2 and front right 3, with a centre wheel
        // numbered as left.
        w.index = (w.side > 0 ? 1 : 0) + 2 * w.axle;
        const CarAxleSetup& block = car.setup.axles[w.axle];
        // Setup pressures are in kPa, the wheel's in Pa.
        w.pressure = float(w.side > 0 ? block.pressureRight : block.pressureLeft) * 1000;
    }
}

void ApplyDrive(Car& car) {
    for (int axle = 0; axle < 2; ++axle) {
        CarAxle& a = car.axles[axle];
        CarAxleSetup& block = car.setup.axles[axle];
        a.inUse = a.wheel[0] >= 0 && a.wheel[1] >= 0;
        a.locked = 0;
        if (!a.inUse) continue;
        if (car.flags & CarFlagOpenDiffs)
            block.diffType = 0;
        else if (car.flags & CarFlagSingleLocking)
            block.lockCoast = block.lockPower;
        // Bit 0 of driveByte is the rear axle and bit 1 the front. A locked differential has
        // effect only on a driven axle.
        a.locked = (car.driveByte & (1 << axle)) && block.diffType == 1;
    }
    // Four-wheel drive needs both wheels on both axles; otherwise the car falls back to rear
    // drive.
    if (car.driveByte == 3 && (!car.axles[0].inUse || !car.axles[1].inUse)) car.driveByte = 1;
    if (car.driveByte == 3) {
        // The factors add up to 2, so an even split gives 1 on each axle. With 40 percent to the
        // front they are 1.2 at the rear and 0.8 at the front.
        car.axles[0].torqueFactor = (1 - car.torqueSplit) * 2;
        car.axles[1].torqueFactor = car.torqueSplit * 2;
    } else {
        car.axles[0].torqueFactor = car.axles[1].torqueFactor = 1;
    }
    const CarClassRecord& cls = CarClassRecordOf(car.classId);
    // A forcedDrive of 4 leaves the car's own drive alone.
    if (cls.forcedDrive != 4) car.driveByte = uint8_t(cls.forcedDrive);
    // The part of the engine's power that counts in the speed estimates of ApplyEngineValues and
    // CarFullLoad.
    car.driveFactor = (car.kart || car.classId == ClassBike) ? 0.9f
                      : car.driveByte == 3                   ? 0.8f
                                                             : 0.85f;
    // In 64 bits: any count a definition holds, then into the class's range.
    car.gearCount = int(Clamp<int64_t>(int64_t(car.forwardGears) + 2, cls.minGears, cls.maxGears));
}

void ApplyWheels(Car& car) {
    car.drivenWheels = 0;
    car.steerInertia = SteerInertiaBase;
    for (CarWheelSetup& w : car.wheels) {
        const CarAxle& a = car.axles[w.axle];
        const CarAxleSetup& block = car.setup.axles[w.axle];
        float r = TyreRadius(a.graphics), tw = a.graphics.tyreWidth, r2 = a.graphics.rimRadius;
        // Mass from surface at 12 kg per square metre: two side discs, the tread band and the rim
        // band. Radius 0.3, width 0.2 and rim radius 0.2 give about 14.3 kg.
        w.tyreMass = 12 * 2 * Pi * (r * r + r * tw + r2 * tw);
        w.tyreInertia = w.tyreMass * r * r / 2;
        w.suspensionRef = block.rideHeight;
        w.toe = SetupToeAngle(block.toe);
        // Ride height reduction uses up suspension travel: 0.10 m of travel lowered by 0.03 m
        // leaves 0.07 m. The floor at 0 covers a car lowered by more than its travel.
        w.travelRoom = std::max(0.0f, a.graphics.travel - block.rideHeight);
        w.driven = (car.driveByte & (1 << w.axle)) ? 1 : 0;
        car.drivenWheels += w.driven;
        // Each front wheel adds the inertia of a solid disc, so the total depends on how many
        // front wheels the car has.
        if (w.axle == 1) car.steerInertia += r * r * w.tyreMass * 0.5f;
        for (int k = 0; k < 3; ++k) {
            w.mounts[k] = a.mounts[k];
            // The axle's mounts are given for the right side; the factor mirrors them for the left
            // and puts them at x = 0 for a centre wheel.
            w.mounts[k].x *= w.side;
        }
        int camber = w.side > 0 ? block.camberRight : block.camberLeft;
        // 45 is upright and each step 0.1 degree: 60 is 1.5 degrees, about 0.026 rad.
        w.camber = (float(camber) - 45) * 0.1f * Pi / 180;
    }
    for (int axle = 0; axle < 2; ++axle) {
        CarAxle& a = car.axles[axle];
        const WheelGraphicsDef& g = a.graphics;
        float r = TyreRadius(g), r2 = g.rimRadius;
        a.rimValue = r * 0.02f * g.rimWidth * r2 * 2 * Pi;
        a.airVolume = (r * r - r2 * r2) * Pi * g.tyreWidth;
        float s = car.driverless ? 1.0f : 16.0f;
        a.tyreValue[0] = 2 * Pi * r * g.tyreWidth / 3 / s;
        a.tyreValue[1] = 2 * Pi * r * (r - r2) / s;
    }
    // Atmospheric pressure, about 101 kPa. Setup pressures are above atmospheric, so it is added
    // to get the absolute value: a tyre at 200 kPa holds about 2.97 times the air its volume has
    // at rest. Runs after the axle loop, which sets airVolume.
    const float p0 = 14.7f * 6897.113f;
    for (CarWheelSetup& w : car.wheels)
        w.airMass = (p0 + w.pressure) / p0 * car.axles[w.axle].airVolume * 1.205f;
}

void AxlePositions(Car& car) {
    for (CarAxle& a : car.axles) {
        // Either wheel can stand for the axle. An axle with no wheel keeps the position it had.
        int i = a.wheel[0] >= 0 ? a.wheel[0] : a.wheel[1];
        if (i >= 0) {
            a.lengthwise = car.wheels[size_t(i)].position.y;
            a.height = car.wheels[size_t(i)].position.z;
        }
    }
    // ApplyWheelStates shifts the front wheels by the same amount, so wheelbase and wheel
    // positions agree.
    float offset = (car.flags & CarFlagFrontAxleValue) ? car.frontAxleValue : 0;
    car.wheelbase = car.axles[1].lengthwise - car.axles[0].lengthwise + offset;
}

// Finds the sub-objects of the body that stand for the aerodynamic points
// (kinds 6 to 9), with their positions in car axes.
void CollectAeroParts(Car& car, Object3D& o, Vec3 base) {
    for (Object3D& sub : o.subObjects) {
        // Offsets are relative to the parent, so the recursion carries their sum down the tree.
        Vec3 at = {base.x + FixedToFloat(sub.offset.x), base.y + FixedToFloat(sub.offset.y),
                   base.z + FixedToFloat(sub.offset.z)};
        if (sub.kind >= 6 && sub.kind <= 9) {
            AeroPoint& p = car.aero[sub.kind - 6];
            if (p.liftFactor != 0) {
                const uint8_t* angle = sub.kind == 6 ? &car.setup.rearWing : &car.setup.frontWing;
                int adjust = sub.kind == 6 ? car.pitAdjust[2] : car.pitAdjust[6];
                p.position = {0, at.y, at.z};
                sub.offset.x = 0;
                if (sub.kind <= 7) {
                    float a = float(*angle + adjust) * Pi / 180;
                    p.angle = a;
                    // The factors are the values at 30 degrees, where both brackets come to 1.0:
                    // 0.866 * 1.03923 + 0.1 for lift and 0.5 * 1.8 + 0.1 for drag. At 0 degrees a
                    // tenth of each remains.
                    p.lift = (std::sin(2 * a) * 1.03923f + 0.1f) * p.liftFactor;
                    p.drag = ((1 - std::cos(2 * a)) * 1.8f + 0.1f) * p.dragFactor;
                    p.slipstream = sub.kind == 6 ? 0.3f : 0.7f;
                    if (car.flags & CarFlagWingSlip) p.flags |= sub.kind == 6 ? 4 : 2;
                } else {
                    if (sub.kind == 8) {
                        // Placed 40 percent of the wheelbase ahead of the rear axle, whatever the
                        // model says, so AxlePositions must have run. The drawn part is moved
                        // along, relative to its parent.
                        p.position.y = car.axles[0].lengthwise + 0.4f * car.wheelbase;
                        sub.offset.y = ToFixed(double(p.position.y) - base.y);
                    }
                    p.slipstream = 0.5f;
                }
                p.flags |= 1;
            }
        }
        CollectAeroParts(car, sub, at);
    }
}

void ApplyAero(Car& car) {
    // Start from the plain factors with the in-use bit clear, so nothing from an earlier setup
    // remains. Only the points of kinds 6 and 7 then get angle-dependent values.
    for (AeroPoint& p : car.aero) {
        p.flags = 0;
        p.angle = p.slipstream = 0;
        p.position = {0, 0, 0};
        p.lift = p.liftFactor;
        p.drag = p.dragFactor;
    }
    CollectAeroParts(car, car.bodyObject, {0, 0, 0});
    if (car.openRoof && (car.flags & CarFlagRoofDrag)) car.aero[3].drag += 0.05f;
    AeroPoint& body = car.aero[3];
    // When no sub-object claimed the body point, it acts at the centre of mass, so its drag and
    // lift still enter the sums.
    if (!(body.flags & 1)) {
        body.flags |= 1;
        body.position = {0, car.massModel.centre.y, car.massModel.centre.z};
        body.slipstream = 0.5f;
    }
    // Two pairs of sums over the points in use: the first follows the wing angles and sets the top
    // speed, the second uses the bare factors. CarFullLoad reads the second, so the brake and
    // spring ranges do not move with the wings.
    car.aeroDrag = car.aeroLift = car.aeroDragFactors = car.aeroLiftFactors = 0;
    for (const AeroPoint& p : car.aero) {
        if (!(p.flags & 1)) continue;
        car.aeroDrag += p.drag;
        car.aeroLift += p.lift;
        car.aeroDragFactors += p.dragFactor;
        car.aeroLiftFactors += p.liftFactor;
    }
}

void ApplyBodyValues(Car& car) {
    float mass = car.massModel.mass;
    // Steering is scaled by mass around 1000 kg. At 4000 kg k is 0.5, which doubles spring and
    // damping and halves the gain. A mass of 0 counts as k = 1.
    float k = mass > 0 ? std::sqrt(1000 / mass) : 1;
    car.steerSpring = 20000 / k;
    car.steerDamping = 200 / k;
    car.steerGain = k;
    for (CarWheelSetup& w : car.wheels) {
        // The share of the weight on the wheel's axle: with a 2.5 m wheelbase and the front axle
        // 1.5 m ahead of the centre of mass, 0.4 in front and 0.6 behind. The two damage limits
        // are 3 and 6 times that load.
        float f = car.wheelbase != 0
                      ? 1 - std::fabs(w.position.y - car.massModel.centre.y) / car.wheelbase
                      : 0;
        w.loadLimit[0] = f * mass * 9.81f * 3;
        w.loadLimit[1] = f * mass * 9.81f * 6;
    }
    car.lowestContact = car.enginePos.z;
    car.radius = 0;
    car.resistance[0] = mass * 300;
    car.resistance[1] = mass * 15;
    car.bodyHalfWidth = 0;
    for (const Vec3& p : car.hull.points) {
        car.bodyHalfWidth = std::max(car.bodyHalfWidth, std::fabs(p.x));
        // The distance of the farthest hull point from the car's origin; CheckResetPosition uses
        // it with bodyHalfWidth to keep cars apart and on the road.
        car.radius = std::max(car.radius, std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z));
        car.lowestContact = std::min(car.lowestContact, p.z);
    }
    float drop = -1e9f;
    for (const CarAxle& a : car.axles)
        drop = std::max(drop, a.graphics.travel - TyreRadius(a.graphics));
    car.rideReference = car.massModel.centre.z - drop;
}

void ApplyBrakesAndSuspension(Car& car) {
    CarSetup& st = car.setup;
    // Without front brakes all the torque goes to the rear. This and the torque clamp must precede
    // ApplyBrakeBalance, which spreads the values over the wheels.
    if (!CarClassRecordOf(car.classId).frontBrakes) st.brakeBalance = 0;
    float bl, bh;
    CarBrakeTorqueRange(car, bl, bh);
    st.brakeTorque = Clamp(st.brakeTorque, bl, bh);
    ApplyBrakeBalance(car);
    CarSuspensionLimits lim = CarSuspensionRanges(car);
    for (int axle = 0; axle < 2; ++axle) {
        CarAxleSetup& b = st.axles[axle];
        b.spring = Clamp(b.spring, lim.springLow, lim.springHigh);
        b.bump = Clamp(b.bump, lim.damperLow, lim.damperHigh);
        b.rebound = Clamp(b.rebound, lim.damperLow, lim.damperHigh);
        // Taken from the rebound already clamped, so on these cars bump may lie below the lower
        // damper limit.
        if (car.flags & CarFlagHalfBump) b.bump = b.rebound / 2;
        uint32_t noRoll = axle == 0 ? CarFlagNoRearAntiRoll : CarFlagNoFrontAntiRoll;
        b.antiRoll = (car.flags & noRoll) ? 0 : Clamp(b.antiRoll, 0.0f, lim.antiRollHigh);
    }
    for (CarWheelSetup& w : car.wheels) {
        const CarAxleSetup& b = st.axles[w.axle];
        // State 3 is a broken suspension: the wheel gets no rates, while the setup keeps its
        // values.
        bool broken = w.state == 3;
        w.spring = broken ? 0 : b.spring;
        w.bump = broken ? 0 : b.bump;
        w.rebound = broken ? 0 : b.rebound;
    }
}

// The tyre values of each axle that the simulated wheels read.
void ApplyAxleTyres(Car& car) {
    // Needs the volume and mass factors from ApplyWheels, and must run before ApplyWheelStates,
    // which takes radius and offset from these records.
    for (CarAxle& a : car.axles) {
        const WheelGraphicsDef& g = a.graphics;
        WheelTyre& t = a.tyre;
        t.radius = TyreRadius(g);
        t.rimRadius = g.rimRadius;
        t.rimWidth = g.rimWidth;
        t.type = std::clamp(a.tyreType, 0, 7);
        t.rimVolumeFactor = a.rimValue;
        t.treadMassFactor = a.tyreValue[0];
        t.sidewallMassFactor = a.tyreValue[1];
        t.sideOffset = g.meshOffset;
        t.treadWidth = g.tyreWidth;
        t.profileRadius = g.profileRadius > 0 ? g.profileRadius : t.radius;
        t.stiffnessFactor = TyreStiffnessFactor(t.type, g.tyreWidth);
        t.patchFactor = TyrePatchFactor(g.patchFactor, g.tyreWidth, t.radius);
        t.contactDamping = g.contactDamping;
    }
}

// The lengths of the arms of a wheel with arm suspension (types 3 and 4),
// from the axle's mount points: mount 1 the top of the strut or the upper
// arm's inner pivot, mount 2 the lower arm's inner pivot.
void ArmGeometry(CarWheel& s, CarAxle& a, const CarWheelSetup& w) {
    float side = float(w.side);
    Vec3 top = {FixedToFloat(w.mounts[0].x), FixedToFloat(w.mounts[0].y),
                FixedToFloat(w.mounts[0].z)};
    Vec3 low = {FixedToFloat(w.mounts[1].x), FixedToFloat(w.mounts[1].y),
                FixedToFloat(w.mounts[1].z)};
    WheelTyre& t = a.tyre;
    // Half the vertical distance between the mounts, at least 5 cm, so that the upright keeps a
    // length even with both mounts at one height.
    float halfHeight = std::max(0.05f, (top.z - low.z) * 0.5f);
    Vec3 lowerEnd = {s.position.x - side * t.sideOffset, s.position.y, s.position.z - halfHeight};
    float dx = lowerEnd.x - low.x, dz = lowerEnd.z - low.z;
    t.uprightHalfHeight = halfHeight;
    t.uprightAngle = 0;
    t.lowerArmLength = std::sqrt(dx * dx + dz * dz);
    s.lowerPivot[0] = low.x;
    s.lowerPivot[1] = low.z;
    // Multiplying by side measures the angle outwards, so mirrored left and right arms get the
    // same value.
    s.baseArmAngle = std::atan2(dz, dx * side);
    s.upperPivot[0] = top.x;
    s.upperPivot[1] = top.z;
    s.topMount = top;
    float ux = lowerEnd.x - top.x;
    // The upper end of the upright is two half heights above the lower end; the upper arm runs
    // from there to the top mount.
    float uz = lowerEnd.z + 2 * halfHeight - top.z;
    t.upperArmLength = std::sqrt(ux * ux + uz * uz);
    s.geometryDirection[0] = 0;
    s.geometryDirection[1] = 1;
    s.instantCentreOffset = {};
}

// The simulated wheels from the definition's wheels and the setup: positions,
// rates and geometry follow the setup; a wheel record made here is new and
// gets new tyres, one already there keeps its running state.
void ApplyWheelStates(Car& car) {
    // True on the first call and whenever the number of wheels changes. Otherwise the records
    // stay, and only what follows from the setup is overwritten.
    bool fresh = car.wheelStates.size() != car.wheels.size();
    if (fresh) car.wheelStates.assign(car.wheels.size(), CarWheel{});
    const float unsprungShare =
        car.wheels.empty() ? 0 : car.massModel.unsprungMass / float(car.wheels.size());
    for (size_t i = 0; i < car.wheels.size(); ++i) {
        const CarWheelSetup& w = car.wheels[i];
        CarWheel& s = car.wheelStates[i];
        CarAxle& a = car.axles[w.axle];
        const WheelGraphicsDef& g = a.graphics;
        if (fresh) InitWheel(s);
        float side = float(w.side), axleSign = w.side == 0 ? 1.0f : side;
        float r = a.tyre.radius;
        // The tyre leans by its camber about its contact patch, which stays
        // on the definition's track.
        Vec3 at = w.position;
        if (w.side != 0) at.x = side * (std::fabs(at.x) + r * std::sin(w.camber));
        if (w.axle == 1 && (car.flags & CarFlagFrontAxleValue)) at.y += car.frontAxleValue;
        s.definitionPosition = at;
        s.position = at;
        s.axleIndex = w.axle;
        s.sideSign = side;
        s.suspensionType = uint8_t(std::min<int>(g.style1[0], 5));
        s.mountHeight = at.z + w.suspensionRef;
        s.springRate = w.spring;
        s.bumpRate = w.bump;
        s.reboundRate = w.rebound;
        s.rotationalInertia = w.tyreInertia;
        s.travelLimit = w.travelRoom;
        s.unsprungMass = w.tyreMass + unsprungShare;
        s.coldPressure = w.pressure;
        s.gasMass = w.airMass;
        s.damageLimit1 = w.loadLimit[0];
        s.damageLimit2 = w.loadLimit[1];
        s.damageRate1 = 0.06f;
        s.damageRate2 = 1.2f;
        // The axle direction points to the car's left on both sides (the
        // camber lean mirrored): every wheel rolling forwards then turns with
        // a positive angular speed, the direction in which the drivetrain
        // drives and sums the wheels of both sides.
        s.planeDirection = {-std::cos(w.camber), 0, axleSign * std::sin(w.camber)};
        s.centreOffset = {0, 0, -r}; // the tread's middle hangs a radius below the hub
        s.suspensionAxis = {0, 0, 1};
        // Inclination leans the axis sideways, mirrored by side, and caster leans it along the
        // car. With z fixed at 1 the vector cannot be zero, so the division below is defined.
        Vec3 axis = {-side * std::tan(g.inclination), -std::tan(a.caster), 1};
        s.steeringAxis = axis * (1.0f / std::sqrt(Dot(axis, axis)));
        bool arms = (s.suspensionType == 3 || s.suspensionType == 4) && w.side != 0;
        if (arms)
            ArmGeometry(s, a, w);
        else if (s.suspensionType == 3 || s.suspensionType == 4)
            s.suspensionType = 1; // a wheel on the centre line slides
        // A wheel broken earlier is broken again here, so applying a setup does not repair it.
        if (w.state == 3) BreakSuspension(s);
        SuspensionGeometry(s, a.tyre);
        // Only new records get starting temperatures; tyres already running keep their heat.
        if (fresh) InitTyreTemperatures(s, a.tyre, car.driverless != 0);
    }
}

void ApplyEngineValues(Car& car) {
    float sign = (car.flags & CarFlagEngineSpin) ? 1.0f : -1.0f;
    // The engine spins about the car's x axis when transverse, otherwise about y; the flag gives
    // the direction.
    bool transverse = car.flags & CarFlagTransverse;
    car.engineSpin[0] = transverse ? sign : 0;
    car.engineSpin[1] = transverse ? 0 : sign;
    car.engineSpin[2] = 0;
    // Drag power grows with the cube of speed, hence the cube root: 600 kW at factor 0.85 and drag
    // 1.0 gives about 80 m/s. The cap of 200 also covers a car without drag.
    car.topSpeed =
        car.aeroDrag > 0
            ? std::min(200.0f,
                       std::pow(car.engine.maxPower * car.driveFactor / car.aeroDrag, 0.333333f))
            : 200.0f;
    float front = TyreRadius(car.axles[1].graphics);
    car.tyreRatio = front > 0 ? TyreRadius(car.axles[0].graphics) / front : 1;
}

} // namespace

void CarTyreTypeRange(const Car& car, int& lowest, int& highest) {
    switch (car.classId) {
    case ClassBike:
        lowest = 0, highest = 7;
        return;
    case ClassTouring:
        lowest = 4, highest = 7;
        return;
    case ClassSaloon:
        lowest = 5, highest = 7;
        return;
    case ClassBuggy:
        lowest = 6, highest = 7;
        return;
    case ClassGT:
        lowest = 1, highest = 3;
        return;
    default:
        break;
    }
    // The remaining classes go by the rear tyre of the first built-in setup: type 2 or higher
    // allows 1..3, type 0 or 1 allows 0..2.
    int t = BuiltIn0(car).axles[0].tyreType;
    lowest = t >= 2 ? 1 : 0;
    highest = t >= 2 ? 3 : 2;
}

void CarTyrePressureRange(const Car& car, int axle, int& lowest, int& highest) {
    // The built-in left pressure sets the range for both sides: 200 kPa allows 100 to 300.
    float p = BuiltIn0(car).axles[axle].pressureLeft;
    lowest = int(std::lround(0.5f * p));
    highest = int(std::lround(1.5f * p));
}

void CarRideHeightRange(const Car& car, int axle, float& lowest, float& highest) {
    float d = BuiltIn0(car).axles[axle].rideHeight;
    // The range is symmetric about the built-in value and at most 8 cm either way. Built-in 0.02
    // with lowestRide 0.07 gives -0.03 to 0.07.
    float c = std::min(std::fabs(car.axles[axle].graphics.lowestRide - d), 0.08f);
    lowest = d - c;
    highest = d + c;
}

// The car's load on the road with every seat taken, at 70 kg a person, and at its estimated top
// speed. Gravity is negative, hence the minus sign. 1000 kg empty with two seats and no lift gives
// about 11183 N; a negative lift factor adds to it.
float CarFullLoad(const Car& car) {
    int n = (car.flags & CarFlagRearSeats) ? 5 : 2;
    float g = CurrentWorld ? CurrentWorld->gravity : -9.81f;
    float v =
        car.aeroDragFactors > 0
            ? std::pow(std::max(0.0f, car.driveFactor * car.engine.maxPower / car.aeroDragFactors),
                       0.333333f)
            : 0;
    return -((car.massModel.emptyMass + 70.0f * n) * g + v * v * car.aeroLiftFactors);
}

void CarBrakeTorqueRange(const Car& car, float& lowest, float& highest) {
    // From a load of 11183 N and a front tyre radius of 0.3 m the highest torque is about 1375 N
    // m, and the lowest about 330.
    highest = CarFullLoad(car) * TyreRadius(car.axles[1].graphics) * 0.41f;
    lowest = highest * 0.24f;
}

CarSuspensionLimits CarSuspensionRanges(const Car& car) {
    // Rounds up to the next multiple, also from an exact one: 20000 in steps of 10000 gives 30000.
    // A load of 11183 N thus allows springs from 13000 to 130000.
    auto next = [](float a, float b) { return b * (std::floor(a / b) + 1); };
    float load = CarFullLoad(car);
    CarSuspensionLimits l;
    l.springHigh = next(11 * load, 10000);
    l.damperHigh = next(1.1f * load, 1000);
    l.springLow = l.springHigh / 10;
    l.damperLow = l.damperHigh / 10;
    l.antiRollHigh = l.springHigh;
    return l;
}

void ApplyBrakeBalance(Car& car) {
    float b = car.setup.brakeBalance * 0.01f, t = car.setup.brakeTorque;
    // Doubled so that the front and rear values average the set torque: 1000 at 60 percent gives
    // 1200 per front wheel and 800 per rear wheel.
    car.brakeFront = b * t * 2;
    car.brakeRear = (1 - b) * t * 2;
    for (CarWheelSetup& w : car.wheels)
        w.brakeTorque = w.axle == 1 ? car.brakeFront : car.brakeRear;
}

void CarMarkAxleTyresChanged(Car& car, int axle) {
    for (CarWheelSetup& w : car.wheels)
        if (w.axle == axle) w.newTyres = 1;
}

void ApplyCarHandicaps(Car& car) {
    CarSetup& st = car.setup;
    CarEffectiveMass& e = car.effective;
    const CarMass& mm = car.massModel;
    // A fifth of the empty mass to the nearest 10 kg, then capped at 200: 740 kg allows 150 kg.
    // The limit applies to the driver's choice, not to the host's minimum below.
    float tenths = std::round(mm.emptyMass * 0.02f) * 10;
    int limit = tenths >= 200 ? 200 : tenths > 0 ? int(tenths) : 0;
    if (st.addedMass > limit) st.addedMass = uint8_t(limit);
    int row = CarIndexFromShort(car.carCode);
    int hostMass = row >= 0 ? HostMinimumHandicaps[row][0] : 0;
    int hostIntake = row >= 0 ? HostMinimumHandicaps[row][1] : 0;
    int t = std::max<int>(st.addedMass, hostMass);
    // The mass values are recomputed only when the load or its place changes, so repeated calls
    // cost little.
    if (t != e.appliedMass || st.massPosition != e.appliedPosition) {
        e.appliedMass = t;
        e.appliedPosition = st.massPosition;
        // 0 puts the load at the rear axle, 100 at the front, on the line between the axle
        // heights.
        float p = st.massPosition / 100.0f;
        const CarAxle &rear = car.axles[0], &front = car.axles[1];
        Vec3 P = {0, rear.lengthwise + p * (front.lengthwise - rear.lengthwise),
                  rear.height + p * (front.height - rear.height)};
        float m = float(t);
        auto blend = [&](float base, const Vec3& c) {
            return Vec3{(base * c.x + m * P.x) / (base + m), (base * c.y + m * P.y) / (base + m),
                        (base * c.z + m * P.z) / (base + m)};
        };
        // Starts from massModel each time, never from the previous result, so added masses do not
        // pile up.
        e.mass = mm.mass + m;
        e.centre = e.mass > 0 ? blend(mm.mass, mm.centre) : mm.centre;
        e.sprungMass = mm.sprungMass + m;
        e.sprungCentre = e.sprungMass > 0 ? blend(mm.sprungMass, mm.sprungCentre) : mm.sprungCentre;
        std::copy(std::begin(mm.inertia), std::end(mm.inertia), e.inertia);
        // The load is a point on the centre line; with x = 0 only the y and z terms are left.
        e.inertia[0] += m * (P.y * P.y + P.z * P.z);
        e.inertia[4] += m * P.z * P.z;
        e.inertia[8] += m * P.y * P.y;
        e.inertia[5] += m * P.y * P.z;
        e.inertia[7] += m * P.y * P.z;
    }
    int r = std::max<int>(st.intakeRestriction, hostIntake);
    if (r != e.appliedRestriction) {
        // The restriction cuts the engine's power (and its maximum power
        // value) to the rest; the engine file's values stay as they are.
        e.appliedRestriction = r;
        EngineFromClass(car.engine, car.classId, 1 - float(r) * 0.01f);
    }
}

uint32_t CarDashLightFlags(const Car& car) {
    bool accessory = CarHasAccessoryControls(car);
    uint16_t dashFlags = 0;
    // Other dash kinds leave dashFlags at 0, which still sets bit 8 below.
    if (car.dashKind >= 1 && car.dashKind <= 3)
        dashFlags = uint16_t(car.dash[0] | car.dash[1] << 8);
    uint32_t f = 0;
    if (car.flags & CarFlagShiftLight) f |= 1u << 0;
    if (accessory) f |= 1u << 1;
    f |= 1u << 2;
    if (car.flags & CarFlagPitLimiter) f |= 1u << 3;
    if (car.tractionControl) f |= 1u << 4;
    if (accessory && (dashFlags & 2)) f |= (1u << 5) | (1u << 6);
    if (accessory && !(dashFlags & 2)) f |= 1u << 7;
    if (!(dashFlags & 0x200)) f |= 1u << 8;
    f |= 1u << 9;
    if (car.flags2 & CarFlag2Abs) f |= 1u << 10;
    return f;
}

void ApplyCarSetup(Car& car, int keepMass) {
    // -1 matches no real value, so ApplyCarHandicaps at the end recomputes everything. It has to,
    // because the engine is reloaded at full power on the way.
    car.effective.appliedMass = car.effective.appliedPosition = -1;
    car.effective.appliedRestriction = -1;
    ApplyGears(car);
    CarSetup& st = car.setup;
    // The length 12 reaches past the end of the literal, so the whole name must match, in any
    // case. A variant number beyond the list counts as closed.
    car.openRoof = st.bodyVariant < car.variants.size() &&
                   strncasecmp(car.variants[st.bodyVariant].name, "OPEN ROOF", 12) == 0;
    car.kart = CarClassRecordOf(car.classId).kart;
    // Karts get a locked rear axle with zero toe and upright wheels, whatever the setup says; 9
    // and 45 are the zero points of those bytes.
    if (car.kart) {
        CarAxleSetup& rear = st.axles[0];
        rear.diffType = 1;
        rear.toe = 9;
        rear.camberLeft = rear.camberRight = 45;
    }
    // Nothing below reads a setup value beyond what any vehicle could have
    // (the mass model reads the springs before the car's own ranges hold
    // them).
    ClampCarSetupToLimits(st);
    if (car.setupIndex == -1) ClampOwnSetup(car);
    // The anti-lock brakes and traction control work when the car has them
    // and the setup has them on; the driver's aid toggles switch them later.
    car.driver.absFitted = (car.flags2 & CarFlag2Abs) && (st.flags & SetupAbs) ? 1 : 0;
    car.tcOff = car.tractionControl && !(st.flags & SetupTractionControl) ? 1 : 0;
    CarSuspensionMountPoints(car);
    car.torqueSplit = st.frontSplit * 0.01f;
    ApplyCaster(car);
    // Must precede PrepareRods and ApplyWheels, so that the rear masses and volumes come from the
    // copied sizes.
    if (car.flags & CarFlagSameWheels) {
        WheelGraphicsDef& rear = car.axles[0].graphics;
        const WheelGraphicsDef& front = car.axles[1].graphics;
        rear.tyreWidth = front.tyreWidth;
        rear.aspect = front.aspect;
        rear.rimRadius = front.rimRadius;
        rear.rimWidth = front.rimWidth;
        std::copy(std::begin(front.style1), std::end(front.style1), rear.style1);
        std::copy(std::begin(front.style2), std::end(front.style2), rear.style2);
    }
    if (!keepMass) PrepareRods(car);
    EngineFromClass(car.engine, car.classId);
    AssignWheels(car);
    ApplyDrive(car);
    ApplyWheels(car);
    AxlePositions(car);
    // keepMass leaves the rods, the mass model and the built body as they are. Otherwise the mass
    // is needed here, since the aerodynamics and body values below read its centre and total.
    if (!keepMass) {
        ComputeCarMass(car, 1);
        ComputeCarMass(car, 2);
    }
    ApplyAero(car);
    ApplyBodyValues(car);
    ApplyBrakesAndSuspension(car);
    ApplyEngineValues(car);
    ApplyAxleTyres(car);
    ApplyWheelStates(car);
    // Runs after the axle positions and the engine values, so topSpeed is that of the unrestricted
    // engine.
    ApplyCarHandicaps(car);
    if (!keepMass) CarBuildBody(car);
    car.dashLights = CarDashLightFlags(car);
}
