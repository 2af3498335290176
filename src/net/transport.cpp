// The connection table, TCP framing, sending with the emergency store, and
// closing connections.

#include "net/transport.h"

#include "core/base/message_colours.h"
#include "core/base/packet.h"
#include "core/base/ui_hooks.h"
#include "net/net.h"

#include <cstdlib>
#include <cstring>

using platform::SocketError;

NetTransportState Transport;
NetConnection NetConnections[kNetConnections];
std::mutex NetLock;
FrameHandler JoinerFrameHandler = nullptr;

namespace {

unsigned socketUsers = 0; // program: bit per SocketUser

// The record whose buffer is being parsed; closing it ends the parse.
NetConnection* parsing = nullptr;

void FreeStore(NetConnection& c) {
    while (StoredFrame* f = c.storeHead) {
        c.storeHead = f->next;
        std::free(f);
    }
    c.storeTail = nullptr;
    c.storeCount = 0;
}

void AppendToStore(NetConnection& c, const uint8_t* data, int length) {
    auto* f = static_cast<StoredFrame*>(std::malloc(sizeof(StoredFrame)));
    if (!f) return;
    f->next = nullptr;
    f->length = length;
    std::memcpy(f->data, data, static_cast<size_t>(length));
    if (c.storeTail)
        c.storeTail->next = f;
    else
        c.storeHead = f;
    c.storeTail = f;
    ++c.storeCount;
}

void PopStore(NetConnection& c) {
    StoredFrame* f = c.storeHead;
    c.storeHead = f->next;
    if (!c.storeHead) c.storeTail = nullptr;
    --c.storeCount;
    std::free(f);
}

void FailConnection(NetConnection& c) {
    // The unsent frames stay allocated until a later close with dropStore, or InitNetConnection,
    // frees them; sendEnabled is 0, so TCPSend does not send them.
    CloseConnection(c, false);
    c.error = 1;
}

// One send of a whole block. A partial write keeps the unsent tail at the
// head of the store so the stream stays whole; it counts as would-block.
// Returns the block's length or -1.
int SendBlock(NetConnection& c, const uint8_t* data, int length, bool storeTail) {
    int sent = platform::Send(c.socket, data, static_cast<size_t>(length));
    if (sent == length) return length;
    if (sent > 0) {
        if (storeTail) AppendToStore(c, data + sent, length - sent);
        // -2 sets a partial write apart from a failure: ErrorOf turns it into WouldBlock without
        // asking for the platform's last error, which a call that wrote bytes need not have set.
        // Of a 100-byte frame with 60 written, 40 bytes are stored.
        return -2;
    }
    return -1;
}

SocketError ErrorOf(int result) {
    return result == -2 ? SocketError::WouldBlock : platform::LastSocketError();
}

} // namespace

bool AnyWinsockUser() {
    return socketUsers != 0;
}

int WinsockAcquire(int user) {
    socketUsers |= 1u << user;
    return 1;
}

void WinsockRelease(int user) {
    socketUsers &= ~(1u << user);
}

void InitNetConnection(NetConnection& c) {
    // The store must go first, as the assignment overwrites the only pointer to it. The old socket
    // handle is overwritten without being closed, so an open one must be closed before.
    FreeStore(c);
    c = NetConnection{};
    c.socket = platform::kNoSocket;
}

void InitJoinerConnection(NetConnection& c, platform::SocketHandle socket,
                          const platform::NetAddress& peer) {
    InitNetConnection(c);
    c.socket = socket;
    c.tcpAddress = peer;
    if (!platform::SetNoDelay(socket)) UiMessage("Joiner : could not set TCP_NODELAY", ColourError);
    platform::FormatIPv4(peer.ip, c.addressText);
}

NetConnection& Joiner(int j) {
    return NetConnections[kNetConnections - 1 - j];
}

int GuestCount() {
    return Transport.connectionCount - (Transport.host && Transport.guestConnecting > 1 ? 1 : 0);
}

