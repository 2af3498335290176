#pragma once
// The active set and the world step. Only members of the set are simulated;
// resting cars wait on the step's resting list and resting knocked objects in
// the track's map squares until an active body comes near.

#include "vehicle/physics_object.h"

#include <cstdint>

struct PhysicsScene;

constexpr int MaxPhysicsMembers = 80;

struct PhysicsSet {
    int32_t warningArmed = 1; ///< "Too many physics objects" may still be shown
    int32_t count = 0;
    PhysicsObject* members[MaxPhysicsMembers] = {}; ///< not owned
};

// The air point of a car that a slipstream speeds up.
struct SlipstreamPoint {
    uint8_t flags = 0;  ///< bit 0: in use
    float factor = 0;   ///< slipstream factor
    Vec3 airVelocity{}; ///< m/s, added to by the slipstream
};

// A car as the world step sees it (kind 1). The car class fills the values
// and overrides the operations; the world step only reads and counts.
class PhysicsCar : public PhysicsObject {
public:
    int32_t Kind() const override { return 1; }
    // The light work of a resting car in a step (indicator phase, aids and
    // wheel reset); the step counter is the world step's.
    virtual void RestingStep() {}
    // The control activity sum compared with the one stored at rest.
    virtual int32_t ControlActivity() const { return restActivity; }
    // The ignition request word: any request wakes a resting car.
    virtual uint16_t IgnitionRequest() const { return ignitionRequest; }

    uint16_t ignitionRequest = 0;
    float speed = 0;       ///< m/s
    float engineSpeed = 0; ///< rad/s
    int32_t restActivity = 0;
    int32_t atRestSteps = 0;
    uint8_t driverless = 0;
    uint32_t stepCounter = 0, raceStartStep = 0, lapStartStep = 0;
    int32_t nextTimingLine = 0;
    // Wake: the unit air direction (wind - velocity) and the wake's extent;
    // all 0 when the car makes no wake.
    Vec3 airDirection{};
    float nearLimit = 0, farLimit = 0, halfWidth = 0;
    float wakeStrength = 0;
    SlipstreamPoint airPoints[4];
    float slipstreamAddOn = 0;
};

// The stage globals of the world step (program lifetime; each is set and
// cleared around the stage that uses it): the current set, the car whose
// collision pass runs, and the catch-up flag, set while steps are replayed to
// catch a car up (the car step then skips what only the live step does:
// tyre heat and wear, the slipstream it leaves, the post-step work).
extern PhysicsSet* ActivePhysicsSet;
extern PhysicsCar* ProcessedCar;
extern bool PhysicsCatchUp;

void SetActivePhysicsSet(PhysicsSet* set);
void ClearActivePhysicsSet();
// The active set, when there is one, holds no body any more.
void EmptyActivePhysicsSet();
void PhysicsSetInit(PhysicsSet& set);
// The car of every race entry of the scene, in entry order.
void PhysicsSetFillCars(PhysicsSet& set);
bool PhysicsSetPush(PhysicsSet& set, PhysicsObject* body);
bool PhysicsSetRemove(PhysicsSet& set, PhysicsObject* body);
// Appends and prepares a body so that it is tested in this very step; false
// when it is a member already or the set is full (the first refusal shows a
// message until the set shrinks below 33).
bool PhysicsSetAdd(PhysicsSet& set, PhysicsObject* body);
// False when another awake member is within reach and the boxes overlap both
// ways.
bool PhysicsSetIsClear(const PhysicsSet& set, const PhysicsObject& body);
// (radius a + radius b)² above the squared distance of the predicted positions.
bool PairInReach(const PhysicsObject& a, const PhysicsObject& b);
// Whether a body, with one second of its closing speed, comes within r metres
// of the ground point (x, y).
bool ObjectInRange(const PhysicsObject& body, int32_t x, int32_t y, float r);

// What the world step hands on to the layers above it. Program lifetime:
// filled at start-up (core/program/services.cpp); null: nothing.
struct WorldStepServices {
    // After every step, with the step's last: the car sound ring is topped up
    // so that the sound keeps pace with the simulation.
    void (*stepped)(const PhysicsScene& scene, int last) = nullptr;
};
extern WorldStepServices WorldStepOutput;

// One 10 ms world step over the current scene. last: 0 while more steps of
// the frame follow, 1 on the last of several, 2 when the frame runs one. It
// ends with WorldStepOutput.stepped.
//
// Over a loaded world the game runs it like this: once the loader has
// finished (it built the placed objects' hulls and the movable lists), make
// a WorldPhysicsTrack over the world and call its BuildMovableBodies; put the
// track and the race's cars into CurrentPhysicsScene; PhysicsSetInit and
// PhysicsSetFillCars a set and SetActivePhysicsSet it; then each step set
// CurrentPhysicsScene.raceStep and call PhysicsWorldStep. After a
// configuration change (the grid is rebuilt) refill the set with the cars
// only and call BuildMovableBodies again. At the end ClearActivePhysicsSet,
// reset CurrentPhysicsScene, and drop the track before the world is freed.
void PhysicsWorldStep(PhysicsSet& set, int last);
