// Feeds a TCP byte stream through the framing, the envelopes and both packet
// dispatchers, as a host or a guest. Every handler reads the whole packet it
// is given, so a packet that claims more than it holds is caught, and checks
// that it only sees what the catalogue allows.
//
// Input: byte 0 bit 0 host, bit 1 the sender has admin rights, bits 2..3 the
// sender's connection id; the rest is the stream.

#include "core/base/config.h"
#include "core/base/frame_timing.h"
#include "net/net_local.h"
#include "net/packets.h"
#include "net/transport.h"
#include "ui/messages.h"

#include <cstdlib>
#include <cstring>

namespace {
bool admin = false;
volatile uint8_t sink;

void Touch(const uint8_t* packet, int length) {
    for (int i = 0; i < length; ++i) sink = sink ^ packet[i];
}

void CheckedFrameHandler(const uint8_t* packet, int length, int) {
    if (FramePacketRules[packet[0]].size != length) std::abort();
    Touch(packet, length);
}

void ImmediateHandler(const uint8_t* packet, int length, int) {
    const ImmediatePacketRule& rule = ImmediatePacketRules[packet[0]];
    if (rule.size == 0 || length < rule.size) std::abort();
    if (rule.sizeRule == SizeRule::Chat && packet[packet[1] - 1] != 0) std::abort();
    Touch(packet, length);
}
} // namespace

int (*PlayerConnectionIndex)(int) = [](int id) { return id < 8 ? id % 4 : -1; };
bool (*ConnectionIsAdmin)(int) = [](int) { return admin; };
bool (*TrackChangeBusy)() = [] { return false; };
void RejectJoiner(int, int) {}
bool HostReceiveJoinerUDP(const platform::NetAddress&, const uint8_t*, int) {
    return false;
}
void CancelJoin() {}
uint32_t (*NetCurrentFrame)() = [] { return 1000u; };
uint32_t NetFrameOffset() {
    return 0;
}
bool (*NetLiveGame)() = [] { return true; };
bool (*ApplyPositionPacket)(const uint8_t*, uint32_t, int, int) = [](const uint8_t* record,
                                                                     uint32_t, int, int) {
    Touch(record, 68);
    return true;
};
int SessionConnectionId(int connection) {
    return connection;
}
int SessionConnectionIndex(int id) {
    return id < 4 ? id : -1;
}
void NetFrameReceived(int connection, const uint8_t* message, int length) {
    ApplyFramePackets(connection, message + 5, length - 5);
}
void ForwardToConnection(int, int, const uint8_t* inner, int length) {
    Touch(inner, length);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static bool ready = false;
    if (!ready) {
        for (auto& h : FramePacketHandlers) h = CheckedFrameHandler;
        for (auto& h : ImmediatePacketHandlers) h = ImmediateHandler;
        ready = true;
    }
    Transport = NetTransportState{};
    Transport.host = data[0] & 1;
    admin = (data[0] & 2) != 0;
    int id = (data[0] >> 2) & 3;
    for (int i = 0; i < 4; ++i) {
        NetConnections[i] = NetConnection{};
        NetConnections[i].id = static_cast<uint8_t>(i);
    }
    Transport.connectionCount = 4;
    NetConnection& c = NetConnections[id];
    c.sendEnabled = 1;
    ++data;
    --size;
    // The stream arrives in reads of at most the buffer's free space.
    while (size > 0 && c.socket == platform::kNoSocket && c.sendEnabled) {
        size_t room = static_cast<size_t>(kReceiveBufferSize - c.receiveCount);
        size_t n = size < room ? size : room;
        std::memcpy(c.receive + c.receiveCount, data, n);
        c.receiveCount += static_cast<int>(n);
        data += n;
        size -= n;
        if (!ParseFrames(c, HandleSessionMessage, id)) break;
        if (c.receiveCount == kReceiveBufferSize) break; // a full buffer waits
    }
    return 0;
}
