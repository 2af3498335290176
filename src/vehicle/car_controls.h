#pragma once
// The driver's side of a car: the control words turned into applied pedal,
// clutch, handbrake and steering states once per car step, the driver aids
// (automatic clutch, stall and idle guards, pit limiter, shift cuts and blips,
// brake help, engine-brake reduction, traction control, anti-lock brakes),
// the steering column integrated in every sub-step, and the gearbox state that
// the gear selection drives.
//
// The applied throttle and clutch live in the engine record
// (EngineModel::appliedThrottle, appliedClutch: 1 is the pedal fully down,
// the clutch open); everything else is here. Times in seconds, speeds in m/s,
// angles in radians (steering positive to the left).
//
// Call order inside the car step: CarControlToggles, the rest and halt checks,
// CarControlPedals, the steering target, CarTractionDecision; then per
// sub-step CarSteerSubStep (CarSteerSet for a single-step car),
// CarTractionSubStep, EngineClutchCoupling, the engine step and
// CarWheelForces (vehicle/drivetrain.h). The gear selection
// (CarGearSelection) runs at the end of the pit lane rules.

#include "core/base/fixed_math.h"

#include <cstdint>

struct Car;

constexpr int CarAidWheels = 4;   ///< wheels with an ABS and a traction control byte
constexpr int CarDriveWheels = 8; ///< the most wheels a car has

// Gears: 0 reverse, 1 neutral, 2 and up the forward gears.
constexpr uint8_t GearReverse = 0;
constexpr uint8_t GearNeutral = 1;
constexpr uint8_t GearFirst = 2;

// The control help words (Car::helpWords) by index.
constexpr int HelpUpshiftCut = 0;
constexpr int HelpDownshiftBlip = 1;
constexpr int HelpAutoShift = 2;
constexpr int HelpAutoClutch = 3;
constexpr int HelpBrakeHelp = 4;

// Bits of the definition's aid word (Car::tractionControl).
constexpr int32_t AidTractionControl = 1 << 0;
constexpr int32_t AidTractionInSubSteps = 1 << 1;
constexpr int32_t AidEngineBrakeReduction = 1 << 2;

// Light numbers of CarLightEvent.
constexpr int CarLightBrake = 0;
constexpr int CarLightFlash = 1;
constexpr int CarLightReverse = 7;

// Race lifetime: cleared with the car by CarResetDriver, except the flags
// that the race rules and the player's options set.
struct CarDriverState {
    // Applied pedals (0..1); throttle and clutch are in the engine record.
    float brake = 0, handbrake = 0;
    float clutchTarget = 0;  ///< this step's clutch target before the slew limit
    float throttleInput = 0; ///< word 1 / 65535 of this step

    // Timers, seconds left.
    float clutchTimer = 0;      ///< forced clutch opening, started at the shift time
    float throttleCutTimer = 0; ///< zero throttle after an upshift
    float ignitionCutTimer = 0; ///< ignition cut after an upshift
    float blipTimer = 0;        ///< downshift blip; its full length is the blip time
    float brakeHelpTimer = 0;   ///< brake-help limit
    uint8_t upshiftWait = 0;    ///< throttle 0 until the engine has come down to the wheels

    // Traction control and anti-lock brakes.
    float tcFactor = 1;   ///< 1 no cut; below 1 while cutting; 2 after a step that cut
    float tcThrottle = 0; ///< applied throttle before the sub-steps of this step
    uint8_t tcActive = 0; ///< traction control acts in this step
    uint8_t tcBrake[CarAidWheels] = {};    ///< extra brake, percent of the wheel's torque
    uint8_t absRelease[CarAidWheels] = {}; ///< percent of brake released
    float absReference = 0;                ///< m/s

    // Steering column.
    float steerAngle = 0, steerRate = 0; ///< road-wheel angle and its rate
    float steerTargetPrevious = 0, steerTarget = 0;
    float steerInterpolated = 0, steerTargetRate = 0; ///< in the current sub-step
    float steerTorque = 0;      ///< tyres' aligning torque of the current sub-step, N·m
    float steerTorqueTotal = 0; ///< summed over the sub-steps of the step
    int steerSide = 0;          ///< 0 straight, 1 left, 2 right
    float turnRadius = 0;       ///< m, wheelbase / tan |angle|
    float balanceRollRate = 0;  ///< class 0: roll rate of the previous sub-step

    // Gearbox.
    uint8_t gear = GearNeutral, requestedGear = GearNeutral;
    uint8_t shiftUpLatch = 0, shiftDownLatch = 0; ///< set while a press is handled
    uint8_t shiftTimer = 0;                       ///< steps
    uint8_t slipHold = 0; ///< steps in a row wheel slip kept the automatic gearbox from shifting up
    uint8_t lastSeenGear = GearNeutral;
    float driveSideSpeed = 0;  ///< rad/s of the gearbox input this sub-step
    float wheelDriveSpeed = 0; ///< |mean driven-wheel speed x final drive|, rad/s
    Vec3 wheelForceTotal{};    ///< the tyres' forces of this sub-step, N

    // Lights.
    uint8_t brakeLight = 0, reverseLight = 0, flashLight = 0;

    // Flags set by the race rules and the car's fitting (not cleared by a reset).
    uint8_t absFitted = 0;    ///< the anti-lock brakes work (the car has them, switched on)
    uint8_t pitLimiter = 0;   ///< km/h, 0 off
    uint8_t pitWorkStage = 0; ///< set while the car is held for pit work
    uint8_t pitLaneState = 0; ///< 4: the stop is done
    uint8_t parked = 0;       ///< a driverless car held where it stands
};

// Timers, applied values, steering and gearbox back to rest (neutral).
void CarResetDriver(Car& car);

// -(word - 32768) / 32768 x the setup's steering lock, radians.
float CarSteerAngle(const Car& car, uint16_t steerWord);
// The stall guard, the clutch target and the handbrake.
void CarControlToggles(Car& car);
// Throttle, brake, holding, engine-brake reduction, ABS and the lights; dt is
// the step (0.01 s).
void CarControlPedals(Car& car, float dt);
// Whether traction control acts in this step; clears its brake bytes when not.
void CarTractionDecision(Car& car);
// The throttle cut of traction control for one sub-step (or the single step).
void CarTractionSubStep(Car& car);
void CarSteerSubStep(Car& car, float h);
// A single-step car: the angle takes the interpolated target at once.
void CarSteerSet(Car& car);
void CarBrakeHelpCheck(Car& car);
void CarAbsUpdate(Car& car, float dt);

// The five control help words from the player's control flags and the
// gearbox type; returns 1 when the gearbox type forces the aids on.
int CarApplyPlayerControlFlags(Car& car, uint16_t playerFlags);
// The player's car taking to the track once it is placed: its help words
// from the player's control flags, the fuel (percent of the tank) and the
// engine running.
void CarReadyForPlayer(Car& car, uint16_t playerFlags, int fuelPercent);
