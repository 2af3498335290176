// The control server: one TCP listening socket and one UDP socket on the
// configured port, eight client slots, their admission, time-outs and
// keep-alives, the cutting of the TCP stream into packets, the checks every
// packet passes before a handler sees it, and the sending rules. Polled once
// per frame by the entry screen; it never waits on a socket.

#include "external/telvex_local.h"

#include "external/telvex_buttons.h"

#include "core/base/config.h"
#include "core/base/frame_timing.h"
#include "core/base/log.h"
#include "core/base/message_colours.h"
#include "core/base/packet.h"
#include "core/base/packet_types.h"
#include "core/base/text.h"
#include "core/base/ui_hooks.h"
#include "net/net.h"
#include "net/session.h"
#include "net/transport.h"
#include "race/race_record.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// requester names the one slot a send goes to and is -1 for a broadcast. Whoever sets it or
// sendToOne has to put both back afterwards, otherwise the next broadcast would go to one client
// or be refused by TelvexSend.
TelvexServerState Telvex;

namespace {

using platform::NetAddress;

void Line(const char* prefix, const char* text, int colour) {
    TelvexQuiet quiet;
    char line[160];
    std::snprintf(line, sizeof line, "%s %s", prefix, text);
    UiMessage(line, colour);
}

void CloseWith(int slot, const char* prefix, bool withName, const char* text = nullptr) {
    // The slot is closed before the line is printed, and closing wipes its name. The message
    // therefore uses lastClosedName, which TelvexCloseSlot fills just before the wipe.
    TelvexCloseSlot(slot);
    Line(prefix, withName ? Telvex.lastClosedName : text, ColourWarning);
}

// The server's address: the game IP when one is set and an admin password
// guards the clients; otherwise this computer alone.
NetAddress ServerAddress() {
    NetAddress a;
    a.ip = 0x7F000001;
    a.port = uint16_t(ParsePort(Telvex.portText));
    // Both a game IP and an admin password are needed to listen on the game IP. The parser is
    // handed a.ip itself, so a text it refuses is followed by setting the local address again.
    if (IsGameIpSet() && Config.gameAdmin[0] && !platform::ParseIPv4(Config.gameIp, &a.ip))
        a.ip = 0x7F000001;
    return a;
}

// Gives back the WinsockAcquire made in TelvexOpen, so it must run once for each acquire: on a
// failed open, or from TelvexShutdown while the server is open. Either socket may still be
// kNoSocket when the open failed half way.
void CloseSockets() {
    platform::CloseSocket(Telvex.listenSocket);
    platform::CloseSocket(Telvex.udpSocket);
    Telvex.listenSocket = Telvex.udpSocket = platform::kNoSocket;
    WinsockRelease(UserTelvex);
}

bool SameAddress(const NetAddress& a, const NetAddress& b) {
    return a.ip == b.ip && a.port == b.port;
}

// The slot of a datagram: the UDP client with its source address, else the
// first free slot; -1 when none.
int DatagramSlot(const NetAddress& from) {
    // The whole table is searched for a known address before a free slot is considered. With slot
    // 0 free and the sender in slot 3, a single combined pass would take the old client for a new
    // one. Returning a free slot does not claim it; only an accepted VXI in TelvexDispatch changes
    // its state.
    for (int i = 0; i < kTelvexSlots; ++i)
        if (Telvex.slots[i].state == SlotUdp && SameAddress(Telvex.slots[i].address, from))
            return i;
    for (int i = 0; i < kTelvexSlots; ++i)
        if (Telvex.slots[i].state == SlotFree) return i;
    return -1;
}

void ReadDatagrams() {
    // Reads datagrams until no read event is left or a receive fails, so several packets can be
    // handled in one poll. An empty datagram is skipped without ending the loop, and one that
    // finds no slot is dropped with a message.
    for (;;) {
        unsigned events = 0;
        if (!platform::PollSocket(Telvex.udpSocket, &events)) {
            TelvexMessage("Telvex - UDP :", "WSAEnumNetworkEvents failed");
            TelvexShutdown();
            return;
        }
        if (!(events & platform::EventRead)) return;
        uint8_t data[kTelvexDatagramSize];
        NetAddress from;
        int n = platform::ReceiveFrom(Telvex.udpSocket, data, sizeof data, &from);
        if (n < 0) return;
        if (n == 0) continue;
        int slot = DatagramSlot(from);
        if (slot < 0) {
            TelvexMessage("Telvex - UDP :", "no slots available");
            continue;
        }
        TelvexDispatch(slot, n, data, &from);
        // A handler may shut the server down, which closes the UDP socket this loop is polling.
        if (!Telvex.open) return;
    }
}

// One waiting connection a poll.
void AcceptConnection() {
    unsigned events = 0;
    if (!platform::PollSocket(Telvex.listenSocket, &events)) {
        TelvexMessage("Telvex - TCP :", "WSAEnumNetworkEvents failed");
        TelvexShutdown();
        return;
    }
    if (!(events & platform::EventRead)) return;
    NetAddress peer;
    platform::SocketHandle socket = platform::TcpAccept(Telvex.listenSocket, &peer);
    if (socket == platform::kNoSocket) {
        TelvexMessage("Telvex - TCP :", "accept failed");
        return;
    }
    // The connection takes the first free slot but only as SlotTcpWaiting. It becomes ready when
    // its VXI arrives, and lastReceive starts the clock that ServiceSlot holds against
    // kTelvexInitWaitMs.
    for (TelvexSlot& s : Telvex.slots) {
        if (s.state != SlotFree) continue;
        if (!platform::SetNoDelay(socket))
            TelvexMessage("Telvex - TCP :", "could not set TCP_NODELAY");
        s.socket = socket;
        s.address = peer;
        s.state = SlotTcpWaiting;
        s.lastReceive = Telvex.pollTime;
        return;
    }
    // With every slot taken the connection has already been accepted, so it is closed here; no
    // slot owns the socket and nothing else would close it.
    TelvexMessage("Telvex - TCP :", "no slots available");
    platform::CloseSocket(socket);
}

// Cuts the held bytes into packets; false on a size byte of 0.
bool CutPackets(int slot) {
    TelvexSlot& s = Telvex.slots[slot];
    int at = 0;
    bool good = true;
    while (at < s.receiveCount) {
        // The first byte of a packet is its whole length in bytes. With 7 bytes held, a 4-byte
        // packet and the first 3 bytes of an 8-byte one, the first is dispatched, 8 is more than
        // the 3 left, and those 3 move to the front to wait for the rest.
        int size = s.receive[at];
        if (size == 0) {
            good = false;
            break;
        }
        if (size > s.receiveCount - at) break;
        // The packet is copied out because a handler can close the slot, which resets the receive
        // buffer while the handler still holds its pointer. A size byte is at most 255, so 256
        // bytes are enough.
        uint8_t packet[256];
        std::memcpy(packet, s.receive + at, size_t(size));
        at += size;
        TelvexDispatch(slot, size, packet, nullptr);
        // A closed slot has been reset, so receiveCount no longer matches at and must not be
        // reduced by it. The result is true because the closing has already been dealt with.
        if (s.state == SlotFree) return true;
        // A packet refused for its size leaves a waiting client waiting. Cutting stops there, and
        // the remaining bytes stay held for a later call.
        if (s.state != SlotTcpReady) break;
    }
    s.receiveCount -= at;
    std::memmove(s.receive, s.receive + at, size_t(s.receiveCount));
    return good;
}

void ReadStream(int slot) {
    TelvexSlot& s = Telvex.slots[slot];
    unsigned events = 0;
    if (!platform::PollSocket(s.socket, &events))
        return CloseWith(slot, "Telvex guest error :", true);
    // A close event leads to a read as well, because it is the read returning 0 that tells an
    // orderly close from an error.
    if (!(events & (platform::EventRead | platform::EventClose))) return;
    // With no room left the read would ask for 0 bytes, and its result of 0 would be taken for the
    // client closing the connection.
    if (s.receiveCount >= kTelvexReceiveSize) return;
    int n = platform::Receive(s.socket, s.receive + s.receiveCount,
                              size_t(kTelvexReceiveSize - s.receiveCount));
    if (n == 0) {
        TelvexCloseSlot(slot);
        Line("Telvex guest closed :", Telvex.lastClosedName, ColourInfo);
        return;
    }
    if (n < 0) {
        if (platform::LastSocketError() == platform::SocketError::WouldBlock) return;
        return CloseWith(slot, "Telvex read error :", true);
    }
    s.receiveCount += n;
    if (!CutPackets(slot) && Telvex.slots[slot].state != SlotFree)
        CloseWith(slot, "Telvex read error :", true);
}

} // namespace

