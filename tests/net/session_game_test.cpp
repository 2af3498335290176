// The session inside the game frame: received position packets wait for their
// car's step, the race steps follow the net frames offline and online, the
// cars driven here send their packets, and connections leave every peer.

#include "net/net.h"
#include "net/net_local.h"
#include "net/session.h"
#include "net/session_game.h"
#include "net/transport.h"

#include "core/base/frame_timing.h"
#include "core/base/game_state.h"
#include "support/message_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

struct Delivered {
    int playerId;
    uint32_t atStep, tag;
    RemoteCarAge age;
};

// The race and cars the hooks stand for.
struct FakeRace {
    uint32_t step = 0;
    std::map<int, PositionEntry> entries;
    std::vector<Delivered> delivered;
    std::vector<std::pair<uint32_t, int>> stashed; ///< step, connection
    CarSnapshot car{};
    uint8_t localId = 0; ///< 0: no car driven here
};
FakeRace race;

uint16_t Tag(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

void InstallHooks() {
    SessionGame.raceStep = [] { return race.step; };
    SessionGame.step = [](int, int) {
        race.step += 1;
        return 0;
    };
    SessionGame.findEntry = [](int id, PositionEntry* out) {
        auto it = race.entries.find(id);
        if (it == race.entries.end()) return false;
        *out = it->second;
        return true;
    };
    SessionGame.localCars = [](LocalCar* out, int max) {
        if (!race.localId || max < 1) return 0;
        out[0] = {race.localId, race.car};
        return 1;
    };
    SessionGame.applyToCar = [](int id, const uint8_t* p, const RemoteCarAge& age) {
        uint32_t tag = race.step - uint32_t(age.age);
        race.delivered.push_back({id, race.step, tag, age});
        EXPECT_EQ(p[2], id);
    };
    SessionGame.stashPosition = [](uint32_t step, int c, const uint8_t*) {
        race.stashed.push_back({step, c});
    };
}

struct RecordingLink final : SessionLink {
    std::vector<int> failed;
    std::vector<std::vector<uint8_t>> immediate[4];
    std::vector<std::vector<uint8_t>> positions;
    std::vector<int> removed;
    bool SendFrame(int, const uint8_t*, int) override { return true; }
    void Relay(int, const uint8_t*, int) override {}
    void Broadcast(const char*, int, uint8_t) override {}
    void Fail(int c) override { failed.push_back(c); }
    bool Failed(int c) override {
        for (int f : failed)
            if (f == c) return true;
        return false;
    }
    int TransportCount() override { return 3; }
    void SendImmediate(int c, const uint8_t* p, int n) override {
        if (!Failed(c)) immediate[c].emplace_back(p, p + n); // a closed link takes nothing
    }
    void SendPosition(const uint8_t* p) override { positions.emplace_back(p, p + 68); }
    void Removed(int c) override { removed.push_back(c); }
};

// The message lines of the running test.
const MessageCapture* shown = nullptr;

bool HasMessage(const std::string& text) {
    return shown && shown->Count(text) > 0;
}

std::vector<uint8_t> PositionFor(int playerId) {
    std::vector<uint8_t> p(68);
    p[2] = uint8_t(playerId);
    return p;
}

class SessionGameTest : public ::testing::Test {
protected:
    RecordingLink link;
    SessionGameHooks savedHooks;
    MessageCapture messages;
    void SetUp() override {
        shown = &messages;
        Timing = FrameTiming{};
        race = FakeRace{};
        savedHooks = SessionGame;
        InstallHooks();
        ClearStoredPositions();
        Session.link = &link;
        Session.apply = nullptr;
        GameMode = GameLive;
    }
    void TearDown() override {
        SessionGame = savedHooks;
        ClearStoredPositions();
        NetRunLocalCommand = nullptr;
        GameMode = GameNone;
        NetSessionReset();
    }
    // Connections named P0.., this peer own.
    void Clear(int count, int own) {
        NetSessionClear(Session, count, own, 0);
        for (int c = 0; c < count; ++c) std::snprintf(Session.conns[c].name, 32, "P%d", c);
    }
};

// Only a newer packet for a remote car of the right connection is kept; a
// packet for a car driven here is reported through the command line.
TEST_F(SessionGameTest, StoredPacketsFollowTheEntryRules) {
    Clear(3, 1);
    race.step = 150;
    race.entries[5] = {2, true, false};  // a guest's remote car
    race.entries[6] = {1, true, true};   // this peer's own car
    race.entries[7] = {2, false, false}; // a spectator
    struct Case {
        int id;
        uint32_t step;
        int source;
        int stored;
    } cases[] = {
        {5, 200, -1, 1}, {5, 200, -1, 0}, // the same tag again
        {5, 199, -1, 0},                  // older
        {5, 201, 0, 0},                   // from a connection that does not drive it
        {5, 201, 2, 1},  {9, 300, -1, 0}, // no such player
        {7, 300, -1, 0},                  // no car
        {6, 300, -1, 0},                  // the own connection's entry on a guest
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> p = PositionFor(c.id);
        EXPECT_EQ(StorePositionPacket(p.data(), c.step, c.source, "UDP"), c.stored)
            << c.id << " " << c.step;
    }
    EXPECT_EQ(race.stashed, (std::vector<std::pair<uint32_t, int>>{{200, 2}, {201, 2}}));

    // Nothing is kept before step 100 of a live game, or without one.
    std::vector<uint8_t> p = PositionFor(5);
    race.step = 99;
    EXPECT_EQ(StorePositionPacket(p.data(), 500, -1, "UDP"), 0);
    race.step = 150;
    GameMode = GameReplay;
    EXPECT_EQ(StorePositionPacket(p.data(), 500, -1, "UDP"), 0);
    GameMode = GameLive;

    static std::string command;
    NetRunLocalCommand = [](const char* text) { command = text; };
    Clear(3, 0);
    race.entries[6] = {0, true, true};
    p = PositionFor(6);
    EXPECT_EQ(StorePositionPacket(p.data(), 400, -1, "TCP"), 0);
    EXPECT_TRUE(HasMessage("TCP : PosPacket for non-remote car"));
    EXPECT_EQ(command, "/m log TCP : PosPacket for non-remote car");
}

// A remote car's name tag reads how old its newest position is: a car that
// has had none for more than 150 steps is lagging.
TEST_F(SessionGameTest, APositionsAgeTellsALaggingCar) {
    Clear(2, 0);
    race.entries[5] = {1, true, false};
    race.step = 150;
    EXPECT_EQ(RemotePositionAge(5, 150), 150) << "none yet this race";
    std::vector<uint8_t> p = PositionFor(5);
    ASSERT_EQ(StorePositionPacket(p.data(), 200, -1, "UDP"), 1);
    EXPECT_EQ(RemotePositionAge(5, 190), 0) << "still waiting for its step";
    EXPECT_EQ(RemotePositionAge(5, 350), kLaggingSteps);
    EXPECT_GT(RemotePositionAge(5, 351), kLaggingSteps);
    ClearStoredPositions();
    EXPECT_EQ(RemotePositionAge(5, 40), 40);
}

// A stored packet reaches its car when the race step reaches its tag: up to
// 100 steps behind the car replays them, one more and it becomes a ghost.
TEST_F(SessionGameTest, DeliveryAndAgeRules) {
    Clear(2, 0);
    race.entries[5] = {1, true, false};
    race.step = 150;
    std::vector<uint8_t> p = PositionFor(5);
    struct Case {
        uint32_t tag, deliverAt;
        int replay;
        bool ghost;
        float seconds;
    } cases[] = {
        {200, 200, 0, false, 0.0f}, {300, 301, 1, false, 0.01f}, {400, 500, 100, false, 1.0f},
        {600, 701, 0, true, 1.01f}, {800, 1800, 0, true, 10.0f},
    };
    for (const Case& c : cases) {
        race.delivered.clear();
        ASSERT_EQ(StorePositionPacket(p.data(), c.tag, 1, "UDP"), 1);
        DeliverDuePositions(c.tag - 1);
        EXPECT_TRUE(race.delivered.empty()) << c.tag;
        DeliverDuePositions(c.deliverAt);
        DeliverDuePositions(c.deliverAt + 1); // handed over once
        ASSERT_EQ(race.delivered.size(), 1u) << c.tag;
        const RemoteCarAge& a = race.delivered[0].age;
        EXPECT_EQ(a.age, int32_t(c.deliverAt - c.tag));
        EXPECT_EQ(a.replaySteps, c.replay) << c.tag;
        EXPECT_EQ(a.ghost, c.ghost) << c.tag;
        EXPECT_FLOAT_EQ(a.secondsSince, c.seconds) << c.tag;
    }
    // A packet from ahead of the own step is not behind: nothing to replay.
    RemoteCarAge ahead = RemoteCarAgeRule(100, 105);
    EXPECT_EQ(ahead.replaySteps, 0);
    EXPECT_FALSE(ahead.ghost);
    EXPECT_EQ(ahead.secondsSince, 0.0f);
}

// Offline every net frame runs one race step; online the race steps follow
// the executed net frames, a stored packet reaches its car just before the
// step of its tag, and the car driven here sends every 128 steps while its
// inputs rest, sooner after a gear change.
TEST_F(SessionGameTest, GameFrameStepsTheRaceAndSendsPositions) {
    NetSessionReset();
    EXPECT_EQ(GameMode, GameNone);
    GameMode = GameLive;
    Session.link = &link;
    Timing.clock = 2505;
    EXPECT_EQ(NetSessionGameFrame(false), 250);
    EXPECT_EQ(race.step, 250u);
    EXPECT_EQ(Session.netFrame, 250u);

    Clear(2, 0);
    SetSessionOnline(Session, true, 50);
    Session.conns[1].framesReceived = 100000; // the guest's frames are all here
    PacketsPerSecond = 5;
    race.step = 0;
    race.localId = 3;
    race.car.axes[0][0] = race.car.axes[1][1] = race.car.axes[2][2] = 1;
    race.entries[3] = {0, true, true};
    race.entries[5] = {1, true, false};
    std::vector<uint8_t> p = PositionFor(5);
    std::vector<uint32_t> sentAt;
    for (uint32_t clock = 20; clock <= 6000; clock += 20) {
        if (clock == 2000) StorePositionPacket(p.data(), 240, 1, "UDP");
        if (clock == 3000) race.car.stateA1 = 3; // a gear
        Timing.clock = clock;
        size_t before = link.positions.size();
        NetSessionGameFrame(false);
        if (link.positions.size() > before) {
            sentAt.push_back(race.step);
            EXPECT_EQ(Tag(link.positions.back().data()), uint16_t(Session.sendTarget));
        }
        EXPECT_EQ(race.step, Session.netFrame) << clock;
    }
    EXPECT_GE(Session.netFrame, 598u);
    ASSERT_EQ(race.delivered.size(), 1u);
    EXPECT_EQ(race.delivered[0].atStep, 240u);
    EXPECT_EQ(race.delivered[0].age.age, 0);

    ASSERT_GE(sentAt.size(), 4u);
    EXPECT_GE(sentAt[0], 100u);
    EXPECT_LT(sentAt[0], 103u);
    for (size_t i = 1; i < sentAt.size(); ++i) {
        uint32_t gap = sentAt[i] - sentAt[i - 1];
        bool afterGear = sentAt[i - 1] < 300 && sentAt[i] >= 300;
        if (afterGear)
            EXPECT_LE(sentAt[i], 300u + 20u + 2u);
        else
            EXPECT_TRUE(gap >= 128 && gap < 131) << sentAt[i];
    }
    // Every packet sent is also recorded for the replay, as the own connection's.
    EXPECT_EQ(race.stashed.size(), sentAt.size() + 1);
}

// A game started while the session runs counts its steps from the net frame
// it started at: it does not catch up the frames that ran before it.
TEST_F(SessionGameTest, AGameStartedLaterStepsFromItsStart) {
    NetSessionReset();
    Session.link = &link;
    Timing.clock = 2505;
    NetSessionGameFrame(false);
    race.step = 0;
    NetSessionStartGameSteps();
    EXPECT_EQ(NetSessionGameFrame(false), 0);
    EXPECT_EQ(race.step, 0u);
    Timing.clock = 2805;
    EXPECT_EQ(NetSessionGameFrame(false), 30);
    EXPECT_EQ(race.step, 30u);
}

// The host's check after a flush: a silent, failed or flagged guest leaves,
// the other guests hear it at once and every peer learns it in lock step.
TEST_F(SessionGameTest, HostCheckMakesAGuestLeave) {
    struct Case {
        const char* cause;
        int reason;
        const char* shown; ///< null: nothing shown
        bool failsHere;    ///< the check closes its transport
        bool toldWhy;      ///< the guest itself hears the reason first
    } cases[] = {
        {"silent", 1, "P1^8 timed out", true, false},
        {"transport", 2, "Lost connection to P1", false, false},
        {"bye", 0, "P1^8 disconnected", true, false},
        {"out of sync", 5, nullptr, true, false},
        {"kicked", 3, "P1^8 was kicked", true, true},
        {"banned", 4, "P1^8 was banned", true, true},
    };
    for (const Case& c : cases) {
        link = RecordingLink{};
        messages.lines.clear();
        Clear(3, 0);
        SetSessionOnline(Session, true, 0);
        Session.conns[1].framesReceived = Session.conns[2].framesReceived = 5000;
        Session.frameCounter = 5000;
        std::string cause = c.cause;
        if (cause == "silent") Session.conns[1].framesReceived = 3999;
        if (cause == "transport") link.failed.push_back(1);
        if (cause == "bye") Session.conns[1].state = 1;
        if (cause == "out of sync") Session.conns[1].state = 5;
        if (cause == "kicked") Session.conns[1].state = 3;
        if (cause == "banned") Session.conns[1].state = 4;
        size_t failedBefore = link.failed.size();
        CheckConnections(Session);
        EXPECT_EQ(link.failed.size() - failedBefore, c.failsHere ? 1u : 0u) << c.cause;
        EXPECT_EQ(Session.conns[1].leaving, 1) << c.cause;
        EXPECT_EQ(Session.conns[2].leaving, 0) << c.cause;
        ASSERT_EQ(link.immediate[2].size(), 1u) << c.cause;
        EXPECT_EQ(link.immediate[2][0], (std::vector<uint8_t>{25, 1, uint8_t(c.reason), 0}));
        ASSERT_EQ(link.immediate[1].size(), c.toldWhy ? 1u : 0u) << c.cause;
        if (c.toldWhy) {
            EXPECT_EQ(link.immediate[1][0], link.immediate[2][0]) << c.cause;
        }
        ASSERT_EQ(Session.fill, 6 + 5) << c.cause;
        EXPECT_EQ(std::vector<uint8_t>(Session.framePacket + 6, Session.framePacket + 11),
                  (std::vector<uint8_t>{4, 63, 1, uint8_t(c.reason), 0}));
        if (c.shown) {
            EXPECT_TRUE(HasMessage(c.shown)) << c.cause;
        }
        CheckConnections(Session); // once only
        EXPECT_EQ(Session.fill, 6 + 5) << c.cause;
    }
}

// Removing connection 2 of 4 moves connection 3 into its slot on every peer;
// a guest whose own index was 3 becomes 2. A leave packet removes the
// connection at the end of the net frame it is applied in.
TEST_F(SessionGameTest, RemovalMovesTheLastConnectionDown) {
    struct Case {
        bool host;
        int own, remove;
        int ownAfter;
        uint8_t idInSlot2;
    } cases[] = {{true, 0, 2, 0, 3}, {false, 3, 2, 2, 3}, {false, 1, 3, 1, 2}, {false, 2, 3, 2, 2}};
    for (const Case& c : cases) {
        link = RecordingLink{};
        Clear(4, c.own);
        SetSessionOnline(Session, c.host, 0);
        for (int i = 0; i < 4; ++i) Session.conns[i].id = uint8_t(10 + i);
        Session.netFrame = 1000;
        static std::vector<int> told;
        told.clear();
        Session.connectionRemoved = [](NetSession&, int i) { told.push_back(i); };
        RemoveGameConnection(Session, c.remove);
        Session.connectionRemoved = nullptr;
        EXPECT_EQ(Session.connectionCount, 3);
        EXPECT_EQ(Session.ownIndex, c.ownAfter);
        EXPECT_EQ(Session.conns[2].id, 10 + c.idInSlot2);
        EXPECT_EQ(told, std::vector<int>{c.remove});
        EXPECT_EQ(link.removed, std::vector<int>{c.remove});
        EXPECT_EQ(Session.timing.nextSyncCheck, 1200u);
        EXPECT_EQ(Session.timing.syncNotBefore, c.host ? 1800u : 0u);
        EXPECT_EQ(Session.conns[0].numToForward, 3);
    }

    Clear(3, 0);
    Session.frameLead = 0;
    Session.link = nullptr;
    for (int i = 0; i < 3; ++i) Session.conns[i].id = uint8_t(10 + i);
    uint8_t leaves[4] = {63, 11, 5, 0};
    QueueGamePacket(Session, leaves, 4);
    uint8_t unknown[4] = {63, 99, 0, 0};
    QueueGamePacket(Session, unknown, 4);
    FlushFramePacket(Session);
    Session.conns[1].framesReceived = Session.conns[2].framesReceived = 1;
    InstallSessionHandlers();
    StepNetFrame(Session);
    EXPECT_EQ(Session.connectionCount, 2);
    EXPECT_EQ(Session.conns[1].id, 12);
    EXPECT_TRUE(HasMessage("Can't remove - Unknown!"));
}

// A guest whose host has been silent for 20 seconds closes the link and
// leaves the session.
TEST_F(SessionGameTest, GuestLeavesAfterLosingItsHost) {
    NetTransportState saved = Transport;
    Transport.connectionCount = 1;
    Clear(3, 2);
    SetSessionOnline(Session, false, 50);
    Session.frameCounter = 2000;
    NetFrameService(false);
    EXPECT_TRUE(link.failed.empty());
    Session.frameCounter = 2001;
    NetFrameService(false);
    EXPECT_EQ(link.failed, std::vector<int>{0});
    EXPECT_TRUE(HasMessage("Lost connection to host"));
    EXPECT_EQ(Session.ended, 1);
    EXPECT_EQ(Session.ownIndex, 0);
    EXPECT_EQ(Session.connectionCount, 1);
    Transport = saved;
}

// A guest told by its host that it was kicked says so, and the link's end
// that follows adds no "Lost connection to host".
TEST_F(SessionGameTest, AKickedGuestSaysWhyItsLinkEnded) {
    NetTransportState saved = Transport;
    Transport.connectionCount = 1;
    Clear(3, 2);
    SetSessionOnline(Session, false, 50);
    std::strcpy(Session.conns[2].name, "Me");
    const uint8_t bye[4] = {25, Session.conns[2].id, 3, 0};
    ApplyByePacket(Session, 0, bye, 4);
    EXPECT_TRUE(HasMessage("Me^8 was kicked"));
    link.failed.push_back(0);
    NetFrameService(false);
    EXPECT_FALSE(HasMessage("Lost connection to host"));
    EXPECT_EQ(Session.ended, 1);
    Transport = saved;
}

} // namespace
