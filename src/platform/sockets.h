#pragma once
// Sockets: non-blocking IPv4 TCP and UDP, polled once per frame and never
// waited on (except a blocking connect, which runs on a worker thread).
// Addresses and ports are in host byte order; handles are plain numbers, -1
// when closed. Sends never raise a signal on a closed peer.

#include <cstddef>
#include <cstdint>

namespace platform {

using SocketHandle = int32_t;
constexpr SocketHandle kNoSocket = -1;

struct NetAddress {
    uint32_t ip = 0;   ///< 127.0.0.1 is 0x7F000001
    uint16_t port = 0; ///< 0 in a bind: the system chooses
    bool operator==(const NetAddress&) const = default;
};

// Why the last call failed; the transport names them and decides which close
// a connection.
enum class SocketError {
    None,
    Interrupted,
    Access,
    Fault,
    Invalid,
    WouldBlock,
    InProgress,
    NotSocket,
    MessageSize,
    NotSupported,
    NetDown,
    NetReset,
    ConnectionAborted,
    ConnectionReset,
    NoBuffers,
    NotConnected,
    Shutdown,
    TimedOut,
    HostUnreachable,
    NotInitialised,
    Other,
};

// The error of the last failed socket call on this thread.
SocketError LastSocketError();

// Events waiting on a socket, read without waiting.
enum SocketEvents : unsigned { EventNone = 0, EventRead = 1, EventClose = 2 };
// EventRead also means a connection waits on a listening socket. A failed
// poll gives false.
bool PollSocket(SocketHandle socket, unsigned* events);

// A listening TCP socket bound to the address (backlog 5 in the game). Each
// step's failure is told apart so callers can name it.
enum class OpenStep { Create, Bind, Listen, Done };
SocketHandle TcpListen(const NetAddress& address, int backlog, OpenStep* failedAt);
// Takes one waiting connection, non-blocking, with the peer's address.
SocketHandle TcpAccept(SocketHandle listener, NetAddress* peer);
// Blocking connect, then switched to non-blocking.
SocketHandle TcpConnect(const NetAddress& address);
// A non-blocking connect: the socket at once, the connect going on.
SocketHandle TcpConnectStart(const NetAddress& address);
// 1 connected, 0 still connecting, -1 failed (LastSocketError tells why).
int TcpConnectPoll(SocketHandle socket);
// A dotted quad, or a host name whose first address is IPv4 (blocking: worker
// threads only).
bool ResolveIPv4(const char* name, uint32_t* ip);
bool SetNoDelay(SocketHandle socket);

// A non-blocking UDP socket bound to the address.
SocketHandle UdpOpen(const NetAddress& address, OpenStep* failedAt);
// A non-blocking UDP socket connected to the peer (bound to any local port).
SocketHandle UdpConnect(const NetAddress& peer, OpenStep* failedAt);
bool SetSendBuffer(SocketHandle socket, int bytes);

// Bytes written or read, or -1 with LastSocketError. Receive gives 0 when the
// peer closed a TCP stream, and the length of an empty datagram.
int Send(SocketHandle socket, const void* data, size_t length);
int Receive(SocketHandle socket, void* buffer, size_t size);
int SendTo(SocketHandle socket, const void* data, size_t length, const NetAddress& to);
int ReceiveFrom(SocketHandle socket, void* buffer, size_t size, NetAddress* from);

void CloseSocket(SocketHandle socket);
// The address a socket is bound to (the port the system chose for port 0).
bool LocalAddress(SocketHandle socket, NetAddress* address);

// Dotted quad text; false for anything else. Out holds 16 bytes.
bool ParseIPv4(const char* text, uint32_t* ip);
void FormatIPv4(uint32_t ip, char out[16]);

} // namespace platform
