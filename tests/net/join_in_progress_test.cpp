// A guest that joins a race under way: the host's state messages of a race
// that has run past its finish rebuild, on a fresh race record, a restored
// race at the host's step whose players, cars, checked timing and results
// match the host's as the sync check compares them.
#include "race/race_fixture.h"

#include "core/base/config.h"
#include "core/base/packet_types.h"
#include "net/join_in_progress.h"
#include "net/net.h"
#include "net/packets.h"
#include "net/session.h"
#include "net/session_game.h"
#include "net/session_join.h"
#include "race/car_choice.h"
#include "race/race_join.h"
#include "vehicle/car.h"
#include "vehicle/car_checksums.h"
#include "vehicle/car_damage.h"

#include <algorithm>
#include <cstring>

namespace {

std::vector<std::vector<uint8_t>> toHost;

// What the sync check compares of a race: the players and the cars.
struct RaceChecks {
    uint32_t players = 0, colours = 0, setups = 0;
    CarChecks cars;
    bool operator==(const RaceChecks& o) const {
        return players == o.players && colours == o.colours && setups == o.setups &&
               cars.body == o.cars.body && cars.wheels == o.cars.wheels &&
               cars.engine == o.cars.engine && cars.progress == o.cars.progress;
    }
};

// extra: a player after the race's own, without a car.
RaceChecks ChecksOf(const RaceRecord& race, const RaceEntry* extra = nullptr) {
    RaceChecks r;
    for (int i = 0; i < race.playerCount; ++i) {
        PlayerChecksums(race.slots[i], r.players, r.colours, r.setups);
        if (race.slots[i].car) ComputeCarChecksums(*race.slots[i].car, r.cars);
    }
    if (extra) PlayerChecksums(*extra, r.players, r.colours, r.setups);
    return r;
}

class JoinInProgress : public RaceSession {
protected:
    void SetUp() override {
        RaceSession::SetUp();
        InstallSessionHandlers();
        NetSessionReset();
        LoadSkidPad();
        script = SkidPadDriver;
        toHost.clear();
    }
    void TearDown() override {
        RaceSession::TearDown();
        SessionGame = SessionGameHooks{};
        NetSessionReset();
    }

