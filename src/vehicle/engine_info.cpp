// The engine record's defaults and the texts and scale shown for an engine.
#include "vehicle/engine.h"

#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"

#include <cmath>
#include <cstdio>
#include <numbers>

// Sets the 29 values and the three semitone fields but leaves the name as it was; entry i here is
// sound value i + 1 in the engine file's numbering.
void InitEngineSoundParams(EngineSoundParams& params) {
    static const float defaults[EngineSoundValueCount] = {
        40,   0.5f, 0.2f, 0.05f, 2,    0.1f, 0.1f, 0,    150000, 1,    0.8f, 0.6f,  0.8f,  6000, 1,
        0.8f, 0.6f, 0.6f, 0.3f,  0.6f, 1,    0.6f, 0.9f, 0.9f,   0.9f, 0.9f, 0.02f, 0.08f, 1};
    for (int i = 0; i < EngineSoundValueCount; ++i) params.value[i] = defaults[i];
    // ReadEngine doesn't touch these three, so after loading a file they keep what the record held
    // before.
    params.headerSemitones = 6;
    params.collectorSemitones = 12;
    params.tailSemitones = 0;
}

void ClearEngineRecord(EngineModel& engine) {
    engine = EngineModel();
    engine.soundIndex = -1;
}

void FreeEngineSamples(EngineModel& engine) {
    for (Wave& wave : engine.waves) FreeWave(wave, false);
}

// Parameters, derived values, health and clutch heat stay, so a worn engine is still worn after a
// reset; EngineRepair restores those last two.
void EngineResetRunning(EngineModel& e) {
    e.clutchTorque = 0;
    e.slipping = 0;
    e.appliedClutch = 0;
    e.driveAngle = 0;
    e.speed = 0;
    e.smoothedSpeed = 0;
    e.crankAngle = 0;
    e.running = 0;
    e.spare = 0;
    e.turboSpeed = 0;
    e.boost = 0;
    e.smoothedBoost = 0;
    e.boostAvailable = 0;
    e.appliedThrottle = 0.05f;
}

void EngineRepair(EngineModel& e) {
    e.health = 1;
    e.clutchHeat = 0;
}

// The clear has to come first, as it would wipe everything set after it. The maximum torque and
// power stay 0 until EngineFromClass derives them.
void ConstructEngineModel(EngineModel& e) {
    ClearEngineRecord(e);
    e.displacement = 2800;
    e.cylinders = 4;
    e.layout = LayoutInline;
    e.maxBoost = 1;
    e.torqueFactor = 1;
    e.speedFactor = 1;
    e.revLimit = EngineDefaultRevLimit;
    e.totalRatio = 1;
    e.peakSpeedFactor = 1;
    e.inertiaFactor = 1;
    InitEngineSoundParams(e.sound);
    EngineResetRunning(e);
    EngineRepair(e);
}

void ComputeTachoScale(const EngineModel& engine, TachoScale& out) {
    // 2000 is in rad/s, about 19,100 rpm.
    out.step = engine.revLimit > 2000 ? 2 : 1;
    double thousands = engine.revLimit * 0.009549305;
    double marks = out.step == 1 ? 2 * thousands : thousands;
    // Taking off just under a half makes the rounding a floor, while a whole number keeps its last
    // mark: 7000 rpm gives 14 - 0.499999, rounded to 14, and 8250 rpm gives 16.5, which becomes
    // 16.
    out.markCount = int(std::lrint(marks - 0.499999));
    // Rounds to the nearest thousand and adds one step, so the scale ends beyond the limit: 8 for
    // 7000 rpm, 22 for 20,000 rpm.
    out.top = int(std::lrint(thousands)) + out.step;
}

namespace {

// The result goes straight into a text format, so a single cylinder or an unknown layout byte from
// a file yields an empty string, not null.
const char* LayoutWord(const EngineModel& e) {
    if (e.cylinders == 1) return "";
    switch (e.layout) {
    case LayoutInline:
        return UiTexts[TX_3a_etl_inli];
    case LayoutFlat:
        return UiTexts[TX_3a_etl_flat];
    case LayoutV:
        return UiTexts[TX_3a_etl_veng];
    default:
        return "";
    }
}

const char* CylinderWord(int cylinders) {
    switch (cylinders) {
    case 1:
        return UiTexts[TX_3a_etn_1cyl];
    case 2:
        return UiTexts[TX_3a_etn_2cyl];
    case 3:
        return UiTexts[TX_3a_etn_3cyl];
    case 4:
        return UiTexts[TX_3a_etn_4cyl];
    case 5:
        return UiTexts[TX_3a_etn_5cyl];
    case 6:
        return UiTexts[TX_3a_etn_6cyl];
    case 8:
        return UiTexts[TX_3a_etn_8cyl];
    case 10:
        return UiTexts[TX_3a_etn10cyl];
    case 12:
        return UiTexts[TX_3a_etn12cyl];
    default:
        return UiTexts[TX_3a_etn_qcyl];
    }
}

double Rpm(float radiansPerSecond) {
    return radiansPerSecond * 60 / (2 * std::numbers::pi);
}

} // namespace

// The formats come from UiTexts, so each text's placeholders must match the order and types of the
// arguments here. Overlong lines are cut to the buffer size.
void FormatEngineInfo(const EngineModel& e, char (&line1)[EngineInfoLineSize],
                      char (&line2)[EngineInfoLineSize], char (&line3)[EngineInfoLineSize]) {
    const char* turbo = e.flags & EngineTurbo ? UiTexts[TX_3a_trbochrg] : "";
    if (e.displacement >= 1000)
        snprintf(line1, sizeof line1, UiTexts[TX_3a_engltfmt], e.displacement * 0.001, turbo,
                 LayoutWord(e), CylinderWord(e.cylinders));
    else
        snprintf(line1, sizeof line1, UiTexts[TX_3a_engccfmt], double(e.displacement), turbo,
                 LayoutWord(e), CylinderWord(e.cylinders));
    // For example, 200 N·m also shows as 147.5.
    snprintf(line2, sizeof line2, UiTexts[TX_3a_trqnmlbr], double(e.maxTorque),
             e.maxTorque / 1.35582, Rpm(e.maxTorqueSpeed));
    snprintf(line3, sizeof line3, UiTexts[TX_3a_pwrkwbhr], e.maxPower * 0.001,
             e.maxPower * 0.0013413, Rpm(e.maxPowerSpeed));
}
