// Leaving the race for the garage and coming back: the pits packet takes the
// own car off the track, a car info packet brings it out of the pit lane
// with the setup it carries, and a player who left the race gets a place
// from the host and then his car, each step through the race's packet
// stream.
#include "race_fixture.h"

#include "core/base/config.h"
#include "race/race_join.h"
#include "race/session_logic.h"
#include "vehicle/car.h"
#include "world/layout_objects.h"

#include <algorithm>
#include <memory>

namespace {

class RaceJoin : public RaceSession {
protected:
    // A race under way on Pellard's circuit, the player and one computer
    // driver, who keeps the race going when the player leaves it.
    GameSession& Racing() {
        LoadTrack("Pellard", "IJ", 1);
        race = &NewRace("Karvel Pica", 5, 2);
        game = Start();
        EXPECT_NE(game, nullptr);
        RunUntil(uint32_t(race->countdown) * 100 + 50);
        return *game;
    }
    bool Said(const std::string& part) const {
        return std::any_of(messages.begin(), messages.end(),
                           [&](const std::string& m) { return m.find(part) != std::string::npos; });
    }
    // The car info a garage sends for the player: his entry's player, the
    // car's first setup with the brake balance moved.
    RaceEntry CarInfoFor(const RaceEntry& player, int brakeBalance) {
        RaceEntry sent;
        sent.info = player.info;
        EXPECT_TRUE(ApplyCarChoice(sent.carInfo, "Karvel Pica"));
        sent.carInfo.setup.brakeBalance = uint8_t(brakeBalance);
        return sent;
    }
    RaceRecord* race = nullptr;
    GameSession* game = nullptr;
};

// Pits: the car leaves, the player keeps his place; the car info sent from
// the garage brings a car with that setup out as the own and viewed car; a
// second one while he has a car changes nothing.
TEST_F(RaceJoin, APittedCarComesBackWithTheSetupSent) {
    GameSession& g = Racing();
    RaceEntry& player = race->slots[0];
    const int balance = player.car->setup.brakeBalance;
    EXPECT_TRUE(RequestEnterPits());
    RunFrames(3);
    EXPECT_EQ(player.car, nullptr);
    EXPECT_EQ(g.ownCar, nullptr);
    EXPECT_EQ(race->playerCount, 2);
    EXPECT_TRUE(Said("pitted"));
    EXPECT_NE(race->slots[1].car, nullptr) << "the computer driver's car stays";
    EXPECT_EQ(player.pitted, 1);
    EXPECT_EQ(race->slots[1].pitted, 0);

    const int wanted = balance > 50 ? balance - 4 : balance + 4;
    EXPECT_TRUE(SendCarInfoPacket(CarInfoFor(player, wanted)));
    EXPECT_EQ(player.car, nullptr) << "the car waits for the packet to come back";
    RunFrames(3);
    ASSERT_NE(player.car, nullptr);
    EXPECT_EQ(player.car->setup.brakeBalance, wanted);
    EXPECT_EQ(g.ownCar, player.car);
    EXPECT_EQ(g.viewedCar, player.car);
    EXPECT_TRUE(Said("left the pits (Karvel Pica)"));
    EXPECT_EQ(player.pitted, 0);

    Car* car = player.car;
    EXPECT_TRUE(SendCarInfoPacket(CarInfoFor(player, balance)));
    RunFrames(3);
    EXPECT_EQ(player.car, car);
    EXPECT_EQ(car->setup.brakeBalance, wanted);
    EXPECT_TRUE(Said("already has a car"));
}

// After spectating, a join asks the host, whose new player packet gives the
// player a place; his peer then sends the chosen car, which comes out of the
// pit lane. A second join while he drives is refused at once.
TEST_F(RaceJoin, ASpectatorJoinsWithTheChosenCar) {
    GameSession& g = Racing();
    QueueRaceControl(7, race->slots[0].info.id, 0, true);
    RunFrames(3);
    ASSERT_EQ(race->playerCount, 1);
    ASSERT_EQ(FindLocalPlayer(*race), nullptr);
    std::strcpy(Config.selectedCar, "Karvel Pica");
    GameServices.chosenCarInfo = [](CarInfo& out) {
        if (!ApplyCarChoice(out, "Karvel Pica")) return false;
        out.setup.brakeBalance = 61;
        return true;
    };

    Net.toHost.clear();
    EXPECT_TRUE(RequestJoinRace());
    ASSERT_EQ(Net.toHost.size(), 1u);
    ASSERT_EQ(Net.toHost[0].size(), size_t(JoinRequestPacketSize));
    OnJoinRequestPacket(Net.toHost[0].data(), JoinRequestPacketSize, 0);
    RunFrames(6);
    RaceEntry* player = FindLocalPlayer(*race);
    ASSERT_NE(player, nullptr);
    EXPECT_NE(player->info.id, race->slots[0].info.id) << "a new id";
    ASSERT_NE(player->car, nullptr);
    EXPECT_EQ(player->car->setup.brakeBalance, 61);
    EXPECT_EQ(g.ownCar, player->car);

    messages.clear();
    EXPECT_FALSE(RequestJoinRace());
    EXPECT_TRUE(Said("Driver already in race"));
}

// The join countdown runs only online, through the first 12 s of a race
// with a length (the start countdown included), and a join waits for it.
TEST_F(RaceJoin, TheJoinCountdownRunsOnlineInARacesFirstTwelveSeconds) {
    Racing();
    const uint32_t green = uint32_t(race->countdown) * 100;
    struct Case {
        bool online;
        uint32_t step;
        int seconds;
    };
    const Case cases[] = {
        {false, green + 100, -1}, {true, green, 12},        {true, green + 350, 9},
        {true, green + 1199, 1},  {true, green + 1200, -1}, {true, green - 300, 15},
    };
    for (const Case& c : cases) {
        Net.online = c.online;
        race->step = c.step;
        EXPECT_EQ(JoinCountdownSeconds(), c.seconds) << c.online << " " << c.step;
        char text[32] = "unchanged";
        EXPECT_EQ(AppendJoinCountdown(text, sizeof text, "OK"), c.seconds >= 0);
        if (c.seconds >= 0) {
            EXPECT_EQ(text, "OK (" + std::to_string(c.seconds) + ")");
        }
    }
    Net.online = false;
}

// A computer driver's car moved off its grid place before the green light
// locks the race: a spectator's join is refused ("FALSE START") until the
// lights are green, and then goes through.
TEST_F(RaceJoin, AFalseStartLocksJoiningUntilTheGreenLight) {
    LoadTrack("Pellard", "IJ", 1);
    race = &NewRace("Karvel Pica", 5, 2);
    game = Start();
    ASSERT_NE(game, nullptr);
    const uint32_t green = uint32_t(race->countdown) * 100;
    RunUntil(200);
    QueueRaceControl(7, race->slots[0].info.id, 0, true);
    RunFrames(3);
    ASSERT_EQ(FindLocalPlayer(*race), nullptr);
    ASSERT_EQ(race->playerCount, 1);
    std::strcpy(Config.selectedCar, "Karvel Pica");
    Net.toHost.clear();
    EXPECT_TRUE(RequestJoinRace()) << "no false start yet";
    Net.toHost.clear();

    Car* early = race->slots[0].car;
    ASSERT_NE(early, nullptr);
    early->position.y += 65536;
    RunFrames(3);
    ASSERT_LT(race->step, green);
    messages.clear();
    EXPECT_FALSE(RequestJoinRace());
    EXPECT_TRUE(Said("FALSE START"));
    EXPECT_TRUE(Net.toHost.empty());

    RunUntil(green + 10);
    messages.clear();
    EXPECT_TRUE(RequestJoinRace());
    EXPECT_FALSE(Said("FALSE START"));
    EXPECT_EQ(Net.toHost.size(), 1u);
}

// With a layout start of its own, a car closer than 6 m to it (across the
// ground) blocks the start, and a join is refused while it does.
TEST_F(RaceJoin, ACarNearTheLayoutStartBlocksAJoin) {
    Racing();
    QueueRaceControl(7, race->slots[0].info.id, 0, true);
    RunFrames(3);
    ASSERT_EQ(race->playerCount, 1);
    const Car* car = race->slots[0].car;
    ASSERT_NE(car, nullptr);
    std::strcpy(Config.selectedCar, "Karvel Pica");
    EXPECT_FALSE(IsStartBlocked()) << "no layout start";
    struct Case {
        double x, y, z; // metres from the car
        bool blocked;
    } cases[] = {{0, 0, 0, true},     {5.99, 0, 0, true}, {4, 4, 0, true},  {6.0, 0, 0, false},
                 {0, -6.5, 0, false}, {3, 0, 30, true},   {30, 0, 0, false}};
    for (const Case& c : cases) {
        LayoutRoute.startPresent = true;
        LayoutRoute.start = {car->position.x + int32_t(c.x * 65536),
                             car->position.y + int32_t(c.y * 65536),
                             car->position.z + int32_t(c.z * 65536)};
        EXPECT_EQ(IsStartBlocked(), c.blocked) << c.x << " " << c.y << " " << c.z;
        messages.clear();
        Net.toHost.clear();
        EXPECT_EQ(RequestJoinRace(), !c.blocked);
        EXPECT_EQ(Said("Could not join : Start is blocked"), c.blocked);
    }
    LayoutRouteReset();
}

} // namespace

namespace {

// An id handed out, or given back by a guest that left, is not handed out
// again until 64 others were.
TEST(NewPlayerIds, RecentIdsWaitTheirTurn) {
    ClearRecentPlayerIds();
    auto record = std::make_unique<RaceRecord>();
    const RaceRecord& race = *record;
    EXPECT_EQ(NewPlayerId(race), 1); // the host's connection id is 0
    EXPECT_EQ(NewPlayerId(race), 2); // 1 was handed out: no entry uses it, yet it waits
    RememberPlayerId(3);             // a connection that left
    EXPECT_EQ(NewPlayerId(race), 4);
    for (int i = 0; i < 64; ++i) RememberPlayerId(200);
    EXPECT_EQ(NewPlayerId(race), 1); // 1..4 have left the 64 last
    ClearRecentPlayerIds();
    EXPECT_EQ(NewPlayerId(race), 1);
    ClearRecentPlayerIds();
}

} // namespace
