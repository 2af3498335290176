#pragma once
// The exposed suspension rods of open cars: tubes between the car's points
// and the ends of the wheel uprights, drawn with the car while it is near.
// Point indices of the rod table: 0 and up the car's points (their left side;
// the right side is the mirror, x negated); -1 and -2 the two ends of a rear
// upright, -3 and -4 of a front one, -5 and -6 the rear and front wheel
// centres.

#include "core/base/fixed_math.h"

#include <vector>

struct Car;
struct CarViewState;

// One tube as drawn: its ends in the car's frame (16.16), its radius (m) and
// its form.
struct RodTube {
    FixedVector a, b;
    float radius;
    bool flat;     ///< an elliptic strip, not a round tube
    bool detailed; ///< the full round section
};

// The upright of wheel `wheel` in the car's frame: its centre and the two ends
// of the upright, centre -/+ the axle's upright half-height along the
// steering axis. False for a wheel the car does not have.
bool WheelUprightPoints(const Car& car, int wheel, FixedVector& first, FixedVector& second,
                        FixedVector& centre);

// The tubes of the rods drawn in races (flag bit 0; all: every rod) at a
// distance of `metres` from the camera; c3 is the cosine of the car's up axis
// towards the camera. A rod is left out from 1800 times its radius on and
// loses its full section from 300 times; on single-seaters and karts
// (classes 4 and 10) a rod to an upright end is a flat strip, its radius
// scaled by 1.5 c3 + 0.5.
void CarRodTubes(const Car& car, bool all, float metres, float c3, std::vector<RodTube>& out);

// Draws the car's rods for the view (DrawCar, modes 2 to 4, within 28 m at
// the first level of detail).
void DrawSuspensionRods(const Car& car, const CarViewState& view, float metres, float c3);
