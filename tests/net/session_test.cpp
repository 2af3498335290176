// The lock-step session: peers over loopback sockets on a fake clock, the
// rings, the frame lead, the clock correction, the lag statistics and the
// state checksum.

#include "net/net.h"
#include "net/packets.h"
#include "net/session.h"
#include "net/session_game.h"

#include "core/base/crc_tea.h"
#include "core/base/frame_timing.h"
#include "core/base/game_state.h"
#include "platform/sockets.h"
#include "platform/time.h"
#include "support/message_capture.h"
#include "vehicle/tyre_contact.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Applied {
    uint32_t frame;
    int connection;
    uint8_t type, value;
    bool operator==(const Applied&) const = default;
};

// A peer's link: one loopback TCP socket per connection it talks to, framed
// like the transport (one length byte, then the message).
struct LoopLink final : SessionLink {
    NetSession* s = nullptr;
    platform::SocketHandle sock[kGameConnections];
    std::vector<uint8_t> in[kGameConnections];
    std::vector<std::string> broadcasts;
    std::vector<std::pair<int, uint8_t>> told; ///< connection, code of its copy
    std::vector<int> failed;
    std::vector<std::pair<int, std::vector<uint8_t>>> immediates; ///< connection, packet
    LoopLink() {
        for (auto& h : sock) h = platform::kNoSocket;
    }
    ~LoopLink() override {
        for (auto h : sock)
            if (h != platform::kNoSocket) platform::CloseSocket(h);
    }
    void Put(int c, const uint8_t* bytes, int n) {
        ASSERT_EQ(platform::Send(sock[c], bytes, size_t(n)), n);
    }
    bool SendFrame(int c, const uint8_t* m, int n) override {
        uint8_t f[256] = {uint8_t(n)};
        std::memcpy(f + 1, m, size_t(n));
        Put(c, f, n + 1);
        return true;
    }
    void Relay(int src, const uint8_t* m, int n) override {
        uint8_t f[258] = {uint8_t(n + 2), 2, s->conns[src].id};
        std::memcpy(f + 3, m, size_t(n));
        for (int c = 1; c < s->connectionCount; ++c)
            if (c != src) Put(c, f, n + 3);
    }
    void Broadcast(const char* text, int except, uint8_t code) override {
        broadcasts.emplace_back(text);
        if (except >= 0) told.push_back({except, code});
    }
    void Fail(int c) override { failed.push_back(c); }
    void SendImmediate(int c, const uint8_t* packet, int n) override {
        uint8_t f[256] = {uint8_t(n + 1), 1};
        std::memcpy(f + 2, packet, size_t(n));
        Put(c, f, n + 2);
    }
    void Pump() {
        for (int c = 0; c < kGameConnections; ++c) {
            if (sock[c] == platform::kNoSocket) continue;
            uint8_t buffer[4096];
            int n;
            while ((n = platform::Receive(sock[c], buffer, sizeof buffer)) > 0)
                in[c].insert(in[c].end(), buffer, buffer + n);
            size_t at = 0;
            while (at < in[c].size() && at + 1 + in[c][at] <= in[c].size()) {
                const uint8_t* m = in[c].data() + at + 1;
                int len = in[c][at];
                if (m[0] == 0) ReceiveFramePacket(*s, c, m, len);
                if (m[0] == 1 && m[1] == ImmediateBye) ApplyByePacket(*s, c, m + 1, len - 1);
                if (m[0] == 1) immediates.push_back({c, std::vector<uint8_t>(m + 1, m + len)});
                if (m[0] == 2) ReceiveFramePacket(*s, m[1], m + 2, len - 2);
                at += 1 + size_t(len);
            }
            in[c].erase(in[c].begin(), in[c].begin() + long(at));
        }
    }
};

struct Peer {
    std::unique_ptr<NetSession> s = std::make_unique<NetSession>();
    LoopLink link;
    std::vector<Applied> log;
    uint32_t cars = 1;    ///< this peer's car check
    uint32_t results = 0; ///< and its race results check
};

