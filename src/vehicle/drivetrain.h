#pragma once
// The drivetrain between the engine and the wheels, run in every sub-step of
// the car step: the clutch as a torsion spring limited by its friction
// capacity, the gearbox ratio, the centre split and the axle differentials,
// anti-roll bars, brakes, per-wheel steering angles and the tyre model call.
// Also the gear logic: the engine speed the wheels impose, the automatic
// gear-change decision, and the gear selection from the shift controls.
//
// The clutch and drive state (crank and drive angles, clutch torque and heat,
// slipping flag, total ratio) is in the engine record; the gear and the
// shift latches are in the car's driver state (vehicle/car_controls.h).

#include <cstdint>

struct Car;
struct EngineModel;

// Once per sub-step before the engine step.
void EngineClutchCoupling(EngineModel& engine);
// Once per sub-step; singleStep is 1 for the one step of a single-step car.
void CarWheelForces(Car& car, float h, int singleStep, float gravity);
// The pieces of CarWheelForces, in its order: the drive torque through the
// centre split and the differentials into each wheel's torque sum (with the
// anti-roll forces); per wheel its steering angle and brake torque; after the
// tyres, the driven wheels' rotation sum (axle share x turn of the sub-step)
// moving the gearbox input.
void CarDriveTorques(Car& car, float h);
float CarWheelSteerAngle(const Car& car, int wheel);
float CarWheelBrakeTorque(const Car& car, int wheel);
void CarDriveFromWheels(Car& car, float sum, float h, int singleStep);

// speed x total ratio / the rear tyres' radius, rad/s.
float EngineSpeedFromWheels(const Car& car);
// The same at another road speed (m/s) in the gear the car is in.
float EngineSpeedAtRoadSpeed(const Car& car, float speed);
// The engine speed (rad/s) the automatic clutch holds the engine at while it
// slips in a launch at this throttle (0..1): a share of the speed of most
// torque, at least 1.5 x the idle speed for an engine that idles.
float AutoClutchLaunchSpeed(const Car& car, float throttle);
// The throttle (0..1) whose launch speed is this engine speed: the inverse
// of AutoClutchLaunchSpeed above an idling engine's floor.
float AutoClutchThrottleFor(const Car& car, float engineSpeed);
// 0 keep, 1 shift down, 2 shift up, for the engine speed given (rad/s).
int AutoGearDecision(const Car& car, float engineSpeed);
// Whether slipping driven wheels are what keeps the gearbox from shifting up
// at this engine speed; the gear selection counts such steps in a row
// (CarDriverState::slipHold), and after AutoGearSlipSteps of them the slip no
// longer holds the gear.
bool AutoGearHeldBySlip(const Car& car, float engineSpeed);
constexpr int AutoGearSlipSteps = 100;

// The gear selection step, once per car step at the end of the pit lane
// rules, once the placement counter has reached 100: the selector word or the
// shift buttons (and the automatic decision) become a requested gear, which is
// then applied when the gearbox allows it.
void CarGearSelection(Car& car);
void CarAutoShift(Car& car);
void CarApplyGearChange(Car& car);

// The ratio of a gear: reverse turns the wheels backwards at the first gear's
// ratio unless the car has its own reverse ratio; neutral 0.
float CarGearRatio(const Car& car, int gear);
