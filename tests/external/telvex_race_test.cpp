// The car packets and the telemetry outputs over a real race: computer
// drivers on a generated track from the default data folder, the race steps
// run one per frame, a test client on the control port and UDP sockets of
// the test for the datagrams.
#include "../race/race_fixture.h"

#include "core/base/config.h"
#include "external/external.h"
#include "external/telemetry.h"
#include "race/outside_reports.h"
#include "telvex_client.h"
#include "vehicle/car.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace {

constexpr int kTiny = 3, kSmall = 4, kNodeLap = 37, kCarInfo = 38;

class TelvexRace : public RaceSession {
protected:
    TelvexClient client;

    void SetUp() override {
        RaceSession::SetUp();
        InstallExternal();
        Timing.frameTime = 1000;
        SetTelvexPortText("0");
        ASSERT_TRUE(TelvexOpen());
        TelvexClient::poll = [] { TelvexPoll(); };
        LoadTrack("Dunmere", "UO", 1);
    }
    void TearDown() override {
        RaceSession::TearDown();
        TelvexShutdown();
        TelvexClient::poll = nullptr;
        OutsideReports = OutsideReportHooks{};
        Config.motrexMode = Config.dialvexMode = 0;
        Config.motrexId = Config.dialvexId = 0;
        Config.motrexDelay = Config.dialvexDelay = 1;
        RaceView.infoView = 0;
    }
    void Admit(const InitFields& f) {
        ASSERT_TRUE(client.ConnectTcp(TelvexPort()));
        client.Send(MakeInit(f));
        client.Drain(3);
    }
    // A race of n computer drivers (the first slot is made one too).
    RaceRecord& ComputerRace(int n) {
        RaceRecord& race = NewRace("Karvel Pica", 3, n);
        race.slots[0].info.type = PlayerLocalAi;
        return race;
    }
    static void Point(const char* ip, char* field, int port, char* portField) {
        std::strcpy(field, ip);
        std::snprintf(portField, 8, "%d", port);
    }
    std::vector<Packet> Requested(int subtype, int reqI) {
        client.Send(MakePacket(4, kTiny, reqI, subtype));
        std::vector<Packet> got;
        for (const Packet& p : client.Drain(5))
            if (p[2] == reqI) got.push_back(p);
        return got;
    }
};

// Nine cars make two car packets, 8 and 1 cars; the first car and the last
// are marked; positions are the cars'; a speed beyond the field's range is
// clamped, not wrapped.
TEST_F(TelvexRace, NineCarsMakeTwoCarPacketsWithTheirMarks) {
    RaceRecord& race = ComputerRace(9);
    ASSERT_NE(Start(), nullptr);
    Admit(InitFields());
    RunUntil(50);
    // Car 5 turned 30 degrees left and going 250 m/s straight ahead.
    Car& fast = *race.slots[4].car;
    const float a = 0.5235988f, c = std::cos(a), s = std::sin(a);
    fast.orientation = {{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
    fast.velocity = {-250 * s, 250 * c, 0};
    const std::vector<Packet> got = Requested(17, 5);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].size(), 228u);
    EXPECT_EQ(got[1].size(), 32u);
    EXPECT_EQ(got[0][3], 8);
    EXPECT_EQ(got[1][3], 1);
    for (int i = 0; i < 9; ++i) {
        const Packet& p = got[size_t(i / 8)];
        const size_t at = 4 + 28 * size_t(i % 8);
        const Car& car = *race.slots[i].car;
        SCOPED_TRACE(i);
        EXPECT_EQ(p[at + 4], race.slots[i].info.id);
        EXPECT_EQ(U16At(p, at + 2), car.progress.lapsDone + 1);
        EXPECT_EQ(S32At(p, at + 8), car.position.x);
        EXPECT_EQ(S32At(p, at + 12), car.position.y);
        EXPECT_EQ(S32At(p, at + 16), car.position.z);
        EXPECT_EQ(p[at + 6] & 0xC0, i == 0 ? 0x40 : i == 8 ? 0x80 : 0);
    }
    const size_t at = 4 + 28 * 4;
    EXPECT_EQ(U16At(got[0], at + 20), 65535) << "250 m/s";
    EXPECT_EQ(U16At(got[0], at + 22), 5461) << "direction of motion";
    EXPECT_EQ(U16At(got[0], at + 24), 5461) << "heading";
}

