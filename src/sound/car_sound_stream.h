#pragma once
// The car sounds reach the sound device through a looping ring of 64 blocks
// of 441 stereo 16-bit samples (10 ms each at 44100 Hz). The program tops the
// ring up after every world step (it fills WorldStepOutput, vehicle/
// physics_set.h, with StreamCarSoundBlocks), so that the sound keeps pace
// with the simulation rather than with the clock.

#include <cstdint>

constexpr int CarSoundBlockSamples = 441;
constexpr int CarSoundRingSamples = 64 * CarSoundBlockSamples;

// The ring's device side. Program lifetime: the sound output fills it when
// sound starts (sound_output.cpp), and the car sound mixer fills `fill` at
// start-up (InstallCarSoundMixer); it is never emptied. Nothing is streamed
// while `enabled` is null or says no.
struct CarSoundRing {
    // Sound is on and the car sound mixer is enabled for the running game.
    bool (*enabled)() = nullptr;
    bool (*started)() = nullptr;
    bool (*exists)() = nullptr;
    // Frees the ring buffer and makes it again (for a new time scale).
    void (*recreate)() = nullptr;
    // Starts the ring playing, silent and looping.
    void (*start)() = nullptr;
    // The play position in bytes; 0, or the device's error code.
    int (*position)(uint32_t& bytes) = nullptr;
    // Locks bytes at offset for writing; 0, or the device's error code.
    int (*lock)(uint32_t offset, uint32_t bytes, int16_t** samples) = nullptr;
    void (*unlock)(int16_t* samples) = nullptr;
    // Mixes the next block of car sounds into 441 stereo samples.
    void (*fill)(int16_t* samples) = nullptr;
    // Stops the sound after a device error, naming the call that failed.
    void (*failed)(const char* what, int code) = nullptr;
    float* masterGain = nullptr;
};
extern CarSoundRing CarSoundOutput;

// What paces one top-up: the game's time scale, whether the program's window
// is inactive, the sound lag setting (seconds, 0.05..0.2) and the steps left
// of a session-ending countdown (0 none).
struct CarSoundPacing {
    float timeScale = 1;
    bool windowInactive = false;
    float lag = 0.1f;
    int countdown = 0;
};

// Where the next block goes (samples into the ring) and the time scale the
// ring was made at. Program lifetime: set when the ring starts.
struct CarSoundCursor {
    int cursor = 0;
    float madeAtScale = 0;
};
extern CarSoundCursor CarSoundWrite;

// One top-up after a world step; last as the world step has it (0 more steps
// follow in this frame: at most one block; 1 the frame's last of several; 2
// its only step). Fills the ring up to the first block boundary past the play
// position plus the lag; on a last step 1 that finds it full, one block more.
void StreamCarSoundBlocks(int last, const CarSoundPacing& pacing);
