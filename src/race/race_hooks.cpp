#include "race/race_hooks.h"

#include "core/base/game_state.h"
#include "core/base/log.h"

#include "race/car_timing.h"
#include "race/game_session.h"
#include "race/layout_net.h"
#include "race/lessons.h"
#include "race/pit_panels.h"
#include "race/race_net.h"
#include "race/race_record.h"
#include "race/race_rules.h"
#include "race/race_start.h"
#include "race/results.h"
#include "vehicle/car.h"
#include "vehicle/car_effects.h"
#include "vehicle/car_step.h"
#include "world/layout_circles.h"
#include "world/layout_file.h"
#include "world/layout_objects.h"
#include "world/track_world.h"
#include "world/wind_lights.h"

namespace {

RaceEntry* FindEntry(Car& car) {
    return RaceFindEntry(car);
}

// Green: every car's lap and race clocks start at the end of the countdown.
void LightsGreen(bool withRace) {
    RaceControl.falseStart = 0;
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
    CarRace.indicatorPhase = CarStepIndicatorPhase;
    CarRace.updatePitLane = CarUpdatePitLane;
    // The device buttons, then the in-car panels' packets while no guest is
    // connecting.
    CarRace.toggleAid = [](RaceEntry& entry, Car& car) {
        CarToggleAid(entry, car);
        if (!RaceGuestConnecting()) CarSendPanelPackets(entry, car);
    };
    CarRace.isAtRest = CarIsAtRest;
    CarRace.clearMotion = CarClearMotion;
    CarRace.handleHalt = CarHandleHalt;
    CarRace.accumulateDistance = CarAccumulateDistance;
    CarRace.periodicChecks = CarPeriodicRaceChecks;
    CarRace.collectImpactDamage = CarCollectImpactDamage;
    CarRace.tyreMark = CarTyreMarkStep;
    // A hot lap ends its validity off the road (three wheels on grass or
    // gravel), at a wall or at a knocked object (the world step's hooks).
    CarRace.wheelsOnRoad = CarWheelsOnRoad;
    CarRace.invalidateHotLap = [](Car&, int reason) { InvalidateRaceHotLap(reason); };
    CarRace.smoke = CarSmokeStep;
    // The restricted areas and route checks of the layout the race uses: the
    // track's newest layout, the one the race setup sends (the unnamed one
    // for hot laps, which take no layout), unless a lesson brought its own
    // or a replay its race's.
    if (const TrackWorld* w = CurrentWorld; w && !Lesson.layoutLoaded && GameMode != GameReplay) {
        char name[40] = {};
        if (!CurrentRace || !CurrentRace->hotLapMode) LayoutNewestName(name, sizeof name, w);
        if (!name[0]) LayoutTrackName(name, sizeof name, w->siteCode, w->config, w->reversed);
        LayoutLoadTrackCircles(name);
    }
    StartLightsGreenHook = LightsGreen;
    ResetCarFollowersHook = ResetCarFollowers;
}

void RemoveRaceHooks() {
    CarRace = CarRaceHooks{};
    LayoutClearCircles();
    LayoutRouteReset();
    ResetLayoutSend();
    StartLightsGreenHook = nullptr;
    ResetCarFollowersHook = nullptr;
}