// Feeds bytes handed over by the caller through the same buffer and cutter as ReadStream. Input
// larger than the free room is taken in pieces, each cut into packets before the next is copied,
// until the input is used up or the slot closes.
void TelvexTakeStream(int slot, const uint8_t* data, int size) {
    TelvexSlot& s = Telvex.slots[slot];
    while (size > 0 && s.state != SlotFree) {
        const int n = std::min(size, kTelvexReceiveSize - s.receiveCount);
        std::memcpy(s.receive + s.receiveCount, data, size_t(n));
        s.receiveCount += n;
        data += n;
        size -= n;
        const int held = s.receiveCount;
        if (!CutPackets(slot) && s.state != SlotFree) CloseWith(slot, "Telvex read error :", true);
        // Nothing was copied and cutting released nothing, so another round would do the same for
        // ever. The rest of the input is dropped.
        if (n == 0 && s.receiveCount == held) return; // nothing more fits
    }
}

namespace {

void ServiceSlot(int slot) {
    TelvexSlot& s = Telvex.slots[slot];
    const uint32_t now = Telvex.pollTime;
    // A waiting connection has one deadline, from its accept to its VXI. Ready clients have two
    // clocks instead: silence beyond kTelvexIdleMs closes them, and a keep-alive goes out every
    // kTelvexKeepAliveMs whether or not they have sent anything.
    if (s.state == SlotTcpWaiting && now - s.lastReceive > kTelvexInitWaitMs)
        return CloseWith(slot, "Telvex - TCP :", false, "did not receive TelvexInit packet");
    if (s.Ready()) {
        if (now - s.lastReceive > kTelvexIdleMs) return CloseWith(slot, "Telvex timeout :", true);
        if (now - s.lastKeepAlive >= kTelvexKeepAliveMs) {
            // requester picks the client, and sendToOne lets a packet without ReqI pass
            // TelvexSend, which refuses one to a single client otherwise.
            Telvex.sendToOne = true;
            Telvex.requester = slot;
            TelvexSendTiny(0, 0);
            Telvex.requester = -1;
            Telvex.sendToOne = false;
            // The send itself can close the client, so the time is written only if the slot is
            // still in use.
            if (s.state != SlotFree) s.lastKeepAlive = now;
        }
    }
    // The timers above may have closed the slot, so its state is tested again. UDP clients own no
    // socket and are read by ReadDatagrams instead.
    if (s.state != SlotFree && s.socket != platform::kNoSocket) ReadStream(slot);
}

// A state goes out on the first poll after its last change.
void SendStateWhenSteady() {
    // While the state keeps changing nothing is sent. With A at one poll, B at the next and B
    // again at the third, the second poll stores B and arms the countdown, and only the third
    // sends it, so A never goes out.
    uint8_t state[kVxStateSize];
    TelvexStatePacket(state);
    if (std::memcmp(state, Telvex.lastState, sizeof state) != 0) {
        std::memcpy(Telvex.lastState, state, sizeof state);
        Telvex.stateCountdown = 1;
    } else if (Telvex.stateCountdown == 1) {
        Telvex.stateCountdown = 0;
        TelvexSend(Telvex.lastState);
    }
}

// Game packet 84 (12 bytes): u8 84, 3 zero bytes, the prefix characters of
// the 8 slots in slot order (0 none).
void SendPrefixListToGuests() {
    uint8_t packet[12] = {ImmediateTelvexPrefix};
    for (int i = 0; i < kTelvexSlots; ++i) packet[4 + i] = uint8_t(Telvex.slots[i].prefix);
    for (int t = 0; t < GuestCount(); ++t) SendGamePacket(t, packet, sizeof packet);
}

void SendTcp(int slot, const uint8_t* packet, int size);

} // namespace

