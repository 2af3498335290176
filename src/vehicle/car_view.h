#pragma once
// What the race view cameras read of a car. The car code fills it after every
// step of the car (and the car drawing the driver's pose); the cameras only
// read it, apart from the view byte and its resend countdown, which the
// cameras set for the multiplayer and telemetry code to report.
//
// Lifetime: one per car of a race (race), owned beside the car it describes.

#include "core/base/fixed_math.h"

#include <cstdint>

struct CarViewState {
    FixedVector position{0, 0, 0}; ///< 16.16 world position
    // The point the chase and trackside cameras aim at, kept smooth by the
    // car's camera smoothing; world metres.
    float cameraTarget[3] = {0, 0, 0};
    // world = orientation x car-local vector; column 0 right, 1 forward, 2 up.
    Matrix3 orientation = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    float acceleration[3] = {0, 0, 0}; ///< ax, ay, az in g, car axes
    int pathNode = -1;                 ///< node of the car's path follower, -1 unknown

    // The driver's eye, car-local metres: the eye from the seat's point (the
    // driver body's rest pose) and the seat's point in the car.
    Vec3 defaultEye = {0, 0, 0};
    Vec3 seatOffset = {0, 0, 0};
    bool mirroredSeat = false;          ///< the seat is on the other side: seat x negated
    bool driverAnimationLoaded = false; ///< a driver steering animation is loaded
    Vec3 animatedHead = {0, 0, 0};      ///< the head in the driver's current pose
    // Where the driver looks, radians (yaw positive to the left): written by
    // the driver's views of the viewed car, read by the driver figure's head.
    float lookYaw = 0, lookPitch = 0;

    // The body's extent, car-local metres: x within +-halfWidth, y between
    // rearLimit and frontLimit.
    float halfWidth = 1, frontLimit = 2, rearLimit = -2;
    char carCode[4] = {};

    // The view mode this car's player watches it in (255: another car), and
    // the countdown of its resends to the other players.
    uint8_t viewByte = 255;
    uint8_t viewResendCountdown = 0;
};

struct Car;

// Copies the car's pose, driver's seat and eye, body extent and code into its
// view state. The camera target is the car's position in metres; the car's
// view-follow smoothing is not there yet.
void CarFillViewState(const Car& car, CarViewState& view);
