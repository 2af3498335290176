#pragma once
// The car as a moving body: its 10 ms step with twenty 0.5 ms sub-steps (one
// 10 ms sub-step for a driverless car), its aerodynamics, the body and wheel
// contact operations of the world step, and the light work of a resting car.
//
// Everything here runs inside the world step: no allocation, no clock and the
// same bits on every machine.

#include "vehicle/car.h"

struct RaceEntry;

// What the car step asks of the race around the car. Session lifetime: the
// race fills it when a race starts and resets it to {} when it ends. A null
// entry means there is no race rule of that kind: the car drives free (no pit
// lane, no false starts, no route, no damage from impacts, no hot lap). The
// race session and the race rules fill it; the tyre
// marks and smoke are the effects'.
struct CarRaceHooks {
    // The race entry of a car driven here, or null outside a race.
    RaceEntry* (*findEntry)(Car& car) = nullptr;
    void (*indicatorPhase)(Car& car) = nullptr;
    void (*updatePitLane)(RaceEntry& entry, Car& car, float dt, int moving) = nullptr;
    void (*toggleAid)(RaceEntry& entry, Car& car) = nullptr;
    // Rest and halt: true when the car rests (its motion is then cleared by
    // clearMotion); a halted car is handled by handleHalt instead of a step.
    bool (*isAtRest)(Car& car) = nullptr;
    void (*clearMotion)(Car& car) = nullptr;
    void (*handleHalt)(Car& car) = nullptr;
    // After the sub-steps, where a body point touched in the step or the
    // car keeps impact marks (Car::impactMarks) that the pass may clear.
    void (*collectImpactDamage)(RaceEntry& entry, Car& car) = nullptr;
    void (*periodicChecks)(RaceEntry& entry, Car& car) = nullptr;
    void (*updateRoute)(Car& car, float dt, int full) = nullptr;
    // A car that leaves the road invalidates a hot lap.
    bool (*wheelsOnRoad)(const Car& car) = nullptr;
    void (*invalidateHotLap)(Car& car, int reason) = nullptr;
    void (*accumulateDistance)(Car& car, float dt) = nullptr;
    void (*odometerStep)(Car& car) = nullptr;
    // Tyre marks and smoke of a wheel whose tyre slides.
    void (*tyreMark)(Car& car, int wheel) = nullptr;
    void (*smoke)(Car& car, int wheel) = nullptr;
};
extern CarRaceHooks CarRace;

// The step and its parts.
void CarStep(Car& car, float dt, float gravity);
void RemoteCarStep(Car& car);
// 0 during the 100 steps after a reset, else 1; keeps the stopped flag.
int CarCheckStartMoving(Car& car);
// The angular velocity along the car's up axis.
float CarYawRate(const Car& car);
// A resting car: the clutch cools and the tyres cool down.
void CarResetWheels(Car& car);
// The light event hook (0 brake, 1 flash, 7 reverse); it has no effect.
void CarLightEvent(Car& car, int light, int on);

// Before the collision pass: the mass model with the fuel, the predicted pose,
// the wheel probes and the air at the aerodynamic points.
void CarPreStep(Car& car, float dt);
// After the sub-steps: the position moves by the step's offset.
void CarIntegrate(Car& car);
// The body's mass, centre of mass and inertia from the effective mass model
// and the fuel.
void CarBodyAxes(Car& car);
// The contact points and faces of the body hull, with the body's contact
// constants; run when the hull or the setup changed.
void CarBuildBody(Car& car);
