// The host's side of joining over loopback with real sockets: a test client
// speaks the guest's handshake byte by byte against the program's host, from
// the first packet to the time base of a new connection, and every refusal
// and time-out on the way.

#include "core/base/car_table.h"
#include "core/base/crc_tea.h"
#include "core/base/game_state.h"
#include "core/base/host_rules.h"
#include "net/bans.h"
#include "net/handshake.h"
#include "net/net.h"
#include "net/session.h"
#include "net/session_join.h"
#include "net_fixture.h"
#include "race/race_record.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <functional>
#include <optional>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Head(int kind, int build = kBuildNumber, int product = kProductCode,
           int gameCode = kGameCode) {
    return {uint8_t(build),          5,
            kVersionLetter,          kPatchNumber,
            uint8_t(product),        uint8_t(kind),
            uint8_t(gameCode & 255), uint8_t(gameCode >> 8)};
}
void U32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
uint32_t ReadU32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}
Bytes Login(const char* name, Bytes head = Head(KindLogin)) {
    Bytes b = head;
    U32(b, 0);
    Bytes user(24, 0);
    std::memcpy(user.data(), name, std::min<size_t>(std::strlen(name), user.size()));
    b.insert(b.end(), user.begin(), user.end());
    b.resize(52, 0);
    return b;
}
Bytes Join(int kind, uint32_t answer) {
    Bytes b = Head(kind);
    U32(b, answer);
    b.resize(20, 0);
    return b;
}
std::string Text(const Bytes& b) {
    return std::string(reinterpret_cast<const char*>(b.data()),
                       strnlen((const char*)b.data(), b.size()));
}

class HostJoin : public NetTest {
protected:
    TempDir dir;
    platform::SocketHandle tcp = platform::kNoSocket;
    platform::SocketHandle udp = platform::kNoSocket;
    uint16_t port = 0;
    Bytes pending;
    // Run before each of the host's game frames in Reply(true).
    std::function<void()> eachFrame;

