#pragma once
// The handling figures of the car tool, each from a scripted drive on the
// flat test surface: braking from 100 km/h with and without the anti-lock
// brakes, the most lateral acceleration held on a 40 m circle, the load the
// tyres move under braking and cornering against what a rigid body would
// move, body roll, the turn-in of a lift-off in mid-corner, and a curve
// followed at a steady speed. Every figure drives a fresh car read from its
// definition.

struct Car;

// A share that was not measured (a two-wheeler moves no load across).
constexpr float NoShare = -1e6f;

// A change made to the car after it is read (and before it is placed), for
// trying other tyres or setups; it applies the setup again itself. Null for
// the car as its definition has it.
using CarChange = void (*)(Car& car);

// A load transfer measured against the rigid body: the load the tyres moved
// between the axles (braking) or the sides (cornering), times the wheelbase or
// the track, over mass x acceleration x centre-of-mass height.
struct BrakingFigures {
    float distance = -1;      ///< m from the brake pedal going down at 100 km/h to rest; -1 never
    float transfer = NoShare; ///< share of the rigid-body value
    float decel = 0;          ///< g, mean over the stop
};
// abs: the anti-lock brakes switched on (whether the car has them or not).
// help: the player's brake help on; without it and without the anti-lock
// brakes the wheels lock.
BrakingFigures BrakeFrom100(const char* code, bool abs, bool help = false,
                            CarChange change = nullptr);

struct CircleFigures {
    float lateral = -1;       ///< g, the most held for a second on the circle; -1 never held
    float transfer = NoShare; ///< cornering share of the rigid-body value
    float roll = 0;           ///< deg/g of body roll, positive leaning out of the turn
    float liftOff = 0;        ///< deg the car turns beyond its line in the second after a lift-off
};
// On a circle of the radius (m), turning left: the speed rises slowly until
// the car no longer holds the line; then the lift-off from 90 % of the most
// lateral acceleration held.
CircleFigures DriveCircle(const char* code, float radius, CarChange change = nullptr);

struct CurveFigures {
    float radius = 0;  ///< m, mean over the last half of the run
    float speed = 0;   ///< m/s, likewise
    float lean = 0;    ///< deg of body lean into the curve (roll towards its inside)
    bool held = false; ///< the car stayed within 2 m of the line to the end
};
// The curve of the radius (m, turning left) at the speed (m/s) for the time.
CurveFigures FollowCurve(const char* code, float radius, float speed, float seconds);

// The top speed the setup's estimate gives (km/h).
float EstimatedTopSpeed(const char* code);
// The top speed on level ground (km/h): full throttle from rest until the
// speed has stopped rising (less than 0.5 km/h in 10 s), at most 150 s.
float TopSpeed(const char* code);
