#pragma once
// A car's engine: the parameters read from its engine file, the values the
// car class derives from them, the running state, and the engine sound
// definition the file carries. Angles in radians, speeds in rad/s, torques in
// N·m.

#include "core/base/fixed_math.h"
#include "sound/model/engine_sound_params.h"
#include "sound/model/wave.h"

#include <cstdint>

struct Screen;
struct TaggedStream;

constexpr const char* EngineMagic = "TVNENG";
constexpr int EngineFileVersion = 251;
// The newest layout of the engine block; a later one is refused.
constexpr int EngineFormat = 14;

// Engine flags.
constexpr int32_t EngineTurbo = 0x1;
constexpr int32_t EngineAltV8Order = 0x2; ///< the alternative V8 firing order
constexpr int32_t EngineShapePair = 0x4;  ///< older layouts: speed factor and rev limit stored
constexpr int32_t EngineHasFormat = 0x8;  ///< the format bytes are stored

// The rev limit of an engine whose file holds none (older layouts without
// flag bit 2): 7000 rpm in rad/s.
constexpr float EngineDefaultRevLimit = 7000.0f * 2.0f * 3.14159265f / 60.0f;

enum EngineLayout { LayoutInline = 0, LayoutFlat = 1, LayoutV = 2 };

struct EngineModel {
    int32_t flags = 0;
    int32_t soundIndex = -1;       ///< engine sound state; -1 after construction
    float frictionCoefficient = 0; ///< k in friction = -k w^2 - 0.015 x peak torque
    float inertia = 0;             ///< kg m^2 of the crank side
    float idleSpeed = 0;
    float displacement = 0; ///< cubic centimetres
    int32_t cylinders = 0;
    int32_t layout = 0;     ///< EngineLayout
    float maxBoost = 0;     ///< bar, 0..3
    float turboSize = 0;    ///< shape factor of the turbo inertia
    float torqueFactor = 0; ///< scales the peak torque
    float speedFactor = 0;  ///< scales the width of the torque curve
    float torqueLimit = 0;  ///< 0 none; a cap on drive torque plus friction
    float clutchStiffness = 0;
    float totalRatio = 0; ///< gear ratio x final drive, set every car step
    int32_t slipping = 0;
    float clutchTorque = 0;
    float peakTorque = 0;
    float revLimit = 0;        ///< rad/s: drive stops here, health wears above
    float peakSpeedFactor = 0; ///< scales the speed of peak torque
    float inertiaFactor = 0;
    float peakTorqueSpeed = 0;
    float curveWidth = 0;
    float turboTorque = 0, turboInertia = 0, turboDrag = 0;
    float maxPower = 0, maxPowerSpeed = 0;   ///< W at rad/s
    float maxTorque = 0, maxTorqueSpeed = 0; ///< N·m at rad/s
    float maxClutchTorque = 0;
    float health = 0;     ///< 1 new, 0..1
    float clutchHeat = 0; ///< 0..1
    float appliedClutch = 0;
    float driveAngle = 0;
    float speed = 0; ///< engine speed w
    float smoothedSpeed = 0;
    float appliedThrottle = 0;
    float crankAngle = 0;
    int32_t running = 0;
    float spare = 0;
    float turboSpeed = 0; ///< rad/s, 0..15707.96
    float boost = 0, smoothedBoost = 0, boostAvailable = 0;
    uint8_t firingOrder[12] = {};
    EngineSoundParams sound;
    Wave waves[EngineWaveCount];
};

// Zero, then the default parameters and sound, reset and repaired.
void ConstructEngineModel(EngineModel& engine);
void EngineResetRunning(EngineModel& engine);
void EngineRepair(EngineModel& engine);
// The default engine sound parameters (also the sound editor's reset).
void InitEngineSoundParams(EngineSoundParams& params);
// Zero-fills the record (freeing its waves); sound index -1.
void ClearEngineRecord(EngineModel& engine);
void FreeEngineSamples(EngineModel& engine);

// Reads an engine file ("TVNENG", versions up to 251): 1, or 0 when it does
// not open or cannot be read; then the engine is left as it was.
int LoadEngineFile(EngineModel& engine, const char* path);
// Reads an engine block from the stream's current position. With
// parametersOnly a block of format 8 or later is read up to the sound
// definition. 0 for a format above 14 ("Could not read engine") or a wave that
// cannot be read.
int ReadEngine(EngineModel& engine, TaggedStream& s, int version, int parametersOnly);
// Writes the newest layout. The turbo sounds of an engine without turbo are
// emptied first.
void WriteEngine(EngineModel& engine, TaggedStream& s, int parametersOnly);
// False when the file cannot be written (shown on the screen when one is given).
bool SaveEngineFile(EngineModel& engine, const char* path, Screen* screen);

// The tachometer: marks every thousand rpm (step 1) or two thousand (step 2),
// the scale ending at top thousand rpm.
struct TachoScale {
    int step;
    int markCount;
    int top;
};
void ComputeTachoScale(const EngineModel& engine, TachoScale& out);

// The running engine (engine_model.cpp). Everything here is called inside
// the car step: no allocation, no clock, the same bits on every machine.

// The curve's drive torque at w (N·m), before boost, health and the limiter;
// faded in below 1.5 x idle speed, capped by the torque limit.
float EngineTorqueAt(const EngineModel& engine, float w);
// The internal friction at w (N·m, never positive): 0 at rest.
float EngineFrictionAt(const EngineModel& engine, float w);
// Derives the curve, friction, inertia, turbo and clutch values and the
// maximum torque and power from the parameters, held within the class's
// limits (CarClassTable row classIndex). Run by every setup application.
// powerShare (0..1) cuts the engine's power to that share of its own at every
// speed (an intake restriction): its torque and friction alike, the
// parameters staying as they are.
void EngineFromClass(EngineModel& engine, int classIndex, float powerShare = 1);
// One sub-step of h seconds against the clutch torque: returns the net torque
// on the crank; powerOut gets the drive power (W) and limiterOut the limiter
// factor when the limiter cuts in (0 without drive, else left as it was).
float EngineStep(EngineModel& engine, float h, float& powerOut, float& limiterOut);
// The single-step car with the clutch engaged: the engine follows the wheels,
// and the drive angle is set so that the clutch carries the engine's torque.
void EngineStepCoupled(EngineModel& engine, float& powerOut, float& limiterOut);
void EngineStart(EngineModel& engine);
// Turns a stopped engine over: 1 when it raised the speed to a quarter of idle.
int EngineStartCrank(EngineModel& engine);
void EngineStop(EngineModel& engine);
// A resting car's clutch cools a little each step.
void EngineCoolClutch(EngineModel& engine);
// Half sizes (sideways, lengthwise, vertical; m) of the engine block for the
// mass model; a transverse engine swaps the first two.
Vec3 EngineBoxSize(const EngineModel& engine, bool transverse);
float EngineMass(const EngineModel& engine); ///< kg

// The three description lines: engine, torque and power.
constexpr int EngineInfoLineSize = 96;
void FormatEngineInfo(const EngineModel& engine, char (&line1)[EngineInfoLineSize],
                      char (&line2)[EngineInfoLineSize], char (&line3)[EngineInfoLineSize]);
