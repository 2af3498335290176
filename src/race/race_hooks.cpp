#include "race/race_hooks.h"

#include "core/base/log.h"

#include "race/car_timing.h"
#include "race/race_record.h"
#include "race/race_start.h"
#include "vehicle/car.h"
#include "vehicle/car_step.h"
#include "world/track_world.h"
#include "world/wind_lights.h"

namespace {

RaceEntry* FindEntry(Car& car) {
    return RaceFindEntry(car);
}

// Green: every car's lap and race clocks start at the end of the countdown.
void LightsGreen(bool withRace) {
    RaceRecord* race = CurrentRace;
    if (!withRace || !race) return;
    LogPrintf("Race : green at step %u", race->step);
    for (int i = 0; i < race->playerCount; ++i)
        if (Car* car = race->slots[i].car) CarSetRaceStartTime(*car);
}

} // namespace

void InstallRaceHooks() {
    CarRace = CarRaceHooks{};
    CarRace.findEntry = FindEntry;
    CarRace.updateRoute = CarUpdateRoute;
    CarRace.odometerStep = CarOdometerStep;
    StartLightsGreenHook = LightsGreen;
    ResetCarFollowersHook = ResetCarFollowers;
}

void RemoveRaceHooks() {
    CarRace = CarRaceHooks{};
    StartLightsGreenHook = nullptr;
    ResetCarFollowersHook = nullptr;
}