int FindConnectionById(int id) {
    for (int i = 0; i < Transport.connectionCount; ++i)
        if (NetConnections[i].id == id) return i;
    return -1;
}

bool ParseFrames(NetConnection& c, FrameHandler handler, int source) {
    int at = 0;
    bool ok = true;
    parsing = &c;
    while (at < c.receiveCount) {
        int n = c.receive[at];
        if (n == 0) {
            ok = false;
            break;
        }
        // The rest of this frame has not arrived. With 7 bytes waiting as 3, a, b, c, 5, x, y the
        // first frame is handled and at becomes 4; then 4 + 1 + 5 exceeds 7, and the last 3 bytes
        // move to the front for the next read to complete.
        if (at + 1 + n > c.receiveCount) break;
        if (handler) handler(source, n, c.receive + at + 1);
        // After a close or removal c may hold another connection's record, so its count and buffer
        // must not be touched.
        if (parsing != &c) return true; // closed inside the handler
        at += n + 1;
    }
    parsing = nullptr;
    c.receiveCount -= at;
    std::memmove(c.receive, c.receive + at, static_cast<size_t>(c.receiveCount));
    return ok;
}

bool ReadConnection(NetConnection& c, FrameHandler handler, int source) {
    // A frame with its length byte takes at most 256 of the 2048 bytes, so a full buffer has
    // something to parse, and parsing without a read makes room.
    int space = kReceiveBufferSize - c.receiveCount;
    if (space > 0) {
        int got =
            platform::Receive(c.socket, c.receive + c.receiveCount, static_cast<size_t>(space));
        if (got <= 0) return false;
        c.receiveCount += got;
    }
    return ParseFrames(c, handler, source);
}

const char* SocketErrorName(SocketError error) {
    switch (error) {
    case SocketError::Interrupted:
        return "INTR";
    case SocketError::Access:
        return "ACCES";
    case SocketError::Fault:
        return "FAULT";
    case SocketError::Invalid:
        return "INVAL";
    case SocketError::WouldBlock:
        return "WOULDBLOCK";
    case SocketError::InProgress:
        return "INPROGRESS";
    case SocketError::NotSocket:
        return "NOTSOCK";
    case SocketError::MessageSize:
        return "MSGSIZE";
    case SocketError::NotSupported:
        return "OPNOTSUPP";
    case SocketError::NetDown:
        return "NETDOWN";
    case SocketError::NetReset:
        return "NETRESET";
    case SocketError::ConnectionAborted:
        return "CONNABORTED";
    case SocketError::ConnectionReset:
        return "CONNRESET";
    case SocketError::NoBuffers:
        return "NOBUFS";
    case SocketError::NotConnected:
        return "NOTCONN";
    case SocketError::Shutdown:
        return "SHUTDOWN";
    case SocketError::TimedOut:
        return "TIMEDOUT";
    case SocketError::HostUnreachable:
        return "HOSTUNREACH";
    case SocketError::NotInitialised:
        return "NOTINITIALISED";
    default:
        return "UNKNOWN";
    }
}

namespace {
bool IsFatal(SocketError e) {
    switch (e) {
    case SocketError::Interrupted:
    case SocketError::WouldBlock:
    case SocketError::InProgress:
    case SocketError::NoBuffers:
    case SocketError::HostUnreachable:
    case SocketError::Other:
    case SocketError::None:
        return false;
    default:
        return true;
    }
}
} // namespace

// result is what the failed call gave: 0 when nothing was sent, -2 for a
// partial write, else the error is the platform's last one.
int CheckSocketError(int result, SocketError* lastError, bool reportOnly, const char* prefix) {
    if (result == 0) {
        UiMessageF(ColourError, "%s NO DATA SENT", prefix);
        return 0;
    }
    SocketError e = ErrorOf(result);
    const char* name = SocketErrorName(e);
    if (!reportOnly) {
        if (IsFatal(e)) {
            UiMessageF(ColourInfo, "FATAL %s %s", prefix, name);
            return 1;
        }
        if (lastError && *lastError == e) return 0;
        if (lastError) *lastError = e;
    }
    UiMessageF(ColourError, "%s %s", prefix, name);
    return 0;
}