void ApplyForTest(NetSession& s, int c, const uint8_t* p, int n) {
    Peer& peer = *static_cast<Peer*>(s.owner);
    if (p[0] == FrameSyncRequest) ApplySyncRequestPacket(s, p, n);
    if (p[0] == FrameStateChecksum && n == 20) ApplyStateChecksumPacket(s, c, p, n);
    if (p[0] == FrameConnectionLeaves) ApplyConnectionLeavesPacket(s, p, n);
    if (p[0] == FrameLagReport || p[0] == FrameHorn)
        peer.log.push_back({s.netFrame, c, p[0], p[1]});
    if (p[0] == FrameHorn) RestartSyncTimer(s); // a change of the shared state
}

void FillForTest(const NetSession& s, SyncState& out) {
    out = SyncState{};
    out.gameMode = 2;
    out.cars = static_cast<Peer*>(s.owner)->cars;
    out.results = static_cast<Peer*>(s.owner)->results;
}

void InitPeer(Peer& p, int count, int own) {
    p.s->link = &p.link;
    p.s->apply = ApplyForTest;
    p.s->owner = &p;
    p.link.s = p.s.get();
    NetSessionClear(*p.s, count, own, 1000);
    SetSessionOnline(*p.s, own == 0, 50);
    for (int c = 0; c < count; ++c) std::snprintf(p.s->conns[c].name, 32, "P%d", c);
}

// A connected pair of loopback sockets.
void Pair(platform::SocketHandle* a, platform::SocketHandle* b) {
    platform::OpenStep step;
    platform::SocketHandle listener = platform::TcpListen({0x7F000001u, 0}, 1, &step);
    platform::NetAddress address, peer;
    platform::LocalAddress(listener, &address);
    *a = platform::TcpConnect(address);
    *b = platform::kNoSocket;
    for (int i = 0; i < 1000 && *b == platform::kNoSocket; ++i) {
        *b = platform::TcpAccept(listener, &peer);
        if (*b == platform::kNoSocket) platform::SleepMs(1);
    }
    platform::CloseSocket(listener);
    ASSERT_NE(*a, platform::kNoSocket);
    ASSERT_NE(*b, platform::kNoSocket);
}

// Reports sent to the master server, while a test opens the link.
std::vector<std::vector<uint8_t>> masterReports;
void OpenMasterLink() {
    masterReports.clear();
    MasterLink.open = [] { return true; };
    MasterLink.send = [](const uint8_t* data, int size) {
        masterReports.emplace_back(data, data + size);
    };
}
std::vector<uint8_t> OosReport(uint32_t value) {
    return {'O',
            'O',
            'S',
            0,
            uint8_t(value),
            uint8_t(value >> 8),
            uint8_t(value >> 16),
            uint8_t(value >> 24)};
}

// The message lines of the running test.
const MessageCapture* shown = nullptr;

bool HasMessage(const std::string& text) {
    return shown && shown->Count(text) > 0;
}

class SessionTest : public ::testing::Test {
protected:
    MessageCapture messages;
    void SetUp() override {
        shown = &messages;
        Timing = FrameTiming{};
        InitCrcTable();
        FillSyncState = FillForTest;
        MasterLink = MasterLinkHooks{};
    }
};

