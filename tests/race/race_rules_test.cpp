// The race record, the votes and the results on their own: players,
// connections and cars stand in without a track.
#include "core/base/car_table.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "race/car_timing.h"
#include "race/game_session.h"
#include "race/race_net.h"
#include "race/race_packets.h"
#include "race/race_record.h"
#include "race/race_start.h"
#include "race/results.h"
#include "race/session_logic.h"
#include "vehicle/car.h"
#include "vehicle/physics_track.h"
#include "world/track_path.h"
#include "world/track_world.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<std::string> shown;

// Connections 0..n-1 (0 the host), each with its action vote.
struct Connections {
    int count = 1;
    bool online = false;
    uint8_t votes[8] = {};
} conns;

class RaceRulesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetUiTexts();
        ResetGameState();
        ResetRaceControl();
        ResetHostRules();
        shown.clear();
        Ui.message = [](const char* text, int) { shown.emplace_back(text); };
        Ui.messageError = [](const char* text) { shown.emplace_back(text); };
        conns = Connections{};
        RaceNet = RaceNetServices{};
        RaceNet.online = [] { return conns.online; };
        RaceNet.connectionCount = [] { return conns.count; };
        RaceNet.actionVote = [](int c) { return conns.votes[c]; };
        RaceNet.setActionVote = [](int c, uint8_t v) { conns.votes[c] = v; };
        RaceNet.connectionName = [](int c) {
            static const char* const names[] = {"Host", "Ann", "Bob", "Cy", "Di"};
            return names[c];
        };
        race = InitRace();
    }
    void TearDown() override {
        FreeRace(CurrentRace);
        CurrentPhysicsScene = PhysicsScene{};
        RaceNet = RaceNetServices{};
        Ui.message = nullptr;
        Ui.messageError = nullptr;
        ResetGameState();
        ResetRaceControl();
        ResetHostRules();
    }

    // A player of connection c with player id, optionally with a bare car.
    int AddPlayer(const char* name, int connection, int id, bool withCar) {
        PlayerInfo info{};
        std::strncpy(info.name, name, sizeof info.name - 1);
        info.connection = uint8_t(connection);
        info.id = uint8_t(id);
        int slot = NewPlayerSlot(*race, info);
        if (slot >= 0 && withCar) race->slots[slot].car = ConstructCar();
        return slot;
    }

    bool Shown(const std::string& text) const {
        for (const std::string& s : shown)
            if (s == text) return true;
        return false;
    }

    RaceRecord* race = nullptr;
};

TEST_F(RaceRulesTest, LengthCodesGiveLapsOrHours) {
    struct Case {
        int code, laps, hours;
    } cases[] = {{0, 0, 0},      {1, 1, 0},   {100, 100, 0}, {101, 110, 0},
                 {190, 1000, 0}, {191, 1, 1}, {238, 1, 48}};
    for (const Case& c : cases) {
        EXPECT_EQ(LengthCodeLaps(c.code), c.laps) << c.code;
        EXPECT_EQ(LengthCodeHours(c.code), c.hours) << c.code;
    }
}

TEST_F(RaceRulesTest, StartCountdownByPlayersAndSession) {
    EXPECT_EQ(StartCountdownSeconds(5, false, SessionRace, 3, false), 10);
    EXPECT_EQ(StartCountdownSeconds(5, true, SessionRace, 3, false), 14);
    EXPECT_EQ(StartCountdownSeconds(5, false, SessionQualifying, 3, false), 3);
    EXPECT_EQ(StartCountdownSeconds(5, false, SessionRace, 0, false), 3); // practice
    EXPECT_EQ(StartCountdownSeconds(5, true, SessionRace, 3, true), 6);   // a layout's start
    EXPECT_EQ(StartCountdownSeconds(1, false, SessionRace, 3, false), 8);
}

