// The rows of the in-car panels: which items show, their texts in both
// pressure units, the selected and changed rows, a car driven elsewhere, and
// the live settings with their handicaps line.
#include "core/base/config.h"
#include "core/base/player_profile.h"
#include "race/game_session.h"
#include "race/pit_panels.h"
#include "race/race_record.h"
#include "screens/race_panels.h"
#include "vehicle/car.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A car in slot 0 of a three-lap race: symmetric setup, front wing only,
// double wishbones at the front and a slider at the rear.
class RacePanels : public ::testing::Test {
protected:
    void SetUp() override {
        // The tests write to the globals Config and PlayerProfile, so copies are kept and put back
        // in TearDown; otherwise a changed pressure unit or strategy would reach later tests.
        savedConfig = Config;
        savedProfile = PlayerProfile;
        ResetPanelSelection();
        ResetRaceControl();
        ResetHostRules();
        RaceControl.kind = SessionRace;
        race = InitRace();
        race->playerCount = 1;
        race->lengthCode = 3;
        // The panels find a car's race entry through this pointer: with it null,
        // PitInstructionRows gives no rows.
        race->slots[0].car = &car;
        car.tankCapacity = 60;
        car.fuel = 30;
        car.wheels.resize(4);
        car.wheelStates.resize(4);
        for (int i = 0; i < 4; ++i) {
            // Axle 1 is the front and axle 0 the rear, the reverse of the order in which the rows
            // print them.
            car.wheels[size_t(i)].axle = i < 2 ? 1 : 0;
            car.wheelStates[size_t(i)].suspensionType = i < 2 ? 4 : 1;
        }
        CarSetup& s = car.setup;
        s.flags = SetupSymmetric;
        s.frontWing = 6;
        for (CarAxleSetup& a : s.axles) {
            a.tyreType = 5;
            // Camber is held in tenths of a degree with 45 as zero: 40 reads (40 - 45) / 10 = -0.5
            // degrees. Pressure is in hundredths of a bar, so 200 shows as 2.00 bar or 29.0 psi.
            a.camberLeft = a.camberRight = 40;
            a.pressureLeft = a.pressureRight = 200;
        }
        car.aero[1].flags = 1;
        Config.strategy = StrategySettings{};
        PlayerProfile.pressureDisplay = 0;
        // Puts the four strategy values from fuelStart on into the race entry, as the ones already
        // sent; this relies on the four fields lying side by side. It has to follow the reset of
        // Config.strategy, because a row whose value differs from the entry is drawn as changed.
        std::copy_n(&Config.strategy.fuelStart, 4, race->slots[0].info.strategy);
    }
    void TearDown() override {
        // The car is a member of the fixture and the slot merely borrows it, so the link is cut
        // before the record is freed.
        race->slots[0].car = nullptr;
        FreeRace(race);
        ResetPanelSelection();
        ResetRaceControl();
        ResetHostRules();
        Config = savedConfig;
        PlayerProfile = savedProfile;
    }
    // PitInstructionRows fills the caller's array and returns how many rows it wrote; just those
    // are copied out.
    std::vector<PanelRow> Pit() {
        PanelRow rows[kMaxPanelRows];
        return {rows, rows + PitInstructionRows(car, rows)};
    }
    static std::vector<std::string> Texts(const std::vector<PanelRow>& rows) {
        std::vector<std::string> out;
        for (const PanelRow& r : rows) out.emplace_back(r.text);
        return out;
    }
    // Gives the first row with this item number, or null if the item is not shown. The pointer
    // leads into the passed vector, so the tests keep the rows in a local.
    static const PanelRow* Item(const std::vector<PanelRow>& rows, int item) {
        for (const PanelRow& r : rows)
            if (r.item == item) return &r;
        return nullptr;
    }
    ConfigSettings savedConfig;
    PlayerProfileData savedProfile;
    RaceRecord* race = nullptr;
    Car car;
};

