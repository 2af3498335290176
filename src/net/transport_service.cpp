// Opening and closing the network game, and the per-frame service of the TCP
// connections, the joiners and the UDP socket.
//
// Position datagrams: one to three 68-byte records; the first two bytes of a
// record are its net frame tag (the low 16 bits), byte 2 its player id. A
// guest's 4-byte datagram confirms its UDP link; an empty one keeps it alive.

#include "core/base/config.h"
#include "core/base/frame_timing.h"
#include "core/base/log.h"
#include "core/base/message_colours.h"
#include "core/base/packet.h"
#include "core/base/ui_hooks.h"
#include "net/downloads.h"
#include "net/master_link.h"
#include "net/net_local.h"
#include "net/positions.h"
#include "net/transport.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

using platform::NetAddress;
using platform::SocketHandle;

namespace {

constexpr int kPositionRecord = 68;

// Shown in the dialog when there is one, else logged (no graphics).
void ShowSetupError(Screen* dialog, const char* text) {
    if (dialog)
        UiShowMessage(dialog, text);
    else
        LogLine(text);
}

void ShowSetupPair(Screen* dialog, const char* prefix, const char* text) {
    char line[96];
    std::snprintf(line, sizeof line, "%s %s", prefix, text);
    ShowSetupError(dialog, line);
}

// The ip stays 0 unless Config.gameIp begins with a digit, so a name or a blank setting leaves
// just the port filled in.
NetAddress GameAddress() {
    NetAddress a{0, static_cast<uint16_t>(GamePortNumber())};
    if (IsGameIpSet()) platform::ParseIPv4(Config.gameIp, &a.ip);
    return a;
}

uint32_t Now() {
    return Timing.clock;
}

} // namespace

// Any step other than Create and Bind is worded as a listen failure.
const char* OpenStepText(platform::OpenStep step) {
    switch (step) {
    case platform::OpenStep::Create:
        return "could not create socket";
    case platform::OpenStep::Bind:
        return "bind failed";
    default:
        return "listen failed";
    }
}

bool IsGameIpSet() {
    return std::isdigit(static_cast<unsigned char>(Config.gameIp[0])) != 0;
}

int ParsePort(const char* text) {
    return std::atoi(text);
}

int GamePortNumber() {
    return ParsePort(Config.gamePort);
}

// Leaves both sockets open or neither. On failure both handles end as kNoSocket, the value the
// per-frame services test before they poll.
int OpenHostSockets(Screen* dialog) {
    platform::OpenStep step;
    NetAddress address = GameAddress();
    Transport.listenSocket = platform::TcpListen(address, 5, &step);
    if (Transport.listenSocket == platform::kNoSocket) {
        ShowSetupPair(dialog, "TCP Socket :", OpenStepText(step));
        Transport.udpSocket = platform::kNoSocket;
        return 0;
    }
    Transport.udpSocket = platform::UdpOpen(address, &step);
    if (Transport.udpSocket == platform::kNoSocket) {
        ShowSetupPair(dialog, "UDP Socket :", OpenStepText(step));
        // The listener is already open when the UDP socket fails, so it is closed here to keep the
        // both-or-neither rule.
        platform::CloseSocket(Transport.listenSocket);
        Transport.listenSocket = platform::kNoSocket;
        return 0;
    }
    // A refused buffer size is reported but does not fail the setup; the socket is still used.
    if (!platform::SetSendBuffer(Transport.udpSocket, 12288))
        UiMessage("UDP Socket : could not set send buffer", ColourError);
    return 1;
}

