// A host and a guest of the program over loopback: the host runs in a child
// process (each side has the program's one network and session), the guest
// joins it through the whole handshake and state transfer, and both then run
// the lock step together until the guest leaves and the host removes it.

#include "core/base/config.h"
#include "core/base/crc_tea.h"
#include "core/base/file_helpers.h"
#include "core/base/game_state.h"
#include "net/downloads.h"
#include "net/guest_join.h"
#include "net/handshake.h"
#include "net/net.h"
#include "net/packets.h"
#include "net/session.h"
#include "net/session_join.h"
#include "net_fixture.h"
#include "support/temp_dir.h"

#include <chrono>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Advances the game clock by the real time gone since the last call.
struct RealClock {
    uint32_t last = platform::TimeMs();
    void Tick() {
        uint32_t now = platform::TimeMs();
        Timing.clock += now - last;
        last = now;
    }
};

class GuestJoinTest : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        InitCrcTable();
        InstallJoinHandlers();
        Config.gamePass[0] = Config.gameAdmin[0] = Config.serverPass[0] = 0;
        Config.maxConns = 8;
        Timing.clock = 100000;
    }
    void TearDown() override {
        if (GuestJoinRunning()) GuestJoinCancel("");
        GuestJoin = GuestJoinRecord{};
        NetSessionReset();
        Session.online = false;
        NetTest::TearDown();
    }
};

// The host's side, in the child: serves until the guest has joined and then
// left again. Exit code 0 when both happened, 1 when the guest never joined,
// 2 when it was never removed, 3 when its removal did not show the text.
[[noreturn]] void RunHost(int ready, const MessageCapture& messages, const char* removal) {
    std::strcpy(Config.gamePort, "0");
    std::strcpy(Player.name, "Host");
    FramePacketHandlers[FrameConnectionLeaves] = [](const uint8_t* p, int n, int) {
        ApplyConnectionLeavesPacket(Session, p, n);
    };
    ImmediatePacketHandlers[ImmediateBye] = [](const uint8_t* p, int n, int c) {
        ApplyByePacket(Session, c, p, n);
    };
    int status = 1;
    if (InitNetwork(true, nullptr)) {
        StartHostSession();
        platform::NetAddress tcp, udp;
        platform::LocalAddress(Transport.listenSocket, &tcp);
        platform::LocalAddress(Transport.udpSocket, &udp);
        uint16_t ports[2] = {tcp.port, udp.port};
        (void)!write(ready, ports, sizeof ports);
        RealClock clock;
        bool joined = false;
        for (int i = 0; i < 30000; ++i) {
            clock.Tick();
            NetSessionGameFrame(false);
            if (Session.connectionCount == 2) joined = true, status = 2;
            if (joined && Session.connectionCount == 1) {
                status = removal && messages.Count(removal) == 0 ? 3 : 0;
                break;
            }
            platform::SleepMs(1);
        }
    }
    StopNetwork();
    _exit(status);
}

// Forks the host (RunHost) and joins it as "Guest"; gives the host's pid.
pid_t JoinForkedHost(const MessageCapture& messages, const char* removal) {
    int pipeEnds[2];
    EXPECT_EQ(pipe(pipeEnds), 0);
    pid_t host = fork();
    EXPECT_GE(host, 0);
    if (host == 0) {
        close(pipeEnds[0]);
        RunHost(pipeEnds[1], messages, removal);
    }
    close(pipeEnds[1]);
    uint16_t ports[2] = {};
    EXPECT_EQ(read(pipeEnds[0], ports, sizeof ports), ssize_t(sizeof ports));
    close(pipeEnds[0]);
    // The host's UDP socket has a port of its own here; the guest's UDP link
    // goes to the port it is told.
    char port[8];
    std::snprintf(port, sizeof port, "%u", ports[0]);
    std::strcpy(Player.name, "Guest");
    EXPECT_TRUE(GuestJoinStart("127.0.0.1", port, ""));
    RealClock clock;
    for (int i = 0; i < 10000 && GuestJoin.state != 0 && GuestJoin.state != 30; ++i) {
        clock.Tick();
        if (GuestJoin.state == 21)
            std::snprintf(GuestJoin.port, sizeof GuestJoin.port, "%u", ports[1]);
        NetSessionGameFrame(false); // the join steps in the session's part of a frame
        platform::SleepMs(1);
    }
    return host;
}

