/*
 * Runs the TCP transport over loopback sockets: framing, the store for frames that cannot leave
 * yet, joiners and their time limits, the client limit, socket errors, and starting and stopping.
 * A typical test adds a connection or lets a client join, sends raw bytes from the far end,
 * services the network until a condition holds, and then checks the shared Transport and
 * NetConnections records. Frames handed to Record collect in a list that is emptied before each
 * test. Time limits are tested by setting Timing.clock by hand, not by waiting.
 */
#include "net/net.h"
#include "net_fixture.h"

namespace {

// Frames as Record copied them, without their length byte. The copy is needed because the tests
// look at them after the handler has returned.
std::vector<std::vector<uint8_t>> received;
void Record(int, int length, const uint8_t* data) {
    received.emplace_back(data, data + length);
}

using Bytes = std::vector<uint8_t>;

class Transports : public NetTest {
protected:
    // The base fixture is set up first; the list is then cleared, as it outlives each test.
    void SetUp() override {
        NetTest::SetUp();
        received.clear();
    }
};

TEST_F(Transports, SplitAndMergedFramesArriveWholeAndInOrder) {
    Host();
    platform::SocketHandle guest = AddConnection(1);
    // Each frame opens with a length byte that does not count itself. The last one announces 4
    // bytes but only w and x follow.
    SendAll(guest, {3, 'a', 'b', 'c', 2, 'd', 'e', 4, 'w', 'x'}); // two and a half frames
    ASSERT_TRUE(ServiceUntil([] { return received.size() == 2; }, Record));
    EXPECT_EQ(received[0], (Bytes{'a', 'b', 'c'}));
    EXPECT_EQ(received[1], (Bytes{'d', 'e'}));
    // Three bytes wait for the rest of the frame: the length 4, w and x.
    EXPECT_EQ(NetConnections[0].receiveCount, 3);
    SendAll(guest, {'y', 'z'});
    ASSERT_TRUE(ServiceUntil([] { return received.size() == 3; }, Record));
    EXPECT_EQ(received[2], (Bytes{'w', 'x', 'y', 'z'}));
    EXPECT_EQ(NetConnections[0].receiveCount, 0);
    EXPECT_EQ(NetConnections[0].error, 0);
}

TEST_F(Transports, ALengthOfZeroOrAPeerCloseClosesTheConnection) {
    Host();
    platform::SocketHandle zero = AddConnection(1);
    platform::SocketHandle closing = AddConnection(2);
    // The frame after the zero length is well formed, yet it must not be delivered: the stream
    // cannot be split into frames any more once a length is 0.
    SendAll(zero, {2, 'o', 'k', 0, 1, 'x'});
    platform::CloseSocket(closing);
    // The handle just closed is the last in the list and is no longer valid, so it is taken out.
    clients.pop_back();
    ASSERT_TRUE(
        ServiceUntil([] { return NetConnections[0].error && NetConnections[1].error; }, Record));
    EXPECT_EQ(received.size(), 1u); // the frame before the zero
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(NetConnections[i].socket, platform::kNoSocket);
        EXPECT_EQ(NetConnections[i].sendEnabled, 0);
    }
}

TEST_F(Transports, AHandlerMayCloseTheConnectionItReads) {
    Host();
    platform::SocketHandle guest = AddConnection(1);
    // Both frames go out in one send, so the second can already be in the receive buffer when the
    // handler closes the connection during the first.
    SendAll(guest, {1, 'a', 1, 'b'});
    ASSERT_TRUE(ServiceUntil([] { return NetConnections[0].socket == platform::kNoSocket; },
                             [](int, int, const uint8_t*) {
                                 received.emplace_back();
                                 CloseConnection(NetConnections[0], false);
                             }));
    // The handler ran once: after the close, the frame with b is not handed over.
    EXPECT_EQ(received.size(), 1u);
}

// Sends numbered 255-byte frames on connection 0 until one does not go out.
int FillUntilBlocked(uint32_t& next) {
    for (int i = 0; i < 1000000; ++i) {
        // Length byte 255, the number in bytes 1 to 4, then zeros: 256 bytes in all.
        uint8_t frame[256] = {255};
        std::memcpy(frame + 1, &next, 4);
        ++next;
        // The refused frame has used up its number too. It waits in the store and leaves later, so
        // the far end still sees numbers without a gap. The result is the count of frames sent
        // before it.
        if (TCPSend(0, frame, 256, false) == 0) return i;
    }
    // A million frames went out without a refusal; the callers take -1 as failure.
    return -1;
}