// Returns 1 at once when the network is already up, whatever hosting says. A guest gets no socket
// here: its UDP socket comes from UDPConnect.
int InitNetwork(bool hosting, Screen* dialog) {
    if (Transport.initialised) return 1;
    if (!WinsockAcquire(UserNetGame)) {
        ShowSetupError(dialog, "Init : WSAStartup failed");
        return 0;
    }
    {
        // The inner block ends the lock before any socket is opened or any dialog is shown.
        std::lock_guard<std::mutex> lock(NetLock);
        for (NetConnection& c : NetConnections) InitNetConnection(c);
        Transport.connectionCount = 0;
        Transport.joinerCount = 0;
        Transport.guestConnecting = 0;
    }
    Timing.seed = NextSeed(Timing.seed);
    Transport.verdictCounter = static_cast<uint32_t>(Timing.seed);
    Transport.relayCount = 0;
    if (!hosting) {
        // Transport.host is cleared for a guest but not set for a host, who relies on the 1 that
        // StopNetwork puts back.
        Transport.host = 0;
    } else if (!OpenHostSockets(dialog)) {
        if (!dialog) LogLine("error");
        return 0;
    }
    Transport.guestUdpLastSend = 0;
    Transport.guestUdpConfirmed = false;
    Transport.initialised = true;
    return 1;
}

// Gives the guest a UDP socket tied to the host's address, which is why SendUDPToHost can send
// without naming a destination.
int UDPConnect(const char* hostAddress, const char* portText) {
    NetAddress peer{0, static_cast<uint16_t>(ParsePort(portText))};
    // Preset to something other than Create so that an address ParseIPv4 rejects, where no socket
    // call is made, is reported as "connect failed".
    platform::OpenStep step = platform::OpenStep::Bind;
    SocketHandle s = platform::kNoSocket;
    if (platform::ParseIPv4(hostAddress, &peer.ip)) s = platform::UdpConnect(peer, &step);
    if (s == platform::kNoSocket) {
        UiMessage(step == platform::OpenStep::Create ? "UDPConnect : could not create socket"
                                                     : "UDPConnect : connect failed",
                  ColourError);
        return 0;
    }
    Transport.udpSocket = s;
    return 1;
}

// The master link and the download session are reset even when the network was never started; the
// rest runs only after a successful InitNetwork, which keeps the WinsockRelease paired with its
// WinsockAcquire.
void StopNetwork() {
    MasterLinkReset();
    ResetDownloadSession();
    if (!Transport.initialised) return;
    platform::CloseSocket(Transport.listenSocket);
    platform::CloseSocket(Transport.udpSocket);
    Transport.listenSocket = platform::kNoSocket;
    Transport.udpSocket = platform::kNoSocket;
    CloseAllConnections();
    Transport.host = 1;
    Transport.guestConnecting = 0;
    Transport.initialised = false;
    WinsockRelease(UserNetGame);
}