// Three peers over loopback for a minute of fake time: every peer applies the
// same packets of every connection in the same net frame, and a peer whose
// car state drifts after 30 s is found at the first check after two quiet
// seconds, told why, and removed by the others in the same net frame.
TEST_F(SessionTest, ThreePeersStayInLockStepAndRemoveADriftedGuest) {
    Peer peers[3];
    for (int i = 0; i < 3; ++i) InitPeer(peers[i], 3, i);
    Pair(&peers[0].link.sock[1], &peers[1].link.sock[0]);
    Pair(&peers[0].link.sock[2], &peers[2].link.sock[0]);

    uint32_t oosFrame = 0;
    for (uint32_t clock = 1000; clock <= 61000; clock += 20) {
        if (clock == 30000) peers[2].cars = 2;
        for (int i = 0; i < 3; ++i) {
            Peer& p = peers[i];
            p.link.Pump();
            if (clock % 1000 == 0 && i > 0 && clock < 30000) {
                uint8_t horn[4] = {30, uint8_t(clock / 1000), 0, 0};
                QueueGamePacket(*p.s, horn, 4);
            }
            OnlineSessionFrame(*p.s, clock, clock == 1000);
        }
        if (!oosFrame && !peers[0].link.broadcasts.empty()) oosFrame = peers[0].s->netFrame;
    }
    for (int i = 0; i < 50; ++i) {
        for (Peer& p : peers) p.link.Pump();
        platform::SleepMs(1);
    }
    for (Peer& p : peers) OnlineSessionFrame(*p.s, 61000, false);

    EXPECT_GE(peers[0].s->netFrame, 5990u);
    EXPECT_EQ(peers[1].s->netFrame, peers[0].s->netFrame);
    // Every guest's 29 packets, and every peer's lag reports.
    size_t horns = 0;
    for (const Applied& a : peers[0].log) horns += a.type == 30;
    EXPECT_EQ(horns, 2u * 29u);
    EXPECT_GT(peers[0].log.size(), horns);
    EXPECT_EQ(peers[1].log, peers[0].log);
    // The removed guest applied the same packets for as long as it was served.
    ASSERT_LE(peers[2].log.size(), peers[0].log.size());
    EXPECT_TRUE(std::equal(peers[2].log.begin(), peers[2].log.end(), peers[0].log.begin()));
    EXPECT_GE(peers[2].log.size(), horns);

    // The guests' packets stop at 29 s and guest 2 drifts at 30 s (net frame
    // 2900); the first check, after two quiet seconds, finds it, and it alone
    // hears that it never was in step; guest 1 answered in step.
    EXPECT_GT(oosFrame, 2900u);
    EXPECT_LE(oosFrame, 2900u + 200u + 100u);
    ASSERT_EQ(peers[0].link.broadcasts.size(), 1u);
    EXPECT_EQ(peers[0].link.broadcasts[0], "\x9b P2^1 : JOOS - CAR");
    EXPECT_EQ(peers[0].link.told, (std::vector<std::pair<int, uint8_t>>{{2, 2}}));
    EXPECT_EQ(peers[0].link.failed, std::vector<int>{2});
    for (int i : {0, 1}) {
        EXPECT_EQ(peers[i].s->connectionCount, 2) << i;
        EXPECT_EQ(peers[i].s->conns[1].state, 0) << i;
    }
    EXPECT_EQ(peers[0].s->conns[1].inSync, 1);
}

// A peer's own frames: with a frame lead of 50 one flush commits 50 frames
// ahead and the next flush waits until the send target reaches them.
TEST_F(SessionTest, FrameLeadCommitsFiftyFramesAhead) {
    Peer p;
    InitPeer(p, 2, 0);
    p.s->link = nullptr;
    OnlineSessionFrame(*p.s, 1100, false); // send target 10
    EXPECT_EQ(p.s->frameCounter, 60u);
    EXPECT_EQ(p.s->conns[0].framesReceived, 60u);
    uint32_t sent = p.s->lastSentFrame;
    OnlineSessionFrame(*p.s, 1590, false);
    EXPECT_EQ(p.s->lastSentFrame, sent);
    OnlineSessionFrame(*p.s, 1610, false); // send target 61
    EXPECT_EQ(p.s->lastSentFrame, 61u);
    EXPECT_EQ(p.s->frameCounter, 111u);
}

// Received frames: a gap in frame numbers is filled with blank frames and the
// data lands on the first uncommitted frame; a frame already past stores
// nothing; a malformed frame is refused whole.
TEST_F(SessionTest, ReceivedFramesFillGapsAndRefuseBadPackets) {
    Peer p;
    InitPeer(p, 2, 0);
    p.s->link = &p.link;
    p.s->frameLead = 0;
    auto frame = [&](uint16_t number, std::vector<uint8_t> packets) {
        std::vector<uint8_t> m = {0, uint8_t(number), uint8_t(number >> 8), 0, 0};
        m.insert(m.end(), packets.begin(), packets.end());
        ReceiveFramePacket(*p.s, 1, m.data(), int(m.size()));
    };
    frame(0, {4, 13, 1, 0, 0});
    EXPECT_EQ(p.s->conns[1].framesReceived, 1u);
    frame(20, {4, 13, 2, 0, 0});
    EXPECT_EQ(p.s->conns[1].framesReceived, 20u);
    p.s->conns[0].framesReceived = 100; // the own frames are not under test
    while (CanStepNetFrame(*p.s)) StepNetFrame(*p.s);
    EXPECT_EQ(p.s->netFrame, 20u);
    std::vector<Applied> want = {{0, 1, 13, 1}, {1, 1, 13, 2}};
    EXPECT_EQ(p.log, want);

    // Refused whole: a length running past the end, an unknown type, a wrong
    // size, a host-only packet from a guest.
    uint32_t held = p.s->conns[1].framesReceived;
    for (std::vector<uint8_t> bad : std::vector<std::vector<uint8_t>>{
             {5, 13, 0, 0, 0}, {4, 99, 0, 0, 0}, {3, 13, 0, 0}, {4, 12, 1, 0, 0}}) {
        frame(30, bad);
        EXPECT_EQ(p.s->conns[1].framesReceived, held);
    }
    EXPECT_EQ(p.link.failed.size(), 4u);
}