// Online a connection drives at most three cars; offline there is no limit.
TEST_F(RaceRulesTest, AFourthLocalDriverIsRefusedOnline) {
    conns.online = true;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(AddPlayer("Ann", 0, i + 1, false), i);
    EXPECT_EQ(AddPlayer("Ann", 0, 4, false), -1);
    EXPECT_TRUE(Shown("Maximum 3 local drivers"));
    EXPECT_EQ(AddPlayer("Bob", 1, 5, false), 3); // another connection's
    EXPECT_EQ(race->slots[3].info.type, PlayerRemoteDriver);

    conns.online = false;
    shown.clear();
    EXPECT_EQ(AddPlayer("Ann", 0, 6, false), 4);
    EXPECT_TRUE(shown.empty());
}

// Removing the first of three slots moves the others down with their cars
// and renumbers the race order.
TEST_F(RaceRulesTest, RemovingASlotRenumbersTheOthers) {
    AddPlayer("A", 0, 1, true);
    AddPlayer("B", 0, 2, true);
    AddPlayer("C", 0, 3, true);
    Car* b = race->slots[1].car;
    race->positionCount = 3;
    race->positions[0] = 2, race->positions[1] = 0, race->positions[2] = 1;
    RemovePlayer(*race, 0);
    ASSERT_EQ(race->playerCount, 2);
    EXPECT_EQ(race->slots[0].car, b);
    EXPECT_EQ(race->slots[1].info.id, 3);
    ASSERT_EQ(race->positionCount, 2);
    EXPECT_EQ(race->positions[0], 1);
    EXPECT_EQ(race->positions[1], 0);
}

// A car's entry is the one a scan of the slots finds, whichever slot the car
// was found in before: through players joining and leaving, cars changing
// slots, a car replaced and a car taken off.
TEST_F(RaceRulesTest, ACarsEntryFollowsItThroughSlotChanges) {
    std::vector<Car*> offRace; // cars no slot holds any more, still alive
    struct Change {
        const char* what;
        void (*apply)(RaceRecord& race, std::vector<Car*>& offRace);
    } changes[] = {
        {"the first leaves", [](RaceRecord& r, std::vector<Car*>&) { RemovePlayer(r, 0); }},
        {"two swap",
         [](RaceRecord& r, std::vector<Car*>&) { std::swap(r.slots[0].car, r.slots[2].car); }},
        {"one is replaced",
         [](RaceRecord& r, std::vector<Car*>& off) {
             off.push_back(r.slots[1].car);
             r.slots[1].car = ConstructCar();
         }},
        {"one is taken off",
         [](RaceRecord& r, std::vector<Car*>& off) {
             off.push_back(r.slots[0].car);
             r.slots[0].car = nullptr;
         }},
        {"one comes back elsewhere",
         [](RaceRecord& r, std::vector<Car*>& off) {
             r.slots[0].car = r.slots[2].car;
             r.slots[2].car = off.back();
             off.pop_back();
         }},
        {"the middle leaves", [](RaceRecord& r, std::vector<Car*>&) { RemovePlayer(r, 1); }},
    };
    auto check = [&](const char* what) {
        std::vector<Car*> cars = offRace;
        for (int i = 0; i < race->playerCount; ++i)
            if (race->slots[i].car) cars.push_back(race->slots[i].car);
        for (const Car* car : cars) {
            int slot = FindSlotOfCar(*race, car);
            EXPECT_EQ(RaceFindEntry(*car), slot >= 0 ? &race->slots[slot] : nullptr) << what;
        }
    };
    for (int i = 0; i < 4; ++i)
        ASSERT_GE(AddPlayer(std::string(1, char('A' + i)).c_str(), 0, i + 1, true), 0);
    check("four join");
    for (const Change& c : changes) {
        c.apply(*race, offRace);
        check(c.what);
        ASSERT_GE(AddPlayer(c.what, 0, race->playerCount + 10, true), 0); // one joins after each
        check(c.what);
    }
    for (Car* car : offRace) DestroyCar(car);
}

