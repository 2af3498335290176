// The start grid changed through the race's packets: who may remove, swap
// and clear, the grid order, and the entries of a connection that leaves.
#include "core/base/car_table.h"
#include "core/base/config.h"
#include "core/base/game_state.h"
#include "core/base/packet_types.h"
#include "core/base/ui_hooks.h"
#include "race/game_session.h"
#include "race/grid_order.h"
#include "race/grid_packets.h"
#include "race/master_reports.h"
#include "race/race_net.h"
#include "race/race_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

class GridPackets : public ::testing::Test {
protected:
    void SetUp() override {
        GameMode = GameNone;
        race = InitRace();
        RaceNet = {};
        // Connection 1 is an admin, 2 and 3 are not.
        RaceNet.connectionIsAdmin = [](int c) { return c == 1; };
        RaceNet.connectionName = [](int c) {
            static const char* names[] = {"Host", "Admin", "Guest2", "Guest3"};
            return c >= 0 && c < 4 ? names[c] : "";
        };
        Lines().clear();
        Ui.message = [](const char* text, int) { Lines().push_back(text); };
    }
    void TearDown() override {
        FreeRace(race);
        RaceNet = {};
        Ui.message = nullptr;
    }
    static std::vector<std::string>& Lines() {
        static std::vector<std::string> lines;
        return lines;
    }
    // Players named by id, one per connection given.
    void Grid(std::initializer_list<int> connections) {
        for (int c : connections) {
            RaceEntry& e = race->slots[race->playerCount++];
            e.info.id = uint8_t(race->playerCount);
            e.info.connection = uint8_t(c);
            e.info.type = c == 0 ? PlayerLocalDriver : PlayerRemoteDriver;
            std::snprintf(e.info.name, sizeof e.info.name, "P%d", e.info.id);
            std::snprintf(e.carInfo.carName, sizeof e.carInfo.carName, "car of P%d", e.info.id);
        }
    }
    std::string Ids() const {
        std::string s;
        for (int i = 0; i < race->playerCount; ++i) s += char('0' + race->slots[i].info.id);
        return s;
    }
    bool Change(uint8_t kind, uint8_t id, uint8_t second, int from) {
        const uint8_t p[4] = {FrameGridChange, kind, id, second};
        return OnGridChangePacket(p, 4, from);
    }
    RaceRecord* race = nullptr;
};

TEST_F(GridPackets, AConnectionRemovesItsOwnPlayersAndAnAdminAnyone) {
    struct Case {
        uint8_t kind, id, second;
        int from;
        bool changed;
        const char* grid;
    } cases[] = {
        {GridRemove, 2, 0, 3, false, "1234"}, // a guest names another's player
        {GridRemove, 3, 0, 3, true, "124"},   // its own: no message
        {GridRemove, 9, 0, 0, false, "124"},  // nobody
        {GridRemove, 2, 0, 1, true, "14"},    // an admin removes a guest's
        {GridSwap, 1, 4, 2, false, "14"},     // only an admin swaps
        {GridSwap, 1, 4, 0, true, "41"},
        {GridClear, 0, 0, 3, false, "41"}, // only an admin clears
        {7, 0, 0, 0, false, "41"},         // no such kind
        {GridClear, 0, 0, 0, true, ""},
    };
    Grid({0, 2, 3, 2});
    for (const Case& c : cases) {
        EXPECT_EQ(Change(c.kind, c.id, c.second, c.from), c.changed) << c.grid;
        EXPECT_EQ(Ids(), c.grid);
    }
    EXPECT_EQ(Lines(), std::vector<std::string>{"Admin^8 removed P2^8 from the start grid"});
    // A swap moves the players; each place keeps what it holds for the
    // place, its car info among it.
    Grid({0, 2});
    ASSERT_TRUE(Change(GridSwap, race->slots[0].info.id, race->slots[1].info.id, 0));
    EXPECT_STREQ(race->slots[0].info.name, "P2");
    EXPECT_STREQ(race->slots[0].carInfo.carName, "car of P1");
    // Nothing changes once the race runs.
    GameMode = GameLive;
    EXPECT_FALSE(Change(GridRemove, race->slots[0].info.id, 0, 0));
    EXPECT_EQ(race->playerCount, 2);
}

