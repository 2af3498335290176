/*
 * Runs the 10 ms world step over a set of active bodies and keeps that set's membership. A step
 * first sorts sleeping cars into still resting and woken, prepares each member so that predicted
 * positions exist, and lets solid members pull nearby resting bodies in. Collision passes come
 * next, then the motion of the members, so forces see this step's contacts. The sweep at the end
 * drops whatever is not awake, which is why a body pulled in stays only if it is awake by then.
 * The set borrows its bodies and never frees them.
 */
#include "vehicle/physics_set.h"

#include "core/base/ui_hooks.h"
#include "vehicle/collision.h"
#include "vehicle/physics_track.h"
#include "world/track_object.h"

#include <cmath>
#include <cstdlib>

PhysicsSet* ActivePhysicsSet = nullptr;
PhysicsCar* ProcessedCar = nullptr;
bool PhysicsCatchUp = false;
WorldStepServices WorldStepOutput;

namespace {

constexpr float StepSeconds = 0.01f;
constexpr int MaxRestingCars = 128;
constexpr int MaxNearbyBodies = 128;
constexpr int RestorePeriods = 8;

// Rebuilt in each world step; entries from count on are unset. Removal shifts the rest down, so
// the cars keep their scene order.
struct RestingList {
    int count = 0;
    PhysicsCar* cars[MaxRestingCars];

    void RemoveAt(int i) {
        for (int j = i + 1; j < count; ++j) cars[j - 1] = cars[j];
        --count;
    }
};

// Subtracts in 64 bits before converting: positions at -20000 m and 20000 m are 40000 m apart,
// which a 32-bit 16.16 difference cannot hold.
Vec3 Offset(const FixedVector& from, const FixedVector& to) {
    return {FixedToFloat(int64_t(to.x) - from.x), FixedToFloat(int64_t(to.y) - from.y),
            FixedToFloat(int64_t(to.z) - from.z)};
}

bool CarStaysAtRest(const PhysicsCar& car) {
    // Speeds must be exactly zero, while the control sum may drift: with 1000 stored at rest, 1511
    // still rests and 1512 wakes the car.
    return car.IgnitionRequest() == 0 && car.speed == 0 && car.engineSpeed == 0 &&
           std::abs(int64_t(car.ControlActivity()) - car.restActivity) < 512;
}

void MarkAwake(PhysicsCar& car) {
    car.awake = 1;
    car.atRestSteps = 0;
}

// The car is marked only after the set has accepted it; a refused one keeps awake at 0, so the
// next step's scan considers it again.
bool WakeCar(PhysicsSet& set, PhysicsCar& car) {
    if (!PhysicsSetAdd(set, &car)) return false;
    MarkAwake(car);
    return true;
}

// Adds b to the set when it is within reach of the active body a.
bool PairWake(PhysicsSet& set, const PhysicsObject& a, PhysicsObject& b) {
    // The radius test comes first, so the overlap tests run only for pairs already close enough.
    if (!PairInReach(a, b) || !ObjectsOverlap(a, b) || !ObjectsOverlap(b, a)) return false;
    return PhysicsSetAdd(set, &b);
}

// Moves the last member into slot i, so member order changes and a caller that loops must look at
// slot i again.
void RemoveAt(PhysicsSet& set, int i) {
    set.members[i] = set.members[--set.count];
    set.members[set.count] = nullptr;
}

// The wake of every other car speeds up the air at c's air points.
void Slipstream(PhysicsCar& c) {
    const PhysicsScene& scene = CurrentPhysicsScene;
    for (int i = 0; i < scene.carCount; ++i) {
        const PhysicsCar* m = scene.cars[i];
        if (!m || m == &c || !m->solid || !(std::fabs(m->airDirection.z) < 0.5f)) continue;
        Vec3 d = Offset(m->predictedPosition, c.predictedPosition);
        Vec3 u = m->airDirection;
        float s = Dot(d, u);
        float w = std::fabs(d.x * u.y - d.y * u.x);
        // Also guards the divisions below: a positive s implies farLimit above 0, s at or below 0
        // implies a negative nearLimit, and halfWidth must exceed w. A car whose limits are all 0
        // never passes.
        if (!(m->nearLimit < s && s < m->farLimit && w < m->halfWidth)) continue;
        float v = s > 0 ? s / m->farLimit : s / m->nearLimit;
        float side = w / m->halfWidth;
        // Strength falls off as an ellipse: halfway to farLimit and halfway to the side gives b =
        // 0.25 + 0.25 = 0.5, so half of wakeStrength remains.
        float b = side * side + v * v;
        if (!(b < 1)) continue;
        float strength = (1 - b) * m->wakeStrength;
        for (int k = 0; k < 4; ++k) {
            SlipstreamPoint& p = c.airPoints[k];
            if (!(p.flags & 1)) continue;
            float a = strength * p.factor;
            p.airVelocity = p.airVelocity + m->velocity * a;
            if (k == 3) c.slipstreamAddOn += a;
        }
    }
}

// Knocked objects: counted while displaced, taken out of play after eight
// periods, rebuilt at their placed position once nothing is near.
void RestoreKnockedObjects(PhysicsSet& set, const RestingList& resting) {
    PhysicsTrack* track = CurrentPhysicsScene.track;
    if (!track) return;
    int movable = track->MovableCount();
    for (int i = 0; i < movable; ++i) {
        PhysicsObject* body = track->MovableBody(i);
        if (!body || !body->owner || !body->owner->displaced) continue;
        ModelTrackObject* object = body->owner;
        if (!object->restorable) {
            // The eighth pass takes the body out of play, and the continue below leaves the
            // rebuild to a later pass at the earliest.
            if (++body->knockPeriods < RestorePeriods) continue;
            object->restorable = 1;
            for (int m = 0; m < set.count; ++m)
                if (set.members[m] == body) RemoveAt(set, m);
            if (!body->awake) track->UnlinkResting(*body);
            continue;
        }
        // Whole metres only: a radius of 1.7 counts as 1, and one below 1 as 0.
        float reach = std::trunc(body->radius);
        bool near = false;
        for (int m = 0; m < set.count && !near; ++m)
            near = ObjectInRange(*set.members[m], object->x, object->y, reach);
        for (int r = 0; r < resting.count && !near; ++r)
            near = ObjectInRange(*resting.cars[r], object->x, object->y, reach);
        if (near) continue;
        PhysicsSetRemove(set, body);
        track->RebuildMovable(i);
        object->displaced = 0;
        object->restorable = 0;
    }
}

} // namespace