// Votes come back from every connection in lock step; the action is the
// highest kind that half of the connections with drivers voted for.
TEST_F(RaceRulesTest, VotesDecideTheRaceAction) {
    struct Case {
        const char* what;
        int connections;
        std::vector<int> votes; ///< sub-kind per connection 1.. (-1 none)
        uint8_t action;
    } cases[] = {
        {"2 restart + 1 qualify of 3", 3, {1, 1, 2}, ActionRestart},
        {"2 restart + 2 qualify of 4", 4, {1, 1, 2, 2}, ActionQualify},
        {"1 end of 4", 4, {0, -1, -1, -1}, ActionNone},
        {"nobody voted", 4, {-1, -1, -1, -1}, ActionNone},
    };
    GameMode = GameLive;
    GameSession game;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetRaceControl();
        ResetHostRules();
        conns = Connections{};
        conns.online = true;
        conns.count = c.connections + 1; // the host drives nothing
        FreeRace(race);
        race = InitRace();
        for (int i = 1; i <= c.connections; ++i) AddPlayer("P", i, i, false);
        for (int i = 1; i <= c.connections; ++i)
            if (c.votes[size_t(i - 1)] >= 0) {
                uint8_t packet[4] = {17, uint8_t(c.votes[size_t(i - 1)]), 0, 0};
                HandleRaceControl(game, i, packet);
            }
        RunSessionLogic(game);
        EXPECT_EQ(RaceControl.action, c.action);
        if (c.action != ActionNone) {
            EXPECT_EQ(RaceControl.actionCountdown, 300);
        }
    }
    // Players whose connections do not vote (they left): no action at all.
    ResetRaceControl();
    ResetHostRules();
    conns = Connections{};
    conns.count = 1;
    FreeRace(race);
    race = InitRace();
    AddPlayer("Gone", 5, 1, false);
    RunSessionLogic(game);
    EXPECT_EQ(RaceControl.action, ActionNone);

    // A guest's vote is shown with its connection's name; the same vote again
    // withdraws it.
    conns.count = 3;
    shown.clear();
    uint8_t restart[4] = {17, 1, 0, 0};
    HandleRaceControl(game, 2, restart);
    EXPECT_TRUE(Shown("Bob^8 voted to RESTART"));
    EXPECT_EQ(conns.votes[2], ActionRestart);
    HandleRaceControl(game, 2, restart);
    EXPECT_EQ(conns.votes[2], ActionNone);
}

std::vector<std::vector<uint8_t>> masterReports;
bool masterLinked = true;

// The master link as the race sees it: each report kept, while linked.
bool RecordMasterReport(uint8_t kind, const uint8_t* data, int size) {
    if (!masterLinked) return false;
    std::vector<uint8_t> r{kind};
    r.insert(r.end(), data, data + size);
    masterReports.push_back(r);
    return true;
}