int TCPSend(int index, const uint8_t* frame, int length, bool noStore) {
    if (index < 0 || index >= kNetConnections) return 0;
    NetConnection& c = NetConnections[index];
    if (!c.sendEnabled) return 0;
    // Waiting bytes go out before the new frame; sending it first would break the order, or land
    // it inside a half-sent frame.
    if (c.storeHead) {
        while (c.storeHead) {
            StoredFrame* f = c.storeHead;
            int sent = platform::Send(c.socket, f->data, static_cast<size_t>(f->length));
            if (sent == f->length) {
                PopStore(c);
                continue;
            }
            int result = -1;
            if (sent > 0) { // keep the unsent tail where it was
                std::memmove(f->data, f->data + sent, static_cast<size_t>(f->length - sent));
                f->length -= sent;
                result = -2;
            }
            bool overflow = false;
            if (!noStore) {
                // Counted before the append: with 64 frames waiting the new one becomes the 65th
                // and the connection is closed, even if the error itself is not fatal.
                overflow = c.storeCount >= kEmergencyStoreLimit;
                AppendToStore(c, frame, length);
            }
            if (CheckSocketError(result, &c.lastError, false, "TCP ERROR :") || overflow)
                FailConnection(c);
            return 0;
        }
        UiMessage("TCP : Cleared emergency store", ColourInfo);
    }
    // The store is empty here, so an appended tail becomes its head. It is kept even with noStore,
    // because the receiver already has the frame's first bytes and takes whatever follows as the
    // rest.
    int result = SendBlock(c, frame, length, true);
    if (result == length) return length;
    // Only a complete failure stores the whole frame; after a partial write the tail is already
    // stored, and the first bytes would go out twice.
    if (result == -1 && !noStore) AppendToStore(c, frame, length);
    if (CheckSocketError(result, &c.lastError, false, "TCP ERROR :")) FailConnection(c);
    return 0;
}

namespace {
int SendFramed(int index, uint8_t envelope, bool withEnvelope, const uint8_t* data, int length) {
    int extra = withEnvelope ? 1 : 0;
    if (length < 0 || length + extra > 255) return 0;
    uint8_t frame[256];
    PacketWriter out(frame);
    // The length byte counts the envelope but not itself: 68 bytes of data with an envelope give
    // 69, and 70 bytes go out. The limit of 255 is what one byte can hold, and such a frame fills
    // the buffer exactly.
    out.U8(uint32_t(length + extra));
    if (withEnvelope) out.U8(envelope);
    out.Bytes(data, size_t(length));
    return TCPSend(index, frame, int(out.Length()), false);
}
} // namespace

int SendHandshake(int index, const uint8_t* data, int length) {
    return SendFramed(index, 0, false, data, length);
}

int SendHandshakeToHost(const uint8_t* data, int length) {
    NetConnection& c = NetConnections[0];
    c.sendEnabled = 1;
    SendFramed(0, 0, false, data, length);
    // A send that fails for good closes the connection and clears sendEnabled, so for a frame of
    // valid length a flag still set means it was sent or waits in the store; both return 1. The
    // flag is then cleared again to keep other sends off.
    if (!c.sendEnabled) return 0;
    c.sendEnabled = 0;
    return 1;
}