void TelvexMessage(const char* prefix, const char* text) {
    Line(prefix, text, ColourWarning);
}

void TelvexNotice(const char* prefix, const char* text) {
    Line(prefix, text, ColourInfo);
}

void SetTelvexPortText(const char* port) {
    // Takes effect at the next TelvexOpen, which reads the text through ServerAddress. An open
    // server keeps its port, although TelvexStatusLine shows the new text at once.
    BoundedCopy(Telvex.portText, port, sizeof Telvex.portText);
}

bool TelvexActive() {
    // An open server still counts as inactive while Telvex.quiet is not zero.
    return Telvex.open && Telvex.quiet == 0;
}

bool TelvexOpen() {
    // Opening again is allowed: the old server is shut down first, which also balances its socket
    // acquire before a new one is made.
    TelvexShutdown();
    WinsockAcquire(UserTelvex);
    const NetAddress address = ServerAddress();
    platform::OpenStep step = platform::OpenStep::Done;
    Telvex.listenSocket = platform::TcpListen(address, 5, &step);
    if (Telvex.listenSocket == platform::kNoSocket) {
        TelvexMessage("Telvex - TCP :", OpenStepText(step));
        // Telvex.open is still false here, so TelvexShutdown would return without doing anything.
        // A failed open has to release its sockets itself.
        CloseSockets();
        return false;
    }
    // Port 0 lets the system choose: the UDP socket takes the same one.
    NetAddress bound = address;
    platform::LocalAddress(Telvex.listenSocket, &bound);
    Telvex.udpSocket = platform::UdpOpen(bound, &step);
    if (Telvex.udpSocket == platform::kNoSocket) {
        TelvexMessage("Telvex - UDP :", OpenStepText(step));
        CloseSockets();
        return false;
    }
    if (IsGameIpSet() && !Config.gameAdmin[0])
        TelvexNotice("Telvex :", "no admin password: open to this computer only");
    Telvex.pollTime = Timing.frameTime;
    for (TelvexSlot& s : Telvex.slots) s = TelvexSlot{};
    // The present state is stored as already sent, so SendStateWhenSteady sends one only after
    // something differs from the moment of opening.
    TelvexStatePacket(Telvex.lastState);
    Telvex.stateCountdown = 0;
    Telvex.open = true;
    char ip[16];
    platform::FormatIPv4(bound.ip, ip);
    LogPrintf("Telvex : open on %s port %d", ip, int(bound.port));
    return true;
}