// A restart voted after a qualifying session the race asks for sends each
// result row to the master server once, while the host's link is open.
TEST_F(RaceRulesTest, ARestartAfterQualifyingReportsTheResultsToTheMasterOnce) {
    RaceNet.masterReport = RecordMasterReport;
    GameMode = GameLive;
    GameSession game;
    struct Case {
        const char* what;
        int kind;
        int qualifyingMinutes;
        uint8_t vote;
        bool linked;
        size_t reports;
    } cases[] = {
        {"restart after qualifying", SessionQualifying, 5, ActionRestart, true, 2},
        {"no master link", SessionQualifying, 5, ActionRestart, false, 0},
        {"a race, not qualifying", SessionRace, 5, ActionRestart, true, 0},
        {"no qualifying in the setting", SessionQualifying, 0, ActionRestart, true, 0},
        {"ending, not restarting", SessionQualifying, 5, ActionEnd, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetRaceControl();
        ResetHostRules();
        masterReports.clear();
        masterLinked = c.linked;
        conns = Connections{};
        conns.online = true;
        conns.count = 3;
        FreeRace(race);
        race = InitRace();
        for (int i = 0; i < 3; ++i) AddPlayer("P", i, i + 1, false);
        race->qualifyingMinutes = uint8_t(c.qualifyingMinutes);
        race->resultCount = 2;
        race->results[0].userId = 111;
        race->results[1].userId = 222;
        RaceControl.kind = c.kind;
        conns.votes[0] = c.vote; // the host's own vote is the action
        RunSessionLogic(game);
        EXPECT_EQ(RaceControl.action, c.vote);
        ASSERT_EQ(masterReports.size(), c.reports);
        if (c.reports) {
            EXPECT_EQ(masterReports[0], (std::vector<uint8_t>{6, 111, 0, 0, 0, 1, 3, 0, 0}));
            EXPECT_EQ(masterReports[1], (std::vector<uint8_t>{6, 222, 0, 0, 0, 2, 3, 0, 0}));
        }
        // Chosen again (the vote was cancelled and made anew): nothing twice,
        // and rows a closed link kept back go now.
        masterLinked = true;
        RaceControl.action = ActionNone;
        masterReports.clear();
        RunSessionLogic(game);
        const bool due = c.kind == SessionQualifying && c.qualifyingMinutes > 0 &&
                         c.vote == ActionRestart && !c.linked;
        EXPECT_EQ(masterReports.size(), due ? 2u : 0u);
    }
}

// Offline the own connection's vote is the action at once: END at the next
// net frame, the others after 100 steps.
TEST_F(RaceRulesTest, OfflineTheOwnVoteActs) {
    GameMode = GameLive;
    GameSession game;
    AddPlayer("Me", 0, 1, false);
    uint8_t end[4] = {17, 0, 0, 0};
    HandleRaceControl(game, 0, end);
    RunSessionLogic(game);
    EXPECT_EQ(RaceControl.action, ActionEnd);
    EXPECT_EQ(RaceControl.actionCountdown, 0);
    RunSessionLogic(game);
    EXPECT_EQ(GameMode, GameNone);
    EXPECT_EQ(game.alive, 0);
    EXPECT_EQ(conns.votes[0], 0);

    ResetRaceControl();
    ResetHostRules();
    GameMode = GameLive;
    uint8_t qualify[4] = {17, 2, 0, 0};
    HandleRaceControl(game, 0, qualify);
    RunSessionLogic(game);
    EXPECT_EQ(RaceControl.action, ActionQualify);
    EXPECT_EQ(RaceControl.actionCountdown, 100);
}

// The host's cancel (sub-kind 8, its Esc) takes back a voted action that is
// counting down and every vote; a guest's cancel changes nothing.
TEST_F(RaceRulesTest, OnlyTheHostCancelsAVotedAction) {
    GameMode = GameLive;
    conns.online = true;
    conns.count = 3;
    GameSession game;
    AddPlayer("Ann", 1, 7, false);
    AddPlayer("Bob", 2, 8, false);
    uint8_t end[4] = {17, 0, 0, 0};
    HandleRaceControl(game, 1, end);
    HandleRaceControl(game, 2, end);
    RunSessionLogic(game);
    ASSERT_EQ(RaceControl.action, ActionEnd);
    uint8_t cancel[4] = {17, 8, 0, 0};
    HandleRaceControl(game, 1, cancel);
    EXPECT_EQ(RaceControl.action, ActionEnd);
    EXPECT_EQ(conns.votes[2], ActionEnd);
    HandleRaceControl(game, 0, cancel);
    EXPECT_EQ(RaceControl.action, ActionNone);
    EXPECT_EQ(RaceControl.actionCountdown, 0);
    EXPECT_EQ(conns.votes[1] + conns.votes[2], 0);
    EXPECT_TRUE(Shown("Vote cancelled"));
    RunSessionLogic(game);
    EXPECT_EQ(GameMode, GameLive);
}

// Only the host orders players about (sub-kinds 9 to 12); a guest may send
// its own player to the spectators, and only its own.
TEST_F(RaceRulesTest, RaceControlOrdersComeFromTheHost) {
    GameMode = GameLive;
    conns.online = true;
    conns.count = 3;
    GameSession game;
    AddPlayer("Ann", 1, 7, false);
    AddPlayer("Bob", 2, 8, false);
    AddPlayer("Cy", 2, 9, false);
    uint8_t sendAway[4] = {17, 9, 8, 1}; // Bob, "did not finish"
    HandleRaceControl(game, 1, sendAway);
    EXPECT_EQ(race->playerCount, 3) << "Ann's connection removed Bob";
    uint8_t toPits[4] = {17, 10, 7, 1};
    HandleRaceControl(game, 1, toPits);
    uint8_t allToPits[4] = {17, 11, 0, 1};
    HandleRaceControl(game, 2, allToPits);
    EXPECT_TRUE(shown.empty());

    HandleRaceControl(game, 2, sendAway);
    ASSERT_EQ(race->playerCount, 2);
    EXPECT_EQ(PlayerIndexById(*race, 8), -1);
    EXPECT_TRUE(Shown("Bob^8 did not finish"));
    uint8_t spectate[4] = {17, 7, 9, 0}; // Cy, asked by Ann's connection
    HandleRaceControl(game, 1, spectate);
    EXPECT_EQ(race->playerCount, 2);
    uint8_t hostOrder[4] = {17, 9, 9, 2};
    HandleRaceControl(game, 0, hostOrder);
    EXPECT_EQ(race->playerCount, 1);
    EXPECT_TRUE(Shown("Cy^8 took the wrong route"));
}

// A final row goes to the master (typed report 32) on a site that reports
// results, with a car of the car list, and not on a layout route.
TEST_F(RaceRulesTest, FinalRowsGoToTheMasterFromReportingTracks) {
    RaceNet.masterReport = RecordMasterReport;
    struct Case {
        const char* site;
        int config;
        bool linked;
        const char* car;
        bool reported;
    } cases[] = {
        {"Harnwick", 2, true, CarNameTable[3].code, true},
        {"Pellard", 2, true, CarNameTable[3].code, false}, // a site that does not report
        {"Pellard", 3, true, CarNameTable[3].code, true},  // but does from its third
        {"Harnwick", 2, false, CarNameTable[3].code, false},
        {"Harnwick", 2, true, "ZZZ", false},
    };
    TrackWorld world{};
    CurrentWorld = &world;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.site) + " " + c.car);
        FreeRace(race);
        race = InitRace();
        RaceControl.kind = SessionRace;
        race->lengthCode = 3;
        std::strcpy(world.longName, c.site);
        world.config = c.config;
        world.reversed = 1;
        masterLinked = c.linked;
        masterReports.clear();
        AddPlayer("A", 0, 1, true);
        std::strncpy(race->slots[0].car->carCode, c.car, 3);
        InsertRaceResult(*race, 0, 367890, 3); // 1:01:18.90
        race->results[0].userId = 4242;
        AnnounceResults(*race);
        ASSERT_EQ(masterReports.size(), c.reported ? 1u : 0u);
        if (!c.reported) continue;
        const std::vector<uint8_t> expected{32,
                                            0x92,
                                            0x10,
                                            0,
                                            0,
                                            uint8_t(FindTrackSite(c.site)),
                                            uint8_t(c.config - 1),
                                            1,
                                            3,
                                            1,
                                            1,
                                            3,
                                            1,
                                            1,
                                            18,
                                            90,
                                            0,
                                            3,
                                            0,
                                            ResultFinal,
                                            0};
        EXPECT_EQ(masterReports[0], expected);
    }
    CurrentWorld = nullptr;
}

