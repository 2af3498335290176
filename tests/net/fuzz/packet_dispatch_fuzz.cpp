// Feeds a TCP byte stream through the framing, the envelopes and both packet
// dispatchers, as a host or a guest. Every handler reads the whole packet it
// is given, so a packet that claims more than it holds is caught, and checks
// that it only sees what the catalogue allows.
//
// Input: byte 0 bit 0 host, bit 1 the sender has admin rights, bits 2..3 the
// sender's connection id; the rest is the stream.
//
// The harness runs against the whole program: it fills the seams that stand
// for the player list and the position store, and sets up an online session
// of four connections whose frames it steps after the stream.

#include "core/base/config.h"
#include "core/base/frame_timing.h"
#include "core/base/host_rules.h"
#include "net/handicap_table.h"
#include "net/host_commands.h"
#include "net/host_rules_packets.h"
#include "net/join_in_progress.h"
#include "net/net_local.h"
#include "net/packets.h"
#include "net/session.h"
#include "net/session_chat.h"
#include "net/session_skins.h"
#include "net/session_votes.h"
#include "net/setup_exchange.h"
#include "net/transport.h"
#include "vehicle/car.h"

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

// The host passes a guest's distance report on to the master as a typed
// report of 8 bytes of data.
void DistanceHandler(const uint8_t* packet, int length, int connection) {
    ImmediateHandler(packet, length, connection);
    MasterReportDistance(Session, connection, packet, length);
}

// The chat, text message, vote and skin handlers run for real: they read only
// what the catalogue let through and send nothing (the session has no link).
template <void (*Apply)(NetSession&, int, const uint8_t*, int)>
void RealHandler(const uint8_t* packet, int length, int connection) {
    ImmediateHandler(packet, length, connection);
    Apply(Session, connection, packet, length);
}

// The rules a packet sets stay within the car table and the known flags.
void CheckRules() {
    if ((HostRules.allowedCars & ~AllCarsMask) || (HostRules.flags & ~HostFlagsMask)) std::abort();
}

// A table never holds more than a driver may choose in the garage.
void CheckHandicaps() {
    for (const auto& row : HostMinimumHandicaps)
        if (row[0] > kHandicapMaxMass || row[1] > kHandicapMaxRestriction) std::abort();
}

// The frames' packets go through the catalogue to the handlers as the
// program's session applies them, so the real handlers installed above run.
void ApplySessionPacket(NetSession&, int connection, const uint8_t* packet, int length) {
    HandleGamePacket(connection, packet, length);
}

void InstallSeams() {
    NetLinks.playerConnection = [](int id) { return id < 8 ? id % 4 : -1; };
    NetLinks.connectionIsAdmin = [](int) { return admin; };
    NetLinks.trackChangeBusy = [] { return false; };
    NetLinks.currentFrame = [] { return 1000u; };
    NetLinks.liveGame = [] { return true; };
    NetLinks.applyPosition = [](const uint8_t* record, uint32_t, int, int) {
        Touch(record, 68);
        return true;
    };
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static bool ready = false;
    if (!ready) {
        for (auto& h : FramePacketHandlers) h = CheckedFrameHandler;
        for (auto& h : ImmediatePacketHandlers) h = ImmediateHandler;
        ImmediatePacketHandlers[ImmediateDistance] = DistanceHandler;
        ImmediatePacketHandlers[ImmediateChat] = RealHandler<ApplyChatPacket>;
        ImmediatePacketHandlers[ImmediateTextMessage] = RealHandler<ApplyTextMessagePacket>;
        ImmediatePacketHandlers[ImmediateVote] = RealHandler<ApplyVotePacket>;
        ImmediatePacketHandlers[ImmediateVoteState] = RealHandler<ApplyVoteStatePacket>;
        // The host's own handler of an admin's kick or ban.
        InstallHostAdminHandlers();
        // The skin requests and download flags, as the program handles them
        // (no race here: a guest queues nothing without graphics).
        InstallSessionSkinHandlers();
        // The setup sent packet's own handler, after the catalogue's check.
        InstallSetupExchangeHandlers();
        static GamePacketHandler setupSent = FramePacketHandlers[FrameSetupSent];
        FramePacketHandlers[FrameSetupSent] = [](const uint8_t* p, int n, int c) {
            CheckedFrameHandler(p, n, c);
            setupSent(p, n, c);
        };
        // The host's allowed cars and rules flags, after the catalogue's check.
        InstallHostRulesHandlers();
        static GamePacketHandler allowedCars = FramePacketHandlers[FrameAllowedCars];
        static GamePacketHandler hostFlags = FramePacketHandlers[FrameHostFlags];
        FramePacketHandlers[FrameAllowedCars] = [](const uint8_t* p, int n, int c) {
            CheckedFrameHandler(p, n, c);
            allowedCars(p, n, c);
            CheckRules();
        };
        FramePacketHandlers[FrameHostFlags] = [](const uint8_t* p, int n, int c) {
            CheckedFrameHandler(p, n, c);
            hostFlags(p, n, c);
            CheckRules();
        };
        // The host's handicap table, after the catalogue's check.
        InstallHandicapHandlers();
        static GamePacketHandler handicaps = FramePacketHandlers[FrameHandicapTable];
        FramePacketHandlers[FrameHandicapTable] = [](const uint8_t* p, int n, int c) {
            CheckedFrameHandler(p, n, c);
            handicaps(p, n, c);
            CheckHandicaps();
        };
        // The race-under-way handlers: the action votes of a new guest and a
        // joined guest's start seed request.
        InstallJoinInProgressHandlers();
        MasterLink.open = [] { return true; };
        MasterLink.send = [](const uint8_t* report, int length) {
            if (length != 13 || std::memcmp(report, "QMD", 4) != 0) std::abort();
            Touch(report, length);
        };
        InstallSeams();
        Session.link = nullptr;
        Session.apply = ApplySessionPacket;
        ready = true;
    }
    Transport = NetTransportState{};
    Transport.host = data[0] & 1;
    admin = (data[0] & 2) != 0;
    int id = (data[0] >> 2) & 3;
    // The own connection is never the sender, except a host hearing itself.
    int own = Transport.host ? 0 : id == 1 ? 2 : 1;
    NetSessionClear(Session, 4, own, 0);
    ClearVoteState(Session);
    SetSessionOnline(Session, Transport.host, 0);
    // Forwarded messages go to records without a socket: they wait in the
    // records' emergency stores, freed here.
    for (int i = 0; i < 4; ++i) {
        InitNetConnection(NetConnections[i]);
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
    // Apply what the frames brought, a bounded number of net frames.
    for (int step = 0; step < 1024; ++step) {
        bool pending = false;
        for (int k = 0; k < Session.connectionCount; ++k)
            if (k != own && Session.conns[k].framesReceived > Session.netFrame) pending = true;
        if (!pending) break;
        StepNetFrame(Session);
    }
    return 0;
}