// A ring never writes past its read position: the overflow is named and the
// connection's transport closed.
TEST_F(SessionTest, RingOverflowIsDetected) {
    Peer p;
    InitPeer(p, 2, 0);
    uint8_t data[200] = {4, 13, 0, 0, 0};
    int appended = 0;
    while (RingAppend(*p.s, 1, data, 200)) ++appended;
    EXPECT_EQ(appended, 4095 / 201);
    EXPECT_TRUE(HasMessage("P1 : OVERFLOW - STORE"));
    EXPECT_EQ(p.link.failed, std::vector<int>{1});
    uint8_t out[256];
    EXPECT_EQ(RingTake(p.s->conns[1], out), 200);
    EXPECT_EQ(std::memcmp(out, data, 200), 0);
}

// A packet that would pass 253 bytes sends the frame early; a nearly full own
// ring refuses checked packets.
TEST_F(SessionTest, EmergencySendAndNearlyFullRing) {
    Peer p;
    InitPeer(p, 1, 0);
    p.s->link = nullptr;
    p.s->frameLead = 0;
    NetworkDebug = 1; // information lines show only then
    uint8_t packet[60] = {47};
    for (int i = 0; i < 4; ++i) QueueGamePacket(*p.s, packet, 60);
    EXPECT_EQ(p.s->fill, 6 + 4 * 61);
    QueueGamePacket(*p.s, packet, 60);
    EXPECT_TRUE(HasMessage("Emergency send"));
    EXPECT_EQ(p.s->fill, 6 + 61);
    EXPECT_EQ(p.s->conns[0].framesReceived, 1u);

    p.s->conns[0].ringWrite = 2040; // 2055 bytes free
    EXPECT_EQ(QueueGamePacketChecked(*p.s, packet, 8), 0);
    EXPECT_TRUE(HasMessage("Avoiding buffer overflow"));
    NetworkDebug = 0;
}

// A guest whose clock runs behind or ahead of the host's moves its session
// start until its send target matches the host's.
TEST_F(SessionTest, GuestClockCorrectionConverges) {
    for (int offset : {300, -300, 25, -1000}) {
        Peer g;
        InitPeer(g, 2, 1);
        g.s->link = nullptr;
        g.s->frameLead = 0;
        uint32_t hostStart = 1000;
        int hostTarget = 0;
        for (uint32_t clock = 3000; clock < 33000; clock += 10) {
            UpdateSendFrameTarget(*g.s, clock);
            hostTarget = (int(clock) + offset - int(hostStart)) / 10;
            int16_t seen = int16_t(hostTarget - int(g.s->sendTarget));
            uint8_t m[5] = {0, uint8_t(hostTarget), uint8_t(hostTarget >> 8), uint8_t(seen),
                            uint8_t(uint16_t(seen) >> 8)};
            ReceiveFramePacket(*g.s, 0, m, 5);
            OnlineSessionFrame(*g.s, clock, false);
        }
        EXPECT_NEAR(int(g.s->sendTarget), hostTarget, 2) << offset;
        EXPECT_GE(g.s->timing.rateStep, -50);
        EXPECT_LE(g.s->timing.rateStep, 50);
    }
}

