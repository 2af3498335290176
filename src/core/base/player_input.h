#pragma once
// The local driver's input state between race steps: the ramped keyboard
// steering, the button-driven pedal levels, the shift debounce timers, the
// edge latches and the horn and flash states sent to the other players, plus
// the view and screen facts the game frame leaves for the player's controls.
// The game session owns one; it starts zeroed with the session (session
// lifetime) and the player's controls (core/program/player_controls.h)
// update it once per race step.

#include <cstdint>

enum PedalLevel : int { LevelThrottle, LevelBrake, LevelClutch, LevelHandbrake };

struct PlayerInputState {
    // Set by the game frame.
    int keysLive = 0;         ///< no child screen over the game and Shift not held
    int childScreenOpen = 0;  ///< a child screen is open over the game
    uint8_t controlsHeld = 0; ///< set at the session's start, cleared after its first steps

    // Kept by the player's controls.
    float keyboardSteerAngle = 0;                 ///< radians, the ramped keyboard steering target
    float smoothedSteer = 0;                      ///< -1..1 after "Steer Smooth"
    float levels[4] = {};                         ///< 0..1 by PedalLevel
    int32_t shiftUpTimer = 0, shiftDownTimer = 0; ///< ms of the debounce pulse
    uint8_t lastHornSent = 0, hornChanged = 0;
    uint8_t lastFlashSent = 0, flashChanged = 0;
    uint8_t accessoryToggle = 0, accessorySelect = 0; ///< one-shot requests, cleared each step
    uint8_t resetLatch = 0, limiterLatch = 0, tractionLatch = 0, ignitionLatch = 0;
    uint8_t keyHitsTaken = 0; ///< set by the first step, which drops the older key hits

    // The look direction's inputs that the race camera does not hold (set by
    // the game frame).
    int viewingOwnCar = 0;
    int customLookMode = 0;        ///< the custom view's look mode
    float customHeadingOffset = 0; ///< radians, the custom view's heading offset
    float lookTargetAngle = 0;     ///< radians, positive to the left
};
