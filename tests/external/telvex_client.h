#pragma once
// A small control client as an outside program writes one: it connects to
// the simulator's control port over TCP on 127.0.0.1 (or speaks UDP from a
// port of its own), builds the packets byte by byte from the protocol's
// layouts and cuts what comes back into packets by their size bytes. The
// server runs on the test's own thread, so every wait polls it in between.

#include "platform/sockets.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

using Packet = std::vector<uint8_t>;

// A packet of the given size and type with its request id and fourth byte;
// the rest is zero.
Packet MakePacket(int size, int type, int reqI = 0, int byte3 = 0);
// The init packet: flags, UDP port, interval (ms), prefix, password, name.
struct InitFields {
    int reqI = 0;
    uint16_t udpPort = 0;
    uint16_t flags = 0;
    char prefix = 0;
    uint16_t intervalMs = 0;
    std::string password;
    std::string name = "Tester";

    InitFields& ReqI(int v) { return reqI = v, *this; }
    InitFields& UdpPort(int v) { return udpPort = uint16_t(v), *this; }
    InitFields& Flags(int v) { return flags = uint16_t(v), *this; }
    InitFields& Prefix(char v) { return prefix = v, *this; }
    InitFields& IntervalMs(int v) { return intervalMs = uint16_t(v), *this; }
    InitFields& Password(const std::string& v) { return password = v, *this; }
    InitFields& Name(const std::string& v) { return name = v, *this; }
};
Packet MakeInit(const InitFields& f);
// A text packet (VX_MST 68, VX_MSX 100): the text at byte 4 in a field of
// size - 4 bytes.
Packet MakeText(int type, int size, const std::string& text);

uint16_t U16At(const Packet& p, size_t at);
uint32_t U32At(const Packet& p, size_t at);
int32_t S32At(const Packet& p, size_t at);
float F32At(const Packet& p, size_t at);
std::string TextAt(const Packet& p, size_t at, size_t width);

class TelvexClient {
public:
    ~TelvexClient();
    // The server's poll; every wait calls it between reads.
    static std::function<void()> poll;

    bool ConnectTcp(int port);
    // A UDP socket on a port of its own, talking to the server's port.
    bool OpenUdp(int serverPort);
    int UdpPort() const { return udpPort_; }
    void Send(const Packet& p);
    void SendBytes(const uint8_t* data, size_t size);
    // The next packet, polling the server until one comes (null after a
    // bounded number of polls, or when the server closed the connection).
    bool Next(Packet* out, int polls = 200);
    // The next packet of that type, skipping others.
    bool NextOfType(int type, Packet* out, int polls = 200);
    // True once the server closed the TCP connection.
    bool ClosedByServer(int polls = 200);
    // Everything that has come, without waiting beyond the polls given.
    std::vector<Packet> Drain(int polls = 20);
    void Close();

private:
    bool ReadSome();
    platform::SocketHandle tcp_ = platform::kNoSocket;
    platform::SocketHandle udp_ = platform::kNoSocket;
    int udpPort_ = 0, serverPort_ = 0;
    bool closed_ = false;
    std::vector<uint8_t> stream_;
    std::deque<Packet> packets_;
};

// A UDP socket that takes the telemetry datagrams.
class DatagramSink {
public:
    DatagramSink();
    ~DatagramSink();
    int Port() const { return port_; }
    std::vector<Packet> Drain();

private:
    platform::SocketHandle socket_ = platform::kNoSocket;
    int port_ = 0;
};
