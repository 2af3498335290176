// The split and lap packets on two peers: the peer that drives a car times it
// at once and sends the split or lap, and both peers apply the packet in the
// same net frame. The car's checks must agree on both peers in every net
// frame, before the packet comes back and after it. Each peer is a race
// record of its own (made current in turn), without a track.
#include "core/base/car_table.h"
#include "core/base/crc_tea.h"
#include "core/base/packet_types.h"
#include "core/base/ui_hooks.h"
#include "race/car_timing.h"
#include "race/game_session.h"
#include "race/outside_reports.h"
#include "race/race_net.h"
#include "race/race_packets.h"
#include "race/race_record.h"
#include "race/race_rules.h"
#include "race/session_logic.h"
#include "vehicle/car.h"
#include "vehicle/car_checksums.h"
#include "vehicle/tyre_tables.h"
#include "world/layout_objects.h"
#include "world/track_world.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> shown;
std::vector<std::vector<uint8_t>> queued;

class TimingPacketsTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitCrcTable();
        BuildTyreSurfaceTable();
        ResetGameState();
        ResetRaceControl();
        ResetHostRules();
        RaceControl.kind = SessionRace;
        shown.clear();
        queued.clear();
        Ui.message = [](const char* text, int) { shown.emplace_back(text); };
        RaceNet = RaceNetServices{};
        RaceNet.queuePacket = [](const uint8_t* p, int n) { queued.emplace_back(p, p + n); };
        CurrentGame = &game;
        // Peer 0 drives player 5's car, peer 1 sees it driven elsewhere;
        // player 6 is a second car, driven on peer 1.
        for (int peer = 0; peer < 2; ++peer) {
            CurrentRace = nullptr; // a new record frees the current one
            peers[peer] = InitRace();
            RaceRecord& race = *peers[peer];
            race.lengthCode = 2;
            race.countdown = 0;
            race.step = 1;
            for (int id : {5, 6}) {
                PlayerInfo info{};
                std::strncpy(info.name, id == 5 ? "Ann" : "Bob", sizeof info.name - 1);
                info.id = uint8_t(id);
                int slot = NewPlayerSlot(race, info);
                Car* car = race.slots[slot].car = ConstructCar();
                std::strncpy(race.slots[slot].carInfo.carName, "Karvel Pica", 31);
                CarSetRaceStartTime(*car);
                car->driverless = (id == 5) != (peer == 0) ? 1 : 0;
            }
        }
        CurrentRace = nullptr;
    }
    void TearDown() override {
        for (RaceRecord* race : peers) {
            CurrentRace = race;
            FreeRace(race);
        }
        CurrentRace = nullptr;
        CurrentGame = nullptr;
        RaceNet = RaceNetServices{};
        Ui.message = nullptr;
        ResetGameState();
        ResetRaceControl();
        ResetHostRules();
    }

    Car& CarOf(int peer, int slot) { return *peers[peer]->slots[slot].car; }

    // Every queued packet, applied on both peers in the same net frame.
    void ApplyQueued() {
        std::vector<std::vector<uint8_t>> packets;
        packets.swap(queued);
        for (RaceRecord* race : peers) {
            CurrentRace = race;
            for (const std::vector<uint8_t>& p : packets) {
                if (p[0] == FrameSplit) OnSplitPacket(p.data(), int(p.size()), 0);
                if (p[0] == FrameLap) OnLapPacket(p.data(), int(p.size()), 0);
                if (p[0] == FramePenalty) OnPenaltyPacket(p.data(), int(p.size()), 0);
                if (p[0] == FrameCarTiming) OnCarTimingPacket(p.data(), int(p.size()), 0);
            }
        }
        CurrentRace = nullptr;
    }

    uint32_t Results(int peer) {
        CarChecks checks;
        for (int slot = 0; slot < 2; ++slot) ComputeCarChecksums(CarOf(peer, slot), checks);
        return checks.progress;
    }

    // The driving peer's own lap line, as its timing takes it: laps, the lap
    // line time and the next line move at once; the lap packet goes out.
    void DrivenLap(int peer, int slot, int32_t lapTime, int32_t total) {
        Car& car = CarOf(peer, slot);
        car.nextTimingLine = 2;
        car.progress.lapsDone += 1;
        car.progress.raceTimeAtLap = total;
        CurrentRace = peers[peer];
        QueueLap(peers[peer]->slots[slot].info.id, car.progress.lapsDone, lapTime, total);
        CurrentRace = nullptr;
    }

    GameSession game;
    RaceRecord* peers[2] = {};
};

