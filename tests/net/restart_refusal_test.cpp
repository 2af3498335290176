// A guest's restart vote on the host: too early in the race, too soon after
// the winner, or while two cars still race, it is refused with its reason.
#include "net/restart_refusal.h"

#include "race/race_record.h"
#include "vehicle/car.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>

namespace {

struct Case {
    const char* what;
    uint32_t step;    ///< race step (the countdown is 10 s: racing from 1000)
    int results;      ///< result rows, the winner's at race time 5000
    int movingCars;   ///< of two cars on the grid, unfinished
    const char* want; ///< null: allowed
};

TEST(RestartRefusal, TheRaceTimeTheWinnerAndTheCarsStillRacingDecide) {
    const Case cases[] = {
        {"no results, 20 s of 30 s raced", 1000 + 2000, 0, 0, "Too early to restart race"},
        {"no results, 30 s raced", 1000 + 3000, 0, 2, nullptr},
        {"winner 10 s ago, 15 s asked", 1000 + 6000, 1, 0, "Too early to restart race"},
        {"winner 20 s ago, two cars racing", 1000 + 7000, 1, 2, "Some people are still racing"},
        {"winner 20 s ago, one car racing", 1000 + 7000, 1, 1, nullptr},
    };
    for (const Case& c : cases) {
        auto race = std::make_unique<RaceRecord>();
        race->countdown = 10;
        race->step = c.step;
        race->resultCount = uint8_t(c.results);
        race->results[0].totalTime = 5000;
        auto cars = std::make_unique<Car[]>(2);
        race->playerCount = 2;
        for (int i = 0; i < 2; ++i) {
            cars[i].progress.onGrid = 1;
            cars[i].progress.movingThreshold = 1;
            cars[i].speed = i < c.movingCars ? 30.0f : 0.5f;
            race->slots[i].car = &cars[i];
        }
        const char* got = RestartRefusal(*race, 30, 15);
        if (c.want)
            EXPECT_STREQ(got, c.want) << c.what;
        else
            EXPECT_EQ(got, nullptr) << c.what;
        for (int i = 0; i < 2; ++i) race->slots[i].car = nullptr;
    }
}

} // namespace