// The node-and-lap packet is 4 + 6n bytes rounded up to whole words.
TEST_F(TelvexRace, NodeLapPacketsFitTheirPlayers) {
    Admit(InitFields());
    RaceControl.kind = SessionRace;
    for (auto [players, size] : {std::pair{3, 24}, {4, 28}, {9, 60}}) {
        ComputerRace(players);
        const std::vector<Packet> got = Requested(16, 6);
        ASSERT_EQ(got.size(), 1u) << players;
        EXPECT_EQ(got[0][1], kNodeLap);
        EXPECT_EQ(int(got[0].size()), size) << players;
        EXPECT_EQ(got[0][3], players);
    }
}

// The motion datagrams go at most once per 100 steps in the driver's view
// and none in the chase view; each one's position is the viewed car's in
// the car packet of its step.
TEST_F(TelvexRace, MotrexPacesItselfAndAgreesWithTheCarPackets) {
    DatagramSink sink;
    Config.motrexMode = 1;
    Config.motrexDelay = 100;
    Point("127.0.0.1", Config.motrexIp, sink.Port(), Config.motrexPort);
    ComputerRace(9);
    GameSession* game = Start();
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(TelemetryConnected(OutputMotrex));
    Admit(InitFields().Flags(0x20).IntervalMs(100));
    RaceView.viewMode = 2;
    while (CurrentRace->step < 120 || CurrentRace->step % 10 != 9) RunFrames(1);
    EXPECT_TRUE(sink.Drain().empty()) << "the chase view";
    // From the next step on, the datagrams fall on steps of the car packets.
    RaceView.viewMode = 3;
    client.Drain(0);
    // Car packets every 10 steps, two a time, by the step they were sent at.
    std::map<uint32_t, std::vector<Packet>> carPackets;
    std::vector<Packet> datagrams;
    for (int frame = 0; frame < 350; ++frame) {
        RunFrames(1);
        for (const Packet& p : client.Drain(0))
            if (p[1] == kCarInfo) carPackets[CurrentRace->step].push_back(p);
        for (const Packet& d : sink.Drain()) datagrams.push_back(d);
    }
    ASSERT_GE(datagrams.size(), 3u);
    const int viewed = FindSlotOfCar(*CurrentRace, game->viewedCar);
    ASSERT_GE(viewed, 0);
    const uint8_t id = CurrentRace->slots[viewed].info.id;
    uint32_t previous = 0;
    for (const Packet& d : datagrams) {
        ASSERT_EQ(d.size(), 64u);
        const uint32_t step = U32At(d, 0) / 10;
        EXPECT_GE(step, previous + 100);
        previous = step;
        ASSERT_EQ(carPackets[step].size(), 2u) << step;
        bool found = false;
        for (const Packet& p : carPackets[step])
            for (int k = 0; k < p[3]; ++k) {
                const size_t at = 4 + 28 * size_t(k);
                if (p[at + 4] != id) continue;
                found = true;
                EXPECT_EQ(S32At(d, 52), S32At(p, at + 8));
                EXPECT_EQ(S32At(d, 56), S32At(p, at + 12));
                EXPECT_EQ(S32At(d, 60), S32At(p, at + 16));
            }
        EXPECT_TRUE(found) << step;
    }
}

