// Feeds a TCP byte stream through the framing to the host's handler of a
// joiner's handshake packets, or to the joining guest's reader of the host's
// replies, in one of the states that read them. No socket is open, so every
// reply fails and is handled as a failed send.
//
// A joiner's session information carries the host's handicaps, which must
// come out within the garage's bounds.
//
// Input: byte 0 bit 0 the guest side, bits 1..2 and 4 the guest's state (11,
// 20, 23, 27, 16, 15, 19, 28), bit 3 a game password on the host; the rest is
// the stream.

#include "core/base/config.h"
#include "core/base/crc_tea.h"
#include "core/base/frame_timing.h"
#include "net/downloads.h"
#include "net/guest_join.h"
#include "net/handicap_table.h"
#include "net/handshake.h"
#include "net/net_local.h"
#include "net/session.h"
#include "net/session_join.h"
#include "net/transport.h"
#include "vehicle/car.h"

#include <cstdlib>
#include <cstring>

namespace {

void GuestFrame(int, int length, const uint8_t* data) {
    GuestJoinReceive(length, data);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static bool once = [] {
        InitCrcTable();
        InstallJoinHandlers();
        return true;
    }();
    (void)once;
    Transport = NetTransportState{};
    for (NetConnection& c : NetConnections) InitNetConnection(c);
    Timing.clock = 50000;
    std::strcpy(Config.gamePass, data[0] & 8 ? "pw" : "");
    NetConnection* c;
    FrameHandler handler;
    int source = 0;
    if (data[0] & 1) {
        static const int states[] = {11, 20, 23, 27, 16, 15, 19, 28};
        GuestJoin = GuestJoinRecord{};
        GuestJoin.state = states[((data[0] >> 1) & 3) | ((data[0] >> 2) & 4)];
        Transport.host = 0;
        Transport.connectionCount = 1;
        c = &NetConnections[0];
        handler = GuestFrame;
    } else {
        Transport.joinerCount = 1;
        c = &Joiner(0);
        c->joinerState = 1;
        handler = HandleHandshakePacket;
    }
    size_t at = 1;
    while (at < size) {
        size_t n = size - at;
        int space = kReceiveBufferSize - c->receiveCount;
        if (int(n) > space) n = size_t(space);
        if (n == 0) break;
        std::memcpy(c->receive + c->receiveCount, data + at, n);
        c->receiveCount += int(n);
        at += n;
        if (!ParseFrames(*c, handler, source)) break;
    }
    // The host's handicaps a joiner took stay within the garage's own.
    for (const auto& row : HostMinimumHandicaps)
        if (row[0] > kHandicapMaxMass || row[1] > kHandicapMaxRestriction) std::abort();
    ClearHandicapTable();
    GuestJoin = GuestJoinRecord{};
    ResetDownloadSession(); // the host kind and skin flags a guest took
    Session.online = false;
    return 0;
}
