// A race run the way the program runs it: the game session over the
// program's own offline lock-step session (one connection), on the
// generated skid pad, with the player's control words from a script.
#include "race/race_fixture.h"

#include "core/base/car_table.h"
#include "core/base/config.h"
#include "core/base/ui_hooks.h"
#include "net/handicap_table.h"
#include "net/host_commands.h"
#include "net/master_link.h"
#include "net/net.h"
#include "net/session.h"
#include "net/session_game.h"
#include "race/car_choice.h"
#include "race/session_logic.h"
#include "vehicle/car.h"
#include "vehicle/car_controls.h"
#include "vehicle/car_position_packet.h"

#include <algorithm>

namespace {

class RaceOverSession : public RaceSession {
protected:
    void SetUp() override {
        RaceSession::SetUp();
        InstallSessionHandlers();
        NetSessionReset();
        LoadSkidPad();
        script = SkidPadDriver;
    }
    void TearDown() override {
        RaceSession::TearDown();
        SessionGame = SessionGameHooks{};
        NetSessionReset();
    }

    struct Outcome {
        uint64_t hash;
        uint32_t finishStep;
        RaceResult row;
        std::vector<std::string> messages;
    };

    // A 3-lap race from the grid through the lights to the flag, then 10 s
    // on, from a fresh session and clock.
    Outcome RunThreeLaps() {
        Timing = FrameTiming{};
        Timing.seed = 1234;
        ResetRaceControl();
        ResetHostRules();
        NetSessionReset();
        messages.clear();
        RaceRecord& race = NewRace("Karvel Pica", 3);
        EXPECT_NE(Start(), nullptr);
        for (uint32_t step = 1000; step <= 30000 && race.resultCount == 0; step += 1000)
            RunUntil(step);
        EXPECT_EQ(race.resultCount, 1) << "no finish in 300 s";
        Outcome out{};
        out.finishStep = race.step;
        RunUntil(race.step + 1000);
        // The finish was announced; the car went on driving.
        EXPECT_EQ(race.results[0].flags & ResultFinal, ResultFinal);
        EXPECT_GE(race.slots[0].car->progress.lapsDone, 3);
        out.row = race.results[0];
        out.hash = RaceCarStateHash(race);
        out.messages = messages;
        EndAndClose();
        FreeRace(&race);
        return out;
    }
};

TEST_F(RaceOverSession, AScriptedThreeLapRaceEndsTheSameTwice) {
    Outcome first = RunThreeLaps();
    EXPECT_EQ(first.row.laps, 3);
    EXPECT_STREQ(first.row.name, "Tester");
    EXPECT_STREQ(first.row.car, "KPN");
    // The race time runs from the green light; the best of three laps is
    // at most a third of it.
    EXPECT_GT(first.row.totalTime, 3000u);
    EXPECT_LT(first.row.totalTime, first.finishStep - SkidPadGreen + 1);
    EXPECT_LE(first.row.bestLap * 3, first.row.totalTime);
    EXPECT_NE(std::find(first.messages.begin(), first.messages.end(), "Tester^8 finished"),
              first.messages.end());

    Outcome second = RunThreeLaps();
    EXPECT_EQ(second.finishStep, first.finishStep);
    EXPECT_EQ(second.row.totalTime, first.row.totalTime);
    EXPECT_EQ(second.hash, first.hash);
}

// A car driven here, as its position packet carries it, is taken by the
// same car on another peer with its pose, motion, controls and engine: the
// packet's sending side is the inverse of its receiving side.
TEST_F(RaceOverSession, ACarDrivenHereReachesAnotherPeerAsItIs) {
    RaceRecord& race = NewRace("Karvel Pica", 3);
    ASSERT_NE(Start(), nullptr);
    RunUntil(SkidPadGreen + 400); // circling the pad
    LocalCar cars[4];
    EXPECT_EQ(SessionGame.localCars(cars, 4), 0) << "nothing is sent offline";
    Session.online = true;
    ASSERT_EQ(SessionGame.localCars(cars, 4), 1);
    Session.online = false;
    const Car& here = *race.slots[0].car;
    EXPECT_EQ(cars[0].playerId, race.slots[0].info.id);
    uint8_t packet[kPositionPacketSize];
    EncodePositionPacket(cars[0].car, 0, cars[0].playerId, packet);

    CarPtr there(CreateCarFromFile("KPN"));
    ASSERT_TRUE(there);
    there->driverless = 1;
    ASSERT_TRUE(CarApplyPositionPacket(*there, packet, sizeof packet, 0, -9.81f));
    EXPECT_EQ(there->position.x, here.position.x);
    EXPECT_EQ(there->position.y, here.position.y);
    EXPECT_EQ(there->position.z, here.position.z);
    for (int axis = 0; axis < 3; ++axis) {
        const Vec3 a = Column(there->orientation, axis), b = Column(here.orientation, axis);
        EXPECT_LT(Length(a - b), 1e-3f) << "axis " << axis;
    }
    ASSERT_GT(here.speed, 3.0f);
    EXPECT_LT(Length(there->velocity - here.velocity), 0.01f * here.speed);
    const float spin = Length(here.angularVelocity);
    ASSERT_GT(spin, 0.05f) << "the car turns";
    EXPECT_LT(Length(there->angularVelocity - here.angularVelocity), 0.01f * spin);
    EXPECT_LT(Length(AngularVelocity(*there, there->orientation) - here.angularVelocity),
              0.02f * spin);
    EXPECT_EQ(there->driver.gear, here.driver.gear);
    EXPECT_EQ(there->controls[CarWordSteer], here.controls[CarWordSteer]);
    EXPECT_EQ(there->controls[CarWordThrottle] >> 8, here.controls[CarWordThrottle] >> 8);
    EXPECT_NEAR(there->engine.speed, here.engine.speed, 0.1f);
    for (size_t w = 0; w < 4; ++w)
        EXPECT_NEAR(there->wheelStates[w].angularSpeed, here.wheelStates[w].angularSpeed, 0.2f);
}

// Ending the race is a vote like any other: the request goes out as a race
// control packet, comes back at the next net frame, and the session logic
// ends the game at the one after.
TEST_F(RaceOverSession, EscapeEndsTheRaceThroughTheSession) {
    NewRace("Karvel Pica", 3);
    ASSERT_NE(Start(), nullptr);
    RunUntil(300);
    VoteRequest(RequestEnd);
    RunFrames(1);
    EXPECT_EQ(Session.conns[0].actionVote, ActionEnd);
    EXPECT_EQ(RaceControl.action, ActionEnd);
    RunFrames(2);
    EXPECT_EQ(CurrentGame, nullptr);
    EXPECT_EQ(GameMode, GameNone);
    EXPECT_EQ(Session.conns[0].actionVote, 0);
}

// The grid check asks for its changes as packets of the session: this
// peer's computer driver whose car may not race on a rallycross
// configuration leaves the grid, and one that chooses its own setup has its
// car info cleared and sends it again, each at the next net frames.
TEST_F(RaceOverSession, TheGridChecksPacketsActThroughTheSession) {
    const ConfigSettings saved = Config;
    Config.aiUsePlySetup = 0;
    RaceRecord& race = NewRace("Karvel Pica", 3);
    auto addAi = [&](const char* name, uint8_t id, const char* car) {
        PlayerInfo info{};
        std::snprintf(info.name, sizeof info.name, "%s", name);
        info.type = PlayerLocalAi;
        info.id = id;
        const int slot = AddPlayer(race, info);
        EXPECT_GE(slot, 0);
        EXPECT_TRUE(ApplyCarChoice(race.slots[slot].carInfo, car));
        return slot;
    };
    addAi("Stays", 20, "Karvel Pica");
    addAi("Goes", 21, "Dravin Vesper");
    RaceEntry& stays = *FindPlayerById(race, 20);
    stays.carInfo.setup.brakeBalance = 3; // not a setup it would choose
    CheckGridCarsOn(race, 12, true);
    for (int i = 0; i < 5; ++i) {
        Timing.clock += 10;
        NetSessionLobbyFrame();
    }
    EXPECT_EQ(FindPlayerById(race, 21), nullptr);
    ASSERT_EQ(race.playerCount, 2);
    RaceEntry& kept = *FindPlayerById(race, 20);
    EXPECT_STREQ(kept.carInfo.carName, "Karvel Pica");
    EXPECT_NE(kept.carInfo.setup.brakeBalance, 3) << "its own setup came back";
    EXPECT_NE(kept.carInfo.setup.brakeBalance, 0) << "not just cleared";
    Config = saved;
}

// The host's allowed cars and rules travel as frame packets and take effect
// at the net frame that carries them, on the host as on every guest. A host
// that allows no car allows the first one. While a guest is connecting they
// are refused and the host is told.
TEST_F(RaceOverSession, TheHostsRulesTakeEffectAtTheirNetFrame) {
    static std::vector<std::string> notices;
    notices.clear();
    Ui.notice = [](const char* text) { notices.push_back(text); };
    const ConfigSettings saved = Config;
    NewRace("Karvel Pica", 3);
    auto frames = [] {
        for (int i = 0; i < 5; ++i) {
            Timing.clock += 10;
            NetSessionLobbyFrame();
        }
    };
    Config.mpRules = 0x5;
    Config.mpFlags = int(HostFlagCanReset | HostFlagMidRaceJoin);
    SetHostCars();
    SendHostSettings();
    EXPECT_EQ(HostRules.allowedCars, AllCarsMask) << "not before their net frame";
    EXPECT_EQ(HostRules.flags, 0u);
    frames();
    EXPECT_EQ(HostRules.allowedCars, 0x5u);
    EXPECT_EQ(HostRules.flags, HostFlagCanReset | HostFlagMidRaceJoin);

    Config.mpRules = 0;
    SetHostCars();
    frames();
    EXPECT_EQ(HostRules.allowedCars, 0x1u);

    Session.guestConnecting = true;
    Config.mpFlags = int(HostFlagPitStop);
    SendHostSettings();
    frames();
    Session.guestConnecting = false;
    EXPECT_EQ(HostRules.flags, HostFlagCanReset | HostFlagMidRaceJoin);
    EXPECT_NE(
        std::find(notices.begin(), notices.end(), "Can't change info - a guest is connecting"),
        notices.end());
    Ui.notice = nullptr;
    Config = saved;
}

// The master's handicaps reach every peer through the host's frame packet:
// stored at its net frame within what a driver may choose in the garage,
// and the cars in the race take them at once.
TEST_F(RaceOverSession, TheMastersHandicapsReachTheCarsAtTheirNetFrame) {
    RaceRecord& race = NewRace("Karvel Pica", 3);
    ASSERT_NE(Start(), nullptr);
    RunUntil(100);
    const Car& car = *race.slots[0].car;
    const int row = CarIndexFromShort(car.carCode);
    ASSERT_GE(row, 0);
    uint8_t message[60] = {'M', 'H', 'C', 0};
    message[4 + 2 * row] = 250;    // kg, past the garage's 200
    message[4 + 2 * row + 1] = 90; // percent, past its 50
    message[4 + 2 * 19] = 30;
    HandleMasterPacket(0, sizeof message, message);
    EXPECT_EQ(HostMinimumHandicaps[row][0], 0) << "not before its net frame";
    RunUntil(race.step + 10);
    EXPECT_EQ(HostMinimumHandicaps[row][0], 200);
    EXPECT_EQ(HostMinimumHandicaps[row][1], 50);
    EXPECT_EQ(HostMinimumHandicaps[19][0], 30);
    EXPECT_EQ(car.effective.appliedMass, 200);
    EXPECT_EQ(car.effective.appliedRestriction, 50);
    // A joiner is given the table as it stands; leaving the session clears it.
    uint8_t table[kHandicapTableBytes];
    WriteHandicapTable(table);
    EXPECT_EQ(table[2 * row], 200);
    EndAndClose();
    NetSessionReset();
    EXPECT_EQ(HostMinimumHandicaps[row][0], 0);
    TakeHandicapTable(table);
    EXPECT_EQ(HostMinimumHandicaps[row][1], 50);
    ClearHandicapTable();
}
} // namespace