    void SetUp() override {
        NetTest::SetUp();
        InitCrcTable();
        InstallJoinHandlers();
        ClearBans();
        HostWelcomeText[0] = 0;
        Config.gamePass[0] = Config.gameAdmin[0] = 0;
        Config.maxConns = 8;
        Config.adminSlots = 0;
        Timing.clock = 100000;
        port = Host();
        StartHostSession();
        tcp = Connect(port);
    }
    void TearDown() override {
        if (udp != platform::kNoSocket) platform::CloseSocket(udp);
        NetSessionReset();
        Session.online = false;
        GameMode = GameNone;
        NetTest::TearDown();
    }
    void Send(const Bytes& payload) {
        Bytes frame{uint8_t(payload.size())};
        frame.insert(frame.end(), payload.begin(), payload.end());
        SendAll(tcp, frame);
    }
    // Runs the host (its service, or whole game frames once its session
    // steps) until the client holds one whole frame; none when the host
    // closed the link or sent nothing.
    std::optional<Bytes> Reply(bool frames = false) {
        for (int i = 0; i < 2000; ++i) {
            if (frames) {
                Timing.clock += 10;
                if (eachFrame) eachFrame();
                NetSessionGameFrame(false);
            } else {
                HostServiceTCP(nullptr, HandleSessionMessage);
                ServiceUDP();
            }
            uint8_t buffer[512];
            int n = platform::Receive(tcp, buffer, sizeof buffer);
            if (n == 0) return std::nullopt;
            if (n > 0) pending.insert(pending.end(), buffer, buffer + n);
            if (!pending.empty() && pending.size() >= size_t(pending[0]) + 1) {
                Bytes frame(pending.begin() + 1, pending.begin() + 1 + pending[0]);
                pending.erase(pending.begin(), pending.begin() + 1 + pending[0]);
                return frame;
            }
            platform::SleepMs(1);
        }
        return std::nullopt;
    }
    // A driver called "Latecomer" passes scrutineering, asks for the state
    // (stateReplies replies come back) and joins, until the host takes it.
    void JoinLatecomer(int stateReplies) {
        ReachOk();
        Bytes scrutineering = Probe();
        Send(Answer(ReadU32(scrutineering, 12)));
        auto info = Reply(true);
        ASSERT_TRUE(info && info->size() == size_t(kGameInfoMessage));
        Send({1, kStateRequestType, 0, 0, 0});
        for (int i = 0; i < stateReplies; ++i) ASSERT_TRUE(Reply());
        Bytes join{1, kJoinPacketType, uint8_t((*info)[32] + 1), 0, 0};
        const char* name = "Latecomer";
        join.insert(join.end(), name, name + std::strlen(name));
        join.resize(1 + kJoinPacketSize, 0);
        Send(join);
        for (int i = 0; i < 2000 && Transport.guestConnecting != 4; ++i, platform::SleepMs(1))
            HostServiceTCP(nullptr, HandleSessionMessage);
        ASSERT_EQ(Transport.guestConnecting, 4);
    }
    // From the joiner's time base on, where each frame lands in its ring (at
    // the next place, then blank frames up to its number plus the frame
    // lead): the place of the frame that holds marker. The host's own frames,
    // or with from set those forwarded from that connection id.
    uint32_t PlaceOfMarker(const uint8_t* marker, size_t size, int from = -1) {
        auto timeBase = Reply(true);
        if (!timeBase || (*timeBase)[1] != ImmediateTimeBase) {
            ADD_FAILURE() << "no time base";
            return 0;
        }
        uint32_t place = ReadU32(*timeBase, 5);
        const size_t head = from >= 0 ? 2 : 0;
        for (int i = 0; i < 300; ++i) {
            auto m = Reply(true);
            if (!m) break;
            if (from >= 0 && ((*m)[0] != EnvelopeForward || (*m)[1] != from)) continue;
            if ((*m)[head] != EnvelopeFrame) continue;
            const uint16_t number = uint16_t((*m)[head + 1] | (*m)[head + 2] << 8);
            if (std::search(m->begin(), m->end(), marker, marker + size) != m->end()) return place;
            place += 1;
            const uint16_t gap = uint16_t(number + Session.frameLead - place);
            if (gap < 0x8000) place += gap;
        }
        ADD_FAILURE() << "the marker never came";
        return 0;
    }
    bool Closed() {
        for (int i = 0; i < 2000; ++i) {
            HostServiceTCP(nullptr, HandleSessionMessage);
            uint8_t b[256];
            if (platform::Receive(tcp, b, sizeof b) == 0) return true;
            platform::SleepMs(1);
        }
        return false;
    }
    // Login and join up to the host's OK; gives the OK.
    Bytes ReachOk() {
        Send(Login("Guest"));
        auto track = Reply();
        EXPECT_TRUE(track && track->size() == size_t(kTrackInfoShort));
        Send(Join(KindJoin, 0));
        auto ok = Reply();
        EXPECT_TRUE(ok.has_value());
        return ok.value_or(Bytes{});
    }
    // The UDP probe from the client's own UDP socket; gives the
    // scrutineering packet.
    Bytes Probe() {
        platform::OpenStep step;
        platform::NetAddress hostUdp;
        platform::LocalAddress(Transport.udpSocket, &hostUdp); // its own port in the tests
        udp = platform::UdpConnect({0x7F000001u, hostUdp.port}, &step);
        platform::Send(udp, kUdpProbe, 4);
        auto scrutineering = Reply();
        EXPECT_TRUE(scrutineering && scrutineering->size() == size_t(kScrutineeringPacket));
        return scrutineering.value_or(Bytes(16, 0));
    }
    Bytes Answer(uint32_t seed, int spoil = -1) {
        uint32_t sums[3];
        ComputeDataChecksums(seed, sums);
        if (spoil >= 0) sums[spoil] ^= 1;
        Bytes b;
        for (uint32_t s : sums) U32(b, s);
        U32(b, 0);
        return b;
    }
};