int TelvexPort() {
    // Asks the socket and not the port text, since with port 0 the system picks the number.
    // Returns 0 when the server is closed or the address cannot be read.
    NetAddress bound;
    if (!Telvex.open || !platform::LocalAddress(Telvex.listenSocket, &bound)) return 0;
    return bound.port;
}

void TelvexShutdown() {
    if (!Telvex.open) return;
    // Clients are closed before CloseSockets releases the socket library, because they own sockets
    // too. Closing a client with a prefix sets prefixChanged, so that flag is cleared only after
    // this loop.
    for (int i = 0; i < kTelvexSlots; ++i)
        if (Telvex.slots[i].state != SlotFree) TelvexCloseSlot(i);
    CloseSockets();
    Telvex.open = false;
    Telvex.timeStop = false;
    Telvex.stateCountdown = 0;
    Telvex.prefixChanged = false;
    Telvex.requester = -1;
    Telvex.sendToOne = false;
    TelvexInterfaceFlag = false;
    TelemetryStopTelvexOutputs();
    LogLine("Telvex : closed");
}

void TelvexPoll() {
    if (!Telvex.open) return;
    // Set before anything else, because accept times, time-outs and keep-alives in this poll are
    // all measured against it.
    Telvex.pollTime = Timing.frameTime;
    SendStateWhenSteady();
    ReadDatagrams();
    // Reading and accepting can each shut the server down on a failed poll, so open is tested
    // after both before their sockets or slots are used again.
    if (!Telvex.open) return;
    AcceptConnection();
    if (!Telvex.open) return;
    for (int i = 0; i < kTelvexSlots; ++i)
        if (Telvex.slots[i].state != SlotFree) ServiceSlot(i);
    // Prefix changes are gathered into this flag, so several clients joining or leaving within one
    // poll cause a single list. The flag is cleared even when there are no guests to tell.
    if (Telvex.prefixChanged) {
        Telvex.prefixChanged = false;
        if (SessionIsOnline() && SessionIsHosting() && !MultiplayerReplayPlaying())
            SendPrefixListToGuests();
    }
}

