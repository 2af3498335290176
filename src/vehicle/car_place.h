#pragma once
// A car's place on the track: dropping it onto the surface at a heading,
// handing it to local control or taking it away, new tyres, and the test of
// whether a reset to a requested place is safe.

#include "vehicle/car.h"

#include <cstdint>

// Clears the car's motion and drops it onto the surface under its x and y at
// the heading (radians about the vertical axis; 0 faces +y). With probeCorners
// the corners of its footprint are probed and the car moved away from what
// they hit; longRay looks for the surface from 60 m down instead of 2 m about
// the car.
void PlaceCarOnTrack(Car& car, float heading, int probeCorners, int longRay);
// Local control takes the car (a driverless car only).
void CarSetDriven(Car& car);
// Local control leaves the car (a driven car only).
void CarSetDriverless(Car& car);
// New tyres on every wheel whose tyre is worn out at wearPercent (0: all).
void CarFitNewTyres(Car& car, int wearPercent);
// No pit work running and below 2 m/s.
bool CarSlowEnoughToReset(const Car& car);
// Stopped where it is for leaving the track area.
void CarHaltOutOfBounds(Car& car);

// A request to be put back on the track, as the reset request packet carries
// it; CheckResetPosition may move the position onto the road.
struct CarResetRequest {
    uint8_t offRoad = 0;  ///< any wheel off the road: clamp onto the road
    uint8_t adjusted = 0; ///< set when the test moved the position
    int32_t node = 0;     ///< path node
    float lateral = 0;    ///< m from the path, right positive
    FixedVector position{};
};

// 0 allowed; 1 could hit another car; 2 could hit a recently reset car; 3
// would cause a yellow flag (yellowFlags: the race shows them; a car faster
// than its moving threshold up to 30 nodes behind the place); 4 too
// dangerous. others: the race's cars in entry order (null entries and the car
// itself are skipped). The request's position is rewritten to the place
// tested.
int CheckResetPosition(const Car& car, CarResetRequest& request, const Car* const* others,
                       int count, bool yellowFlags);
// "Can't reset - <reason>" as a notice line.
void ShowResetRefusal(int reason);
