#pragma once
// A clean transport for each test: no network, an empty connection table, the
// session's links, the message lines captured, the game clock at 0, and
// loopback sockets on ports the system chooses. Sockets the test opened are
// closed at the end.

#include "core/base/config.h"
#include "core/base/frame_timing.h"
#include "net/net_local.h"
#include "net/packets.h"
#include "net/transport.h"
#include "platform/sockets.h"
#include "platform/time.h"
#include "support/message_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

class NetTest : public ::testing::Test {
protected:
    std::vector<platform::SocketHandle> clients;
    MessageCapture messages;

    void SetUp() override {
        InstallSessionLinks();
        Timing = FrameTiming{};
        Transport = NetTransportState{};
        for (NetConnection& c : NetConnections) InitNetConnection(c);
        std::strcpy(Config.gameIp, "127.0.0.1");
        std::strcpy(Config.gamePort, "0");
    }
    void TearDown() override {
        StopNetwork();
        CloseAllConnections();
        for (NetConnection& c : NetConnections) InitNetConnection(c);
        for (platform::SocketHandle s : clients) platform::CloseSocket(s);
        Transport = NetTransportState{};
        NetLinks = NetSessionLinks{};
    }

    bool HasMessage(const std::string& text) const { return messages.Count(text) > 0; }
    int CountMessages(const std::string& text) const { return messages.Count(text); }

    // Starts hosting on a port the system chooses; gives that port.
    uint16_t Host() {
        EXPECT_EQ(InitNetwork(true, nullptr), 1);
        platform::NetAddress a;
        EXPECT_TRUE(platform::LocalAddress(Transport.listenSocket, &a));
        return a.port;
    }
    platform::SocketHandle Connect(uint16_t port) {
        platform::SocketHandle s = platform::TcpConnect({0x7F000001u, port});
        EXPECT_NE(s, platform::kNoSocket);
        clients.push_back(s);
        return s;
    }
    // A connected pair: the far end for the test, the near end as connection
    // record count with the id.
    platform::SocketHandle AddConnection(int id) {
        platform::OpenStep step;
        platform::SocketHandle listener = platform::TcpListen({0x7F000001u, 0}, 1, &step);
        platform::NetAddress a;
        platform::LocalAddress(listener, &a);
        platform::SocketHandle far = Connect(a.port);
        platform::NetAddress peer;
        platform::SocketHandle near = platform::kNoSocket;
        for (int i = 0; i < 1000 && near == platform::kNoSocket; ++i) {
            near = platform::TcpAccept(listener, &peer);
            if (near == platform::kNoSocket) platform::SleepMs(1);
        }
        platform::CloseSocket(listener);
        NetConnection& c = NetConnections[Transport.connectionCount++];
        InitJoinerConnection(c, near, peer);
        c.id = static_cast<uint8_t>(id);
        c.sendEnabled = 1;
        return far;
    }
    // Runs the service until the condition holds, for at most two seconds.
    template <typename F> static bool ServiceUntil(F done, FrameHandler handler = nullptr) {
        for (int i = 0; i < 2000; ++i) {
            HostServiceTCP(nullptr, handler);
            if (done()) return true;
            platform::SleepMs(1);
        }
        return false;
    }
    static void SendAll(platform::SocketHandle s, const std::vector<uint8_t>& bytes) {
        ASSERT_EQ(platform::Send(s, bytes.data(), bytes.size()), int(bytes.size()));
    }
};