namespace {

void AcceptJoiner() {
    NetAddress peer;
    SocketHandle s = platform::TcpAccept(Transport.listenSocket, &peer);
    if (s == platform::kNoSocket) {
        UiMessage("Accept failed", ColourError);
        return;
    }
    std::lock_guard<std::mutex> lock(NetLock);
    // Joiners and established connections share one limit. The socket has been accepted by now, so
    // turning the guest away means closing it here, or the handle would leak.
    if (Transport.joinerCount + Transport.connectionCount >= kMaxJoinersAndConnections) {
        UiMessage("Too many clients", ColourError);
        platform::CloseSocket(s);
        return;
    }
    NetConnection& j = Joiner(Transport.joinerCount);
    InitJoinerConnection(j, s, peer);
    j.joinerState = 1;
    // JoinerTimedOut measures from this stamp; without it a new joiner could be dropped on its
    // first quiet frame.
    j.lastActivity = Now();
    ++Transport.joinerCount;
}

// A failed connection is closed and marked but keeps its slot, so indexes stay stable during the
// loop; later frames skip it by its missing socket.
void ServiceConnections(FrameHandler handler) {
    for (int i = 0; i < Transport.connectionCount; ++i) {
        NetConnection& c = NetConnections[i];
        if (c.socket == platform::kNoSocket) continue;
        unsigned events;
        bool ok = platform::PollSocket(c.socket, &events) && !(events & platform::EventClose);
        if (ok && (events & platform::EventRead)) ok = ReadConnection(c, handler, c.id);
        // The packet handler may itself have closed the connection during the read. The socket
        // test then avoids a second close and leaves error as it was.
        if (!ok && c.socket != platform::kNoSocket) {
            CloseConnection(c, false);
            c.error = 1;
        }
    }
}

// A joiner's time-out; true when it was dropped.
bool JoinerTimedOut(int j) {
    NetConnection& c = Joiner(j);
    // Unsigned subtraction stays right when the clock wraps: now 5 and last activity 0xFFFFFFFB
    // give an idle time of 10.
    uint32_t idle = Now() - c.lastActivity;
    switch (c.joinerState) {
    case 0:
    case 1:
        if (idle <= 6000) return false;
        if (c.joinerState == 1 && c.waitingForUdp) {
            UiMessage("Did not receive UDP packet from new guest", ColourError);
            RejectJoiner(j, 57);
            // A rejected joiner may still have its socket open, so the result comes from the
            // socket itself and not from the fact that the time ran out.
            return c.socket == platform::kNoSocket;
        }
        UiMessage(c.joinerState == 0 ? "Connecting guest timed out" : "New guest timed out",
                  ColourError);
        break;
    // State 2 has the shortest limit and is dropped without a message.
    case 2:
        if (idle <= 2000) return false;
        break;
    default:
        if (idle <= 12000) return false;
        break;
    }
    DropConnection(c);
    return true;
}

// Time-outs are checked only when a poll succeeds with nothing to read. Dropping a joiner closes
// its socket, and the check at the end of the pass then removes the slot.
void ServiceJoiners() {
    for (int j = 0; j < Transport.joinerCount;) {
        NetConnection& c = Joiner(j);
        if (c.socket != platform::kNoSocket) {
            unsigned events;
            bool ok = platform::PollSocket(c.socket, &events) && !(events & platform::EventClose);
            if (ok && (events & platform::EventRead)) {
                if (!ReadConnection(c, JoinerFrameHandler, j)) DropConnection(Joiner(j));
            } else if (ok) {
                JoinerTimedOut(j);
            } else {
                DropConnection(c);
            }
        }
        // The count is tested again because handling a frame may have shortened the joiner list
        // since the loop condition was checked.
        if (j < Transport.joinerCount && Joiner(j).socket == platform::kNoSocket) {
            std::lock_guard<std::mutex> lock(NetLock);
            RemoveJoiner(j);
            continue; // the next joiner moved into j
        }
        ++j;
    }
}

} // namespace

// Works in a fixed order: new joiner, connections, joiners, then the join time-out. A guest
// accepted in this call is therefore already polled by ServiceJoiners in the same call.
void HostServiceTCP(Screen* dialog, FrameHandler packetHandler) {
    if (Transport.listenSocket != platform::kNoSocket) {
        unsigned events;
        if (!platform::PollSocket(Transport.listenSocket, &events)) {
            if (dialog)
                UiShowMessage(dialog, "WSAEnumNetworkEvents failed");
            else
                UiMessage("WSAEnumNetworkEvents failed", ColourError);
            // A failed poll of the listener ends the whole network game, and the return keeps the
            // steps below from running on closed connections.
            StopNetwork();
            return;
        }
        if (events & platform::EventRead) AcceptJoiner();
    }
    ServiceConnections(packetHandler);
    ServiceJoiners();
    // The guest still being brought in is taken to be the last connection. The count test guards
    // the index, which would be -1 with no connections.
    if ((Transport.guestConnecting == 2 || Transport.guestConnecting == 3) &&
        Transport.connectionCount > 0 &&
        Now() - NetConnections[Transport.connectionCount - 1].lastActivity > 12000)
        CancelJoin();
}

// The tag serves only to label the error message. A bad connection index and a failed send both
// give 0, so callers never see a negative count.
int UDPSend(int connection, int tag, const uint8_t* data, int length) {
    if (connection < 0 || connection >= Transport.connectionCount) return 0;
    int sent = platform::SendTo(Transport.udpSocket, data, static_cast<size_t>(length),
                                NetConnections[connection].udpAddress);
    if (sent <= 0 && Transport.showInfoMessages) {
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "UDP ERROR (%d) :", tag);
        // Switched off while the error is reported, so a UDPSend that fails during the report does
        // not enter this branch again.
        Transport.showInfoMessages = false;
        CheckSocketError(sent, nullptr, true, prefix);
        Transport.showInfoMessages = true;
    }
    return sent > 0 ? sent : 0;
}