// Lag statistics: the smoothed lag of the other connections, the net delay
// the host asks for, and the emergency restart when the host cannot step.
TEST_F(SessionTest, LagStatisticsAndEmergencyRestart) {
    OpenMasterLink();
    Peer p;
    InitPeer(p, 3, 0);
    p.s->conns[1].framesReceived = 100;
    p.s->conns[2].framesReceived = 300;
    UpdateLagStats(*p.s);
    EXPECT_FLOAT_EQ(p.s->timing.smoothedLag, 4.0f);
    EXPECT_EQ(p.s->conns[2].bufferedAhead, 300u);

    p.s->timing.stallCount = 30;
    for (int i = 1; i < 400; ++i) UpdateLagStats(*p.s);
    ASSERT_EQ(p.s->fill, 6 + 5);
    EXPECT_EQ(p.s->framePacket[7], 12);
    EXPECT_EQ(p.s->framePacket[8], 1);
    EXPECT_EQ(p.s->timing.stallCount, 0);

    struct Case {
        uint32_t ahead;
        size_t broadcasts;
        int ended;
    } cases[] = {{4000, 0, 0}, {4001, 1, 0}, {4100, 1, 0}, {4101, 1, 4}};
    for (const Case& c : cases) {
        p.s->conns[0].framesReceived = c.ahead;
        UpdateLagStats(*p.s);
        EXPECT_EQ(p.link.broadcasts.size(), c.broadcasts) << c.ahead;
        EXPECT_EQ(p.s->ended, c.ended) << c.ahead;
    }
    EXPECT_EQ(p.link.broadcasts[0], "\x9b HOST^1 : Emergency Restart");
    EXPECT_EQ(masterReports, std::vector<std::vector<uint8_t>>{OosReport(0)});
}

// The lag display: a row per connection in name order, 0.005 apart; a value
// past 100 goes on as a finer second segment; the details add the net delay
// first and a row of each connection's reported lag. A removal re-sorts.
TEST_F(SessionTest, LagBarRowsFollowTheNameOrder) {
    Peer p;
    InitPeer(p, 3, 0);
    std::strcpy(p.s->conns[1].name, "Zed");
    std::strcpy(p.s->conns[2].name, "Amy");
    SortConnectionsByName(*p.s);
    p.s->conns[0].framesReceived = 50;
    p.s->conns[2].framesReceived = 300;
    p.s->conns[2].lagReport = 9;
    p.s->netDelay = 7;
    UpdateLagStats(*p.s);

    LagBar rows[kMaxLagBars];
    ASSERT_EQ(LagBarRows(*p.s, false, false, rows), 3);
    const int order[] = {0, 2, 1};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i].connection, order[i]);
        EXPECT_FLOAT_EQ(rows[i].top, -1.0f + 0.005f * float(i));
    }
    EXPECT_EQ(rows[0].kind, LagBarKind::OwnBuffered);
    EXPECT_EQ(rows[1].kind, LagBarKind::Buffered);
    EXPECT_FLOAT_EQ(rows[0].length, 0.03f);
    EXPECT_FLOAT_EQ(rows[0].beyond, 0.0f);
    EXPECT_FLOAT_EQ(rows[1].length, 0.06f);
    EXPECT_FLOAT_EQ(rows[1].beyond, 0.012f);

    ASSERT_EQ(LagBarRows(*p.s, true, true, rows), 7);
    EXPECT_EQ(rows[0].kind, LagBarKind::NetDelay);
    EXPECT_FLOAT_EQ(rows[0].top, -0.995f);
    EXPECT_FLOAT_EQ(rows[0].length, 7 * 0.0006f);
    EXPECT_EQ(rows[4].kind, LagBarKind::Reported);
    EXPECT_EQ(rows[4].connection, 2);
    EXPECT_FLOAT_EQ(rows[4].length, 9 * 0.0006f);

    RemoveGameConnection(*p.s, 1); // "Amy" moves into slot 1
    ASSERT_EQ(LagBarRows(*p.s, false, false, rows), 2);
    EXPECT_EQ(rows[1].connection, 1);
    EXPECT_STREQ(p.s->conns[1].name, "Amy");
}