TEST_F(HostJoin, AGuestCompletesTheJoinAndReceivesTheTimeBaseAndFrames) {
    SetAllowedCars(0x5, HostFlagCanReset | HostFlagVote); // the host's, from its screen
    EXPECT_EQ(ReachOk(), (Bytes{0, 0}));
    EXPECT_EQ(Transport.guestConnecting, 1);
    Bytes scrutineering = Probe();
    EXPECT_EQ(ReadU32(scrutineering, 0), 0x5u); // the rules the guest races under
    EXPECT_EQ(ReadU32(scrutineering, 4), HostFlagCanReset | HostFlagVote);
    ResetHostRules();
    EXPECT_NE(scrutineering[8], 0); // the reserved byte a guest checks
    uint8_t reply[8] = {};
    bool udpReply = false;
    for (int i = 0; i < 200 && !udpReply; ++i, platform::SleepMs(1))
        udpReply = platform::Receive(udp, reply, sizeof reply) == 4;
    EXPECT_TRUE(udpReply);
    EXPECT_STREQ(reinterpret_cast<char*>(reply), "TVN");

    Send(Answer(ReadU32(scrutineering, 12)));
    auto info = Reply(true); // accepted, announced in lock step, told its place
    ASSERT_TRUE(info);
    ASSERT_EQ(info->size(), size_t(kGameInfoMessage));
    EXPECT_EQ(Transport.connectionCount, 1);
    EXPECT_TRUE(HasMessage("A new guest is connecting"));
    int id = (*info)[32] + 1;
    EXPECT_EQ(id, NetConnections[0].id);

    Send({1, kStateRequestType, 0, 0, 0});
    auto connection = Reply();
    ASSERT_TRUE(connection);
    EXPECT_EQ((*connection)[1], kConnectionInfoType);
    auto settings = Reply();
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->size(), size_t(kSessionInfoSize + 1));

    Bytes join{1, kJoinPacketType, uint8_t(id), 0, 0};
    const char* name = "Newcomer";
    join.insert(join.end(), name, name + std::strlen(name));
    join.resize(1 + kJoinPacketSize, 0);
    Send(join);
    auto timeBase = Reply(true);
    ASSERT_TRUE(timeBase);
    ASSERT_EQ(timeBase->size(), 13u);
    EXPECT_EQ((*timeBase)[0], EnvelopeImmediate);
    EXPECT_EQ((*timeBase)[1], ImmediateTimeBase);
    uint32_t first = ReadU32(*timeBase, 5);
    EXPECT_EQ(Session.connectionCount, 2);
    EXPECT_EQ(Session.conns[1].framesReceived, first);
    EXPECT_TRUE(HasMessage("Newcomer^8 connected (Guest^8)"));
    auto frame = Reply(true);
    ASSERT_TRUE(frame);
    EXPECT_EQ((*frame)[0], EnvelopeFrame);
    auto next = Reply(true); // from now on the host's frames reach it
    ASSERT_TRUE(next);
    EXPECT_EQ((*next)[0], EnvelopeFrame);
}

// A packet the host sent the others before the joiner became a connection,
// in a frame that runs after that, reaches the joiner after its time base,
// at the place in its ring where the host runs it: the joiner's copy misses
// nothing of the frames between its start and the host's next send.
TEST_F(HostJoin, TheHostsFramesSentBeforeTheJoinersStartReachItInPlace) {
    ASSERT_NO_FATAL_FAILURE(JoinLatecomer(2));
    FlushFramePacket(Session); // the new connection goes out in a frame
    const uint8_t marker[4] = {FrameLagReport, 0x5A, 0xA5, 0x5A};
    const uint32_t markerFrame = Session.conns[Session.ownIndex].framesReceived;
    QueueGamePacket(Session, marker, sizeof marker);
    FlushFramePacket(Session); // and the marker in the next one
    ASSERT_GT(markerFrame, Session.netFrame);
    EXPECT_EQ(PlaceOfMarker(marker, sizeof marker), markerFrame);
}