// A split and two laps of the car driven on peer 0: the checks agree while
// the packets are on their way and after they were applied; the car on peer 1
// takes the split and the laps for its display, and both peers finish it
// with the same result row.
TEST_F(TimingPacketsTest, SplitsAndLapsKeepBothPeersChecksAlike) {
    uint32_t start = Results(0);
    ASSERT_EQ(start, Results(1));

    CurrentRace = peers[0];
    CarSetRaceStartTime(CarOf(0, 0));
    CarOf(0, 0).stepCounter = 2345;
    ASSERT_EQ(CarLineTiming(CarOf(0, 0), 2), 1);
    CurrentRace = nullptr;
    EXPECT_EQ(CarOf(0, 0).nextTimingLine, 3) << "the driving peer times the split at once";
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(Results(0), Results(1)) << "while the split is on its way";
    EXPECT_EQ(Results(0), start);

    ApplyQueued();
    EXPECT_EQ(Results(0), Results(1));
    EXPECT_NE(Results(0), start);
    EXPECT_EQ(CarOf(1, 0).nextTimingLine, 3);
    EXPECT_EQ(CarOf(1, 0).progress.lastTime, 2345);
    EXPECT_EQ(CarOf(1, 0).progress.splitDisplayCountdown, 6000);

    for (int lap = 1; lap <= 2; ++lap) {
        SCOPED_TRACE(lap);
        uint32_t before = Results(1);
        DrivenLap(0, 0, 6000 + lap, 6000 * lap + lap);
        EXPECT_EQ(Results(0), Results(1)) << "while the lap is on its way";
        EXPECT_EQ(Results(0), before);
        ApplyQueued();
        EXPECT_EQ(Results(0), Results(1));
        const CarRaceProgress& seen = CarOf(1, 0).progress;
        EXPECT_EQ(seen.lapsDone, lap);
        EXPECT_EQ(seen.raceTimeAtLap, 6000 * lap + lap);
        EXPECT_EQ(seen.lastTime, 6000 + lap);
        EXPECT_EQ(CarOf(1, 0).nextTimingLine, 2);
    }
    for (RaceRecord* race : peers) {
        ASSERT_EQ(race->resultCount, 1);
        EXPECT_EQ(race->results[0].playerId, 5);
        EXPECT_EQ(race->results[0].laps, 2);
        EXPECT_EQ(race->results[0].totalTime, 12002u);
        EXPECT_TRUE(race->slots[0].car->progress.finished);
        EXPECT_EQ(race->slots[0].car->progress.bestLap, 6001);
    }
}

// Each peer tells the programs outside of a split and a lap as it applies the
// packet, the driving peer too and not before; splits count from the first
// line, and the total is the race time at the line.
TEST_F(TimingPacketsTest, EveryPeerReportsTheSplitAndTheLapItApplies) {
    struct Told {
        const RaceRecord* peer;
        OutsideEvent event;
        int entry;
        int32_t a, b, c;
        bool operator==(const Told&) const = default;
    };
    static std::vector<Told> told;
    told.clear();
    OutsideReports.report = [](const OutsideReport& r) {
        if (r.event == OutsideEvent::Split || r.event == OutsideEvent::Lap)
            told.push_back({CurrentRace, r.event, r.entry, r.a, r.b, r.c});
    };
    CurrentRace = peers[0];
    CarSetRaceStartTime(CarOf(0, 0));
    CarOf(0, 0).stepCounter = 2345;
    ASSERT_EQ(CarLineTiming(CarOf(0, 0), 2), 1);
    CurrentRace = nullptr;
    EXPECT_TRUE(told.empty());
    ApplyQueued();
    DrivenLap(0, 0, 6001, 6001);
    ApplyQueued();
    OutsideReports = OutsideReportHooks{};
    using E = OutsideEvent;
    const std::vector<Told> expected = {
        {peers[0], E::Split, 0, 3, 2345, 2345},
        {peers[1], E::Split, 0, 3, 2345, 2345},
        {peers[0], E::Lap, 0, 6001, 6001, 1},
        {peers[1], E::Lap, 0, 6001, 6001, 1},
    };
    EXPECT_TRUE(told == expected);
}