// The host tells the master of a cleared grid ("HCL") and of each human
// driver who leaves it (typed report 18); a race start gives the length or
// the qualifying minutes ("HRS").
TEST_F(GridPackets, TheMasterHearsOfGridChangesAndStarts) {
    static std::vector<std::string> told;
    told.clear();
    RaceNet.masterReport = [](uint8_t kind, const uint8_t* data, int size) {
        told.push_back(std::to_string(kind) + ":" + std::to_string(data[0]) + "/" +
                       std::to_string(size));
        return true;
    };
    RaceNet.masterTagged = [](const char tag[3], const uint8_t* data, int size) {
        told.push_back(std::string(tag, 3) + ":" + std::to_string(data[0]) + "," +
                       std::to_string(data[1]) + "/" + std::to_string(size));
        return true;
    };
    RaceNet.connectionUserId = [](int c) { return uint32_t(40 + c); };
    Grid({0, 2, 3});
    race->slots[2].info.type = PlayerRemoteAi;
    ASSERT_TRUE(Change(GridRemove, 2, 0, 2));
    ASSERT_TRUE(Change(GridRemove, 3, 0, 3)); // a computer driver: not told
    ASSERT_TRUE(Change(GridClear, 0, 0, 0));
    race->lengthCode = 7;
    race->qualifyingMinutes = 12;
    ReportRaceStartToMaster(*race, false);
    ReportRaceStartToMaster(*race, true);
    EXPECT_EQ(told, (std::vector<std::string>{"18:42/4", "HCL:0,0/4", "HRS:7,0/4", "HRS:0,12/4"}));

    // A car chosen in the lobby (19, by the car's row), a driver gone to the
    // pits (17, not for a computer) and a take-over (31, both user ids).
    told.clear();
    Grid({3, 2});
    RaceEntry& human = race->slots[0];
    RaceEntry& computer = race->slots[1];
    computer.info.type = PlayerRemoteAi;
    std::strcpy(human.carInfo.carName, CarNameTable[4].fullName);
    ReportCarChoiceToMaster(human);
    std::strcpy(human.carInfo.carName, "no such car");
    ReportCarChoiceToMaster(human);
    ReportPitsToMaster(human);
    ReportPitsToMaster(computer);
    ReportTakeOverToMaster(3, 2);
    EXPECT_EQ(told, (std::vector<std::string>{"19:43/8", "17:43/4", "31:43/8"}));

    // A human driver's car and helmet skins, not the plain paint.
    told.clear();
    RaceNet.masterSkin = [](int c, int which, const char* skin) {
        told.push_back(std::to_string(c) + ":" + std::to_string(which) + ":" + skin);
    };
    struct Skins {
        const char *car, *helmet;
        int type;
        std::vector<std::string> told;
    } skins[] = {
        {"red",
         "stars",
         PlayerRemoteDriver,
         {std::string("3:0:") + CarNameTable[4].code + "_red", "3:1:HEL_stars"}},
        {"DEFAULT", "", PlayerRemoteDriver, {}},
        {"red", "stars", PlayerRemoteAi, {}},
    };
    std::strcpy(human.carInfo.carName, CarNameTable[4].fullName);
    for (const Skins& c : skins) {
        told.clear();
        std::memset(human.carInfo.colour, 0, sizeof human.carInfo.colour);
        std::memcpy(human.carInfo.colour, c.car, std::strlen(c.car));
        std::strcpy(human.info.helmetSkin, c.helmet);
        human.info.type = uint8_t(c.type);
        ReportSkinsToMaster(human);
        EXPECT_EQ(told, c.told) << c.car << " " << c.type;
    }
}