// The dashboard datagrams: 92 bytes, 96 with the ID at the end; the pit
// page's title fills its text field; nothing in a replay unless the mode
// allows replays.
TEST_F(TelvexRace, DialvexSendsTheViewedCarOutsideReplays) {
    DatagramSink sink;
    Config.dialvexMode = 1;
    Config.dialvexId = 7;
    Point("127.0.0.1", Config.dialvexIp, sink.Port(), Config.dialvexPort);
    ComputerRace(2);
    GameSession* game = Start();
    ASSERT_NE(game, nullptr);
    RaceView.infoView = 4;
    RunFrames(5);
    std::vector<Packet> got = sink.Drain();
    ASSERT_EQ(got.size(), 5u);
    const Packet& d = got.back();
    ASSERT_EQ(d.size(), 96u);
    EXPECT_EQ(U32At(d, 0), CurrentRace->step * 10);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.data()) + 76, 16), "Pit Instructions");
    EXPECT_EQ(U32At(d, 92), 7u);

    for (auto [mode, sent] : {std::pair{1, 0u}, {2, 1u}}) {
        Config.dialvexMode = mode;
        GameMode = GameReplay;
        CurrentRace->step += 1;
        TelemetryFrame(*game);
        GameMode = GameLive;
        EXPECT_EQ(sink.Drain().size(), sent) << "replay, mode " << mode;
    }
}

// The engine speed field is the engine's rad/s times 30 / 3.14; a car
// driven elsewhere sends no fuel or texts.
TEST_F(TelvexRace, DialvexFieldsOfACar) {
    ComputerRace(1);
    ASSERT_NE(Start(), nullptr);
    Car& car = *CurrentRace->slots[0].car;
    car.engine.speed = 100;
    uint8_t out[kDialvexSize];
    DialvexFill(car, 12, out);
    const Packet d(out, out + kDialvexSize);
    EXPECT_EQ(U32At(d, 0), 120u);
    EXPECT_EQ(F32At(d, 16), 100 * 9.55414f);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out) + 4, 3), std::string(car.carCode, 3));
    EXPECT_NE(out[60], 0) << "the fuel text";
    car.driverless = 1;
    DialvexFill(car, 12, out);
    EXPECT_EQ(F32At(Packet(out, out + kDialvexSize), 28), 0.0f);
    EXPECT_EQ(out[60], 0);
    EXPECT_EQ(out[76], 0);
    car.driverless = 0;
}

// A client switches an output on with its own port and delay, and off.
TEST_F(TelvexRace, AClientSwitchesTheOutputs) {
    ComputerRace(1);
    ASSERT_NE(Start(), nullptr);
    DatagramSink sink;
    Admit(InitFields().UdpPort(uint16_t(sink.Port())));
    auto small = [&](int subtype, uint32_t value) {
        Packet p = MakePacket(8, kSmall, 0, subtype);
        for (int i = 0; i < 4; ++i) p[size_t(4 + i)] = uint8_t(value >> (8 * i));
        client.Send(p);
        client.Drain(3);
    };
    small(2, 0xFFFFFFFF); // a negative delay is 1
    EXPECT_EQ(Config.dialvexMode, 3);
    EXPECT_TRUE(TelemetryConnected(OutputDialvex));
    RunFrames(3);
    EXPECT_EQ(sink.Drain().size(), 3u) << "to the client's UDP port";
    small(2, 250); // at most 100 steps
    RunFrames(150);
    EXPECT_EQ(sink.Drain().size(), 1u);
    small(2, 0);
    EXPECT_EQ(Config.dialvexMode, 0);
    EXPECT_FALSE(TelemetryConnected(OutputDialvex));
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Dialvex : closed"), messages.end());
    Config.motrexMode = 1;
    small(1, 5);
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Motrex : already enabled by cfg.txt"),
              messages.end());
    small(2, 50);
    TelvexShutdown();
    EXPECT_EQ(Config.dialvexMode, 0) << "a client's output goes with the server";
    EXPECT_FALSE(TelemetryConnected(OutputDialvex));
}

} // namespace
