#pragma once
// One car driven by a script on a flat test surface (the level ground plane,
// no track loaded) or from the start grid of a loaded track, with automatic
// gears and the automatic clutch: the acceleration figures of the car tool
// and, for people tuning cars, a table of the drivetrain and the tyres per
// step. The tests drive the same code.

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
    float to100 = -1;       ///< s from the first throttle to 100 km/h; -1 never
    float quarter = -1;     ///< s to 400 m; -1 never
    float quarterSpeed = 0; ///< km/h at 400 m
    float top = 0;          ///< km/h, the highest speed seen
};

using DriveTraceFn = void (*)(const DriveTraceRow& row, void* user);

// Places the car (read from its definition, not in any other physics set)
// on the level ground facing +y, starts its engine and runs the script, the
// steering holding the heading. trace, when given, sees every step. The
// figures count from the start of the first phase with throttle.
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

void PrintTraceHeader(std::FILE* out, int wheels);
void PrintTraceRow(std::FILE* out, const DriveTraceRow& row);
