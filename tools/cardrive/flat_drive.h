#pragma once
// One car driven by a script on a flat test surface (the level ground plane,
// no track loaded) or from the start grid of a loaded track. The car is made
// ready as the program makes the player's car ready (the player's control
// flags from the default profile: automatic gears and clutch, the upshift
// cut and blip of the gearbox, brake help), and each step the script sets
// its control words as the player's devices would. The car tool's figures
// and, for people tuning cars, a table of the drivetrain and the tyres per
// step come from here; the tests drive the same code.

#include "core/base/fixed_math.h"

#include <cstdint>
#include <cstdio>

struct Car;
struct TrackWorld;

// A part of the script: the pedals held for a time.
struct DrivePhase {
    float seconds = 0;
    float throttle = 0; ///< 0..1
    float brake = 0;    ///< 0..1
};

// One row of the table, after a 10 ms step.
struct DriveTraceRow {
    float time = 0;                 ///< s since the script began
    float speed = 0;                ///< m/s
    float distance = 0;             ///< m along the ground from the start
    int gear = 0;                   ///< 0 reverse, 1 neutral, 2 first...
    float engineSpeed = 0;          ///< rad/s
    float engineTorque = 0;         ///< N·m, at the applied throttle and boost, less friction
    float clutchTorque = 0;         ///< N·m
    float boost = 0;                ///< bar, the turbocharger's current boost
    float clutch = 0, throttle = 0; ///< applied, 0..1
    int wheels = 0;
    float slip[4] = {};    ///< combined slip
    float forward[4] = {}; ///< road force along the rolling direction, N
    float load[4] = {};    ///< N
};

struct DriveFigures {
    float to100 = -1;       ///< s from the car starting to move to 100 km/h; -1 never
    float quarter = -1;     ///< s to 400 m; -1 never
    float quarterSpeed = 0; ///< km/h at 400 m
    float top = 0;          ///< km/h, the highest speed seen
};

// What drives the car: before every 10 ms step it sets the control words,
// after it it looks at the car; a false answer ends the run. Time in s from
// the start of the run.
class DriveScript {
public:
    virtual ~DriveScript() = default;
    virtual void Controls(Car& car, float time) = 0;
    virtual bool Watch(const Car& car, float time) = 0;
    // The player's control flags the car is readied with: the default
    // profile's for the car's gearbox unless the script changes them.
    int playerFlags = -1;
};

// Places the car (read from its definition, not in any other physics set)
// at the origin of the level ground facing +y, readies it for the player and
// runs the script for at most `seconds`.
void DriveOnFlat(Car& car, DriveScript& script, float seconds);

// The scripted pedals: the phases in turn, the steering holding the heading
// the car started with. trace, when given, sees every step. The figures
// count from the moment the car starts to move once the throttle is down.
using DriveTraceFn = void (*)(const DriveTraceRow& row, void* user);
DriveFigures DriveOnFlat(Car& car, const DrivePhase* phases, int phaseCount,
                         DriveTraceFn trace = nullptr, void* user = nullptr);

// The standing start: one second on the ground, then full throttle for the
// given time.
DriveFigures StandingStart(Car& car, float seconds);

// The standing start from the first start position of a loaded track (set
// up with its objects), the steering holding the grid's heading: one second
// on the grid, then full throttle until 100 km/h and 400 m are reached or the
// time is up.
DriveFigures StandingStartOnTrack(Car& car, TrackWorld* world, float seconds);

// Helpers of the scripts. The heading is the angle of the car's forward axis
// from +y, positive to the left; angles in radians.
float CarHeading(const Car& car);
// Position in metres on the level ground.
float CarGroundX(const Car& car);
float CarGroundY(const Car& car);
// The steering word that asks for the road-wheel angle (the two-wheeler's
// balance steering reads it as the lean to hold).
uint16_t SteerWordFor(const Car& car, float angle);
// The steering word of a driver who holds the heading.
uint16_t HoldHeading(const Car& car, float heading);
// Pedal words (throttle, brake) of a driver who holds the speed (m/s).
void HoldSpeed(const Car& car, float speed, uint16_t& throttle, uint16_t& brake);
// In neutral at rest with the throttle asked for, the shift button is
// pressed and released until first gear is in (the automatic gearbox passes
// through neutral on its own shifts, which the button must not undo).
void EngageFirstGear(Car& car);

void PrintTraceHeader(std::FILE* out, int wheels);
void PrintTraceRow(std::FILE* out, const DriveTraceRow& row);
