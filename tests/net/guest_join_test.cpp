// A host and a guest of the program over loopback: the host runs in a child
// process (each side has the program's one network and session), the guest
// joins it through the whole handshake and state transfer, and both then run
// the lock step together until the guest leaves and the host removes it.

#include "core/base/config.h"
#include "core/base/crc_tea.h"
#include "core/base/game_state.h"
#include "net/guest_join.h"
#include "net/handshake.h"
#include "net/net.h"
#include "net/packets.h"
#include "net/session.h"
#include "net/session_join.h"
#include "net_fixture.h"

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
// 2 when it was never removed.
[[noreturn]] void RunHost(int ready) {
    std::strcpy(Config.gamePort, "0");
    std::strcpy(Player.name, "Host");
    FramePacketHandlers[FrameConnectionLeaves] = [](const uint8_t* p, int n, int) {
        ApplyConnectionLeavesPacket(Session, p, n);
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
                status = 0;
                break;
            }
            platform::SleepMs(1);
        }
    }
    StopNetwork();
    _exit(status);
}

TEST_F(GuestJoinTest, AGuestJoinsARealHostAndBothStepTheSameFrames) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    pid_t host = fork();
    ASSERT_GE(host, 0);
    if (host == 0) {
        close(pipeEnds[0]);
        RunHost(pipeEnds[1]);
    }
    close(pipeEnds[1]);
    uint16_t ports[2] = {};
    ASSERT_EQ(read(pipeEnds[0], ports, sizeof ports), ssize_t(sizeof ports));
    close(pipeEnds[0]);
    // The host's UDP socket has a port of its own here; the guest's UDP link
    // goes to the port it is told.
    char port[8];
    std::snprintf(port, sizeof port, "%u", ports[0]);
    std::strcpy(Player.name, "Guest");
    ASSERT_TRUE(GuestJoinStart("127.0.0.1", port, ""));
    RealClock clock;
    for (int i = 0; i < 10000 && GuestJoin.state != 0 && GuestJoin.state != 30; ++i) {
        clock.Tick();
        if (GuestJoin.state == 21)
            std::snprintf(GuestJoin.port, sizeof GuestJoin.port, "%u", ports[1]);
        NetSessionGameFrame(false); // the join steps in the session's part of a frame
        platform::SleepMs(1);
    }
    ASSERT_EQ(GuestJoin.state, 30) << GuestJoin.failure << " / " << GuestJoin.status;
    EXPECT_TRUE(Session.online);
    EXPECT_FALSE(Session.isHost);
    ASSERT_EQ(Session.connectionCount, 2);
    EXPECT_STREQ(Session.conns[0].name, "Host");
    EXPECT_EQ(Session.conns[Session.ownIndex].id, GuestJoin.ownId);

    // Both run the lock step: the guest steps net frames only with the
    // host's frames in hand.
    uint32_t from = Session.netFrame;
    clock = RealClock{};
    for (int i = 0; i < 3000 && Session.netFrame < from + 100; ++i) {
        clock.Tick();
        NetSessionGameFrame(false);
        platform::SleepMs(1);
    }
    EXPECT_GE(Session.netFrame, from + 100);
    EXPECT_EQ(Session.ended, 0);

    // The guest goes; the host removes it.
    StopNetwork();
    int status = -1;
    ASSERT_EQ(waitpid(host, &status, 0), host);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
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

} // namespace
