// Races on the generated skid pad of Pellard (a 60 m circle, 40 m wide, with
// its finish line and two split lines), run through the game session as the
// program runs them, without a display.
#include "race_fixture.h"

#include "core/base/config.h"
#include "core/base/packet_types.h"
#include "core/base/start_mode.h"
#include "core/base/ui_text.h"
#include "race/ai_driver.h"
#include "race/car_timing.h"
#include "race/grid_packets.h"
#include "race/layout_net.h"
#include "race/race_join.h"
#include "race/race_start.h"
#include "race/results.h"
#include "race/session_logic.h"
#include "vehicle/car.h"
#include "vehicle/car_place.h"
#include "vehicle/physics_track.h"
#include "world/layout_objects.h"
#include "world/track_object.h"
#include "world/track_path.h"
#include "world/track_world.h"
#include "world/wind_lights.h"
#include "world/world_queries.h"

#include <algorithm>
#include <cmath>

namespace {

class SkidPadRace : public RaceSession {
protected:
    void SetUp() override {
        RaceSession::SetUp();
        LoadSkidPad();
        script = SkidPadDriver;
    }
};

// A game makes the knockable objects of the track resting bodies and steps
// its cars on their wheels.
TEST_F(RaceSession, AGameMakesTheTracksKnockablesBodies) {
    LoadTrack("Dunmere", "UO", 1);
    RaceRecord& race = NewRace("Karvel Dune", 3);
    ASSERT_NE(Start(), nullptr);
    ASSERT_NE(CurrentPhysicsScene.track, nullptr);
    // Dunmere's five cones and six tyre stacks.
    EXPECT_EQ(CurrentPhysicsScene.track->MovableCount(), 11);
    for (int i = 0; i < CurrentPhysicsScene.track->MovableCount(); ++i)
        EXPECT_NE(CurrentPhysicsScene.track->MovableBody(i), nullptr) << i;
    RunUntil(100);
    EXPECT_GT(race.slots[0].car->wheelStates[0].load, 0) << "standing on its wheels";
}

// A car that leaves the track on Dunmere: the ground holds it beyond the
// run-off, and the race halts it once it is more than 20 m beyond the
// drivable width, where the world ends.
TEST_F(RaceSession, TheGroundHoldsACarOffTheTrackUntilItLeavesTheWorld) {
    LoadTrack("Dunmere", "UO", 1);
    RaceRecord& race = NewRace("Karvel Dune", 3);
    ASSERT_NE(Start(), nullptr);
    Car& car = *race.slots[0].car;
    FixedVector grid = car.position;
    float heading = 0;
    GetStartPosition(world, grid, heading, 0);

    // The start straight runs north along x = 0 with 19 m of drivable width
    // each side: 30 m to its left the car stands on the ground.
    constexpr int32_t M = 65536;
    car.position = {grid.x - 30 * M, grid.y, grid.z};
    PlaceCarOnTrack(car, heading, 1, 1);
    RunFrames(300);
    EXPECT_GT(car.position.z, grid.z - 2 * M) << "fell through the world";
    EXPECT_GT(car.wheelStates[0].load, 0) << "not on its wheels";
    EXPECT_EQ(car.halted, 0);

    // 25 m beyond the drivable width it has left the world and stops.
    car.position = {grid.x - 44 * M, grid.y, grid.z};
    PlaceCarOnTrack(car, heading, 1, 1);
    // Put there by hand, it joins the physics set again as a reset does (at
    // rest on the ground it has left the set).
    PhysicsSetAdd(CurrentGame->physics, &car);
    RunFrames(2);
    EXPECT_EQ(car.halted, 1);
}

// A layout cone that stood when the game started is taken away during it, as
// an edit from this machine or an admin guest takes it: the physics lets go
// of its body and goes on with the knockable objects left. An edit from a
// guest without admin rights changes nothing.
TEST_F(RaceSession, ALayoutObjectRemovedDuringAGameLeavesThePhysics) {
    LoadTrack("Dunmere", "UO", 1);
    world->duplicators[0].layoutUse = 1; // the cones
    int32_t ground = VerticalRayHit(0, 150 * 65536, 0, true);
    LayoutObjectRecord cone = LayoutLibraryRecord(0, 0, 150, ground / 65536.0, 0);
    uint8_t edit[LayoutEditPacketSize];
    MakeLayoutEditPacket(edit, LayoutEditAdd, cone);
    ASSERT_TRUE(LayoutApplyEditPacket(edit, sizeof edit, 0).applied);
    RaceRecord& race = NewRace("Karvel Dune", 3);
    ASSERT_NE(Start(), nullptr);
    const PhysicsTrack& track = *CurrentPhysicsScene.track;
    ASSERT_EQ(track.MovableCount(), 12);
    RunUntil(50);

    MakeLayoutEditPacket(edit, LayoutEditRemove, cone);
    EXPECT_FALSE(LayoutApplyEditPacket(edit, sizeof edit, 3).applied) << "not an admin";
    LayoutQueueEdit(LayoutEditRemove, cone);
    RunUntil(450); // past the knocked objects' checks at every 100th step
    EXPECT_EQ(world->layoutObjectCount, 0);
    ASSERT_EQ(track.MovableCount(), 11);
    for (int i = 0; i < track.MovableCount(); ++i) {
        const PhysicsObject* body = track.MovableBody(i);
        ASSERT_NE(body, nullptr);
        const TrackObject* owner = body->owner;
        EXPECT_NE(std::find(world->objects, world->objects + world->objectCount, owner),
                  world->objects + world->objectCount);
    }
    // The car is stepped still.
    EXPECT_NE(std::find(CurrentGame->physics.members,
                        CurrentGame->physics.members + CurrentGame->physics.count,
                        race.slots[0].car),
              CurrentGame->physics.members + CurrentGame->physics.count);
}

// The race length is set against the loaded world: above 238 (48 hours) it
// is stored as 238; laps and hours follow from it.
TEST_F(SkidPadRace, ALengthCodeAbove238IsStoredAs238) {
    RaceRecord& race = NewRace("Karvel Pica", 250);
    EXPECT_EQ(race.lengthCode, 238);
    EXPECT_EQ(LengthCodeHours(race.lengthCode), 48);
    SetRaceLength(race, 101);
    EXPECT_EQ(LengthCodeLaps(race.lengthCode), 110);
}

// The reds come 3 s before the countdown's end less the random delay, one a
// second, and the green at the countdown's end; the delay comes from the
// race's own seed.
TEST_F(SkidPadRace, StartLightsFollowTheCountdown) {
    RaceRecord& race = NewRace("Karvel Pica", 3, 5);
    ASSERT_NE(Start(), nullptr);
    EXPECT_EQ(race.countdown, 10);
    EXPECT_EQ(GameMode, GameLive);
    int32_t d = world->startLightDelay;
    EXPECT_GE(d, 0);
    EXPECT_LT(d, 3000);
    uint32_t at[5] = {};
    int state = world->startLightState;
    while (race.step < 1100) {
        RunFrames(1);
        if (world->startLightState != state) {
            state = world->startLightState;
            at[state] = (race.step - 1) * 10; // ms of the step that switched them
        }
    }
    uint32_t first = uint32_t(10000 - 3000 - d + 9) / 10 * 10;
    EXPECT_EQ(at[1], first);
    EXPECT_EQ(at[2], first + 1000);
    EXPECT_EQ(at[3], first + 2000);
    EXPECT_EQ(at[4], 10000u);
    // Green starts every car's clocks at the end of the countdown.
    for (int i = 0; i < race.playerCount; ++i) {
        EXPECT_EQ(race.slots[i].car->raceStartStep, 1000u);
        EXPECT_EQ(race.slots[i].car->nextTimingLine, 2);
    }
}

TEST_F(SkidPadRace, TheRaceOrderIsSortedEvery128Steps) {
    RaceRecord& race = NewRace("Karvel Pica", 3, 2);
    ASSERT_NE(Start(), nullptr);
    for (int i = 0; i < 400; ++i) {
        race.positionCount = 99;
        RunFrames(1);
        bool sorted = race.positionCount != 99;
        EXPECT_EQ(sorted, race.step % 128 == 0) << race.step;
        if (sorted) {
            EXPECT_EQ(race.positionCount, 2);
        }
    }
}

// A restart vote restarts the race 100 steps later: the race clock from 0,
// the car back on the grid, the lights from red.
TEST_F(SkidPadRace, ARestartVoteStartsTheRaceAgain) {
    RaceRecord& race = NewRace("Karvel Pica", 3);
    GameSession* game = Start();
    ASSERT_NE(game, nullptr);
    RunUntil(1500);
    Car* car = race.slots[0].car;
    FixedVector grid = race.startPositions[0];
    EXPECT_NE(car->position.x, grid.x);
    IssuePendingRequest(RequestRestartRace, true);
    RunFrames(1);
    EXPECT_EQ(RaceControl.action, ActionRestart);
    EXPECT_EQ(RaceControl.actionCountdown, 100);
    RunFrames(99);
    EXPECT_GT(race.step, 1500u);
    RunFrames(1);
    EXPECT_EQ(race.step, 1u);
    EXPECT_EQ(race.slots[0].car, car);
    EXPECT_LT(std::abs(car->position.x - grid.x), 65536);
    EXPECT_LT(std::abs(car->position.y - grid.y), 65536);
    EXPECT_EQ(world->startLightState, 0);
    EXPECT_EQ(RaceControl.action, ActionNone);
    EXPECT_EQ(Net.votes[0], 0);
    EXPECT_EQ(CurrentGame, game);
}

// Qualifying: a 3 s countdown, the lap from the grid is not timed, a timed
// lap goes to the result table as the player's best, and the first line
// after the minutes are over ends the car's session.
TEST_F(SkidPadRace, QualifyingLapsEnterTheResultTable) {
    RaceRecord& race = NewRace("Karvel Pica", 3);
    race.qualifyingMinutes = 1;
    ASSERT_NE(Start(SessionQualifying), nullptr);
    EXPECT_EQ(race.countdown, 3);
    Car& car = *race.slots[0].car;
    while (!car.progress.finished && race.step < 20000) RunFrames(10);
    EXPECT_STREQ(car.statusText[0], "QUALIFYING OVER");
    EXPECT_GE(race.step, 300u + 6000u);
    ASSERT_EQ(race.resultCount, 1);
    // Three lap lines inside the minute at the script's pace (about 21 s a lap).
    EXPECT_EQ(car.progress.lapsDone, 3);
    EXPECT_LT(race.results[0].bestLap, uint32_t(NoRaceTime));
    EXPECT_EQ(int32_t(race.results[0].bestLap), car.progress.bestLap);
    EXPECT_EQ(race.results[0].totalTime, 0u);
}

// The clean-up runs in its order: the session goes first, the cameras let go
// of the cars before the cars go, the game's screen mode comes off before
// the closing line, the last frame begins with the menus' background and the
// logo the game let go of comes back, and the world keeps nothing of the
// race.
TEST_F(SkidPadRace, ExitGameCleansUpInOrder) {
    static std::vector<std::string> calls;
    calls.clear();
    GameServices.releaseCars = [] {
        bool carsThere = CurrentRace->slots[0].car != nullptr;
        calls.push_back(std::string("release cars") + (carsThere ? "" : " (gone)") +
                        (CurrentGame ? " (game)" : ""));
    };
    GameServices.leaveGameScreen = [](GameSession&) {
        calls.push_back(std::string("leave screen") + (CurrentRace->slots[0].car ? " (cars)" : ""));
    };
    GameServices.menuOnTop = [] { return true; };
    GameServices.freeMenuLogo = [] {
        calls.push_back("free logo");
        return true;
    };
    GameServices.loadMenuLogo = [] { calls.push_back("load logo"); };
    GameServices.beginMenuFrame = [] { calls.push_back("menu frame"); };
    GameServices.updateForceEffects = [] { calls.push_back("force effects"); };
    Ui.message = [](const char* text, int) { calls.push_back(text); };
    const bool graphics = StartMode.graphics;
    StartMode.graphics = true;
    RaceRecord& race = NewRace("Karvel Pica", 3);
    ASSERT_NE(Start(), nullptr);
    EXPECT_EQ(calls, std::vector<std::string>({"free logo", "The race is starting"}));
    RunUntil(900);
    calls.clear();
    IssuePendingRequest(RequestEnd, false);
    RunFrames(3);
    StartMode.graphics = graphics;
    EXPECT_EQ(CurrentGame, nullptr);
    std::vector<std::string> want = {"release cars",  "leave screen", "The race has ended",
                                     "force effects", "menu frame",   "load logo"};
    EXPECT_EQ(calls, want);
    EXPECT_EQ(GameMode, GameNone);
    EXPECT_EQ(race.slots[0].car, nullptr);
    EXPECT_EQ(ActivePhysicsSet, nullptr);
    EXPECT_EQ(CurrentPhysicsScene.track, nullptr);
    EXPECT_EQ(world->startLightState, 4);
    EXPECT_TRUE(world->grid.movable.empty());
    EXPECT_EQ(CarRace.findEntry, nullptr);
    EXPECT_EQ(StartLightsGreenHook, nullptr);
}

// A flying start puts a lone driver on the track's own line, in the middle
// of the road, or at a layout route's last checkpoint; a field keeps its
// grid places.
TEST_F(SkidPadRace, AFlyingStartPlacesALoneDriverOnTheLine) {
    const TrackPath* path = world->routeInfo;
    ASSERT_NE(path, nullptr);
    ASSERT_GE(path->finishNode, 0);
    const PathNode& line = path->nodes[size_t(path->finishNode)];
    for (int players : {1, 2}) {
        SCOPED_TRACE(players);
        RaceRecord& race = NewRace("Karvel Pica", 0, players);
        race.flyingStart = 1;
        ASSERT_NE(Start(), nullptr);
        for (int i = 0; i < players; ++i) {
            const Car& car = *race.slots[i].car;
            FixedVector grid{};
            float gridHeading = 0;
            GetStartPosition(world, grid, gridHeading, race.slots[i].info.startPosition);
            const double dx = (int64_t(car.position.x) - line.position.x) / 65536.0;
            const double dy = (int64_t(car.position.y) - line.position.y) / 65536.0;
            const double along = dx * line.direction[0] + dy * line.direction[1];
            const double across = dx * line.direction[1] - dy * line.direction[0];
            if (players == 1) {
                EXPECT_NEAR(along, 0, 0.01);
                EXPECT_NEAR(across, (line.roadLeft + line.roadRight) / 2, 0.01);
                EXPECT_GT(
                    std::hypot(double(car.position.x - grid.x), double(car.position.y - grid.y)),
                    65536.0);
            } else {
                EXPECT_EQ(car.position.x, grid.x);
                EXPECT_EQ(car.position.y, grid.y);
            }
        }
        EndAndClose();
        FreeRace(&race);
    }
    // A layout route: the lone driver waits at its last checkpoint.
    LayoutRoute.lineCount = 3;
    LayoutRoute.lines[2].centre = {line.position.x + 20 * 65536, line.position.y, line.position.z};
    LayoutRoute.lines[2].normal[1] = 65536;
    RaceRecord& race = NewRace("Karvel Pica", 0);
    race.flyingStart = 1;
    ASSERT_NE(Start(), nullptr);
    EXPECT_EQ(race.slots[0].car->position.x, LayoutRoute.lines[2].centre.x);
    EXPECT_EQ(race.slots[0].car->position.y, LayoutRoute.lines[2].centre.y);
    EndAndClose();
    FreeRace(&race);
    LayoutRouteReset();
}

// The menu's pits request goes out as the pits packet: when it comes back the
// local driver's car is off the track and he keeps his place (the garage opens
// over the race); asked again without a car, it goes out the same way.
TEST_F(SkidPadRace, ThePitsRequestTakesTheLocalCarOffTheTrack) {
    RaceRecord& race = NewRace("Karvel Pica", 3, 2);
    ASSERT_NE(Start(), nullptr);
    RunUntil(300);
    ASSERT_NE(FindLocalPlayer(race), nullptr);
    Net.sent.clear();
    IssuePendingRequest(RequestPits, false);
    RunFrames(3);
    EXPECT_EQ(Net.sent, std::vector<std::string>({"18:0"}));
    const RaceEntry* local = FindLocalPlayer(race);
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->car, nullptr);
    ASSERT_NE(CurrentGame, nullptr);
    Net.sent.clear();
    IssuePendingRequest(RequestPits, false);
    EXPECT_EQ(Net.sent, std::vector<std::string>({"18:0"}));
}