// Sends one frame laid out as in FillUntilBlocked. The result is 256 when it went out and 0 when
// it was stored or refused.
int SendNumbered(uint32_t& next) {
    uint8_t frame[256] = {255};
    std::memcpy(frame + 1, &next, 4);
    ++next;
    return TCPSend(0, frame, 256, false);
}

// Fills connection 0 until frames wait in its emergency store and the
// loopback has settled: a frame sent after a pause still finds the store
// uncleared, so from then on nothing leaves until the far end reads. (A busy
// machine may deliver frames in flight after the first refusal, which frees
// room in the socket and lets the store empty.) Returns the frames stored.
int FillUntilSettled(uint32_t& next) {
    for (int round = 0; round < 50; ++round) {
        if (FillUntilBlocked(next) < 0) return -1;
        const int before = NetConnections[0].storeCount;
        platform::SleepMs(50);
        // Growth by exactly one shows that the pause freed no room: had the store been flushed,
        // the count would have dropped and the frame gone out. In that case the next round fills
        // the socket again.
        if (SendNumbered(next) == 0 && NetConnections[0].storeCount == before + 1)
            return before + 1;
    }
    return -1;
}

// Reads the far end until nothing more comes for 100 ms; checks the frames'
// numbers run on from expected.
void Drain(platform::SocketHandle s, Bytes& stream) {
    uint8_t buffer[65536];
    // Any data starts the count of idle milliseconds over. A result of 0 or below counts as idle,
    // so the loop also ends on a closed socket.
    for (int idle = 0; idle < 100;) {
        int n = platform::Receive(s, buffer, sizeof buffer);
        if (n > 0) {
            stream.insert(stream.end(), buffer, buffer + n);
            idle = 0;
        } else {
            platform::SleepMs(1);
            ++idle;
        }
    }
}

TEST_F(Transports, TheEmergencyStoreKeepsFramesAndTheNextSendFlushesThemInOrder) {
    platform::SocketHandle guest = AddConnection(1);
    // A small send buffer lets the socket fill after few frames.
    platform::SetSendBuffer(NetConnections[0].socket, 4096);
    uint32_t next = 0;
    const int stored = FillUntilSettled(next);
    ASSERT_GE(stored, 2);
    EXPECT_TRUE(HasMessage("TCP ERROR : WOULDBLOCK"));
    const int shown = CountMessages("TCP ERROR : WOULDBLOCK");
    // The far end has read nothing yet, so each of these frames joins the store behind the earlier
    // ones.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(SendNumbered(next), 0);
    EXPECT_EQ(NetConnections[0].storeCount, stored + 5);
    EXPECT_EQ(CountMessages("TCP ERROR : WOULDBLOCK"), shown); // a repeat is not shown

    Bytes stream;
    Drain(guest, stream);
    // Reading made room, so this send first empties the store and then sends its own frame, which
    // is why it reports the full 256 bytes.
    EXPECT_EQ(SendNumbered(next), 256);
    EXPECT_EQ(NetConnections[0].storeCount, 0);
    EXPECT_TRUE(HasMessage("TCP : Cleared emergency store"));
    Drain(guest, stream);
    // Every number from 0 to next - 1 must arrive once, including those whose send returned 0.
    // Frame k starts at k * 256, with its number one byte further on.
    ASSERT_EQ(stream.size(), size_t(next) * 256);
    for (uint32_t k = 0; k < next; ++k) {
        uint32_t number;
        std::memcpy(&number, &stream[k * 256 + 1], 4);
        ASSERT_EQ(stream[k * 256], 255);
        ASSERT_EQ(number, k);
    }
}

TEST_F(Transports, TheSixtyFifthWaitingFrameClosesTheConnection) {
    AddConnection(1);
    platform::SetSendBuffer(NetConnections[0].socket, 4096);
    uint32_t next = 0;
    ASSERT_GE(FillUntilSettled(next), 2);
    while (NetConnections[0].storeCount < kEmergencyStoreLimit) SendNumbered(next);
    // A store filled exactly to the limit leaves the connection open; the next frame is the one
    // that closes it.
    EXPECT_EQ(NetConnections[0].sendEnabled, 1);
    SendNumbered(next);
    EXPECT_EQ(NetConnections[0].storeCount, kEmergencyStoreLimit + 1);
    EXPECT_EQ(NetConnections[0].sendEnabled, 0);
    EXPECT_EQ(NetConnections[0].error, 1);
    EXPECT_EQ(NetConnections[0].socket, platform::kNoSocket);
    // "\1x" is a whole frame: length 1 and one byte. A closed connection answers 0 and does not
    // fail otherwise.
    EXPECT_EQ(TCPSend(0, reinterpret_cast<const uint8_t*>("\1x"), 2, false), 0);
}