    // The host's state transfer of its running race, in the order the
    // stages send it (the layout and the connections left out); extra: one
    // more player, whose car is off the track.
    std::vector<StateMessage> HostState(const RaceRecord& race, const RaceEntry& extra) {
        std::vector<StateMessage> out;
        for (int i = 0; i <= race.playerCount; ++i) {
            const RaceEntry& e = i < race.playerCount ? race.slots[i] : extra;
            uint8_t player[NewPlayerPacketSize];
            WritePlayerInfo(player, FrameNewPlayer, e.info);
            out.emplace_back(player, player + sizeof player);
            uint8_t car[CarInfoPacketSize];
            PackPlayerCarInfo(e, 0, car);
            out.emplace_back(car, car + sizeof car);
            AppendRunningCarState(e, out);
        }
        AppendResultRows(race, out);
        AppendRaceProgress(race, out);
        uint8_t info[kSessionInfoSize] = {kSessionInfoType, 0, race.countdown, 0, 0, 0,
                                          SessionRace};
        out.emplace_back(info, info + sizeof info);
        return out;
    }
};

TEST_F(JoinInProgress, AJoinerRestoresTheRunningRaceAsTheHostHoldsIt) {
    Timing.seed = 1234;
    RaceRecord& race = NewRace("Karvel Pica", 1);
    ASSERT_NE(Start(), nullptr);
    for (uint32_t step = 1000; step <= 30000 && race.resultCount == 0; step += 1000) RunUntil(step);
    ASSERT_EQ(race.resultCount, 1) << "no finish in 300 s";
    RunUntil(race.step + 700); // on past the flag, between two lines
    const uint32_t hostStep = race.step;
    const RaceResult hostRow = race.results[0];
    const CarCheckedProgress hostTiming = race.slots[0].car->progress.checked;
    // Dents, which change how the car touches the ground and the walls.
    Car& hostCar = *race.slots[0].car;
    ASSERT_EQ(CarAddDamagePoint(hostCar, DamagePoint{3, 120, 0x4210}), 1);
    ASSERT_EQ(CarAddDamagePoint(hostCar, DamagePoint{7, 40, 0x0842}), 1);
    const int hostDents = hostCar.damageCount;
    DamagePoint hostPoints[MaxDamagePoints];
    std::copy(hostCar.damagePoints, hostCar.damagePoints + hostDents, hostPoints);
    const uint8_t countdown = race.countdown;
    // A second driver in the garage: listed, with a car chosen, but none on
    // the track.
    RaceEntry spectator;
    spectator.info = race.slots[0].info;
    spectator.carInfo = race.slots[0].carInfo;
    std::strcpy(spectator.info.name, "Watcher");
    spectator.info.id = uint8_t(race.slots[0].info.id + 1);
    spectator.info.startPosition = 1;
    const RaceChecks hostChecks = ChecksOf(race, &spectator);
    const std::vector<StateMessage> state = HostState(race, spectator);
    EndAndClose();
    FreeRace(&race);

    // The joiner: a fresh race record fed the messages as they come.
    NetSessionReset();
    RaceRecord& joiner = *InitRace();
    int rows = 0;
    for (const StateMessage& m : state) {
        const uint8_t* p = m.data();
        const int n = int(m.size());
        bool last = false;
        switch (p[0]) {
        case FrameNewPlayer:
            ASSERT_TRUE(OnJoinPlayerPacket(p, n));
            break;
        case FrameCarInfo:
            ASSERT_TRUE(OnJoinCarInfoPacket(p, n));
            break;
        case kSessionInfoType:
            NoteJoinSessionInfo(p, n);
            break;
        default:
            ASSERT_TRUE(TakeJoinRaceMessage(p, n, &last)) << int(p[0]);
            rows += p[0] == kResultRowType;
            EXPECT_EQ(last, p[0] == kResultRowType);
        }
    }
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(joiner.resultCount, 1);
    EXPECT_TRUE(JoinedRaceWaiting()); // the session holds its frames
    EXPECT_EQ(JoinedRaceKind(), SessionRace);
    EXPECT_EQ(joiner.countdown, countdown);

    // The restored race starts at the session's step, with the host's state.
    Session.timeBase = 5000;
    Session.netFrame = Session.timeBase + hostStep;
    RaceNet.sendToHost = [](const uint8_t* p, int n) { toHost.emplace_back(p, p + n); };
    RaceControl.kind = JoinedRaceKind();
    GameMode = GameLive;
    ASSERT_NE(StartGame(nullptr, 0, 1), nullptr);
    EXPECT_FALSE(JoinedRaceWaiting());
    EXPECT_EQ(joiner.step, hostStep);
    EXPECT_EQ(joiner.countdown, countdown);
    ASSERT_EQ(joiner.playerCount, 2);
    EXPECT_EQ(joiner.slots[1].car, nullptr); // in the garage there too
    const Car* car = joiner.slots[0].car;
    ASSERT_NE(car, nullptr);
    EXPECT_TRUE(car->driverless); // it drives at the host
    // Past the start: the lights are green, the race clock ran from the host's
    // green light.
    EXPECT_EQ(world->startLightState, 4);
    EXPECT_EQ(car->raceStartStep, uint32_t(countdown) * 100);
    EXPECT_EQ(CurrentGame->ownCar, nullptr);
    EXPECT_EQ(car->progress.checked.nextLine, hostTiming.nextLine);
    EXPECT_EQ(car->progress.checked.laps, hostTiming.laps);
    EXPECT_EQ(car->progress.checked.lapLineTime, hostTiming.lapLineTime);
    EXPECT_EQ(car->progress.checked.lineTime, hostTiming.lineTime);
    EXPECT_EQ(car->progress.checked.finished, 1);
    ASSERT_EQ(car->damageCount, hostDents);
    for (int i = 0; i < hostDents; ++i) {
        EXPECT_EQ(car->damagePoints[i].index, hostPoints[i].index) << i;
        EXPECT_EQ(car->damagePoints[i].strength, hostPoints[i].strength) << i;
        EXPECT_EQ(car->damagePoints[i].direction, hostPoints[i].direction) << i;
    }
    EXPECT_TRUE(ChecksOf(joiner) == hostChecks);
    EXPECT_EQ(std::memcmp(&joiner.results[0], &hostRow, sizeof hostRow), 0);
    // The host is asked for the start seed that every peer then takes.
    ASSERT_EQ(toHost.size(), 1u);
    EXPECT_EQ(toHost[0], (std::vector<uint8_t>{ImmediateStartSeedRequest, 0, 0, 0}));
    EndAndClose();
}

TEST_F(JoinInProgress, StateMessagesOfTheWrongSizeOrPastTheTablesAreRefused) {
    RaceRecord& race = *InitRace();
    uint8_t row[kResultRowSize] = {kResultRowType};
    bool last = true;
    EXPECT_FALSE(TakeJoinRaceMessage(row, kResultRowSize - 1, &last));
    EXPECT_FALSE(last);
    for (int i = 0; i < MaxRaceResults; ++i)
        EXPECT_TRUE(TakeJoinRaceMessage(row, sizeof row, &last));
    EXPECT_FALSE(TakeJoinRaceMessage(row, sizeof row, &last)); // the table is full
    EXPECT_EQ(race.resultCount, MaxRaceResults);
    const struct {
        uint8_t type;
        int size;
    } wrong[] = {{FrameCarState, 55},
                 {FrameCarTiming, 21},
                 {ImmediateRaceProgress, 131},
                 {kImpactTableType, 67},
                 {3, 4}};
    uint8_t buffer[200] = {};
    for (const auto& w : wrong) {
        buffer[0] = w.type;
        EXPECT_FALSE(TakeJoinRaceMessage(buffer, w.size, nullptr)) << int(w.type);
    }
    // A session information without a race under way holds nothing back.
    uint8_t info[kSessionInfoSize] = {kSessionInfoType};
    NoteJoinSessionInfo(info, sizeof info);
    EXPECT_FALSE(JoinedRaceWaiting());
    FreeRace(&race);
}

// The action vote packet brings a new guest every connection's ready flag
// in the lobby, and the pending race action with its countdown and every
// connection's vote in a race; in the other mode it changes nothing.
TEST(ActionVotePacket, TheLobbyTakesReadyFlagsAndARaceItsAction) {
    NetSessionReset();
    InstallJoinInProgressHandlers();
    Session.connectionCount = 3;
    Session.guestConnecting = true;
    const uint8_t lobby[kActionVoteSize] = {FrameActionVote, 0, 0, 0, 1, 0, 1};
    const uint8_t racing[kActionVoteSize] = {FrameActionVote, 1, ActionRestart, 3, 0, 2, 2};

    GameMode = GameNone;
    FramePacketHandlers[FrameActionVote](racing, kActionVoteSize, 0); // wrong mode
    EXPECT_EQ(RaceControl.action, ActionNone);
    FramePacketHandlers[FrameActionVote](lobby, kActionVoteSize, 0);
    EXPECT_FALSE(Session.guestConnecting);
    EXPECT_EQ(Session.conns[0].ready, 1);
    EXPECT_EQ(Session.conns[1].ready, 0);
    EXPECT_EQ(Session.conns[2].ready, 1);

    GameMode = GameLive;
    FramePacketHandlers[FrameActionVote](lobby, kActionVoteSize, 0); // wrong mode
    EXPECT_EQ(Session.conns[1].ready, 0);
    FramePacketHandlers[FrameActionVote](racing, kActionVoteSize, 0);
    EXPECT_EQ(RaceControl.action, ActionRestart);
    EXPECT_EQ(RaceControl.actionCountdown, 300); // 2.x s rounded up, in steps
    EXPECT_EQ(Session.conns[0].actionVote, 0);
    EXPECT_EQ(Session.conns[1].actionVote, ActionRestart);
    EXPECT_EQ(Session.conns[2].actionVote, ActionRestart);

    ResetRaceControl();
    ResetHostRules();
    NetSessionReset();
    FramePacketHandlers[FrameActionVote] = nullptr;
    ImmediatePacketHandlers[ImmediateStartSeedRequest] = nullptr;
}

} // namespace