// Online, a race whose players all left has no voters: the host's own
// vote goes to every peer once, as the action vote packet of a race.
TEST_F(SkidPadRace, TheHostsVoteInARaceWithoutPlayersIsSentOnce) {
    Net.online = true;
    Net.connections = 2;
    RaceRecord& race = NewRace("Karvel Pica", 3);
    ASSERT_NE(Start(), nullptr);
    RunUntil(300);
    QueueRaceControl(7, race.slots[0].info.id, 0, false); // to the spectators
    RunFrames(2);
    ASSERT_EQ(race.playerCount, 0);
    EXPECT_EQ(RaceControl.action, ActionNone) << "a guest is still there";
    Net.sent.clear();
    RunFrames(3);
    EXPECT_TRUE(Net.sent.empty()) << "no vote, nothing to send";
    Net.votes[0] = ActionRestart;
    RunFrames(3);
    EXPECT_EQ(Net.sent, std::vector<std::string>{"85:1"});
}

// A take-over offer and a take-over request that cross in the same net
// frame hand the car over there: the guest drives it from then on, and this
// peer's driver is off it.
TEST_F(SkidPadRace, ATakeOverOfferAndRequestCrossingInOneFrameHandTheCarOver) {
    Net.online = true;
    Net.connections = 2;
    RaceRecord& race = NewRace("Karvel Pica", 3);
    GameSession* game = Start();
    ASSERT_NE(game, nullptr);
    RunUntil(300);
    Car* car = race.slots[0].car;
    ASSERT_EQ(game->ownCar, car);
    const uint8_t offer[4] = {FrameTakeOver, 2, 1, 0}; // to connection 1
    QueueRacePacket(offer, 4, false);
    Net.injected.push_back({1, {FrameTakeOver, 1, 0, 0}}); // connection 1 asks
    RunFrames(2);
    EXPECT_EQ(race.slots[0].info.connection, 1);
    EXPECT_EQ(race.slots[0].info.type, PlayerRemoteDriver);
    EXPECT_EQ(race.slots[0].car, car);
    EXPECT_TRUE(car->driverless);
    EXPECT_EQ(game->ownCar, nullptr);
    EXPECT_STREQ(race.slots[0].info.name, "Ann");
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Ann^8 took over from Tester"),
              messages.end());
}