TEST_F(Transports, GamePacketsAreFramedWithTheirEnvelope) {
    platform::SocketHandle guest = AddConnection(1);
    const uint8_t packet[4] = {14, 1, 0, 0};
    EXPECT_EQ(SendGamePacket(-1, packet, 4), -1);
    EXPECT_EQ(SendGamePacket(0, packet, 4), 6);
    EXPECT_EQ(SendPositionsTCP(0, packet, 4), 6);
    Bytes stream;
    Drain(guest, stream);
    // The length 5 counts the envelope byte and the four packet bytes, so 6 bytes leave in all.
    // The envelope byte is 1 for a game packet and 3 for positions.
    EXPECT_EQ(stream, (Bytes{5, 1, 14, 1, 0, 0, 5, 3, 14, 1, 0, 0}));
}

// One joiner state with its limit, in the units of Timing.clock. A joiner that is not dropped must
// end in state 2.
struct TimeOutCase {
    uint8_t state;
    uint8_t waitingForUdp;
    uint32_t limit;
    const char* message; ///< null: dropped without a message
    bool dropped;
};

TEST_F(Transports, JoinersTimeOutOnlyOnceTheirLimitIsPassed) {
    const TimeOutCase cases[] = {
        {0, 0, 6000, "Connecting guest timed out", true},
        {1, 0, 6000, "New guest timed out", true},
        {1, 1, 6000, "Did not receive UDP packet from new guest", false}, // rejected instead
        {2, 0, 2000, nullptr, true},
        {3, 0, 12000, nullptr, true},
    };
    uint16_t port = Host();
    for (const TimeOutCase& c : cases) {
        SCOPED_TRACE(c.state * 10 + c.waitingForUdp);
        messages.lines.clear();
        Timing.clock = 1000;
        Connect(port);
        ASSERT_TRUE(ServiceUntil([] { return Transport.joinerCount == 1; }));
        Joiner(0).joinerState = c.state;
        Joiner(0).waitingForUdp = c.waitingForUdp;
        // The clock stands exactly on the limit, where nothing may happen yet. With a limit of
        // 2000 the joiner is still there at 3000 and is dropped at 3001.
        Timing.clock = 1000 + c.limit;
        HostServiceTCP(nullptr, nullptr);
        EXPECT_EQ(Transport.joinerCount, 1);
        EXPECT_TRUE(messages.lines.empty());
        Timing.clock += 1;
        HostServiceTCP(nullptr, nullptr);
        EXPECT_EQ(Transport.joinerCount, c.dropped ? 0 : 1);
        if (c.message) {
            EXPECT_TRUE(HasMessage(c.message));
        }
        if (!c.dropped) {
            // A rejected joiner stays connected for now, in state 2 with that state's shorter
            // limit.
            EXPECT_EQ(Joiner(0).joinerState, 2);
        }
        while (Transport.joinerCount) RemoveJoiner(0);
    }
}

TEST_F(Transports, AJoinerLeavingMovesTheLaterOnesUp) {
    uint16_t port = Host();
    for (int i = 0; i < 3; ++i) {
        Connect(port);
        ASSERT_TRUE(ServiceUntil([i] { return Transport.joinerCount == i + 1; }));
        // The challenge marks each record, so the checks below can tell which joiner ended up
        // where.
        Joiner(i).challenge = 100 + i;
    }
    Joiner(1).joinerState = 2;
    // Only the middle joiner is in the state with a limit of 2000, so this clock removes it alone.
    Timing.clock = 2001;
    HostServiceTCP(nullptr, nullptr);
    ASSERT_EQ(Transport.joinerCount, 2);
    EXPECT_EQ(Joiner(0).challenge, 100u);
    EXPECT_EQ(Joiner(1).challenge, 102u);
    // The slot left at the end must be cleared, or it would still hold the socket of the joiner
    // that moved up.
    EXPECT_EQ(Joiner(2).socket, platform::kNoSocket);
    EXPECT_EQ(Joiner(2).challenge, 0u);
}

TEST_F(Transports, TheFiftyFifthClientIsTurnedAway) {
    uint16_t port = Host();
    // These records take all places but one, so the first client fits and the second does not.
    Transport.connectionCount = kMaxJoinersAndConnections - 1; // records without sockets
    Connect(port);
    ASSERT_TRUE(ServiceUntil([] { return Transport.joinerCount == 1; }));
    platform::SocketHandle late = Connect(port);
    ASSERT_TRUE(ServiceUntil([this] { return HasMessage("Too many clients"); }));
    EXPECT_EQ(Transport.joinerCount, 1);
    uint8_t byte;
    int got = -1;
    // Receive gives a negative result while nothing has come and 0 once the other side has closed,
    // so the loop waits up to about a second for the close.
    for (int i = 0; i < 1000 && got < 0; ++i) {
        got = platform::Receive(late, &byte, 1);
        if (got < 0) platform::SleepMs(1);
    }
    EXPECT_EQ(got, 0); // closed by the host
    // The count was raised by hand with no connections behind it, so it is taken back by hand.
    Transport.connectionCount = 0;
}