void SetActivePhysicsSet(PhysicsSet* set) {
    ActivePhysicsSet = set;
}

void ClearActivePhysicsSet() {
    ActivePhysicsSet = nullptr;
}

void EmptyActivePhysicsSet() {
    if (ActivePhysicsSet) PhysicsSetInit(*ActivePhysicsSet);
}

void PhysicsSetInit(PhysicsSet& set) {
    set = PhysicsSet{};
}

void PhysicsSetFillCars(PhysicsSet& set) {
    set.warningArmed = 1;
    set.count = 0;
    const PhysicsScene& scene = CurrentPhysicsScene;
    for (int i = 0; i < scene.carCount; ++i)
        if (scene.cars[i]) PhysicsSetPush(set, scene.cars[i]);
}

bool PhysicsSetPush(PhysicsSet& set, PhysicsObject* body) {
    if (set.count >= MaxPhysicsMembers) return false;
    set.members[set.count++] = body;
    return true;
}

bool PhysicsSetRemove(PhysicsSet& set, PhysicsObject* body) {
    for (int i = 0; i < set.count; ++i) {
        if (set.members[i] != body) continue;
        // Shifts instead of swapping, so the remaining members keep their order.
        for (int j = i + 1; j < set.count; ++j) set.members[j - 1] = set.members[j];
        set.members[--set.count] = nullptr;
        return true;
    }
    return false;
}

bool PhysicsSetAdd(PhysicsSet& set, PhysicsObject* body) {
    for (int i = 0; i < set.count; ++i)
        if (set.members[i] == body) return false;
    if (PhysicsSetPush(set, body)) {
        // A late joiner missed the step's common preparation, so it gets its predicted pose here,
        // before the collision passes.
        body->PrepareStep(StepSeconds);
        return true;
    }
    if (set.warningArmed) {
        UiMessageError("Too many physics objects");
        set.warningArmed = 0;
    }
    return false;
}

bool PairInReach(const PhysicsObject& a, const PhysicsObject& b) {
    Vec3 d = Offset(a.predictedPosition, b.predictedPosition);
    float reach = a.radius + b.radius;
    return reach * reach > Dot(d, d);
}

bool PhysicsSetIsClear(const PhysicsSet& set, const PhysicsObject& body) {
    for (int i = 0; i < set.count; ++i) {
        const PhysicsObject* other = set.members[i];
        // The body itself may be a member, and sleeping members do not block.
        if (other == &body || !other->awake) continue;
        if (PairInReach(body, *other) && ObjectsOverlap(body, *other) &&
            ObjectsOverlap(*other, body))
            return false;
    }
    return true;
}