// A grid order in a running race (the start order sent when a restart is
// decided) moves whole entries: the world's cars, the race order and the
// computer drivers' view of the traffic follow them, so a car that leaves
// afterwards leaves the world, and no other car does.
TEST_F(SkidPadRace, AGridOrderInARunningRaceKeepsTheWorldsCarsWithTheirEntries) {
    RaceRecord& race = NewRace("Karvel Pica", 3, 3);
    GameSession* game = Start();
    ASSERT_NE(game, nullptr);
    RunUntil(300); // the race order was sorted at step 256
    ASSERT_EQ(race.positionCount, 3);
    uint8_t orderIds[3];
    for (int p = 0; p < 3; ++p) orderIds[p] = race.slots[race.positions[p]].info.id;
    const int localId = race.slots[race.localSlot].info.id;
    race.slots[2].ai->traffic[0].countdown = 77; // the driver of id 3 about id 1
    const uint8_t order[36] = {FrameGridOrder, 3, 0, 0, 3, 1, 2};
    OnGridOrderPacket(order, sizeof order, 0);
    ASSERT_EQ(race.slots[0].info.id, 3);
    ASSERT_EQ(race.slots[1].info.id, 1);
    for (int i = 0; i < race.playerCount; ++i)
        EXPECT_EQ(game->sceneCars[i], race.slots[i].car) << i;
    for (int p = 0; p < 3; ++p) EXPECT_EQ(race.slots[race.positions[p]].info.id, orderIds[p]) << p;
    EXPECT_EQ(race.slots[race.localSlot].info.id, localId);
    EXPECT_EQ(race.slots[0].ai->traffic[1].countdown, 77);
    // The car of id 2 (now slot 2) goes to the pits: only it leaves the world.
    Car* leaving = race.slots[2].car;
    RemovePlayerCar(*game, 2);
    for (int i = 0; i < race.playerCount; ++i) {
        EXPECT_NE(game->sceneCars[i], leaving) << i;
        EXPECT_EQ(game->sceneCars[i], race.slots[i].car) << i;
    }
    RunFrames(20); // the world steps the cars still there
    EXPECT_EQ(CurrentGame, game);
}