// The program's checksum covers the constant physics tables: a guest whose
// grip curve differs in one sample is named for RACE alone.
TEST_F(SessionTest, ProgramChecksumCoversThePhysicsTables) {
    FillSyncState = nullptr;
    BuildTyreGripCurves();
    Peer host, guest;
    InitPeer(host, 2, 0);
    InitPeer(guest, 2, 1);
    guest.s->link = nullptr;
    for (Peer* p : {&host, &guest}) p->s->netFrame = 1000;
    SendStateChecksum(*host.s, 77);
    float& sample = TyreGripCurves[GripLooseLat].samples[10];
    float kept = sample;
    sample = std::nextafter(sample, 2.0f);
    SendStateChecksum(*guest.s, 77);
    sample = kept;

    OpenMasterLink();
    host.s->conns[1].masterUserId = 1234;
    host.s->conns[1].awaitingSync = 1;
    ApplyStateChecksumPacket(*host.s, 1, guest.s->timing.ownChecksum, 20);
    ASSERT_EQ(host.link.broadcasts.size(), 1u);
    EXPECT_EQ(host.link.broadcasts[0], "\x9b P1^1 : JOOS - RACE");
    EXPECT_EQ(host.s->conns[1].state, 5);
    // In the lobby (no game) and never in step.
    EXPECT_EQ(masterReports,
              std::vector<std::vector<uint8_t>>{OosReport(1234 | 1u << 29 | 1u << 28)});

    // A guest is never reported, nor a host without its master link.
    masterReports.clear();
    MasterReportOutOfSync(*guest.s, 0);
    MasterLink = MasterLinkHooks{};
    MasterReportOutOfSync(*host.s, 0);
    EXPECT_TRUE(masterReports.empty());
}

// Offline, each 10 ms step flushes and steps one frame through the same
// rings, so a queued packet is applied in the next step.
TEST_F(SessionTest, OfflineSessionStepsThroughTheSamePath) {
    Peer p;
    InitPeer(p, 1, 0);
    p.s->online = false;
    p.s->frameLead = 0;
    p.s->link = nullptr;
    uint8_t packet[4] = {13, 7, 0, 0};
    for (int step = 0; step < 100; ++step) {
        if (step == 42) QueueGamePacket(*p.s, packet, 4);
        OfflineSessionStep(*p.s);
    }
    EXPECT_EQ(p.s->netFrame, 100u);
    std::vector<Applied> want = {{42, 0, 13, 7}};
    EXPECT_EQ(p.log, want);

    // The program's session steps up to its game clock.
    NetSessionReset();
    Timing.clock = 1005;
    EXPECT_EQ(NetSessionGameFrame(false), 100);
    EXPECT_EQ(Session.netFrame, 100u);
    EXPECT_EQ(Session.frameCounter, 100u);
}

} // namespace

// A joining guest whose state differs in the race results alone is sent the
// race progress again, five times at most; at the sixth difference it is
// removed.
TEST_F(SessionTest, AGuestDifferingInResultsAloneGetsTheRaceProgressAgain) {
    static std::vector<int> resent;
    resent.clear();
    SessionGameHooks saved = SessionGame;
    SessionGame.resendRaceProgress = [](int c) { resent.push_back(c); };
    Peer host, guest;
    InitPeer(host, 2, 0);
    InitPeer(guest, 2, 1);
    guest.s->link = nullptr;
    guest.results = 5;
    for (uint32_t round = 1; round <= 6; ++round) {
        for (Peer* p : {&host, &guest}) p->s->netFrame = 1000 * round;
        SendStateChecksum(*host.s, 77);
        SendStateChecksum(*guest.s, 77);
        host.s->conns[1].awaitingSync = 1;
        ApplyStateChecksumPacket(*host.s, 1, guest.s->timing.ownChecksum, 20);
        if (round == 5) {
            EXPECT_EQ(resent, std::vector<int>(5, 1));
            EXPECT_TRUE(host.link.broadcasts.empty());
            EXPECT_EQ(host.s->conns[1].state, 0);
            EXPECT_TRUE(HasMessage("JOOS : Resync RES (5)"));
        }
    }
    SessionGame = saved;
    EXPECT_EQ(resent.size(), 5u);
    ASSERT_EQ(host.link.broadcasts.size(), 1u);
    EXPECT_EQ(host.link.broadcasts[0], "\x9b P1^1 : JOOS - RES");
    EXPECT_EQ(host.s->conns[1].state, 5);
}