TEST_F(Transports, SocketErrorsAreNamedAndOnlyFatalOnesClose) {
    const std::pair<platform::SocketError, const char*> names[] = {
        {platform::SocketError::WouldBlock, "WOULDBLOCK"},
        {platform::SocketError::NoBuffers, "NOBUFS"},
        {platform::SocketError::ConnectionReset, "CONNRESET"},
        {platform::SocketError::NotSocket, "NOTSOCK"},
        {platform::SocketError::Other, "UNKNOWN"},
    };
    for (const auto& [error, name] : names) EXPECT_STREQ(SocketErrorName(error), name);

    NetConnection& c = NetConnections[Transport.connectionCount++];
    c.socket = 1000; // no such descriptor: a fatal error
    c.sendEnabled = 1;
    EXPECT_EQ(TCPSend(0, reinterpret_cast<const uint8_t*>("\1x"), 2, false), 0);
    EXPECT_TRUE(HasMessage("FATAL TCP ERROR : NOTSOCK"));
    EXPECT_EQ(c.error, 1);
    EXPECT_EQ(c.socket, platform::kNoSocket);
    EXPECT_EQ(c.storeCount, 1); // kept with the closed connection

    platform::SocketError last = platform::SocketError::None;
    // No bytes sent and no socket error is a case of its own, with its own message.
    EXPECT_EQ(CheckSocketError(0, &last, false, "TCP ERROR :"), 0);
    EXPECT_TRUE(HasMessage("TCP ERROR : NO DATA SENT"));
}

TEST_F(Transports, PrivateAddresses) {
    const std::pair<const char*, bool> cases[] = {
        {"127.0.0.1", true},
        {"127.0.0.2", true}, // all of loopback: two copies on one machine
        {"127.255.255.254", true},
        {"128.0.0.1", false},
        {"10.0.0.0", true},
        {"10.255.255.255", true},
        {"11.0.0.1", false},
        {"172.16.0.0", true},
        {"172.31.255.255", true},
        {"172.32.0.1", false},
        {"172.15.255.255", false},
        {"192.168.0.1", true},
        {"192.169.0.1", false},
        {"8.8.8.8", false},
        {"", false},
        {"192.168.1", false},
        {"host", false},
    };
    for (const auto& [text, isPrivate] : cases)
        EXPECT_EQ(IsPrivateAddress(text), isPrivate) << text;
}

TEST_F(Transports, StoppingTheNetworkClosesEverythingAndRestoresTheHostFlag) {
    EXPECT_EQ(InitNetwork(false, nullptr), 1);
    EXPECT_EQ(Transport.host, 0);
    AddConnection(0);
    StopNetwork();
    EXPECT_EQ(Transport.host, 1);
    EXPECT_FALSE(Transport.initialised);
    EXPECT_EQ(Transport.connectionCount, 0);
    EXPECT_EQ(NetConnections[0].socket, platform::kNoSocket);
    EXPECT_FALSE(AnyWinsockUser());
}

TEST_F(Transports, AHostPortInUseOpensNothing) {
    // TCP and UDP ports are separate, so each is taken in turn. Whichever socket InitNetwork opens
    // first must be closed again when the other cannot be opened.
    for (bool udpTaken : {false, true}) {
        SCOPED_TRACE(udpTaken);
        platform::OpenStep step;
        platform::SocketHandle taken = udpTaken ? platform::UdpOpen({0x7F000001u, 0}, &step)
                                                : platform::TcpListen({0x7F000001u, 0}, 1, &step);
        platform::NetAddress a;
        ASSERT_TRUE(platform::LocalAddress(taken, &a));
        std::snprintf(Config.gamePort, sizeof Config.gamePort, "%d", a.port);
        EXPECT_EQ(InitNetwork(true, nullptr), 0);
        EXPECT_FALSE(Transport.initialised);
        EXPECT_EQ(Transport.listenSocket, platform::kNoSocket);
        EXPECT_EQ(Transport.udpSocket, platform::kNoSocket);
        platform::CloseSocket(taken);
        // Nothing of the failed attempt holds the port.
        EXPECT_EQ(InitNetwork(true, nullptr), 1);
        StopNetwork();
    }
}

} // namespace
