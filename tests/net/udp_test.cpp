/*
 * Exchanges position records over UDP on loopback, with the test playing the far end. One test
 * runs the transport as a guest: link confirmation, the age limit on records, and the keep-alive.
 * The other runs it as a host that relays a guest's record and learns its new port. The hooks in
 * NetLinks stand in for the game, fix the current frame at 70000 and note each applied record in a
 * shared list, which SetUp empties.
 */
#include "net_fixture.h"

namespace {

// What the applyPosition hook was given: the full frame number, the source, and the player from
// byte 2 of the record.
struct Stored {
    uint32_t frame;
    int source;
    uint8_t player;
};
std::vector<Stored> stored;

class Udp : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        stored.clear();
        NetLinks.liveGame = [] { return true; };
        NetLinks.currentFrame = [] { return 70000u; }; // 70000 & 0xFFFF = 4464
        NetLinks.applyPosition = [](const uint8_t* record, uint32_t frame, int, int source) {
            stored.push_back({frame, source, record[2]});
            return true;
        };
    }

    // A UDP socket of the test on a port the system chooses.
    platform::SocketHandle Peer(platform::NetAddress* address) {
        platform::OpenStep step;
        platform::SocketHandle s = platform::UdpOpen({0x7F000001u, 0}, &step);
        platform::LocalAddress(s, address);
        clients.push_back(s);
        return s;
    }
    // Builds records of 68 bytes, back to back as in one datagram. The frame tag goes low byte
    // first, so 4464 (0x1170) becomes 0x70, 0x11; the player follows and the rest is zero.
    static std::vector<uint8_t> Records(std::initializer_list<std::pair<uint16_t, uint8_t>> tags) {
        std::vector<uint8_t> data;
        for (auto [tag, player] : tags) {
            uint8_t r[68] = {uint8_t(tag), uint8_t(tag >> 8), player};
            data.insert(data.end(), r, r + 68);
        }
        return data;
    }
    static int ReceiveWithin(platform::SocketHandle s, uint8_t* buffer, int size) {
        for (int i = 0; i < 1000; ++i) {
            int n = platform::ReceiveFrom(s, buffer, size_t(size), nullptr);
            // 0 is a real result, an empty datagram, so only a negative one means keep waiting.
            if (n >= 0) return n;
            platform::SleepMs(1);
        }
        return -1;
    }
    // Gives up after about a second without failing, so callers check the result themselves. The
    // condition is a plain function pointer: its lambda cannot capture and may read only globals.
    static void ServiceWhile(bool (*waiting)()) {
        for (int i = 0; i < 1000 && waiting(); ++i) {
            ServiceUDP();
            platform::SleepMs(1);
        }
    }
};

TEST_F(Udp, AGuestConfirmsItsLinkTakesFreshRecordsAndKeepsTheLinkAlive) {
    platform::NetAddress hostAddress;
    platform::SocketHandle host = Peer(&hostAddress);
    ASSERT_EQ(InitNetwork(false, nullptr), 1);
    ASSERT_EQ(UDPConnect("127.0.0.1", std::to_string(hostAddress.port).c_str()), 1);
    platform::NetAddress guestAddress;
    platform::LocalAddress(Transport.udpSocket, &guestAddress);

    // 100 bytes are neither a 4-byte confirmation nor a whole number of 68-byte records.
    std::vector<uint8_t> odd(100, 0);
    platform::SendTo(host, odd.data(), odd.size(), guestAddress); // ignored
    const uint8_t confirm[4] = {};
    platform::SendTo(host, confirm, 4, guestAddress);
    ServiceWhile([] { return !Transport.guestUdpConfirmed; });
    EXPECT_TRUE(Transport.guestUdpConfirmed);

    // 4464 is the current frame's tag; 99 frames old is taken, 100 is not,
    // one from the future is.
    auto records = Records({{4464 - 99, 1}, {4464 - 100, 2}, {4465, 3}});
    platform::SendTo(host, records.data(), records.size(), guestAddress);
    ServiceWhile([] { return stored.empty(); });
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].player, 1);
    // The 16-bit tag is widened to the nearest full frame: 4365 becomes 69901, and 4465 becomes
    // 70001.
    EXPECT_EQ(stored[0].frame, 70000u - 99);
    EXPECT_EQ(stored[1].player, 3);
    EXPECT_EQ(stored[1].frame, 70001u);

    uint8_t buffer[256];
    // Exactly 2000 after the last send is still too early; 2001 sends.
    Timing.clock = Transport.guestUdpLastSend + 2000;
    ServiceUDP();
    EXPECT_EQ(platform::ReceiveFrom(host, buffer, sizeof buffer, nullptr), -1); // not yet
    Timing.clock += 1;
    ServiceUDP();
    EXPECT_EQ(ReceiveWithin(host, buffer, sizeof buffer), 0); // an empty keep-alive
}

TEST_F(Udp, TheHostRelaysAGuestsRecordToTheOthersAndFollowsAChangedPort) {
    Host();
    platform::NetAddress hostUdp;
    platform::LocalAddress(Transport.udpSocket, &hostUdp);
    platform::NetAddress a, b;
    platform::SocketHandle guestA = Peer(&a);
    platform::SocketHandle guestB = Peer(&b);
    // The guests are entered by hand, without TCP sockets, since only their addresses and ids
    // matter here.
    for (int i = 0; i < 2; ++i) {
        NetConnection& c = NetConnections[Transport.connectionCount++];
        c.id = uint8_t(i + 1);
        c.tcpAddress = {0x7F000001u, 1};
        c.sendEnabled = 1;
    }
    NetConnections[0].udpAddress = {a.ip, uint16_t(a.port + 1)}; // guest A's port changed
    NetConnections[1].udpAddress = b;
    NetLinks.playerConnection = [](int id) { return id == 5 ? 1 : -1; }; // session index 1 is id 1

    auto record = Records({{4464, 5}});
    platform::SendTo(guestA, record.data(), record.size(), hostUdp);
    ServiceWhile([] { return stored.empty(); });
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].source, 1);
    EXPECT_EQ(NetConnections[0].udpAddress, a); // the new port is kept

    uint8_t buffer[256];
    EXPECT_EQ(ReceiveWithin(guestB, buffer, sizeof buffer), 68);
    EXPECT_EQ(buffer[2], 5);
    // Guest B's copy has arrived by now, so the relaying is done and silence here means something.
    EXPECT_EQ(platform::ReceiveFrom(guestA, buffer, sizeof buffer, nullptr), -1); // not back
    EXPECT_EQ(Transport.relayCount, 0);

    // A source nobody has: dropped.
    NetLinks.playerConnection = [](int) { return -1; };
    platform::NetAddress c;
    platform::SocketHandle stranger = Peer(&c);
    NetConnections[0].tcpAddress.ip = 0x0A000001u;
    NetConnections[1].tcpAddress.ip = 0x0A000002u;
    platform::SendTo(stranger, record.data(), record.size(), hostUdp);
    // A dropped record leaves nothing to wait for, so the host is serviced for a while before the
    // count is checked.
    for (int i = 0; i < 50; ++i) {
        ServiceUDP();
        platform::SleepMs(1);
    }
    EXPECT_EQ(stored.size(), 1u);
}

} // namespace