// On a track whose results are reported, the host tells the master of each
// lap (computer drivers as user 0) and each split of a human driver; not on
// a site that does not report, nor on a layout route.
TEST_F(TimingPacketsTest, LapsAndSplitsOfAReportingTrackGoToTheMaster) {
    static std::vector<std::vector<uint8_t>> reports;
    reports.clear();
    RaceNet.masterReport = [](uint8_t kind, const uint8_t* data, int size) {
        std::vector<uint8_t> r{kind};
        r.insert(r.end(), data, data + size);
        reports.push_back(r);
        return true;
    };
    RaceNet.connectionUserId = [](int c) { return uint32_t(700 + c); };
    RaceRecord& race = *peers[0];
    race.slots[1].info.type = PlayerLocalAi;
    for (int slot = 0; slot < 2; ++slot)
        std::memcpy(race.slots[slot].car->carCode, CarNameTable[2].code, 3);
    TrackWorld world{};
    CurrentWorld = &world;
    auto split = [](uint8_t id, uint8_t n, int32_t time) {
        std::vector<uint8_t> p{FrameSplit, id, n, 0};
        for (int i = 0; i < 4; ++i) p.push_back(uint8_t(uint32_t(time) >> (8 * i)));
        return p;
    };
    auto lap = [](uint8_t id, int32_t time) {
        std::vector<uint8_t> p{FrameLap, id, 1, 0};
        for (int32_t v : {time, time})
            for (int i = 0; i < 4; ++i) p.push_back(uint8_t(uint32_t(v) >> (8 * i)));
        return p;
    };
    using R = std::vector<std::vector<uint8_t>>;
    struct Case {
        const char* what;
        const char* site;
        int routeLines;
        std::vector<uint8_t> packet;
        R expected;
    } cases[] = {
        {"first split", "Harnwick", 0, split(5, 3, 2345), R{{13, 188, 2, 0, 0, 0, 23, 45, 0}}},
        {"last split", "Harnwick", 0, split(5, 5, 2345), R{{15, 188, 2, 0, 0, 0, 23, 45, 0}}},
        {"a computer's split", "Harnwick", 0, split(6, 3, 2345), R{}},
        {"lap", "Harnwick", 0, lap(5, 6001), R{{1, 188, 2, 0, 0, 0, 0, 0, 2, 1, 0, 1, 0}}},
        {"a computer's lap", "Harnwick", 0, lap(6, 6001),
         R{{1, 0, 0, 0, 0, 0, 0, 0, 2, 1, 0, 1, 0}}},
        {"a site that does not report", "Pellard", 0, lap(5, 6001), R{}},
        {"a layout route", "Harnwick", 1, lap(5, 6001), R{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reports.clear();
        std::strcpy(world.longName, c.site);
        world.config = 1;
        LayoutRoute.lineCount = c.routeLines;
        CurrentRace = &race;
        if (c.packet[0] == FrameSplit)
            OnSplitPacket(c.packet.data(), int(c.packet.size()), 0);
        else
            OnLapPacket(c.packet.data(), int(c.packet.size()), 0);
        CurrentRace = nullptr;
        EXPECT_EQ(reports, c.expected);
    }
    LayoutRouteReset();
    CurrentWorld = nullptr;
}

// A car handed to another driver takes its timing along: the car timing
// packet of the driving peer gives the other peer the same progress and
// checks.
TEST_F(TimingPacketsTest, ACarHandedOverKeepsItsTiming) {
    Car& driven = CarOf(0, 0);
    driven.nextTimingLine = 3;
    driven.progress.lapRecorded = 0;
    driven.progress.lapsDone = 4;
    driven.progress.lastTime = 2345;
    driven.progress.raceTimeAtLap = 24010;
    driven.progress.totalTime = 26355;
    CurrentRace = peers[0];
    QueueCarTiming(driven, 5);
    CurrentRace = nullptr;
    ASSERT_EQ(queued.size(), 1u);
    ASSERT_EQ(queued[0].size(), size_t(CarTimingPacketSize));
    ApplyQueued();
    const Car& seen = CarOf(1, 0);
    EXPECT_EQ(seen.nextTimingLine, 3);
    EXPECT_EQ(seen.progress.lapRecorded, 0);
    EXPECT_EQ(seen.progress.lapsDone, 4);
    EXPECT_EQ(seen.progress.lastTime, 2345);
    EXPECT_EQ(seen.progress.raceTimeAtLap, 24010);
    EXPECT_EQ(seen.progress.totalTime, 26355);
}

// The car timing packet from one writer. Before a hand-over the driving peer
// sends its live timing: right after a lap line, whose packet is still out,
// it carries that lap, and applied after the lap packet it leaves every
// peer's checks alike. A join's start carries the checked timing, which is
// the same packet on every peer at the same net frame, whichever drives the
// car; both carry the checked false-start and finished flags and penalty.
TEST_F(TimingPacketsTest, TheTimingPacketCarriesTheLiveOrTheCheckedTiming) {
    for (int peer = 0; peer < 2; ++peer) {
        CarCheckedProgress& c = CarOf(peer, 0).progress.checked;
        c.falseStart = 1;
        c.penalty = 3;
    }
    DrivenLap(0, 0, 6000, 6000);
    CarOf(0, 0).progress.totalTime = 6000;
    uint8_t checked[2][CarTimingPacketSize];
    for (int peer = 0; peer < 2; ++peer)
        WriteCarTimingPacket(checked[peer], CarOf(peer, 0), 5, CarTimingSource::Checked);
    EXPECT_EQ(std::memcmp(checked[0], checked[1], CarTimingPacketSize), 0);
    EXPECT_EQ(checked[0][6], 0); // no lap yet in the checked timing
    CurrentRace = peers[0];
    QueueCarTiming(CarOf(0, 0), 5);
    CurrentRace = nullptr;
    ASSERT_EQ(queued.size(), 2u);
    const std::vector<uint8_t> live = queued[1];
    EXPECT_EQ(live[6], 1); // the lap just crossed
    for (const std::vector<uint8_t>& p :
         {live, std::vector<uint8_t>(checked[0], checked[0] + CarTimingPacketSize)}) {
        EXPECT_EQ(p[4], 1) << "false start";
        EXPECT_EQ(p[5], 3) << "penalty";
    }
    ApplyQueued();
    EXPECT_EQ(Results(0), Results(1));
    for (int peer = 0; peer < 2; ++peer) {
        EXPECT_EQ(CarOf(peer, 0).progress.checked.laps, 1) << peer;
        EXPECT_EQ(CarOf(peer, 0).progress.checked.penalty, 3) << peer; // left alone
    }
}

// The first finisher also finishes the cars whose last line came after its
// time, on the timing both peers hold: a car that crossed a split on its own
// peer whose packet has not come back yet is finished alike everywhere.
TEST_F(TimingPacketsTest, TheFirstFinisherFinishesTheSameCarsOnEveryPeer) {
    // Bob (driven on peer 1) has a lap and a split checked at 6100 + 3000.
    CurrentRace = peers[1];
    QueueLap(6, 1, 6100, 6100);
    QueueSplit(6, 2, 3000);
    CurrentRace = nullptr;
    ApplyQueued();
    // Bob crosses his next split on peer 1 at once; its packet is still out.
    CarOf(1, 1).progress.totalTime = 20000;
    DrivenLap(0, 0, 6000, 6000);
    DrivenLap(0, 0, 6000, 12000);
    ApplyQueued();
    for (RaceRecord* race : peers) {
        ASSERT_EQ(race->resultCount, 1) << "Bob's checked line time 9100 is before 12000";
        EXPECT_FALSE(race->slots[1].car->progress.checked.finished);
    }
    EXPECT_EQ(Results(0), Results(1));
}

// A penalty reaches the car on every peer; a car standing still on its own
// peer when its penalty falls due has it pending again, lowered by one, on
// every peer.
TEST_F(TimingPacketsTest, APenaltyDueOnAStoppedCarIsSentAgainLoweredByOne) {
    struct Case {
        uint8_t given, held;
        bool stopped;
    } cases[] = {
        {PenaltyDriveThroughDue, PenaltyDriveThrough, true},
        {PenaltyStopGoDue, PenaltyStopGo, true},
        {PenaltyStopGoDue, PenaltyStopGoDue, false},
        {Penalty30Seconds, Penalty30Seconds, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(int(k.given));
        CarOf(0, 0).stopped = k.stopped ? 1 : 0;
        CarOf(1, 0).stopped = 0;
        uint8_t packet[PenaltyPacketSize] = {FramePenalty, 5, k.given, ReasonAdministrator};
        queued.emplace_back(packet, packet + PenaltyPacketSize);
        ApplyQueued();
        EXPECT_EQ(queued.size(), k.given == k.held ? 0u : 1u);
        ApplyQueued();
        for (int peer = 0; peer < 2; ++peer)
            EXPECT_EQ(CarOf(peer, 0).progress.checked.penalty, k.held) << "peer " << peer;
        EXPECT_EQ(Results(0), Results(1));
    }
}

// The fastest lap is shown 400 net frames after it was set, from the second
// lap on and only when no other car has as good a best lap.
TEST_F(TimingPacketsTest, TheFastestLapIsShownFourHundredNetFramesLater) {
    RaceRecord& race = *peers[1];
    CurrentRace = &race;
    struct Case {
        int id, laps, time;
        bool shows;
    } cases[] = {
        {5, 1, 7000, false}, // the first lap is no candidate
        {5, 2, 6000, true},
        {6, 2, 6000, false}, // the same time set later
        {6, 3, 5900, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.time);
        shown.clear();
        QueueLap(uint8_t(k.id), uint16_t(k.laps), k.time, k.laps * 7000);
        OnLapPacket(queued.back().data(), LapPacketSize, 0);
        for (int frame = 1; frame < 399; ++frame) StepFastestLap(race);
        EXPECT_TRUE(shown.empty());
        StepFastestLap(race);
        StepFastestLap(race);
        std::string want = std::string("Fastest lap : ") +
                           (k.time == 6000 ? "1:00.00" : "0:59.00") + " by " +
                           (k.id == 5 ? "Ann" : "Bob") + "^8 (Karvel Pica)";
        if (k.shows)
            EXPECT_EQ(shown, std::vector<std::string>{want});
        else
            EXPECT_TRUE(shown.empty());
    }
    CurrentRace = nullptr;
}

// A car whose results differ on a peer is found by its checks, and the
// host's race progress record puts it right.
TEST_F(TimingPacketsTest, TheRaceProgressRecordRestoresAChangedCar) {
    DrivenLap(0, 0, 6000, 6000);
    ApplyQueued();
    ASSERT_EQ(Results(0), Results(1));
    CarCheckedProgress& changed = CarOf(1, 0).progress.checked;
    struct Case {
        const char* what;
        void (*change)(CarCheckedProgress&);
    } cases[] = {
        {"laps", [](CarCheckedProgress& c) { c.laps += 1; }},
        {"lap line time", [](CarCheckedProgress& c) { c.lapLineTime += 1; }},
        {"penalty", [](CarCheckedProgress& c) { c.penalty = PenaltyStopGo; }},
        {"finished", [](CarCheckedProgress& c) { c.finished = 1; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        CarRaceProgress kept = CarOf(1, 0).progress;
        k.change(changed);
        EXPECT_NE(Results(0), Results(1));
        uint8_t record[RaceProgressRecordSize];
        WriteRaceProgress(CarOf(0, 0), record);
        CurrentRace = peers[1];
        CarApplyRaceProgress(CarOf(1, 0), record);
        CurrentRace = nullptr;
        EXPECT_EQ(Results(0), Results(1));
        CarOf(1, 0).progress = kept;
    }
}

} // namespace