// The same for another guest's frames: those the host holds when the joiner
// starts, which it has relayed to the others, reach the joiner forwarded from
// that guest, each at its place in the joiner's ring for that guest.
TEST_F(HostJoin, AnotherGuestsFramesHeldByTheHostReachTheJoinerInPlace) {
    // A guest already in the session as the host sees it, its frames level
    // with the host's own (they come in between the host's frames).
    GameConnection& other = Session.conns[1];
    other.id = 200;
    std::strcpy(other.name, "Guesty");
    other.framesReceived = Session.netFrame;
    Session.connectionCount = 2;
    SortConnectionsByName(Session);
    eachFrame = [&] {
        while (other.framesReceived < Session.frameCounter) RingAppend(Session, 1, nullptr, 0);
    };
    ASSERT_NO_FATAL_FAILURE(JoinLatecomer(3)); // both connections, then the settings
    FlushFramePacket(Session);                 // the new connection goes out in a frame
    eachFrame();
    // The other guest's next frame, after the one that adds the joiner.
    const uint8_t marker[5] = {4, FrameLagReport, 0x5A, 0xA5, 0x5A};
    const uint32_t markerFrame = other.framesReceived;
    ASSERT_TRUE(RingAppend(Session, 1, marker, sizeof marker));
    ASSERT_GT(markerFrame, Session.netFrame);

    EXPECT_EQ(PlaceOfMarker(marker + 1, sizeof marker - 1, other.id), markerFrame);
}

struct Refusal {
    const char* what;
    Bytes packet;
    const char* text; ///< null: dropped without a word
};