TEST_F(RacePanels, PitInstructionsShowTheAvailableItemsWithTheirTexts) {
    EXPECT_EQ(Texts(Pit()), (std::vector<std::string>{
                                "50.0% in tank",
                                "race 3 laps",
                                "Pit Instructions",
                                "Fuel to add in pit stop : 30%",
                                "Tyre change : if wear > 30%",
                                "Repair damage : [yes]",
                                "WHEELS are symmetric",
                                "Front",
                                "TYRE type ROAD_NORMAL [ROAD_NORMAL]",
                                "CAMBER -0.5\xb0 [+0.0\xb0]",
                                "PRESSURE 29.0 psi [+0.0 psi]",
                                "WING 6\xb0 [+0\xb0]",
                                "Rear",
                                "TYRE type ROAD_NORMAL [ROAD_NORMAL]",
                                "CAMBER ADJUST -0.5\xb0 [+0.0\xb0]",
                                "PRESSURE 29.0 psi [+0.0 psi]",
                            }));
    // Asymmetric, in bar, fuel laps counted, tyres always changed and a
    // setup change requested.
    car.progress.fuelLaps = 2;
    // 6 used over 2 laps is 3 a lap, which is 5.0% of the 60 tank.
    car.progress.fuelUsedTotal = 6;
    Config.strategy.tyreLimit = 0;
    PlayerProfile.pressureDisplay = 1;
    CarPanelState& p = *CarPanels(car);
    // Without SetupSymmetric in the request, camber and pressure split into left and right rows.
    // The brackets hold the change from the car's setup: right camber 52 - 40 = 12 gives +1.2,
    // right pressure 215 - 200 = 15 gives +0.15 bar.
    p.requested.flags = 0;
    p.requested.axles[0].pressureRight = 215;
    p.requested.axles[1].camberRight = 52;
    const auto rows = Texts(Pit());
    const std::vector<std::string> want = {"5.0% per lap",
                                           "Tyre change : always",
                                           "Setup changes requested",
                                           "WHEELS are asymmetric",
                                           "LEFT CAMBER -0.5\xb0 [+0.0\xb0]",
                                           "RIGHT CAMBER 0.7\xb0 [+1.2\xb0]",
                                           "LEFT PRESSURE 2.00 bar [+0.00 bar]",
                                           "RIGHT PRESSURE 2.15 bar [+0.15 bar]"};
    // Each text is looked up by itself, so the order of the rows is not checked here.
    for (const std::string& w : want)
        EXPECT_NE(std::find(rows.begin(), rows.end(), w), rows.end()) << w;
}

TEST_F(RacePanels, TheSelectedRowAndTheChangedRowsStandOut) {
    PanelItems.pit = 3;
    Config.strategy.fuelPit = 40; // not sent yet
    // The car still has type 5 at the front, so item 4 is marked; its bracket names the fitted
    // tyre.
    CarPanels(car)->requested.axles[1].tyreType = 6;
    const auto rows = Pit();
    EXPECT_EQ(Item(rows, 3)->style, PanelRowStyle::Selected);
    EXPECT_EQ(Item(rows, 0)->style, PanelRowStyle::Changed);
    EXPECT_EQ(Item(rows, 1)->style, PanelRowStyle::Normal);
    EXPECT_EQ(Item(rows, 4)->style, PanelRowStyle::Changed);
    EXPECT_STREQ(Item(rows, 4)->text, "TYRE type HYBRID [ROAD_NORMAL]");
    EXPECT_EQ(Item(rows, 10)->style, PanelRowStyle::Normal);
    EXPECT_EQ(Item(rows, 15), nullptr) << "no rear wing";
}

TEST_F(RacePanels, ACarDrivenElsewhereShowsItsTyresAndView) {
    car.driverless = 1;
    car.setup.axles[0].tyreType = 1;
    race->slots[0].view.viewByte = 3;
    EXPECT_EQ(Texts(Pit()), (std::vector<std::string>{"Tyres : Front ROAD_NORMAL / Rear SLICK_R2",
                                                      "View : in car"}));
    race->slots[0].view.viewByte = 255;
    EXPECT_EQ(Texts(Pit())[1], "View : none");
    race->slots[0].car = nullptr;
    EXPECT_TRUE(Pit().empty()) << "no race entry";
}

TEST_F(RacePanels, LiveSettingsListTheAdjustableValuesAndTheHandicaps) {
    auto live = [&] {
        PanelRow rows[kMaxPanelRows];
        return std::vector<PanelRow>(rows, rows + LiveSettingRows(car, rows));
    };
    // These flags leave one adjustable value, the rear anti-roll, so the rows are title, axle
    // heading, value and handicaps.
    car.flags = CarFlagAntiRollLive | CarFlagNoFrontAntiRoll;
    car.setup.axles[0].antiRoll = 12000;
    car.setup.addedMass = 20;
    car.setup.intakeRestriction = 10;
    PanelItems.live = 0; // not available on this car
    // The row shows the panel's value divided by 1000, and is marked because the setup still holds
    // 12000.
    CarPanels(car)->antiRoll[0] = 13000;
    const auto rows = live();
    EXPECT_EQ(Texts(rows), (std::vector<std::string>{"Live Settings", "Rear", "Anti Roll 13.0 N/mm",
                                                     "Handicaps : 20 kg / 10% restriction"}));
    EXPECT_EQ(rows[2].style, PanelRowStyle::Changed);
    // A selection without a row is kept, not moved to another item; once the brake balance becomes
    // live below, item 0 stands out without being chosen again.
    EXPECT_EQ(PanelItems.live, 0);
    car.flags |= CarFlagBrakeBalanceLive;
    car.setup.addedMass = 0;
    car.setup.intakeRestriction = 0;
    const auto more = live();
    EXPECT_STREQ(more[1].text, "Brake Balance (front) 0%");
    EXPECT_EQ(more[1].style, PanelRowStyle::Selected);
    EXPECT_STREQ(more.back().text, "Handicaps : NONE");
}

} // namespace