bool TelvexWaiting() {
    if (!Telvex.open) return false;
    // Only looks for pending events and reads nothing. A socket that cannot be polled counts as
    // having nothing waiting, and slots without a socket are passed over.
    auto waiting = [](platform::SocketHandle socket) {
        unsigned events = 0;
        return socket != platform::kNoSocket && platform::PollSocket(socket, &events) &&
               events != platform::EventNone;
    };
    if (waiting(Telvex.listenSocket) || waiting(Telvex.udpSocket)) return true;
    for (const TelvexSlot& s : Telvex.slots)
        if (waiting(s.socket)) return true;
    return false;
}

void TelvexStatusLine() {
    if (!Telvex.open) return TelvexNotice("Telvex :", "not initialised");
    int udp = 0, tcp = 0;
    for (const TelvexSlot& s : Telvex.slots) {
        udp += s.state == SlotUdp;
        tcp += s.state == SlotTcpReady;
    }
    char text[96];
    // n is where the client counts are appended, giving for example "port 5000 - 2 UDP and 1 TCP".
    // Connections still waiting for their VXI are not counted.
    int n = std::snprintf(text, sizeof text, "port %s", Telvex.portText);
    if (udp && tcp)
        std::snprintf(text + n, sizeof text - size_t(n), " - %d UDP and %d TCP", udp, tcp);
    else if (udp)
        std::snprintf(text + n, sizeof text - size_t(n), " - %d UDP", udp);
    else if (tcp)
        std::snprintf(text + n, sizeof text - size_t(n), " - %d TCP", tcp);
    TelvexNotice("Telvex :", text);
}

void TelvexDispatch(int slot, int size, const uint8_t* p, const NetAddress* from) {
    TelvexSlot& s = Telvex.slots[slot];
    // These checks come first because everything after them trusts the length. A datagram can
    // disagree with its first byte, while a packet cut from a stream was sized by that byte. from
    // is null for stream packets.
    if (size == 0) return TelvexMessage("Telvex :", "received a packet with zero size");
    if (size % 4 != 0) return TelvexMessage("Telvex :", "received a packet with invalid size");
    if (p[0] != size) return TelvexMessage("Telvex :", "first byte in packet does not match size");
    const int type = p[1];
    // VXI is handled ahead of the ready test because it is the only packet a client may send
    // before being ready. A slot still free at this point can only belong to a datagram; a waiting
    // one belongs to a TCP connection.
    if (size == kVxInitSize && type == VXI) {
        if (s.Ready())
            return TelvexMessage(s.state == SlotUdp ? "Telvex - UDP :" : "Telvex - TCP :",
                                 "already received VXI");
        s.state = s.state == SlotFree ? SlotUdp : SlotTcpReady;
        return TelvexHandleInit(slot, p, from);
    }
    if (!s.Ready()) {
        TelvexCloseSlot(slot);
        return TelvexMessage("Telvex :", "packet received before VXI packet");
    }
    if (from && from->ip != s.address.ip)
        return TelvexMessage("Telvex - UDP :", "packet from unauthorised IP address");
    // Reached only by a ready client with a well-formed length, so an unknown type still keeps the
    // client alive, while a packet of bad size does not.
    s.lastReceive = Telvex.pollTime;
    const int exact = TelvexInboundSize(type);
    char text[96];
    if (exact < 0) {
        std::snprintf(text, sizeof text, "unknown packet (%d bytes) - %s", size, s.name);
        return TelvexMessage("Telvex :", text);
    }
    const char* name = TelvexPacketName(type);
    // For VX_BTN the table size is a minimum, because its text varies in length; other types must
    // match exactly.
    if (type == VX_BTN ? size < exact : size != exact)
        return TelvexMessage(name, type == VX_BTN ? "- invalid size" : "- wrong size");
    // These requests are answered with the ReqI they carry, and TelvexSend refuses a reply to one
    // client without it. For VX_TINY it depends on the subtype in byte 3: a null name means no
    // ReqI is needed.
    const char* needsReqI = type == VX_BTN || type == VX_RIP || type == VX_SSH ? name
                            : type == VX_TINY ? TinyRequestName(p[3])
                                              : nullptr;
    if (needsReqI && p[2] == 0) {
        std::snprintf(text, sizeof text, "%s with no ReqI - %s", needsReqI, s.name);
        return TelvexMessage("Telvex :", text);
    }
    switch (type) {
    case VX_TINY:
        return TelvexHandleTiny(slot, p);
    case VX_SMALL:
        return TelvexHandleSmall(slot, p);
    case VX_SCH:
        return TelvexHandleKey(slot, p);
    case VX_SFP:
        return TelvexHandleStateFlag(slot, p);
    case VX_SCC:
        return TelvexHandleViewSelect(slot, p);
    case VX_CPP:
        return TelvexHandleCameraPosition(slot, p);
    case VX_MOD:
        return TelvexHandleScreenMode(slot, p);
    case VX_REO:
        return TelvexHandleRaceOrder(slot, p);
    case VX_RIP:
        return TelvexHandleReplay(slot, p);
    case VX_SSH:
        return TelvexHandleScreenshot(slot, p);
    case VX_BTN:
        return TelvexHandleButton(slot, p, size);
    case VXP_BFN:
        return TelvexHandleButtonFunction(slot, p);
    default:
        return TelvexHandleText(slot, type, p);
    }
}

