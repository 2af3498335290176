#pragma once
// The sound parameters of an engine, kept with the engine and stored in its
// engine file.

#include <cstdint>

// Indexes of EngineSoundParams::value, in stored order.
enum EngineSoundValue {
    SoundPipeTone,      ///< exhaust pipe stiffness scale
    SoundToneVariation, ///< how much the pipe tone follows speed and load
    SoundSilencers,     ///< pipe damping scale
    SoundUnevenness,    ///< pulse weakening within a bank
    SoundPulseTone,     ///< exhaust pulse pitch and strength
    SoundOffPowerTone,
    SoundOffPowerVolume,
    SoundIdleVolumeBoost,
    SoundTurboRecordedRpm,
    SoundTurboVolume,
    SoundTurboMuffler,
    SoundDumpValveVolume,
    SoundDumpValveMuffler,
    SoundWhineRecordedRpm,
    SoundWhineVolume,
    SoundWhineMuffler,
    SoundIntakeVolume,
    SoundIntakeMuffler,
    SoundShiftVolume,
    SoundShiftMuffler,
    SoundStarterVolume,
    SoundStarterMuffler,
    SoundExhaustVolume,
    SoundCockpitMuffling, ///< low-pass coefficient inside a closed cockpit
    SoundWindVolume,
    SoundSkidVolume,
    SoundHeaderMix, ///< output share of the header pipes
    SoundCollectorMix,
    SoundTailMix,
    EngineSoundValueCount
};

// The engine's waves by index.
enum EngineWave {
    WaveExhaustPulse,
    WaveTurbo,
    WaveUnplayed,
    WaveGearWhine,
    WaveAirIntake,
    WaveDumpValve,
    WaveGearShift,
    WaveStarter,
    EngineWaveCount
};

struct EngineSoundParams {
    char name[32] = {}; ///< empty shows as "DEFAULT"; not stored in engine files
    float value[EngineSoundValueCount] = {};
    // Pipe tunings in semitones; not stored in engine files.
    int8_t headerSemitones = 0, collectorSemitones = 0, tailSemitones = 0;

    bool operator==(const EngineSoundParams&) const = default;
};
