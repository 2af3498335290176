#pragma once
// The local driver's devices become the 18 control words of the own car, once
// per race step before the car is stepped. The analogue values and pressed
// functions come from the controller configuration (control_inputs.h), polled
// once per frame.
//
// Word layout: 0 steer (centre 0x8000, below is left), 1 throttle, 2 brake,
// 3 shift up, 4 shift down, 5 ignition, 7 accessory toggle, 9 horn, 10 flash,
// 11 clutch, 12 handbrake, 13 accessory selection, 14 shifter gear (255
// none), 15 look direction, 16 speed limiter, 17 traction control.

#include <cstdint>

struct Car;
struct PlayerInputState;

// stepsLeft: the race steps still to run in this frame, this one included
// (at least 1). Analogue words move an equal share of the way to the
// frame's value in each step.
void UpdatePlayerControls(PlayerInputState& input, Car& car, int stepsLeft);

// Single words as UpdatePlayerControls makes them (the tests check them one
// by one).
uint16_t SteerWord(PlayerInputState& input, const Car& car, int stepsLeft, uint16_t previous);
uint16_t ThrottleWord(PlayerInputState& input, int stepsLeft, uint16_t previous);
uint16_t ClutchWord(PlayerInputState& input, int stepsLeft, uint16_t previous);
uint16_t ShifterGear(const Car& car);
uint16_t LookDirection(const PlayerInputState& input);

// (w + previous x (stepsLeft - 1)) / stepsLeft in integers.
uint16_t InterpolateWord(int w, int previous, int stepsLeft);
