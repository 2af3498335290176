#pragma once
// The driver in the car: the body takes the frame of its steering animation
// for the front wheels' steering angle, the head turns with the driver's look
// and the helmet sits on the head. Poses are one transform per rig block, in
// the car's frame (16.16); the first is the head, the second the block below.

#include "core/base/fixed_math.h"

struct Animation;

// Where the steering angle (radians) falls in an animation of `frames`
// frames: 0 at full lock one way, (frames - 1) / 2 straight ahead,
// frames - 1 at full lock the other way.
float SteerFramePosition(float steerAngle, float lockDegrees, int frames);
// Poses states[0 .. count) from the steering animation and returns the head
// block's position in metres, lowered by 0.02 m. Without frames the states
// are left as they are.
Vec3 DriverPose(const Animation& steer, float steerAngle, float lockDegrees, FixedTransform* states,
                int count);
// Turns the head (state 0) about the neck (state 1) by the look's yaw and
// pitch (radians; the pitch held within ±1.5), and the neck by half the yaw.
void TurnDriverHead(FixedTransform* states, int count, float yaw, float pitch, int carClass);
// The helmet's place on a posed head: the head's transform turned half a
// turn about its first axis.
FixedTransform HelmetPlacement(const FixedTransform& head);
