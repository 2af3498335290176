// Wind and start lights of the track world, stepped with the race.
#include "world/wind_lights.h"

#include "world/track_object.h"
#include "world/track_world.h"

#include "core/base/race_random.h"
#include "core/base/start_mode.h"

#include <cmath>
#include <cstring>
#include <numbers>

// Drives the track world's wind and start lights from one generator and one step clock. ResetWind
// sets the starting wind and the time of the first light, and StepWorld then lets the wind wander
// around its base values and fires whatever light change is due. Light changes recolour materials
// first and then drop the lamp models, so the next draw picks up the new colours. The order of
// random draws matters, because the same seed must give the same wind and delay.
void (*StartLightsGreenHook)(bool withRace) = nullptr;

namespace {

constexpr float Pi = std::numbers::pi_v<float>;

int NextRandom() {
    return NextRaceRandom();
}

void UpdateWindVector(TrackWorld* w) {
    // Adding Pi flips both signs: direction 0 at strength 5 gives (0, -5).
    w->windX = -w->windStrength * std::sin(w->windDirection + Pi);
    w->windY = w->windStrength * std::cos(w->windDirection + Pi);
}

void ChooseStartDelay(TrackWorld* w, const WindRaceStart& race) {
    if (!race.delayAllowed || !w->statePath) return;
    if (int64_t(w->startLightElapsed) >= w->startLightNext) return;
    int32_t delay = NextRandom() % 3000;
    // The cap keeps the first red from falling before the current time. NextRed adds the delay
    // back after the third red, so green does not move: with a countdown of 5 and a delay of 2000,
    // reds come at 0, 1000 and 2000 ms and green at 5000.
    delay = int32_t(std::min<int64_t>(delay, w->startLightNext - int64_t(w->startLightElapsed)));
    w->startLightDelay = delay;
    w->startLightNext -= delay;
}

void StepStrength(TrackWorld* w) {
    float base = w->windBaseStrength;
    w->windStrengthRate += (float(NextRandom()) / 32768 - 1) * base * 0.05f;
    w->windStrength += w->windStrengthRate * 0.01f;
    if (w->windStrength < base * 0.667f) {
        w->windStrength = base * 0.667f;
        // Clearing the rate at a limit lets the next draw turn the wind back at once. A base of 0
        // holds the strength at 0.
        w->windStrengthRate = 0;
    } else if (w->windStrength > base * 1.333f) {
        w->windStrength = base * 1.333f;
        w->windStrengthRate = 0;
    }
}

void StepDirection(TrackWorld* w) {
    float base = w->windBaseDirection;
    w->windDirectionRate += (float(NextRandom()) / 32768 - 1) * Pi / 180;
    w->windDirection += w->windDirectionRate * 0.01f;
    if (w->windDirection < base - Pi / 6) {
        w->windDirection = base - Pi / 6;
        w->windDirectionRate = 0;
    } else if (w->windDirection > base + Pi / 6) {
        w->windDirection = base + Pi / 6;
        w->windDirectionRate = 0;
    }
}

// One red more: state 0..2 becomes 1..3.
void NextRed(TrackWorld* w) {
    int set = w->startLightState;
    w->startLightState = set + 1;
    SetStartLightSet(w, set, 1);
    ApplyStartLights(w);
    // Counts from the scheduled time, not the elapsed time, so the 10 ms step adds no drift.
    w->startLightNext += 1000 + (set == 2 ? w->startLightDelay : 0);
}

} // namespace

void SetStartLightSet(TrackWorld* w, int set, int on) {
    if (set < 0 || set > 3) return;
    StartLightSet& s = w->startLights[set];
    for (uint8_t* m : s.materials)
        if (m) memcpy(m, on ? s.onColour : s.offColour, 4);
}

void ApplyStartLights(TrackWorld* w) {
    if (!StartMode.graphics || StartMode.dedicated != kDedicatedNo) return;
    // Sets 1 and 2 take over set 0's colours here, for their next SetStartLightSet.
    for (int i = 1; i <= 2; ++i) {
        memcpy(w->startLights[i].offColour, w->startLights[0].offColour, 4);
        memcpy(w->startLights[i].onColour, w->startLights[0].onColour, 4);
    }
    // The lamps' colours live in their models' built vertices: each
    // start-light object drops its model and builds it from the new material
    // colours when it is next drawn.
    for (int i = 0; i < w->startLightObjectCount; ++i) {
        TrackObject* o = w->startLightObjects[i];
        if (o && o->HasModel()) static_cast<ModelTrackObject*>(o)->FreeModelMeshPart();
    }
}

void StartLightsOff(TrackWorld* w) {
    for (int set = 0; set < 4; ++set) SetStartLightSet(w, set, 0);
    ApplyStartLights(w);
}

void StartLightsGreen(TrackWorld* w, bool withRace) {
    // State 4 stops StepWorld from firing again, although a next time of 0 is already due.
    w->startLightState = 4;
    w->startLightNext = 0;
    // The models are dropped before set 3 is lit, which works because they are rebuilt only when
    // next drawn.
    StartLightsOff(w);
    SetStartLightSet(w, 3, 1);
    if (StartLightsGreenHook) StartLightsGreenHook(withRace);
}

void SetWind(TrackWorld* w, float strength, float direction) {
    w->windBaseStrength = w->windStrength = strength;
    w->windStrengthRate = 0;
    w->windBaseDirection = w->windDirection = direction;
    w->windDirectionRate = 0;
    w->windBaseRoot = std::sqrt(std::max(strength, 0.0f));
    UpdateWindVector(w);
}

void ResetWind(TrackWorld* w, const WindRaceStart* race) {
    w->startLightElapsed = 0;
    w->stepCount = 0;
    w->startLightDelay = 0;
    if (race) {
        w->startLightState = 0;
        // A countdown under 3 gives a negative time, and StepWorld catches up one red per step:
        // with 1, reds come at 0, 10 and 20 ms and green still at 1000.
        w->startLightNext = race->countdown * 1000 - 3000;
        StartLightsOff(w);
    } else {
        StartLightsGreen(w, false);
    }
    w->windBaseDirection = w->windDirection = w->windDirectionRate = 0;
    w->windBaseStrength = w->windBaseRoot = w->windStrength = w->windStrengthRate = 0;
    w->windX = w->windY = 0;
    if (race && !race->online) {
        if (race->windSetting != 0) {
            // A draw of 32768 gives about 3.33 for light wind and 10 for strong.
            float strength = 6.6665f * float(NextRandom()) / 65536;
            if (race->windSetting == 2)
                strength += 6.6665f;
            else if (strength < 1)
                strength = 1;
            float direction = float(NextRandom() - 32767) * Pi / 32768;
            SetWind(w, strength, direction);
        }
        ChooseStartDelay(w, *race);
    }
    UpdateWindVector(w);
}

void StepWorld(TrackWorld* w) {
    StepStrength(w);
    StepDirection(w);
    UpdateWindVector(w);
    // Tested before the clock advances, so a change due at 0 happens in the first step.
    if (w->startLightState < 4 && int64_t(w->startLightElapsed) >= w->startLightNext) {
        if (w->startLightState < 3)
            NextRed(w);
        else
            StartLightsGreen(w, true);
    }
    w->startLightElapsed += 10;
    ++w->stepCount;
}