// The host turns a guest's request for a place down with the reason sent
// back to the guest: a name another connection's driver has, the guest's
// own limit of cars, and a race under way that takes no late joiners.
TEST_F(SkidPadRace, AGuestsJoinRequestIsTurnedDownWithItsReason) {
    const int savedLimit = Config.carsPerGuest;
    Config.carsPerGuest = 1;
    Net.online = true;
    Net.connections = 2;
    RaceRecord& race = NewRace("Karvel Pica", 3, 2);
    auto ask = [&](const char* name) {
        PlayerInfo info{};
        std::snprintf(info.name, sizeof info.name, "%s", name);
        uint8_t packet[JoinRequestPacketSize];
        WritePlayerInfo(packet, ImmediateJoinRequest, info);
        Net.toConnection.clear();
        Net.sent.clear();
        OnJoinRequestPacket(packet, sizeof packet, 1);
        RunFrames(2);
        return Net.toConnection.empty() ? std::string()
                                        : std::string(reinterpret_cast<const char*>(
                                              Net.toConnection[0].second.data() + 4));
    };
    EXPECT_EQ(ask("tester"), "Name is already used");
    EXPECT_EQ(ask("Ann"), "");
    ASSERT_EQ(Net.sent, std::vector<std::string>{"4:0"});
    // No game runs yet: the new player packet is applied here.
    OnNewPlayerPacket(Net.queued.back().data(), int(Net.queued.back().size()), 0);
    Net.queued.clear();
    ASSERT_EQ(race.playerCount, 3);
    EXPECT_EQ(ask("Ann 2"), "Max guest cars : 1");
    Config.carsPerGuest = 2;
    ASSERT_NE(Start(), nullptr);
    RunUntil(1500);
    EXPECT_EQ(ask("Ann 2"), UiDefaultText(36));
    EXPECT_EQ(race.playerCount, 3);
    Config.carsPerGuest = savedLimit;
}

