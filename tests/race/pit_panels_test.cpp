#include "core/base/config.h"
#include "core/base/player_profile.h"
#include "race/pit_panels.h"
#include "race/race_record.h"
#include "vehicle/car.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int Prev = 256, Next = 257, Up = 258, Down = 259, Enter = 13;

// A car in slot 0 of a fresh race with a symmetric setup, both wings in use
// and every live setting adjustable.
class PitPanels : public ::testing::Test {
protected:
    void SetUp() override {
        savedConfig = Config;
        savedProfile = PlayerProfile;
        ResetPanelSelection();
        race = InitRace();
        race->playerCount = 1;
        race->slots[0].car = &car;
        car.setup.flags = SetupSymmetric;
        car.setup.brakeBalance = 60;
        car.setup.frontWing = car.setup.rearWing = 5;
        car.pitAdjust[0] = car.pitAdjust[4] = 0;
        car.pitAdjust[1] = car.pitAdjust[5] = 10;
        car.aero[0].flags = car.aero[1].flags = 1;
        car.flags = CarFlagBrakeBalanceLive | CarFlagAntiRollLive;
    }
    void TearDown() override {
        race->slots[0].car = nullptr; // the fixture's car, not the race's to free
        FreeRace(race);
        ResetPanelSelection();
        Config = savedConfig;
        PlayerProfile = savedProfile;
    }
    // The pit items the next key visits from item 0 on, until it returns.
    std::vector<int> PitCycle() {
        PanelItems.pit = 0;
        std::vector<int> seen;
        do {
            PitInstructionsKey(car, Next);
            seen.push_back(PanelItems.pit);
        } while (PanelItems.pit != 0 && seen.size() < 40);
        return seen;
    }
    ConfigSettings savedConfig;
    PlayerProfileData savedProfile;
    RaceRecord* race = nullptr;
    Car car;
};

TEST_F(PitPanels, NextAndPreviousSkipTheItemsTheCarAndSetupLack) {
    // Symmetric: no right-side rows.
    EXPECT_EQ(PitCycle(), (std::vector<int>{1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 15, 0}));
    // Asymmetric, without wings: 9 and 15 never come up, next from 14 wraps to 0.
    car.aero[0].flags = car.aero[1].flags = 0;
    CarPanels(car)->requested.flags = 0;
    EXPECT_EQ(PitCycle(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 0}));
    PanelItems.pit = 0;
    PitInstructionsKey(car, Prev);
    EXPECT_EQ(PanelItems.pit, 14);
    // Keys the panel does not use are passed on.
    EXPECT_EQ(PitInstructionsKey(car, 'X'), 'X');
}

TEST_F(PitPanels, AdjustedValuesStayWithinTheirLimits) {
    Config.strategy.fuelPit = 99;
    Config.strategy.tyreLimit = 85;
    PanelItems.pit = 0;
    PitInstructionsKey(car, Up);
    PitInstructionsKey(car, Up);
    EXPECT_EQ(Config.strategy.fuelPit, 100);
    EXPECT_EQ(CarPanels(car)->pitChangedCountdown, 100);
    PanelItems.pit = 1;
    PitInstructionsKey(car, Up);
    EXPECT_EQ(Config.strategy.tyreLimit, 90);
    PitInstructionsKey(car, Down);
    EXPECT_EQ(Config.strategy.tyreLimit, 85);
    // Camber not below 0; the wing within the car's range.
    CarPanelState& p = *CarPanels(car);
    p.requested.axles[1].camberLeft = 0;
    PanelItems.pit = 5;
    PitInstructionsKey(car, Down);
    EXPECT_EQ(p.requested.axles[1].camberLeft, 0);
    p.requested.rearWing = 10;
    PanelItems.pit = 15;
    PitInstructionsKey(car, Up);
    EXPECT_EQ(p.requested.rearWing, 10);
    // Pressure steps by 5 kPa with the bar unit, 7 with psi.
    p.requested.axles[1].pressureLeft = 200;
    car.setups.push_back({});
    car.setups[0].setup.axles[1].pressureLeft = 200;
    PlayerProfile.pressureDisplay = 1;
    PanelItems.pit = 6;
    PitInstructionsKey(car, Up);
    EXPECT_EQ(p.requested.axles[1].pressureLeft, 205);
    PlayerProfile.pressureDisplay = 0;
    PitInstructionsKey(car, Down);
    EXPECT_EQ(p.requested.axles[1].pressureLeft, 198);
}

TEST_F(PitPanels, TogglesIgnoreTheDirectionAndRepairWaitsForAnUnchangedSetup) {
    CarPanelState& p = *CarPanels(car);
    PanelItems.pit = 3;
    PitInstructionsKey(car, Enter);
    EXPECT_EQ(p.requested.flags & SetupSymmetric, 0);
    // Repair toggles while the requested setup is the one in use ...
    p.requested = car.setup;
    Config.strategy.strategy = 0;
    PanelItems.pit = 2;
    PitInstructionsKey(car, Enter);
    EXPECT_EQ(Config.strategy.strategy, 1);
    // ... and not while a setup change is requested.
    p.requested.frontWing = 7;
    PitInstructionsKey(car, Up);
    EXPECT_EQ(Config.strategy.strategy, 1);
}

TEST_F(PitPanels, LiveSettingsClampAndTellTheSelectedValue) {
    CarPanelState& p = *CarPanels(car);
    char text[32];
    const struct {
        int from, key, want;
    } balance[] = {{95, Up, 95}, {5, Down, 5}, {60, Up, 61}, {60, Enter, 60}};
    for (const auto& c : balance) {
        p.brakeBalance = uint8_t(c.from);
        LiveSettingsKey(car, c.key);
        EXPECT_EQ(p.brakeBalance, c.want) << c.from << " key " << c.key;
    }
    EXPECT_EQ(p.liveChangedCountdown, 100);
    LiveSettingsShortText(car, text, sizeof text);
    EXPECT_STREQ(text, "Brake Bal Fr 60%");
    // Without a front bar the selection goes from brake balance to the rear.
    car.flags |= CarFlagNoFrontAntiRoll;
    LiveSettingsKey(car, Next);
    EXPECT_EQ(PanelItems.live, 2);
    p.antiRoll[0] = 0;
    LiveSettingsKey(car, Down);
    EXPECT_EQ(p.antiRoll[0], 0);
    LiveSettingsKey(car, Up);
    LiveSettingsShortText(car, text, sizeof text);
    EXPECT_STREQ(text, "Rear ARB     1.0");
    // A car with nothing adjustable takes the keys and changes nothing.
    car.flags = 0;
    p.liveChangedCountdown = 0;
    EXPECT_EQ(LiveSettingsKey(car, Up), 0);
    EXPECT_EQ(p.liveChangedCountdown, 0);
}

} // namespace