void TelvexHandleInit(int slot, const uint8_t* p, const NetAddress* from) {
    TelvexSlot& s = Telvex.slots[slot];
    PacketReader in(p, kVxInitSize);
    in.Skip(4);
    const uint16_t udpPort = in.U16();
    const uint16_t flags = in.U16();
    in.Skip(1);
    const char prefix = char(in.U8());
    const uint16_t interval = in.U16();
    // password has a 17th byte that stays zero, so 16 full characters still end properly for
    // strcmp. name has no spare byte, which is why its last byte is tested before it is used as
    // text.
    char password[17] = {}, name[16];
    in.Bytes(password, 16);
    in.Bytes(name, 16);
    if (Config.gameAdmin[0] && std::strcmp(Config.gameAdmin, password) != 0) {
        TelvexCloseSlot(slot);
        return TelvexMessage("Telvex :", "password does not match your multiplayer admin password");
    }
    // Later datagrams are matched to the slot by this address and port. A TCP client keeps the
    // address stored when it was accepted.
    if (from) s.address = *from;
    s.udpPort = udpPort;
    s.flags = flags;
    s.prefix = prefix;
    // The interval is divided by 10 and held within 5 to 800: 100 gives 10, 20 gives 2 and is
    // raised to 5, and 10000 gives 1000 and is cut to 800. TelvexPeriodicSend compares the result
    // with race steps. Zero leaves the slot's value untouched.
    if (interval) s.interval = std::clamp<uint32_t>(interval / 10u, 5, 800);
    if (prefix) Telvex.prefixChanged = true;
    if (name[15] != 0) {
        TelvexCloseSlot(slot);
        return TelvexMessage("Telvex :", "guest name must end with zero");
    }
    BoundedCopy(s.name, name[0] ? name : "UNNAMED", sizeof s.name);
    char text[64];
    const char* form = s.state == SlotUdp ? "%s (port %d)" : "%s (UDP port %d)";
    if (udpPort)
        std::snprintf(text, sizeof text, form, s.name, int(udpPort));
    else
        BoundedCopy(text, s.name, sizeof text);
    TelvexNotice(s.state == SlotUdp ? "Telvex - UDP :" : "Telvex - TCP :", text);
    s.lastReceive = s.lastKeepAlive = Telvex.pollTime;
    // A ReqI in the VXI asks for the version packet, and requester directs that answer to the new
    // client alone.
    if (p[2]) {
        Telvex.requester = slot;
        TelvexSendVersion(p[2]);
        Telvex.requester = -1;
    }
}