// On a live online host a driver who stopped for good is taken out while a
// row he could still pass waits for him: a car standing on the track for more
// than 800 steps goes at the next 256-step check, and the results are final.
// Offline and on a guest the same stopped car stays in the race.
TEST_F(SkidPadRace, OnlyALiveHostTakesOutADriverStandingBehindAnOpenRow) {
    struct Case {
        bool online, host, takenOut;
    } cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.online ? "online" : "offline") + (c.host ? " host" : " guest"));
        Net.online = c.online;
        Net.host = c.host;
        RaceRecord& race = NewRace("Karvel Pica", 2, 3);
        script = [](uint32_t, uint16_t* w) { w[0] = 0x8000, w[1] = 0, w[2] = 65535, w[14] = 255; };
        GameSession* game = Start();
        ASSERT_NE(game, nullptr);
        RunUntil(1400);
        ASSERT_NE(game->ownCar, nullptr);
        // AI 1 wins; AI 2 finishes a lap down while the player, on the same
        // lap, has stopped.
        game->ownCar->progress.lapsDone = 1;
        InsertRaceResult(race, 1, 1300, 2);
        InsertRaceResult(race, 2, 1350, 1);
        if (c.takenOut) {
            RunUntil(1520);
            EXPECT_NE(game->ownCar, nullptr) << "nobody is taken out between the checks";
            RunUntil(1560);
            EXPECT_EQ(game->ownCar, nullptr);
            EXPECT_EQ(FindLocalPlayer(race), nullptr);
            EXPECT_NE(std::find(messages.begin(), messages.end(), "Tester^8 did not finish"),
                      messages.end());
            RunUntil(1700);
            EXPECT_EQ(race.results[1].flags & ResultFinal, ResultFinal);
        } else {
            RunUntil(1800);
            EXPECT_NE(game->ownCar, nullptr);
            EXPECT_NE(FindLocalPlayer(race), nullptr);
        }
        EndAndClose();
        FreeRace(&race);
    }
}

} // namespace