int SendUDPToHost(const uint8_t* data, int length) {
    // Stamped before the send and whatever its outcome, so a failed send also puts off the next
    // keep-alive in ServiceUDP.
    Transport.guestUdpLastSend = Now();
    int sent = platform::Send(Transport.udpSocket, data, static_cast<size_t>(length));
    return sent > 0 ? sent : 0;
}

namespace {

// The full frame number of a 16-bit tag near the current frame, or false when
// the record is maxAge frames old or older.
bool FrameOfTag(const uint8_t* record, int maxAge, uint32_t* frame) {
    uint32_t current = NetCurrentFrame();
    uint16_t tag = ReadPositionHead(record, kPositionRecord).frameTag;
    // The signed 16-bit difference survives the tag's wrap: current frame 65541 has low bits 5, so
    // tag 65534 gives age 7 and full frame 65534, before the offset is taken off. A tag ahead of
    // the current frame gives a negative age and passes the maxAge test.
    int16_t age = static_cast<int16_t>(static_cast<uint16_t>(current) - tag);
    if (age >= maxAge) return false;
    *frame = current - static_cast<uint32_t>(static_cast<int32_t>(age)) - NetFrameOffset();
    return true;
}

void GuestReceiveUDP() {
    uint8_t data[256];
    int n = platform::Receive(Transport.udpSocket, data, sizeof data);
    // The length alone marks the confirmation; the four bytes are not examined. It cannot be
    // mistaken for positions, whose shortest datagram is 68 bytes.
    if (n == 4) {
        Transport.guestUdpConfirmed = true;
        return;
    }
    if (n > 0) GuestReceivePositions(data, n);
}

// The guest connection a datagram came from; a guest whose port changed
// behind a router is found by its address and the record's player.
int FindUdpSender(const NetAddress& from, const uint8_t* record) {
    // Set when some guest has the same IP but another port. Without such a guest the record is not
    // consulted and the sender stays unknown.
    bool addressKnown = false;
    for (int i = 0; i < Transport.connectionCount; ++i) {
        if (NetConnections[i].udpAddress == from) return i;
        if (NetConnections[i].tcpAddress.ip == from.ip) addressKnown = true;
    }
    if (addressKnown) {
        int owner = PlayerConnectionIndex(ReadPositionHead(record, kPositionRecord).playerId);
        int ownerId = owner >= 0 ? SessionConnectionId(owner) : -1;
        for (int i = 0; i < Transport.connectionCount; ++i) {
            NetConnection& c = NetConnections[i];
            // Guests behind one router share an IP, so the id of the connection that owns the
            // player picks the right one.
            if (c.tcpAddress.ip == from.ip && c.id == ownerId) {
                UiNetworkDebugF(ColourInfo, "Found guest for packet with unknown ephemeral port");
                // Storing the new port lets the next datagram match in the first loop and sends
                // UDPSend's replies to the right place.
                c.udpAddress = from;
                return i;
            }
        }
    }
    UiNetworkDebugF(ColourInfo, "No guest found for packet with unknown ephemeral port");
    return -1;
}

// Holds one record per player: a later accepted record overwrites the earlier one in its slot, so
// a relay carries the latest to arrive.
void QueueRelay(int from, uint32_t frame, const uint8_t* record) {
    uint8_t player = ReadPositionHead(record, kPositionRecord).playerId;
    int slot = 0;
    while (slot < Transport.relayCount &&
           ReadPositionHead(Transport.relay[slot].record, kPositionRecord).playerId != player)
        ++slot;
    if (slot == Transport.relayCount) {
        // With three other players queued, a fourth player's record is dropped. ServiceUDP avoids
        // this by relaying as soon as the queue reaches three.
        if (Transport.relayCount == 3) return;
        ++Transport.relayCount;
    }
    RelayEntry& e = Transport.relay[slot];
    e.frame = frame;
    e.fromConnection = static_cast<uint8_t>(from);
    std::memcpy(e.record, record, kPositionRecord);
}

void HostReceiveUDP() {
    uint8_t data[256];
    NetAddress from;
    int n = platform::ReceiveFrom(Transport.udpSocket, data, sizeof data, &from);
    if (n < 0) return;
    // Joiners come first, before the length and live-game tests, because their datagrams need not
    // be position records and may arrive when no game is live.
    if (HostReceiveJoinerUDP(from, data, n)) return;
    if (n != kPositionRecord || !NetLiveGame()) return;
    int sender = FindUdpSender(from, data);
    uint32_t frame;
    if (sender < 0 || !FrameOfTag(data, 50, &frame)) return;
    // Only a record that ApplyPositionPacket accepts is passed on, so refused positions do not
    // reach the other guests.
    if (ApplyPositionPacket(data, frame, 0, NetConnections[sender].id))
        QueueRelay(sender, frame, data);
}

} // namespace