void TelvexSend(const uint8_t* packet, bool viaUdp) {
    // With a requester the packet goes to that slot, provided it has a ReqI or sendToOne is set.
    // Without one it goes to every ready client and must have ReqI 0. So ReqI 7 with requester 2
    // reaches slot 2 only, and ReqI 7 with requester -1 is refused.
    const uint8_t reqI = packet[2];
    if (Telvex.requester >= 0) {
        if (reqI || Telvex.sendToOne) return GuestSend(Telvex.requester, packet, viaUdp);
        return TelvexMessage("Telvex :", "sending to one but ReqI is not set");
    }
    if (reqI) return TelvexMessage("Telvex :", "sending to all but ReqI is set");
    for (int i = 0; i < kTelvexSlots; ++i)
        if (Telvex.slots[i].Ready()) GuestSend(i, packet, viaUdp);
}

void TelvexSendToSlot(const uint8_t* packet, int slot) {
    Telvex.requester = slot;
    // Deferred replies use kTelvexSlots as "no client", and the range test drops those. The packet
    // still has to satisfy TelvexSend, so it needs a ReqI unless sendToOne is set.
    if (slot >= 0 && slot < kTelvexSlots && Telvex.slots[slot].Ready()) TelvexSend(packet);
    Telvex.requester = -1;
}

void TelvexReply(int slot, const uint8_t* packet) {
    TelvexSendToSlot(packet, slot);
}

void TelvexSendToPlain(const uint8_t* packet) {
    // Calls GuestSend directly, so the ReqI rules of TelvexSend do not apply. Together with
    // TelvexSendToLocal it splits the ready clients by VxFlagLocalButtons, with no client in both
    // groups.
    for (int i = 0; i < kTelvexSlots; ++i) {
        const TelvexSlot& s = Telvex.slots[i];
        if (s.Ready() && !(s.flags & VxFlagLocalButtons)) GuestSend(i, packet, false);
    }
}

void TelvexSendToLocal(const uint8_t* packet, int) {
    for (int i = 0; i < kTelvexSlots; ++i) {
        const TelvexSlot& s = Telvex.slots[i];
        if (s.Ready() && (s.flags & VxFlagLocalButtons)) GuestSend(i, packet, false);
    }
}

void GuestSend(int slot, const uint8_t* packet, bool viaUdp) {
    TelvexQuiet quiet;
    TelvexSlot& s = Telvex.slots[slot];
    const int size = packet[0];
    // A TCP client gets a datagram only when the caller asks for it and the client named a UDP
    // port in its VXI; otherwise the packet goes down its stream. The result of SendTo is not
    // looked at, so a datagram that fails is neither stored nor repeated.
    if (s.state == SlotUdp || (s.state == SlotTcpReady && viaUdp && s.udpPort)) {
        NetAddress to = s.address;
        // The port named in the VXI replaces the one the client was seen on; for a TCP client that
        // was the port of its stream.
        if (s.udpPort) to.port = s.udpPort;
        platform::SendTo(Telvex.udpSocket, packet, size_t(size), to);
        return;
    }
    if (s.state != SlotTcpReady) return TelvexMessage("GuestSend :", "wrong mode");
    SendTcp(slot, packet, size);
}

