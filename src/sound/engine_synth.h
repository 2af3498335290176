#pragma once
// The engine sound, synthesised: every cylinder firing starts a pulse (the
// engine's exhaust pulse wave played at a pitch that follows the engine),
// the pulses drive a chain of exhaust resonators per cylinder bank (a header
// pipe per cylinder, a collector, a tail pipe), and a mix of the three
// stages is what is heard. Float arithmetic at 44100 Hz, 441 frames a block.

#include "sound/mix_block.h"

#include <cstdint>

struct EngineSoundParams;
struct Wave;

constexpr int EngineBanks = 2;
constexpr int CylindersPerBank = 8;
constexpr int EngineMaxCylinders = 12; ///< the firing order has room for 12

struct CylinderPulse {
    float amplitude = 0, decay = 0; ///< decay: amplitude lost per frame
    float phaseStep = 0, phase = 0; ///< in pulse wave samples
    float output = 0;
    float velocity = 0, displacement = 0, force = 0; ///< the cylinder's header pipe
};

struct PipeStage {
    float velocity = 0, displacement = 0, force = 0;
};

// One engine's synthesis state; cleared when its car's sound is set up.
struct EngineSynthState {
    float nextPulse = 0; ///< frames from the start of the current block
    float lastGainLeft = 0, lastGainRight = 0;
    int firingIndex = 0;
    CylinderPulse pulse[EngineBanks][CylindersPerBank];
    PipeStage collector[EngineBanks], tail[EngineBanks];
    float ring[2][16] = {}; ///< two 16-frame delays
    int ringIndex[2] = {0, 0};
};

// What the synthesis reads of an engine for one block.
struct EngineVoice {
    const EngineSoundParams* params = nullptr;
    const Wave* pulseWave = nullptr; ///< the exhaust pulse
    int cylinders = 1;               ///< 1..12
    bool twoBanks = false;
    uint8_t firingOrder[EngineMaxCylinders] = {}; ///< cylinder numbers from 1
    float speedRatio = 0, load = 0;               ///< both 0 and up
};

// The plain order 1, 2, ... n replaces a firing order with a byte of 0 or
// above the cylinder count (cylinders is held within 1..12 first).
void SetEngineFiringOrder(EngineVoice& voice, int cylinders, const uint8_t* order);

// Adds one block of the engine into block. frequency: firings per second;
// panFlag moves a single bank's pipes to the other side; weakProbability:
// the share of firings at half strength; doppler: the pitch ratio.
void SynthEngineSound(MixBlock& block, EngineSynthState& state, int frames, bool inside,
                      bool panFlag, float frequency, float activity, float gainLeft,
                      float gainRight, const EngineVoice& engine, float weakProbability,
                      float doppler);

// The sound's own 16-bit generator (next = previous x 5 + 1) that decides
// the weak firings; nothing of the simulation draws from it. Program
// lifetime.
extern uint16_t SoundRandomState;