int SendDirect(NetConnection& c, const uint8_t* data, int length) {
    if (!c.sendEnabled || length < 0 || length > 255) return 0;
    uint8_t frame[256];
    PacketWriter out(frame);
    out.U8(uint32_t(length));
    out.Bytes(data, size_t(length));
    int result = platform::Send(c.socket, frame, out.Length());
    if (result == length + 1) return result;
    // This path has no store, so any shortfall ends the connection, even would-block: a lost tail
    // would leave the stream out of step. The error is read before the drop, since closing the
    // socket may change it.
    CheckSocketError(result < 0 ? -1 : -2, &c.lastError, false, "NET ERROR :");
    DropConnection(c);
    c.sendEnabled = 0;
    c.error = 1;
    return 0;
}

int SendGamePacket(int index, const uint8_t* packet, int length) {
    if (index == -1) return -1;
    return SendFramed(index, 1, true, packet, length);
}

int SendPositionsTCP(int index, const uint8_t* records, int length) {
    return SendFramed(index, 3, true, records, length);
}

void DropConnection(NetConnection& c) {
    platform::CloseSocket(c.socket);
    c.socket = platform::kNoSocket;
    // waitingForUdp marks the record that guestConnecting stands for; closing it has to end that
    // stage too, or the stage would outlast its guest.
    if (Transport.guestConnecting && c.waitingForUdp) {
        Transport.guestConnecting = 0;
        c.waitingForUdp = 0;
    }
}

void CloseConnection(NetConnection& c, bool dropStore) {
    DropConnection(c);
    if (parsing == &c) {
        UiNetworkDebugF(ColourInfo, "Avoiding buffer crash (OK)");
        parsing = nullptr;
    }
    if (dropStore) FreeStore(c);
    c.sendEnabled = 0;
    c.lastError = SocketError::None;
}

void RemoveConnection(int index) {
    if (index < 0 || index >= Transport.connectionCount) return;
    CloseConnection(NetConnections[index], true);
    // Records above move down: a parse of one of them cannot go on.
    if (parsing >= &NetConnections[index] && parsing < &NetConnections[Transport.connectionCount])
        parsing = nullptr;
    std::lock_guard<std::mutex> lock(NetLock);
    int last = Transport.connectionCount - 1;
    // The plain copy hands over the socket and the store pointers, so the last record is
    // overwritten without closing or freeing them. Removing index 2 of 5 moves 3 and 4 to 2 and 3
    // and empties 4; indexes held above 2 no longer fit, ids do.
    for (int i = index; i < last; ++i) NetConnections[i] = NetConnections[i + 1];
    NetConnections[last] = NetConnection{};
    NetConnections[last].socket = platform::kNoSocket;
    --Transport.connectionCount;
}

// Closes joiner j and moves the later joiners up by one record.
void RemoveJoiner(int j) {
    CloseConnection(Joiner(j), true);
    int last = Transport.joinerCount - 1;
    // With 3 joiners and j 0, records 54 and 53 move to 55 and 54, and 53 is emptied. j must be
    // below joinerCount.
    for (int k = j; k < last; ++k) Joiner(k) = Joiner(k + 1);
    Joiner(last) = NetConnection{};
    Joiner(last).socket = platform::kNoSocket;
    --Transport.joinerCount;
}

void CloseAllConnections() {
    for (int i = 0; i < Transport.connectionCount; ++i) CloseConnection(NetConnections[i], true);
    for (int j = 0; j < Transport.joinerCount; ++j) CloseConnection(Joiner(j), true);
    Transport.connectionCount = 0;
    Transport.joinerCount = 0;
}

bool IsPrivateAddress(const char* text) {
    uint32_t ip = 0;
    if (!platform::ParseIPv4(text, &ip)) return false;
    // The first octet is in the top byte. The shift by 20 keeps it and half of the second, so
    // 0xAC1 covers 172 with a second octet of 16 to 31: 172 and 20 make 0xAC14, cut to 0xAC1.
    // Loopback, first octet 127, counts as private too.
    return (ip >> 24) == 127 || (ip >> 24) == 10 || (ip >> 20) == 0xAC1u || (ip >> 16) == 0xC0A8u;
}
