// The in-car panels' choices reaching the car: the pit plan, the requested
// setup and the live settings go out through the race's packet stream after
// their countdown, and the next pit stop fits what came back.
#include "race_fixture.h"

#include "core/base/config.h"
#include "core/base/packet_types.h"
#include "race/pit_panels.h"
#include "race/race_rules.h"
#include "vehicle/car.h"
#include "world/track_object.h"

#include <algorithm>

namespace {

constexpr int Up = 258, Down = 259;

class PitPlan : public RaceSession {
protected:
    // A running race on Pellard's circuit (it has pit boxes).
    Car& Started() {
        LoadTrack("Pellard", "IJ", 1);
        race = &NewRace("Karvel Pica", 5);
        EXPECT_NE(Start(), nullptr);
        RunUntil(uint32_t(race->countdown) * 100 + 10);
        entry = &race->slots[0];
        ResetPanelSelection();
        return *entry->car;
    }
    // The panel's selection on item n, then the keys.
    void PitKeys(Car& car, int item, std::initializer_list<int> keys) {
        PanelItems.pit = item;
        for (int k : keys) EXPECT_EQ(PitInstructionsKey(car, k), 0);
    }
    int Sent(uint8_t type) const {
        return int(std::count_if(Net.sent.begin(), Net.sent.end(), [&](const std::string& s) {
            return s.rfind(std::to_string(type) + ":", 0) == 0;
        }));
    }
    // The car comes to rest at pit box 1, and the stop's work runs to its end
    // with the panels' step beside it, as the car step runs them.
    int StopAtBoxUntilDone(Car& car) {
        const TrackObject* box = world->pitBoxes[0];
        car.position = {box->x, box->y, car.position.z};
        car.velocity = {};
        car.speed = 0;
        car.stepCounter = std::max<uint32_t>(car.stepCounter, 2001);
        car.progress.wasStopped = 0;
        car.stopped = 1;
        car.driver.pitLaneState = 1;
        int steps = 0;
        do {
            CarUpdatePitLane(*entry, car, 0.01f, 1);
            CarSendPanelPackets(*entry, car);
            car.stepCounter += 1;
        } while (car.driver.pitLaneState != 4 && ++steps < 100000);
        car.stopped = 0; // drives off
        CarUpdatePitLane(*entry, car, 0.01f, 1);
        CarSendPanelPackets(*entry, car);
        return steps;
    }
    RaceRecord* race = nullptr;
    RaceEntry* entry = nullptr;
};

// Fuel, the tyre limit and another front compound: nothing goes out before
// the countdown ends; then the plan and the setup come back through the
// stream and the stop refuels by the new amount and fits the compound. After
// the stop the requested setup is the one in use.
TEST_F(PitPlan, ThePanelsChoiceIsFittedAtTheNextStop) {
    Car& car = Started();
    Config.strategy.fuelPit = 10;
    Config.strategy.tyreLimit = 0;
    Config.strategy.strategy = 0;
    int lowest = 0, highest = 0;
    CarTyreTypeRange(car, lowest, highest);
    ASSERT_LT(lowest, highest) << "the car has one compound";
    const int before = car.setup.axles[1].tyreType;
    const int wanted = before == lowest ? lowest + 1 : lowest;
    PitKeys(car, 0, {Up, Up, Up, Up, Up}); // 15 % fuel
    PitKeys(car, 4, {wanted > before ? Up : Down});
    EXPECT_EQ(CarPanels(car)->requested.axles[1].tyreType, wanted);

    Net.sent.clear();
    RunFrames(50);
    EXPECT_EQ(Sent(FramePitPlan), 0) << "the countdown still runs";
    RunUntil(race->step + 100);
    EXPECT_EQ(Sent(FramePitPlan), 1);
    EXPECT_EQ(Sent(FrameCarSetup), 1);
    EXPECT_EQ(entry->info.strategy[1], 15);
    EXPECT_EQ(entry->info.strategy[2], 0);
    EXPECT_EQ(entry->carInfo.setup.axles[1].tyreType, wanted);
    EXPECT_EQ(car.setup.axles[1].tyreType, before) << "not before the stop";

    car.fuel = car.tankCapacity * 0.5f;
    StopAtBoxUntilDone(car);
    EXPECT_NE(car.progress.workFlags & (1u << 17), 0u);
    EXPECT_NEAR(car.fuel, car.tankCapacity * 0.65f, 0.01f);
    EXPECT_EQ(car.setup.axles[1].tyreType, wanted);
    EXPECT_EQ(CompareCarSetups(CarPanels(car)->requested, car.setup), 0);
    EXPECT_EQ(CarPanels(car)->pitStopDone, 1);
}

// A live change reaches the car through the stream and the chosen setup
// follows it, so the next stop has no setup change to make.
TEST_F(PitPlan, LiveSettingsReachTheCarAndStayThroughAStop) {
    Car& car = Started();
    car.flags |= CarFlagBrakeBalanceLive;
    Config.strategy.fuelPit = 0;
    Config.strategy.tyreLimit = 0;
    PanelItems.live = 0;
    const int balance = car.setup.brakeBalance;
    const int by = balance < 95 ? 1 : -1;
    EXPECT_EQ(LiveSettingsKey(car, by > 0 ? Up : Down), 0);
    Net.sent.clear();
    RunUntil(race->step + 110);
    EXPECT_EQ(Sent(FrameInCarAdjust), 1);
    EXPECT_EQ(car.setup.brakeBalance, balance + by);
    EXPECT_EQ(entry->carInfo.setup.brakeBalance, balance + by);
    EXPECT_NEAR(car.brakeFront, (balance + by) * 0.02f * car.setup.brakeTorque, 1e-3f);
    StopAtBoxUntilDone(car);
    EXPECT_EQ(car.progress.workFlags & (1u << 16), 0u);
    EXPECT_EQ(car.setup.brakeBalance, balance + by);
}

// A peer's values are kept within range: each plan byte at most 100, the
// brake balance within 5..95 and the anti-roll bars within the car's range.
TEST_F(PitPlan, APeersValuesAreClamped) {
    Car& car = Started();
    car.flags |= CarFlagBrakeBalanceLive | CarFlagAntiRollLive;
    const uint8_t id = entry->info.id;
    const uint8_t plan[8] = {FramePitPlan, id, 0, 0, 0, 250, 95, 3};
    OnPitPlanPacket(plan, 8, 0);
    EXPECT_EQ(entry->info.strategy[0], 0);
    EXPECT_EQ(entry->info.strategy[1], 100);
    EXPECT_EQ(entry->info.strategy[2], 95);
    EXPECT_EQ(entry->info.strategy[3], 3);
    // Balance, then the first (rear) and second (front) axle values.
    uint8_t adjust[16] = {FrameInCarAdjust, id, 0, 0, 99, 0, 0, 0};
    const float rear = 1e12f, front = -5.0f;
    std::memcpy(adjust + 8, &rear, 4);
    std::memcpy(adjust + 12, &front, 4);
    OnInCarAdjustPacket(adjust, 16, 0);
    EXPECT_EQ(car.setup.brakeBalance, 95);
    EXPECT_EQ(car.setup.axles[1].antiRoll, 0);
    EXPECT_EQ(car.setup.axles[0].antiRoll, CarSuspensionRanges(car).antiRollHigh);
    // Short packets and unknown players change nothing.
    OnPitPlanPacket(plan, 7, 0);
    const uint8_t stranger[8] = {FramePitPlan, uint8_t(id + 40), 0, 0, 50, 50, 50, 0};
    OnPitPlanPacket(stranger, 8, 0);
    EXPECT_EQ(entry->info.strategy[1], 100);
}

} // namespace