// A 3-lap race: A crosses the line first but has 30 s added, B is 20 s
// slower on the road and wins; C is disqualified and goes last whatever its
// time; D finishes a lap down while E, a lap down too, still races.
TEST_F(RaceRulesTest, ResultsTakePenaltiesIntoAccount) {
    RaceControl.kind = SessionRace;
    race->lengthCode = 3;
    const char* names[] = {"A", "B", "C", "D", "E"};
    for (int i = 0; i < 5; ++i) AddPlayer(names[i], 0, i + 1, true);
    race->slots[0].car->progress.checked.penalty = 5; // 30 seconds
    race->slots[2].car->progress.checked.penalty = 1; // an unserved drive-through
    race->slots[4].car->progress.lapsDone = 2;

    InsertRaceResult(*race, 0, 10000, 3);
    InsertRaceResult(*race, 2, 10500, 3);
    InsertRaceResult(*race, 1, 12000, 3);
    InsertRaceResult(*race, 3, 11000, 2);
    ASSERT_EQ(race->resultCount, 4);
    const char* order[] = {"B", "A", "D", "C"};
    for (int r = 0; r < 4; ++r) EXPECT_STREQ(race->results[r].name, order[r]) << r;
    EXPECT_EQ(race->results[1].totalTime, 13000u);
    EXPECT_EQ(race->results[1].flags, Result30Seconds);
    EXPECT_EQ(race->results[1].penaltySeconds, 30);
    EXPECT_EQ(race->results[3].flags, ResultDisqualified);
    EXPECT_STREQ(race->slots[2].car->statusText[0], "DISQUALIFIED");
    EXPECT_TRUE(race->slots[1].car->progress.finished);

    AnnounceResults(*race);
    EXPECT_TRUE(Shown("B^8 won the race"));
    EXPECT_TRUE(Shown("A^8 finished")) << "A stays open while E can still pass it";
    EXPECT_TRUE(Shown("D^8 finished 1 lap behind"));
    EXPECT_TRUE(Shown("C^8 is disqualified"));
    EXPECT_EQ(race->finishersRacing, 1);
    EXPECT_EQ(race->results[0].flags & ResultFinal, ResultFinal);
    EXPECT_EQ(race->results[1].flags & (ResultFinal | ResultAnnounced), ResultAnnounced);

    // E finishes: the open rows become final, with their final positions.
    shown.clear();
    race->slots[4].car->progress.finished = 1;
    AnnounceResults(*race);
    EXPECT_TRUE(Shown("A^8's final position is 2nd"));
    EXPECT_TRUE(Shown("D^8's final position is 3rd"));
    EXPECT_EQ(race->finishersRacing, 0);
}