TEST_F(GridPackets, TheGridOrderPlacesTheListedPlayersFirst) {
    Grid({0, 2, 3, 2, 0});
    uint8_t p[36] = {FrameGridOrder, 4};
    const uint8_t order[] = {4, 9, 2, 4, 5}; // unknown and repeated ids are passed over
    std::memcpy(p + 4, order, sizeof order);
    OnGridOrderPacket(p, 36, 0);
    EXPECT_EQ(Ids(), "42" + std::string("31") + "5");
    EXPECT_STREQ(race->slots[0].carInfo.carName, "car of P4") << "a player keeps his car";
}

// The host's start order: by the result rows (players without a row after
// them, in grid order), the reverse of that, shuffled, or left alone.
TEST_F(GridPackets, TheStartOrderFollowsTheModeAndTheResults) {
    Grid({0, 2, 3, 2});
    auto row = [&](const char* name) {
        RaceResult& r = race->results[race->resultCount++];
        r = RaceResult{};
        std::snprintf(r.name, sizeof r.name, "%s", name);
    };
    auto order = [&](int mode) {
        int seed = 1;
        uint8_t ids[32] = {};
        return std::string(ids, ids + StartOrderIds(*race, mode, seed, ids));
    };
    EXPECT_EQ(order(StartFinish), "") << "no results to order by";
    row("p3"); // names match without regard to case
    row("Gone");
    row("P1");
    const std::string ids = {3, 1, 2, 4};
    EXPECT_EQ(order(StartFinish), ids);
    EXPECT_EQ(order(StartReverse), std::string(ids.rbegin(), ids.rend()));
    EXPECT_EQ(order(StartFixed), "");
    std::string shuffled = order(StartRandom);
    std::sort(shuffled.begin(), shuffled.end());
    EXPECT_EQ(shuffled, std::string({1, 2, 3, 4}));
    // The host sends the setting's order, the qualifying result's after a
    // qualifying session; a guest sends none.
    static std::vector<std::vector<uint8_t>> sent;
    sent.clear();
    RaceNet.queuePacket = [](const uint8_t* p, int n) { sent.emplace_back(p, p + n); };
    const int savedMode = Config.raceStart;
    Config.raceStart = StartReverse;
    SendGridOrder();
    Config.raceStart = StartFixed;
    SendGridOrder(); // nothing
    race->qualifyingMinutes = 10;
    RaceControl.qualifyingHeld = 1;
    SendGridOrder();
    RaceNet.isHost = [] { return false; };
    SendGridOrder(); // nothing
    Config.raceStart = savedMode;
    RaceControl.qualifyingHeld = 0;
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].size(), 36u);
    EXPECT_EQ(std::string(sent[0].begin() + 1, sent[0].begin() + 8),
              std::string({4, 0, 0, 4, 2, 1, 3}));
    EXPECT_EQ(std::string(sent[1].begin() + 1, sent[1].begin() + 8),
              std::string({4, 0, 0, 3, 1, 2, 4}));
    // Every peer then orders its grid by the packet.
    OnGridOrderPacket(sent[0].data(), 36, 0);
    EXPECT_EQ(Ids(), "4213");
}

// Connection 2 of 4 leaves: its players go, and those of connection 3, the
// record that moves into index 2, now name it.
TEST_F(GridPackets, ALeavingConnectionsPlayersGoWithIt) {
    Grid({0, 2, 3, 2, 1, 3});
    RemoveConnectionEntries(2, 3);
    EXPECT_EQ(Ids(), "1356");
    const int connections[] = {0, 2, 1, 2};
    for (int i = 0; i < race->playerCount; ++i)
        EXPECT_EQ(race->slots[i].info.connection, connections[i]) << i;
    RemoveConnectionEntries(0, 2); // never the host's
    EXPECT_EQ(race->playerCount, 4);
}

} // namespace
