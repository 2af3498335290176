#pragma once
// The cars of the running race, heard: once per 10 ms step the car sound
// ring asks for a block (UpdateCarSounds); the cars are ordered by distance
// from the listener, the nearest five sound, and each adds its engine,
// mechanical sounds, wind, skids, scrapes and horns into the blocks, placed
// by distance, pan, front/back and Doppler. The race view sets the listener
// every frame.

#include "core/base/fixed_math.h"
#include "sound/engine_synth.h"
#include "sound/mix_block.h"

#include <cstdint>

struct Car;

constexpr int CarSoundSources = 32;
constexpr int AudibleCars = 5;
constexpr int CarSoundSlots = 32;

// Where the sounds are heard from. Frame lifetime: set by the race view each
// frame (SetSoundListener); ResetSoundListener clears it.
struct SoundListener {
    FixedVector position{};                          ///< 16.16, the view camera's
    Matrix3 axes{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}; ///< rows: right, up, forward
    Vec3 velocity{};                                 ///< m/s
    const Car* car = nullptr;                        ///< the viewed car, or none
    bool inside = false;                             ///< in that car's cockpit
    int mode = 1;        ///< 0 closed cockpit, 1 near, 2 outside cameras
    int viewMode = 0;    ///< the race view's (0 follow .. 4 custom)
    bool paused = false; ///< the game is paused: every car silent
};
extern SoundListener Listener;

// What the race view passes each frame.
struct ListenerView {
    FixedVector position{};
    Matrix3 axes{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    const Car* viewedCar = nullptr;
    int viewMode = 0;       ///< 3 and up are the driver's views
    bool trackside = false; ///< a camera that stands still (no velocity)
    bool inside = false;    ///< the eye is in the viewed car's cockpit
    bool paused = false;
};
// Sets the listener from the frame's camera, marks the race sound active,
// and stops the effect voices while paused or when the time scale changed.
void SetSoundListener(const ListenerView& view);
// At the game's end: listener at rest, mixer not ready, effect voices gone.
void ResetSoundListener();

// One car's sound state: the engine synthesis and the 32 sources.
struct CarSoundState {
    EngineSynthState engine;
    SoundSource source[CarSoundSources];
    int hornSource = -1;         ///< the horn that sounded last, -1 none
    uint8_t seenGearChanges = 0; ///< the car's gear change count already played
    uint8_t shiftsPending = 0;
    bool starterPending = false;
    bool wasRunning = false;
    // The sources that sound, by bit (0 exhaust pulses, 1 turbo, 3 gear
    // whine, 4 air intake, 5 dump valve, 6 gear shift, 7 starter, 8 wind, 9
    // skids and scrapes); the engine sound editor switches them.
    uint32_t sourceMask = 0xFFFFFFFFu;
};
// Clears the state whole and points its sources at their
// samples.
void InitCarSound(CarSoundState& state, const Car& car);
// The state the mixer keeps for a car of the scene; null before the car was
// first heard.
CarSoundState* FindCarSoundState(const Car& car);

// How a car stands to the listener for one block.
struct CarPlacement {
    float s = 1;                 ///< gain by distance, 0 when silent
    float pan = 0;               ///< -1 left .. 1 right
    float doppler = 1;           ///< pitch ratio, 330 / (330 + closing speed)
    float front = 1, back = 1;   ///< 1 + w and 1 - w, w a third of facing the listener
    float q = 0, gl = 0, gr = 0; ///< a quarter of s, and the pan gains
};
// Unless inside or type 3, the car's place, heading and velocity from the
// listener give the pan, the Doppler ratio and the loss beyond 2.2 m (12 m
// for type 2).
CarPlacement PlaceCarSound(const Car& car, bool inside, int type, bool silent);

// One car's sources into one block of each kind: inside (the listener sits in it), type
// (0 closed cockpit .. 3 no listener-relative processing), silent (zero
// gains: the car is still stepped).
void UpdateCarSound(CarSoundState& state, const Car& car, bool inside, int type, bool silent);

// Fills one block of 441 stereo frames from the cars of the physics scene.
void UpdateCarSounds(int16_t* out);

// The car sound ring's blocks come from UpdateCarSounds (start-up).
void InstallCarSoundMixer();
// Every car's state forgotten (a new race, or tests).
void ResetCarSoundStates();