// The first finisher also finishes every car that crossed a line after it,
// by the line times the split and lap packets gave every peer.
TEST_F(RaceRulesTest, TheWinnerFinishesCarsThatCrossedLater) {
    RaceControl.kind = SessionRace;
    race->lengthCode = 2;
    AddPlayer("A", 0, 1, true);
    AddPlayer("B", 0, 2, true);
    AddPlayer("C", 0, 3, true);
    race->slots[1].car->progress.checked.lineTime = 9100;
    race->slots[1].car->progress.checked.laps = 1;
    race->slots[2].car->progress.checked.lineTime = 8900;
    InsertRaceResult(*race, 0, 9000, 2);
    ASSERT_EQ(race->resultCount, 2);
    EXPECT_STREQ(race->results[1].name, "B");
    EXPECT_EQ(race->results[1].laps, 1);
    EXPECT_FALSE(race->slots[2].car->progress.finished);
}

// A race whose host asks for a pit stop disqualifies a finisher without one
// (after every other row, whatever its time); without the rule, or in a
// one-lap race, nobody is; the table counts each row's stops.
TEST_F(RaceRulesTest, AFinisherWithoutTheRequiredPitStopIsDisqualified) {
    TrackPath path;
    TrackWorld* world = NewWorld();
    world->routeInfo = world->statePath = &path;
    CurrentWorld = world;
    RaceControl.kind = SessionRace;
    struct Case {
        uint32_t hostFlags;
        int length;
        bool rule;
    } cases[] = {{HostFlagPitStop, 3, true}, {0, 3, false}, {HostFlagPitStop, 1, false}};
    for (const Case& c : cases) {
        HostRules.flags = c.hostFlags;
        race->lengthCode = uint8_t(c.length);
        ClearRaceResults(*race);
        while (race->playerCount) RemovePlayer(*race, 0);
        AddPlayer("A", 0, 1, true);
        AddPlayer("B", 0, 2, true);
        race->slots[1].car->progress.pitStops = 1;
        EXPECT_EQ(IsPitStopRequired(*race), c.rule);
        InsertRaceResult(*race, 0, 9000, c.length);
        InsertRaceResult(*race, 1, 9500, c.length);
        ASSERT_EQ(race->resultCount, 2);
        EXPECT_STREQ(race->results[0].name, c.rule ? "B" : "A") << c.hostFlags << c.length;
        const RaceResult& a = race->results[c.rule ? 1 : 0];
        EXPECT_EQ(a.flags, c.rule ? ResultNoPitStop : 0);
        EXPECT_EQ(race->results[c.rule ? 0 : 1].pitStops, 1);
        if (c.rule) {
            EXPECT_STREQ(race->slots[0].car->statusText[0], "DISQUALIFIED");
        }
    }
    CurrentWorld = nullptr;
    world->routeInfo = world->statePath = nullptr;
    DeleteWorld(world);
}

