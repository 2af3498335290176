#include "race_fixture.h"

#include "race/car_timing.h"
#include "vehicle/car.h"

#include <cstdio>

TEST_F(RaceSession, Explore) {
    LoadTrack("Pellard", "IJ", 2);
    printf("checkpoints %d finish %d splits %d %d %d nodes %zu\n", world->checkpointCount,
           world->routeInfo ? world->routeInfo->finishNode : -9,
           world->routeInfo ? world->routeInfo->checkpointNodes[0] : -9,
           world->routeInfo ? world->routeInfo->checkpointNodes[1] : -9,
           world->routeInfo ? world->routeInfo->checkpointNodes[2] : -9,
           world->currentPath ? world->currentPath->nodes.size() : 0);
    NewRace("Karvel Pica", 3);
    const char* env = getenv("STEER");
    static int steer = env ? atoi(env) : 0x8000 + 6000;
    env = getenv("THROTTLE");
    static int throttle = env ? atoi(env) : 20000;
    script = [](uint32_t step, uint16_t* w) {
        w[14] = 255;
        if (step < 800) {
            w[2] = 65535;
            w[1] = 0;
            w[0] = 0x8000;
            return;
        }
        w[2] = 0;
        w[3] = step < 810 ? 1 : 0;
        w[1] = uint16_t(throttle);
        w[0] = uint16_t(steer);
    };
    ASSERT_NE(Start(), nullptr);
    printf("countdown %d\n", CurrentRace->countdown);
    for (int s = 0; s < 300; ++s) {
        RunUntil(uint32_t(s * 100));
        if (!CurrentGame) break;
        Car* car = CurrentRace->slots[0].car;
        if (s % 5 == 0)
            printf("t %d node %d laps %d next %d speed %.1f lat %.1f gear %d res %d light %d\n", s,
                   car->follower.node, car->progress.lapsDone, car->nextTimingLine, car->speed,
                   car->progress.lateralOffset, car->driver.gear, CurrentRace->resultCount,
                   world->startLightState);
    }
    for (auto& m : messages) printf("msg: %s\n", m.c_str());
}