bool ObjectInRange(const PhysicsObject& body, int32_t x, int32_t y, float r) {
    float dx = FixedToFloat(int64_t(x) - body.position.x);
    float dy = FixedToFloat(int64_t(y) - body.position.y);
    float d2 = dx * dx + dy * dy;
    // Beyond 80 m on the ground the answer is no, whatever the speed. Within 1 m it is yes, which
    // also keeps the division by d away from zero.
    if (d2 > 6400) return false;
    if (d2 < 1) return true;
    float d = std::sqrt(d2);
    float closing = std::max(0.0f, (body.velocity.x * dx + body.velocity.y * dy) / d);
    // With d = 12, radius 2, r = 1 and a closing speed of 10 m/s the result is -1, so in range; a
    // body moving away adds nothing.
    return d - body.radius - r - closing < 0;
}

void PhysicsWorldStep(PhysicsSet& set, int last) {
    PhysicsScene& scene = CurrentPhysicsScene;
    RestingList resting;
    for (int i = 0; i < scene.carCount; ++i) {
        PhysicsCar* car = scene.cars[i];
        if (!car || car->awake) continue;
        if (CarStaysAtRest(*car)) {
            if (resting.count < MaxRestingCars) resting.cars[resting.count++] = car;
        } else {
            WakeCar(set, *car);
        }
    }

    for (int i = 0; i < set.count; ++i) set.members[i]->PrepareStep(StepSeconds);

    // Fixed before the loop, so bodies added here wake no others in this step; a chain of resting
    // bodies wakes link by link over later steps.
    int present = set.count;
    for (int i = 0; i < present; ++i) {
        PhysicsObject& a = *set.members[i];
        if (!a.solid) continue;
        if (scene.track) {
            PhysicsObject* nearby[MaxNearbyBodies];
            int n = scene.track->CollectRestingBodies(a.predictedPosition.x, a.predictedPosition.y,
                                                      ToFixed(a.radius), nearby, MaxNearbyBodies);
            for (int k = 0; k < n; ++k) PairWake(set, a, *nearby[k]);
        }
        for (int r = 0; r < resting.count;) {
            PhysicsCar& car = *resting.cars[r];
            if (PairWake(set, a, car)) {
                MarkAwake(car);
                resting.RemoveAt(r);
            } else {
                ++r;
            }
        }
    }

    // Re-arming well below the limit of 80 keeps a set that hovers around full from repeating the
    // message.
    if (set.count < 33) set.warningArmed = 1;

    for (int i = 0; i < set.count; ++i) {
        PhysicsObject& body = *set.members[i];
        if (!body.collides) continue;
        // Kind 1 is what makes the cast valid. The pointer is set for this car's pass alone and is
        // null again before the next body.
        if (body.Kind() == 1) ProcessedCar = static_cast<PhysicsCar*>(&body);
        CollisionPass(body, StepSeconds);
        ProcessedCar = nullptr;
    }

    float gravity = scene.track ? scene.track->Gravity() : -9.81f;
    for (int i = 0; i < set.count; ++i) {
        PhysicsObject& body = *set.members[i];
        if (body.Kind() != 1) {
            body.Step(StepSeconds, gravity);
            continue;
        }
        PhysicsCar& car = static_cast<PhysicsCar&>(body);
        // Must precede the car's own step, which is to find this step's wake already added to its
        // air points.
        Slipstream(car);
        car.Step(StepSeconds, gravity);
        ++car.stepCounter;
        if (scene.layoutRoute && car.stepCounter == car.raceStartStep) {
            car.lapStartStep = car.stepCounter;
            car.nextTimingLine = 2;
        }
    }

    // Resting cars count steps too, so their counters do not fall behind while they sleep.
    for (int r = 0; r < resting.count; ++r) {
        resting.cars[r]->RestingStep();
        ++resting.cars[r]->stepCounter;
    }

    // Once per 100 steps, one second of simulated time, which is the unit of knockPeriods.
    if (scene.raceStep % 100 == 0) RestoreKnockedObjects(set, resting);

    for (int i = 0; i < set.count;) {
        const PhysicsObject& body = *set.members[i];
        float z = FixedToFloat(body.position.z);
        // Loose track objects are also dropped below -20 m or above 80 m. The index stays put
        // after a removal because another member now fills the slot.
        if (!body.awake || (body.Kind() == 0 && (z < -20.0f || z > 80.0f)))
            RemoveAt(set, i);
        else
            ++i;
    }

    if (WorldStepOutput.stepped) WorldStepOutput.stepped(scene, last);
}