// A knocked object costs the local driver whose car touches it 2 s (game
// packet 50) and a beep when his is the viewed car; a computer driver's car
// or one out of reach costs nothing; the nearest car is the one that pays.
TEST_F(RaceRulesTest, KnockingAnObjectCostsTheLocalDriverTwoSeconds) {
    static std::vector<std::vector<uint8_t>> queued;
    static std::vector<int> beeps;
    queued.clear();
    beeps.clear();
    RaceNet.queuePacket = [](const uint8_t* p, int n) { queued.emplace_back(p, p + n); };
    GameServices.beep = [](int sound) { beeps.push_back(sound); };
    AddPlayer("Me", 0, 5, true);
    AddPlayer("AI 1", 0, 6, true);
    race->slots[1].info.type = PlayerLocalAi;
    constexpr int32_t M = 65536;
    for (int i = 0; i < 2; ++i) race->slots[i].car->radius = 2;
    race->slots[0].car->position = {0, 0, 0};
    race->slots[1].car->position = {10 * M, 0, 0};
    struct Case {
        int32_t x;
        bool paid;
    } cases[] = {{2 * M, true}, {9 * M, false}, {5 * M, false}, {-4 * M, false}};
    for (const Case& c : cases) {
        queued.clear();
        PenaliseObjectHit({c.x, 0, 0}, 1.5f);
        if (c.paid) {
            ASSERT_EQ(queued.size(), 1u) << c.x;
            EXPECT_EQ(queued[0], (std::vector<uint8_t>{50, 5, 2, 0}));
        } else {
            EXPECT_TRUE(queued.empty()) << c.x;
        }
    }
    EXPECT_TRUE(beeps.empty()) << "nobody views the car";
    GameSession game;
    game.viewedCar = race->slots[0].car;
    CurrentGame = &game;
    PenaliseObjectHit({M, 0, 0}, 1);
    CurrentGame = nullptr;
    EXPECT_EQ(beeps, std::vector<int>{3});
    GameServices.beep = nullptr;
}

// The race's packets keep their bytes: little-endian fields at fixed places;
// a lap packet cut short changes nothing.
TEST_F(RaceRulesTest, RacePacketsKeepTheirBytes) {
    static std::vector<std::vector<uint8_t>> queued;
    queued.clear();
    RaceNet.queuePacket = [](const uint8_t* p, int n) { queued.emplace_back(p, p + n); };
    QueueRaceControl(9, 5, 1, false);
    QueueSplit(5, 2, 0x01020304);
    QueueLap(5, 0x0203, 6543, -2);
    uint32_t wind[2] = {0x11223344, 0x55667788};
    QueueStartSeed(0xbeef, wind);
    QueueStartSeed(7, nullptr);
    std::vector<std::vector<uint8_t>> want = {
        {17, 9, 5, 1},
        {38, 5, 3, 0, 4, 3, 2, 1},
        {39, 5, 3, 2, 0x8f, 0x19, 0, 0, 0xfe, 0xff, 0xff, 0xff},
        {40, 0, 0xef, 0xbe, 0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55},
        {40, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    EXPECT_EQ(queued, want);

    GameSession game;
    CurrentGame = &game;
    AddPlayer("A", 0, 5, true);
    race->countdown = 0;
    race->step = 1;
    OnLapPacket(queued[2].data(), LapPacketSize - 1, 0);
    EXPECT_EQ(race->slots[0].car->progress.bestLap, -1);
    OnLapPacket(queued[2].data(), LapPacketSize, 0);
    EXPECT_EQ(race->slots[0].car->progress.bestLap, 6543);
    CurrentGame = nullptr;
}

} // namespace