// A guest's distance report reaches the master as typed report 7 with the
// guest's user id; a distance past one report's most becomes 0xfffd unless it
// is one of the two top values. The host's own report and a guest session's
// are not passed on.
TEST_F(SessionTest, AGuestsDistanceReachesTheMasterAsATypedReport) {
    Peer host, guest;
    InitPeer(host, 2, 0);
    InitPeer(guest, 2, 1);
    OpenMasterLink();
    host.s->conns[1].masterUserId = 0x01020304;
    guest.s->conns[1].masterUserId = 0x01020304;
    const struct {
        uint16_t metres, sent;
    } cases[] = {{100, 100},       {2048, 2048},     {2049, 0xfffd},
                 {0xfffd, 0xfffd}, {0xfffe, 0xfffe}, {0xffff, 0xffff}};
    for (const auto& c : cases) {
        masterReports.clear();
        const uint8_t packet[4] = {ImmediateDistance, 9, uint8_t(c.metres), uint8_t(c.metres >> 8)};
        MasterReportDistance(*host.s, 1, packet, 4);
        const std::vector<uint8_t> report = {
            'Q', 'M', 'D', 0, 7, 4, 3, 2, 1, uint8_t(c.sent), uint8_t(c.sent >> 8), 9, 0};
        EXPECT_EQ(masterReports, std::vector<std::vector<uint8_t>>{report}) << c.metres;
    }
    masterReports.clear();
    const uint8_t packet[4] = {ImmediateDistance, 9, 100, 0};
    MasterReportDistance(*host.s, 0, packet, 4);
    MasterReportDistance(*guest.s, 1, packet, 4);
    MasterReportDistance(*host.s, 1, packet, 3);
    EXPECT_TRUE(masterReports.empty());
}

namespace {

std::vector<std::pair<int, std::vector<uint8_t>>> handled; ///< connection, packet

// The race's immediate packets between host and guest over loopback: a
// guest's packet for the host travels on its host link, the host's own is
// handled at once as connection 0's; the host reaches one guest or all of
// them, and a guest cannot speak for the host.
TEST_F(SessionTest, ImmediatePacketsReachTheHostAndTheGuests) {
    GamePacketHandler saved = ImmediatePacketHandlers[ImmediateDistance];
    ImmediatePacketHandlers[ImmediateDistance] = [](const uint8_t* p, int n, int c) {
        handled.push_back({c, std::vector<uint8_t>(p, p + n)});
    };
    handled.clear();
    Peer peers[3];
    for (int i = 0; i < 3; ++i) InitPeer(peers[i], 3, i);
    Pair(&peers[0].link.sock[1], &peers[1].link.sock[0]);
    Pair(&peers[0].link.sock[2], &peers[2].link.sock[0]);
    auto pump = [&] {
        for (int i = 0; i < 50; ++i) {
            for (Peer& p : peers) p.link.Pump();
            platform::SleepMs(1);
        }
    };
    const uint8_t fromGuest[4] = {ImmediateDistance, 7, 100, 0};
    const uint8_t fromHost[4] = {ImmediateDistance, 9, 200, 0};
    SendToHost(*peers[1].s, fromGuest, 4);
    SendToHost(*peers[0].s, fromHost, 4);
    HostSendToConnection(*peers[0].s, 2, fromHost, 4);
    HostBroadcast(*peers[1].s, fromGuest, 4); // a guest's: nothing
    pump();
    using Got = std::vector<std::pair<int, std::vector<uint8_t>>>;
    std::vector<uint8_t> guestBytes(fromGuest, fromGuest + 4), hostBytes(fromHost, fromHost + 4);
    EXPECT_EQ(peers[0].link.immediates, (Got{{1, guestBytes}}));
    EXPECT_EQ(handled, (Got{{0, hostBytes}}));
    EXPECT_TRUE(peers[1].link.immediates.empty());
    EXPECT_EQ(peers[2].link.immediates, (Got{{0, hostBytes}}));

    handled.clear();
    peers[2].link.immediates.clear();
    HostBroadcast(*peers[0].s, fromHost, 4);
    pump();
    EXPECT_EQ(handled, (Got{{0, hostBytes}}));
    EXPECT_EQ(peers[1].link.immediates, (Got{{0, hostBytes}}));
    EXPECT_EQ(peers[2].link.immediates, (Got{{0, hostBytes}}));
    ImmediatePacketHandlers[ImmediateDistance] = saved;
}

} // namespace