TEST_F(HostJoin, BadHandshakesAreRefusedWithTheirTextOrDropped) {
    Bytes alive = Head(KindStillAlive);
    U32(alive, 0);
    const Refusal cases[] = {
        {"other build", Login("A", Head(KindLogin, kBuildNumber + 1)),
         "Host is a different version"},
        {"other product", Login("A", Head(KindLogin, kBuildNumber, 30)), "TVN Z19"},
        {"other game code", Login("A", Head(KindLogin, kBuildNumber, kProductCode, 1)), nullptr},
        {"unknown kind", Login("A", Head(6)), nullptr},
        {"join before the track", Join(KindJoin, 0), nullptr},
        {"unterminated name", Login("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), nullptr},
        {"join in a short packet",
         [] {
             Bytes b = Head(KindJoinStep);
             U32(b, 0);
             return b;
         }(),
         "TVN Z19"},
        {"checksum unasked", Bytes(16, 0), nullptr},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        if (tcp == platform::kNoSocket) tcp = Connect(port);
        Send(c.packet);
        if (c.text) {
            auto reply = Reply();
            ASSERT_TRUE(reply);
            EXPECT_EQ(reply->size(), 32u);
            EXPECT_EQ(Text(*reply), c.text);
            Timing.clock += 2001; // a refused joiner is closed after 2 s
        }
        EXPECT_TRUE(Closed());
        EXPECT_EQ(Transport.joinerCount, 0);
        tcp = platform::kNoSocket;
        pending.clear();
    }
    // Still alive keeps the joiner; nothing comes back.
    tcp = Connect(port);
    Send(alive);
    EXPECT_FALSE(Reply().has_value());
    EXPECT_EQ(Transport.joinerCount, 1);
}

TEST_F(HostJoin, BannedFullAndPasswordRefusals) {
    AddBan("Outlaw", 1, platform::FileTimeNow());
    Send(Login("outlaw"));
    auto banned = Reply();
    ASSERT_TRUE(banned);
    EXPECT_EQ(Text(*banned), "Host refused connection");

    Config.maxConns = 1;
    tcp = Connect(port);
    Send(Login("Guest"));
    auto full = Reply();
    ASSERT_TRUE(full);
    EXPECT_EQ(Text(*full), "Host is full");
    Config.maxConns = 8;

    std::strcpy(Config.gamePass, "secret");
    for (const char* typed : {"secret", "wrong"}) {
        SCOPED_TRACE(typed);
        tcp = Connect(port);
        pending.clear();
        Send(Login("Guest"));
        auto challenge = Reply();
        ASSERT_TRUE(challenge);
        ASSERT_EQ(challenge->size(), 4u);
        uint32_t value = ReadU32(*challenge, 0);
        EXPECT_EQ(value & 1, 1u); // a password is needed
        Send(Join(KindJoinStep, PasswordAnswer(value, typed)));
        auto reply = Reply();
        ASSERT_TRUE(reply);
        if (std::strcmp(typed, "secret") == 0)
            EXPECT_EQ(reply->size(), size_t(kTrackInfoShort));
        else
            EXPECT_EQ(Text(*reply), "Wrong password");
    }
}

TEST_F(HostJoin, ChecksumsQueueAndTimeOuts) {
    // Cars that do not match.
    ReachOk();
    Bytes scrutineering = Probe();
    Send(Answer(ReadU32(scrutineering, 12), 2));
    auto cars = Reply();
    ASSERT_TRUE(cars);
    EXPECT_EQ(Text(*cars), "Cars don't match host cars");
    Timing.clock += 2001;
    EXPECT_TRUE(Closed());
    platform::CloseSocket(udp);
    udp = platform::kNoSocket;

    // A second joiner waits in the queue while the first is connecting, and
    // the first, whose probe never comes, is refused after 6 s.
    tcp = Connect(port);
    pending.clear();
    ReachOk();
    platform::SocketHandle first = tcp;
    tcp = Connect(port);
    pending.clear();
    EXPECT_EQ(ReachOk(), (Bytes{0, 2}));
    EXPECT_TRUE(HasMessage("Queue position 2"));
    tcp = first;
    pending.clear();
    Timing.clock += 6001;
    auto udpLost = Reply();
    ASSERT_TRUE(udpLost);
    EXPECT_EQ(Text(*udpLost), "Host did not receive UDP packet");
    EXPECT_TRUE(HasMessage("Did not receive UDP packet from new guest"));

    // A joiner silent for 6 s is dropped.
    tcp = Connect(port);
    pending.clear();
    HostServiceTCP(nullptr, HandleSessionMessage);
    Timing.clock += 12001;
    EXPECT_TRUE(Closed());
    EXPECT_TRUE(HasMessage("Connecting guest timed out") || HasMessage("New guest timed out"));
}

// A host with a welcome text sends it with the first track information
// (244 bytes) only; the join step after a track load gets the short form.
TEST_F(HostJoin, TheWelcomeTextGoesWithTheFirstTrackInformation) {
    std::strcpy(HostWelcomeText, "Be kind\nNo ramming");
    Send(Login("Guest"));
    auto first = Reply();
    ASSERT_TRUE(first.has_value());
    ASSERT_EQ(first->size(), size_t(kTrackInfoLong));
    EXPECT_EQ(Text(Bytes(first->begin() + 44, first->end())), "Be kind\nNo ramming");
    Send(Join(KindJoinStep, 0));
    auto second = Reply();
    HostWelcomeText[0] = 0;
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->size(), size_t(kTrackInfoShort));
}

// The skin list a joiner asks for names each skin the race's drivers use
// once, the car skins with their dates, in one chunk marked as the last.
TEST_F(HostJoin, TheSkinListNamesEachSkinOnceWithItsDate) {
    RaceRecord* race = InitRace();
    for (int i = 0; i < 2; ++i) {
        RaceEntry& e = race->slots[race->playerCount++];
        std::strcpy(e.carInfo.carName, CarNameTable[0].fullName);
        std::strcpy(reinterpret_cast<char*>(e.carInfo.colour), i == 0 ? "Flame" : "DEFAULT");
        e.carInfo.skinStamp = 14000000 + i;
        std::strcpy(e.info.helmetSkin, "Star");
    }
    Send(Login("Guest"));
    ASSERT_TRUE(Reply().has_value());
    Send({1, 0, 0, 0});
    auto list = Reply();
    FreeRace(race);
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->size(), 196u);
    EXPECT_EQ((*list)[0], 0);
    EXPECT_EQ((*list)[1], 1);
    const std::string code = CarShortName(CarNameTable[0].fullName);
    struct Entry {
        std::string name;
        uint32_t stamp;
    } expected[] = {{code + "_Flame", 14000000}, {"HEL_Star", 0}, {code + "_DEFAULT", 14000001}};
    for (size_t i = 0; i < 8; ++i) {
        const size_t at = 4 + 24 * i;
        const std::string name =
            Text(Bytes(list->begin() + long(at + 4), list->begin() + long(at + 24)));
        if (i < std::size(expected)) {
            EXPECT_EQ(name, expected[i].name) << i;
            EXPECT_EQ(ReadU32(*list, at), expected[i].stamp) << i;
        } else {
            EXPECT_EQ(name, "") << i;
        }
    }
}

} // namespace