int HostExitCode(pid_t host) {
    int status = -1;
    if (waitpid(host, &status, 0) != host || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST_F(GuestJoinTest, AGuestJoinsARealHostAndBothStepTheSameFrames) {
    pid_t host = JoinForkedHost(messages, nullptr);
    ASSERT_EQ(GuestJoin.state, 30) << GuestJoin.failure << " / " << GuestJoin.status;
    EXPECT_TRUE(Session.online);
    EXPECT_FALSE(Session.isHost);
    ASSERT_EQ(Session.connectionCount, 2);
    EXPECT_STREQ(Session.conns[0].name, "Host");
    EXPECT_EQ(Session.conns[Session.ownIndex].id, GuestJoin.ownId);

    // Both run the lock step: the guest steps net frames only with the
    // host's frames in hand.
    uint32_t from = Session.netFrame;
    RealClock clock;
    for (int i = 0; i < 3000 && Session.netFrame < from + 100; ++i) {
        clock.Tick();
        NetSessionGameFrame(false);
        platform::SleepMs(1);
    }
    EXPECT_GE(Session.netFrame, from + 100);
    EXPECT_EQ(Session.ended, 0);

    // The guest goes; the host removes it.
    StopNetwork();
    EXPECT_EQ(HostExitCode(host), 0);
}

// A guest that says goodbye: the host shows it as disconnected (not lost)
// and lets it go; the guest's session ends without "Lost connection to host".
TEST_F(GuestJoinTest, AGuestsGoodbyeIsSeenOnTheHost) {
    pid_t host = JoinForkedHost(messages, "Guest^8 disconnected");
    ASSERT_EQ(GuestJoin.state, 30) << GuestJoin.failure << " / " << GuestJoin.status;
    // The /leave command is for guests only; here it goes.
    EXPECT_TRUE(RequestLeaveHost());
    RealClock clock;
    for (int i = 0; i < 5000 && !NetworkAsksToStop(); ++i) {
        clock.Tick();
        NetSessionGameFrame(false);
        platform::SleepMs(1);
    }
    EXPECT_TRUE(NetworkAsksToStop());
    EXPECT_FALSE(HasMessage("Lost connection to host"));
    StopNetwork();
    EXPECT_EQ(HostExitCode(host), 0); // 3: removed without "Guest^8 disconnected"
}

TEST_F(GuestJoinTest, AJoinToAPublicAddressOrAClosedPortFails) {
    EXPECT_FALSE(GuestJoinStart("80.1.2.3", "63392", ""));
    EXPECT_STREQ(GuestJoin.failure, "You must enter a valid local network IP address");

    // A port nobody listens on: the connect fails.
    platform::OpenStep step;
    platform::SocketHandle probe = platform::TcpListen({0x7F000001u, 0}, 1, &step);
    platform::NetAddress a;
    platform::LocalAddress(probe, &a);
    platform::CloseSocket(probe);
    char port[8];
    std::snprintf(port, sizeof port, "%u", a.port);
    ASSERT_TRUE(GuestJoinStart("127.0.0.1", port, ""));
    for (int i = 0; i < 5000 && GuestJoin.state != 0; ++i) {
        GuestJoinFrame();
        platform::SleepMs(1);
    }
    EXPECT_EQ(GuestJoin.state, 0);
    EXPECT_TRUE(HasMessage("ClientConnect : connect failed"));
}

// Messages from the host that end the join: the text shown and whether the
// screen closes (cancelled) or the form comes back; a message the state does
// not expect is only shown.
TEST_F(GuestJoinTest, TheHostsMessagesEndTheJoinWithTheirTexts) {
    using Bytes = std::vector<uint8_t>;
    auto text = [](const char* t) {
        Bytes b(32, 0);
        std::memcpy(b.data(), t, std::strlen(t));
        return b;
    };
    Bytes challenge = {0x35, 0x12, 0, 0}; // bit 0: the game password is asked
    Bytes unscrutinised(16, 0);           // reserved byte 8 is 0
    Bytes gameInfo(68, 0);
    gameInfo[32] = 60; // more guests than a session holds
    struct Row {
        int state;
        Bytes message;
        const char* failure; ///< null: the join goes on
        int kind;
    } rows[] = {
        {11, text("Wrong password"), "Wrong password", kJoinCancelled},
        {20, text("Host is full"), "Host is full", kJoinCancelled},
        {11, challenge, ReasonText(18), kJoinCancelled},
        {23, unscrutinised, "Unexpected server packet", kJoinCancelled},
        {23, gameInfo, "Number of guests out of bounds", kJoinCancelled},
        {11, Bytes(17, 0), "Unexpected size packet", kJoinCancelled},
        {11, Bytes{0, 0}, nullptr, 0},  // an OK before the join request
        {20, Bytes(44, 0), nullptr, 0}, // track information when the OK is due
    };
    for (const Row& row : rows) {
        GuestJoin = GuestJoinRecord{};
        GuestJoin.state = row.state;
        GuestJoinReceive(int(row.message.size()), row.message.data());
        if (!row.failure) {
            EXPECT_EQ(GuestJoin.state, row.state) << row.state;
            continue;
        }
        EXPECT_EQ(GuestJoin.state, 0) << row.failure;
        EXPECT_STREQ(GuestJoin.failure, row.failure);
        EXPECT_EQ(GuestJoin.failureKind, row.kind) << row.failure;
        EXPECT_TRUE(HasMessage(row.failure));
    }
    EXPECT_TRUE(HasMessage("(Unexpected OK packet)"));
    EXPECT_TRUE(HasMessage("(Unexpected track packet)"));
}

// A host played byte by byte: it answers the login with a track this guest
// has not loaded, so the track loads and the join step asks again; then it
// queues the guest at position 3, which asks again every 3 seconds until the
// player cancels, back at the form. A host that never answers gives "Did not
// receive track info" after 8 seconds.
class FakeHostJoin : public GuestJoinTest {
protected:
    using Bytes = std::vector<uint8_t>;
    platform::SocketHandle listener = platform::kNoSocket, host = platform::kNoSocket;
    Bytes pending;

    void SetUp() override {
        GuestJoinTest::SetUp();
        platform::OpenStep step;
        listener = platform::TcpListen({0x7F000001u, 0}, 1, &step);
        ASSERT_NE(listener, platform::kNoSocket);
    }
    void TearDown() override {
        JoinTrackLoader = nullptr;
        if (host != platform::kNoSocket) platform::CloseSocket(host);
        platform::CloseSocket(listener);
        GuestJoinTest::TearDown();
    }
    // Starts the join and takes its connection; the guest waits for the
    // track information.
    void Connect() {
        platform::NetAddress a;
        platform::LocalAddress(listener, &a);
        char port[8];
        std::snprintf(port, sizeof port, "%u", a.port);
        ASSERT_TRUE(GuestJoinStart("127.0.0.1", port, ""));
        for (int i = 0; i < 5000 && GuestJoin.state != 11 && GuestJoin.state != 0; ++i) {
            GuestJoinFrame();
            platform::SleepMs(1);
        }
        ASSERT_EQ(GuestJoin.state, 11) << GuestJoin.failure;
        platform::NetAddress peer;
        for (int i = 0; i < 1000 && host == platform::kNoSocket; ++i) {
            host = platform::TcpAccept(listener, &peer);
            if (host == platform::kNoSocket) platform::SleepMs(1);
        }
        ASSERT_NE(host, platform::kNoSocket);
    }
    // The next whole frame from the guest; empty when none came or the link
    // closed.
    Bytes Read() {
        for (int i = 0; i < 2000; ++i) {
            uint8_t buffer[256];
            int n = platform::Receive(host, buffer, sizeof buffer);
            if (n == 0) return {};
            if (n > 0) pending.insert(pending.end(), buffer, buffer + n);
            if (!pending.empty() && pending.size() >= size_t(pending[0]) + 1) {
                Bytes frame(pending.begin() + 1, pending.begin() + 1 + pending[0]);
                pending.erase(pending.begin(), pending.begin() + 1 + pending[0]);
                return frame;
            }
            platform::SleepMs(1);
        }
        return {};
    }
    bool ClosedByGuest() {
        for (int i = 0; i < 2000; ++i) {
            uint8_t b[256];
            if (platform::Receive(host, b, sizeof b) == 0) return true;
            platform::SleepMs(1);
        }
        return false;
    }
    void Send(const Bytes& payload) {
        Bytes frame{uint8_t(payload.size())};
        frame.insert(frame.end(), payload.begin(), payload.end());
        SendAll(host, frame);
    }
    // Steps the guest until its state is another than from.
    void StepFrom(int from) {
        for (int i = 0; i < 2000 && GuestJoin.state == from; ++i) {
            GuestJoinFrame();
            platform::SleepMs(1);
        }
    }
    static Bytes TrackInfo(const char* track) {
        Bytes b(44, 0);
        b[1] = 1; // configuration
        std::memcpy(b.data() + 12, track, std::strlen(track));
        return b;
    }
};

int loaderCalls = 0;

TEST_F(FakeHostJoin, AnotherTrackLoadsThenTheQueueAsksAgainUntilCancelled) {
    Connect();
    Bytes login = Read();
    ASSERT_EQ(login.size(), size_t(kLoginHandshake));
    EXPECT_EQ(login[5], KindLogin);

    // Another track than the loaded one (none here): it loads over two
    // frames, then the join step asks for the track information again.
    loaderCalls = 0;
    JoinTrackLoader = [] { return ++loaderCalls < 2 ? 1 : 0; };
    Send(TrackInfo("Harnwick"));
    StepFrom(11);
    EXPECT_EQ(GuestJoin.state, 14);
    EXPECT_STREQ(GuestJoin.hostTrack, "Harnwick");
    StepFrom(14);
    EXPECT_EQ(GuestJoin.state, 15);
    StepFrom(15);
    Bytes step = Read();
    ASSERT_EQ(step.size(), size_t(kJoinHandshake));
    EXPECT_EQ(step[5], KindJoinStep);
    EXPECT_EQ(loaderCalls, 2);
    EXPECT_EQ(GuestJoin.state, 11);
    JoinTrackLoader = nullptr; // the track is in now

    Send(TrackInfo("Harnwick"));
    StepFrom(11);
    GuestJoinFrame(); // the join request
    Bytes request = Read();
    ASSERT_EQ(request.size(), size_t(kJoinHandshake));
    EXPECT_EQ(request[5], KindJoin);
    ASSERT_EQ(GuestJoin.state, 20);

    Send({0, 3}); // queued third
    for (int i = 0; i < 2000 && GuestJoin.queuePosition != 3; ++i) {
        GuestJoinFrame();
        platform::SleepMs(1);
    }
    EXPECT_STREQ(GuestJoin.status, "Queue position : 3");
    Timing.clock += 2999;
    GuestJoinFrame();
    Timing.clock += 1;
    GuestJoinFrame();
    Bytes again = Read();
    ASSERT_EQ(again.size(), size_t(kJoinHandshake));
    EXPECT_EQ(again[5], KindJoin);
    EXPECT_TRUE(Read().empty()) << "asked twice in 3 seconds";

    Send({0, 3});
    GuestJoinFrame();
    GuestJoinLeaveQueue(); // the queue's cancel button
    EXPECT_EQ(GuestJoin.state, 0);
    EXPECT_EQ(GuestJoin.failureKind, kJoinBackToForm);
    EXPECT_STREQ(GuestJoin.failure, "");
    EXPECT_FALSE(Transport.initialised);
    EXPECT_TRUE(ClosedByGuest());
}

std::vector<std::string> loadedSkins;

// A host with a race offers its skin list: the guest asks for it, takes its
// chunks and loads each usable skin before it asks to join (a name that
// could not name a file, and the plain paint, are passed over).
TEST_F(FakeHostJoin, TheHostsSkinListIsLoadedBeforeTheJoinRequest) {
    Connect();
    ASSERT_EQ(Read().size(), size_t(kLoginHandshake));
    loadedSkins.clear();
    JoinSkinLoader = [](const char* code, const char* skin) {
        loadedSkins.push_back(std::string(code) + "_" + skin);
        return true;
    };
    Bytes info = TrackInfo("Harnwick");
    info[0] = 1; // a skin list is there
    Send(info);
    StepFrom(11);
    ASSERT_EQ(GuestJoin.state, 16);
    EXPECT_EQ(Read(), (Bytes{1, 0, 0, 0}));
    const char* names[9] = {"KPN_Red",  "HEL_Blue", "KPN_DEFAULT", "../../etc", "DH4_A-b",
                            "XXX_Fine", "KPN_Spot", "HEL_Star",    "DH4_Last"};
    for (int chunk = 0; chunk < 2; ++chunk) {
        Bytes list(196, 0);
        list[1] = chunk == 1;
        for (int i = 0; i < 8 && chunk * 8 + i < 9; ++i)
            std::strcpy(reinterpret_cast<char*>(list.data() + 4 + 24 * i + 4),
                        names[chunk * 8 + i]);
        Send(list);
    }
    for (int i = 0; i < 2000 && GuestJoin.state != 20 && GuestJoin.state != 0; ++i) {
        GuestJoinFrame();
        platform::SleepMs(1);
    }
    EXPECT_EQ(GuestJoin.state, 20) << GuestJoin.failure;
    EXPECT_EQ(loadedSkins, (std::vector<std::string>{"KPN_Red", "HEL_Blue", "DH4_A-b", "XXX_Fine",
                                                     "KPN_Spot", "HEL_Star", "DH4_Last"}));
    EXPECT_EQ(Read()[5], KindJoin);
    JoinSkinLoader = nullptr;
}

// The host gives each listed skin's date: with downloads allowed (track flag
// bit 1), a downloaded copy older than both that date and this run's start is
// fetched again, like a missing skin; a newer copy, or one listed without a
// date, is loaded as it is. Both fetches really start (here against a closed
// port on loopback), though the session is not online yet.
TEST_F(FakeHostJoin, AListedSkinsOldCopyIsFetchedAgain) {
    namespace fs = std::filesystem;
    TempDir dir;
    const ConfigSettings savedConfig = Config;
    Config.autoGetSkins = 1;
    std::strcpy(Config.skinServer, "127.0.0.1");
    {
        platform::OpenStep step;
        platform::SocketHandle closed = platform::TcpListen({0x7F000001u, 0}, 1, &step);
        platform::NetAddress a;
        platform::LocalAddress(closed, &a);
        Config.skinPort = a.port;
        platform::CloseSocket(closed);
    }
    DownloadLink.graphics = true;
    loadedSkins.clear();
    JoinSkinLoader = [](const char* code, const char* skin) {
        loadedSkins.push_back(std::string(code) + "_" + skin);
        return true;
    };
    for (const char* name : {"KPN_Old", "KPN_Undated", "KPN_New"})
        dir.Write(std::string("data\\skins_x\\") + name + ".dds", "DDS ");
    const auto now = fs::file_time_type::clock::now();
    for (const char* name : {"data/skins_x/KPN_Old.dds", "data/skins_x/KPN_Undated.dds"})
        fs::last_write_time(name, now - std::chrono::hours(48));
    const uint32_t oldCopy = GetFileMinutes("data\\skins_x\\KPN_Old.dds");
    const uint32_t newCopy = GetFileMinutes("data\\skins_x\\KPN_New.dds");
    const int64_t savedStart = Timing.StartTimeMinutes;
    Timing.StartTimeMinutes = newCopy;
    Connect();
    ASSERT_EQ(Read().size(), size_t(kLoginHandshake));
    Bytes info = TrackInfo("Harnwick");
    info[0] = 3; // a skin list, and guests may fetch skins
    Send(info);
    StepFrom(11);
    ASSERT_EQ(GuestJoin.state, 16);
    EXPECT_EQ(Read(), (Bytes{1, 0, 0, 0}));
    struct Listed {
        const char* name;
        uint32_t stamp;
        int fetch; ///< 0 loaded, 1 missing, 2 out of date
    } listed[] = {{"KPN_Old", newCopy + 10, 2},
                  {"KPN_Undated", 0, 0},
                  {"KPN_New", newCopy + 10, 0},
                  {"KPN_Gone", oldCopy, 1}};
    Bytes list(196, 0);
    list[1] = 1;
    for (size_t i = 0; i < std::size(listed); ++i) {
        for (int b = 0; b < 4; ++b)
            list[4 + 24 * i + size_t(b)] = uint8_t(listed[i].stamp >> (8 * b));
        std::strcpy(reinterpret_cast<char*>(list.data() + 4 + 24 * i + 4), listed[i].name);
    }
    Send(list);
    StepFrom(16);
    Timing.StartTimeMinutes = savedStart;
    ASSERT_EQ(GuestJoin.skinNames, int(std::size(listed)));
    for (size_t i = 0; i < std::size(listed); ++i)
        EXPECT_EQ(GuestJoin.skinFetch[i], listed[i].fetch) << listed[i].name;
    EXPECT_EQ(GuestJoin.skinDownloads, 2);
    for (int i = 0; i < 20000 && GuestJoin.state != 20 && GuestJoin.state != 0; ++i) {
        GuestJoinFrame();
        platform::SleepMs(1);
    }
    EXPECT_EQ(GuestJoin.state, 20) << GuestJoin.failure;
    EXPECT_EQ(loadedSkins, (std::vector<std::string>{"KPN_Undated", "KPN_New"}));
    EXPECT_TRUE(HasMessage("SKIN : Could not connect - KPN_Old"));
    EXPECT_TRUE(HasMessage("SKIN : Could not connect - KPN_Gone"));
    JoinSkinLoader = nullptr;
    DownloadLink = DownloadLinks{};
    Config = savedConfig;
}

TEST_F(FakeHostJoin, AHostThatNeverAnswersGivesDidNotReceiveTrackInfo) {
    Connect();
    ASSERT_EQ(Read().size(), size_t(kLoginHandshake));
    Timing.clock += 8000;
    GuestJoinFrame();
    EXPECT_EQ(GuestJoin.state, 11);
    Timing.clock += 1;
    GuestJoinFrame();
    EXPECT_EQ(GuestJoin.state, 0);
    EXPECT_STREQ(GuestJoin.failure, "Did not receive track info");
    EXPECT_EQ(GuestJoin.failureKind, kJoinBackToForm);
    EXPECT_TRUE(ClosedByGuest());
}

// A second guest waits for the first frames of the host and of the guest
// before it: the host's time base moves its game clock on by as long as the
// host's session has run, and the wait still runs its whole 20 seconds from
// then (the guest before it sends only once it has taken the new connection).
TEST_F(FakeHostJoin, TheHostsTimeBaseDoesNotEndTheWaitForTheFirstFrames) {
    Connect();
    ASSERT_EQ(Read().size(), size_t(kLoginHandshake));
    // The session as the host's state transfer leaves it: the host, the
    // guest before this one, and this guest.
    NetSessionReset();
    Session.connectionCount = 3;
    for (int c = 0; c < 3; ++c) Session.conns[c].id = uint8_t(c);
    Session.ownIndex = 2;
    Session.guestConnecting = true;
    SetSessionOnline(Session, false, 50);
    NetConnections[0].sendEnabled = 1;
    GuestJoin.ownId = 2;
    GuestJoin.state = 28;
    GuestJoinFrame();
    ASSERT_EQ(GuestJoin.state, 28);

    // The host's session has run 10 minutes: its next net frame is 60000.
    uint32_t first = 60000;
    Send({EnvelopeImmediate, ImmediateTimeBase, 0, 0, 0, uint8_t(first), uint8_t(first >> 8),
          uint8_t(first >> 16), 0, 0, 0, 0, 0});
    for (int i = 0; i < 2000 && GuestJoin.state == 28 && Session.netFrame == 0; ++i) {
        GuestJoinFrame();
        platform::SleepMs(1);
    }
    ASSERT_EQ(GuestJoin.state, 28) << GuestJoin.failure;
    ASSERT_EQ(Session.netFrame, first);
    EXPECT_GE(Timing.clock, first * 10);
    Timing.clock += 20000;
    GuestJoinFrame();
    EXPECT_EQ(GuestJoin.state, 28) << GuestJoin.failure;
    Timing.clock += 1;
    GuestJoinFrame();
    EXPECT_EQ(GuestJoin.state, 0);
    EXPECT_STREQ(GuestJoin.failure, "Did not receive messages from all guests");
    EXPECT_TRUE(ClosedByGuest());
}

} // namespace