namespace {

// Whatever a send left undelivered waits in the store, first in first out;
// a fatal error or a full store closes the client.
void Keep(int slot, const uint8_t* bytes, int size, int result, bool overflow) {
    TelvexSlot& s = Telvex.slots[slot];
    // The bytes are copied, as the caller's packet may be gone by the next attempt. If the client
    // is then closed, resetting the slot discards the whole store.
    s.store.emplace_back(bytes, bytes + size);
    if (CheckSocketError(result, &s.lastError, false, "TELVEX ERROR :") || overflow)
        CloseWith(slot, "Telvex closed :", true);
}

void SendTcp(int slot, const uint8_t* packet, int size) {
    TelvexSlot& s = Telvex.slots[slot];
    // Stored bytes must leave before the new packet, or the client would read its stream out of
    // order. If 5 bytes of a stored 12 are accepted, the other 7 stay at the front and the new
    // packet joins the end.
    if (!s.store.empty()) {
        while (!s.store.empty()) {
            std::vector<uint8_t>& front = s.store.front();
            int sent = platform::Send(s.socket, front.data(), front.size());
            if (sent == int(front.size())) {
                s.store.erase(s.store.begin());
                continue;
            }
            if (sent > 0) front.erase(front.begin(), front.begin() + sent);
            // Counted before the new packet is added. The store is only retried when another
            // packet is sent to this client, so a client that stops reading fills it until the
            // limit closes the connection.
            const bool overflow = int(s.store.size()) >= kTelvexStoreLimit;
            return Keep(slot, packet, size, sent > 0 ? -2 : sent, overflow);
        }
        Line("TELVEX : Cleared emergency store", s.name, ColourInfo);
    }
    int sent = platform::Send(s.socket, packet, size_t(size));
    if (sent == size) return;
    // Only the unsent tail is stored: of 32 bytes with 20 accepted, 12 remain. Sending the whole
    // packet again would put the client's packet boundaries out of step. The -2 marks a partial
    // send for CheckSocketError.
    if (sent > 0) return Keep(slot, packet + sent, size - sent, -2, false);
    Keep(slot, packet, size, sent, false);
}

} // namespace

void TelvexCloseSlot(int slot) {
    TelvexSlot& s = Telvex.slots[slot];
    platform::CloseSocket(s.socket);
    // Callers print this name after the slot has been reset.
    BoundedCopy(Telvex.lastClosedName, s.name, sizeof Telvex.lastClosedName);
    if (s.prefix) Telvex.prefixChanged = true;
    if (s.Ready()) {
        // Buttons of local-button clients are kept under the slot number with bit 3 set, so slot 3
        // is deleted as 11. The other clients' buttons are cleared by a relayed message instead.
        if (s.flags & VxFlagLocalButtons)
            DeleteSlotButtons(slot | 8);
        else
            RelayButtonsCleared(slot);
    }
    // A deferred reply must not reach the next client of this slot.
    if (Telvex.replaySlot == slot) Telvex.replaySlot = kTelvexSlots;
    if (Telvex.shotSlot == slot) Telvex.shotSlot = kTelvexSlots;
    // Drops the receive buffer, the store, the flags and the socket handle together, and makes the
    // slot free for the next client.
    s = TelvexSlot{};
}

void TelvexPeriodicSend() {
    if (!Telvex.open || !CurrentRace) return;
    const uint32_t step = CurrentRace->step;
    for (int i = 0; i < kTelvexSlots; ++i) {
        const TelvexSlot& s = Telvex.slots[i];
        // With an interval of 10 a client is served at steps 0, 10, 20 and so on. The zero test
        // also keeps the remainder from dividing by zero.
        if (!s.Ready() || !s.interval || step % s.interval != 0) continue;
        Telvex.requester = i;
        Telvex.sendToOne = true;
        if (s.flags & VxFlagNodeLap) TelvexSendNodeLap(0);
        // Read from the slot again, because sending the first packet may have closed the client
        // and reset its slot.
        if (Telvex.slots[i].flags & VxFlagCarInfo) TelvexSendCarInfo(0);
        Telvex.requester = -1;
        Telvex.sendToOne = false;
    }
}

bool IsTelvexPrefix(char c) {
    // Zero marks a slot without a prefix, so without this test it would match every such slot.
    if (c == 0) return false;
    // A guest in an online session knows only the prefixes held in TelvexHostPrefixes; a host or
    // an offline game looks at its own ready clients.
    if (SessionIsOnline() && !SessionIsHosting()) {
        for (char p : TelvexHostPrefixes)
            if (p == c) return true;
        return false;
    }
    if (!Telvex.open) return false;
    for (const TelvexSlot& s : Telvex.slots)
        if (s.Ready() && s.prefix == c) return true;
    return false;
}

TelvexServices TelvexHooks;

bool TelvexTimeStopped() {
    return Telvex.open && Telvex.timeStop;
}

int TelvexSpeedupOption() {
    // TelvexShutdown leaves this value alone, so it can be read whether the server is open or
    // closed.
    return Telvex.speedupKept;
}