void GuestReceivePositions(const uint8_t* data, int length, bool tcp) {
    if (!NetLiveGame()) return;
    // Any other length gives a count of 0, and the loop then drops the whole datagram.
    int count = length == 68 ? 1 : length == 136 ? 2 : length == 204 ? 3 : 0;
    PacketReader in(data, size_t(count * kPositionRecord));
    for (int k = 0; k < count; ++k) {
        const uint8_t* record = in.Here();
        in.Skip(kPositionRecord);
        uint32_t frame;
        if (!FrameOfTag(record, 100, &frame)) continue;
        // Adding the offset back undoes the subtraction in FrameOfTag. At current frame 500 a
        // record tagged 503 is skipped over TCP but applied over UDP.
        if (tcp && frame + NetFrameOffset() > NetCurrentFrame()) continue; // from ahead
        ApplyPositionPacket(record, frame, tcp ? 1 : 0, -1);
    }
}

// Sends each guest the queued records that did not come from it. With records from connections 0,
// 1 and 1, guest 0 gets 136 bytes, guest 1 gets 68 and guest 2 gets 204, all lengths that
// GuestReceivePositions takes.
void RelayPositions() {
    for (int i = 0; i < GuestCount(); ++i) {
        uint8_t buffer[3 * kPositionRecord];
        PacketWriter out(buffer);
        for (int k = 0; k < Transport.relayCount; ++k)
            if (Transport.relay[k].fromConnection != i)
                out.Bytes(Transport.relay[k].record, kPositionRecord);
        int length = int(out.Length());
        if (length == 0) continue;
        if (NetConnections[i].positionsOverTcp)
            SendPositionsTCP(i, buffer, length);
        else
            UDPSend(i, i, buffer, length);
    }
    Transport.relayCount = 0;
}

// A guest drains its socket; a host stops after one full relay and leaves further datagrams for
// the next call. The host's queue is empty on return, so the connection indexes stored in it are
// not carried over to a later frame.
void ServiceUDP() {
    if (Transport.udpSocket != platform::kNoSocket) {
        unsigned events;
        while (platform::PollSocket(Transport.udpSocket, &events) &&
               (events & platform::EventRead)) {
            if (!Transport.host) {
                GuestReceiveUDP();
                continue;
            }
            HostReceiveUDP();
            if (Transport.relayCount == 3) {
                RelayPositions();
                break;
            }
        }
        // Sends a batch of one or two records left when the socket ran dry before the queue
        // filled.
        if (Transport.host && Transport.relayCount > 0) RelayPositions();
    }
    // Any send to the host restarts the 2000 count, so the empty datagram goes out only on a
    // confirmed link that has been quiet.
    if (!Transport.host && Transport.guestUdpConfirmed && Now() - Transport.guestUdpLastSend > 2000)
        SendUDPToHost(nullptr, 0);
}
