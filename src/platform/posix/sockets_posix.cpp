/*
 * Wraps IPv4 TCP and UDP sockets behind plain handles, with addresses and ports in host byte order
 * on the caller's side. The functions that hand out a socket leave it non-blocking and
 * close-on-exec, so a read with nothing to fetch fails with WouldBlock instead of waiting. Failed
 * socket calls are turned from errno into a SocketError, kept per thread for LastSocketError. A
 * TCP connection is made either by TcpConnect, which waits, or by TcpConnectStart followed by
 * TcpConnectPoll until that stops returning 0.
 */
#include "platform/sockets.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

// Success does not reset this, so it is meaningful only right after a failed call, on the same
// thread.
thread_local SocketError lastError = SocketError::None;

SocketError FromErrno(int e) {
    switch (e) {
    case EINTR:
        return SocketError::Interrupted;
    case EACCES:
    case EPERM:
        return SocketError::Access;
    case EFAULT:
        return SocketError::Fault;
    case EINVAL:
        return SocketError::Invalid;
    case EAGAIN:
        return SocketError::WouldBlock;
    case EINPROGRESS:
    case EALREADY:
        return SocketError::InProgress;
    case ENOTSOCK:
    case EBADF:
        return SocketError::NotSocket;
    case EMSGSIZE:
        return SocketError::MessageSize;
    case EOPNOTSUPP:
        return SocketError::NotSupported;
    case ENETDOWN:
        return SocketError::NetDown;
    case ENETRESET:
        return SocketError::NetReset;
    case ECONNABORTED:
        return SocketError::ConnectionAborted;
    case ECONNRESET:
    case EPIPE:
        return SocketError::ConnectionReset;
    case ENOBUFS:
    case ENOMEM:
        return SocketError::NoBuffers;
    case ENOTCONN:
    case ECONNREFUSED:
        return SocketError::NotConnected;
    case ESHUTDOWN:
        return SocketError::Shutdown;
    case ETIMEDOUT:
        return SocketError::TimedOut;
    case EHOSTUNREACH:
    case ENETUNREACH:
        return SocketError::HostUnreachable;
    default:
        return SocketError::Other;
    }
}

// Has to run before any other call that can change errno. The fixed -1 serves as the callers'
// failure result, and makes Fail() == 0 a way to record the error and yield false.
int Fail() {
    lastError = FromErrno(errno);
    return -1;
}

sockaddr_in ToSockaddr(const NetAddress& a) {
    sockaddr_in s{};
    s.sin_family = AF_INET;
    s.sin_addr.s_addr = htonl(a.ip);
    s.sin_port = htons(a.port);
    return s;
}

NetAddress FromSockaddr(const sockaddr_in& s) {
    return NetAddress{ntohl(s.sin_addr.s_addr), ntohs(s.sin_port)};
}

bool SetNonBlocking(int fd) {
    int flags = fcntl(fd, F_GETFL, 0);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

SocketHandle NewSocket(int type) {
    int fd = socket(AF_INET, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) Fail();
    return fd;
}

SocketHandle Abandon(int fd, OpenStep step, OpenStep* failedAt) {
    // Comes before close, which may overwrite errno and lose the cause.
    Fail();
    close(fd);
    if (failedAt) *failedAt = step;
    return kNoSocket;
}

// connect() on fd, again while a signal cuts it short: 0, or -1 with errno.
int ConnectTo(int fd, const NetAddress& address) {
    sockaddr_in s = ToSockaddr(address);
    int r;
    do {
        r = connect(fd, reinterpret_cast<sockaddr*>(&s), sizeof s);
    } while (r != 0 && errno == EINTR);
    return r;
}

} // namespace

SocketError LastSocketError() {
    return lastError;
}

bool PollSocket(SocketHandle socket, unsigned* events) {
    pollfd p{socket, POLLIN, 0};
    *events = EventNone;
    int n = poll(&p, 1, 0);
    if (n < 0 || (p.revents & POLLNVAL)) {
        // For a descriptor that is not open, poll itself succeeds and flags POLLNVAL, so errno is
        // filled in by hand and comes out as NotSocket.
        if (n >= 0) errno = EBADF;
        Fail();
        return false;
    }
    if (p.revents & POLLIN) *events |= EventRead;
    if (p.revents & (POLLHUP | POLLERR)) *events |= EventClose;
    return true;
}

SocketHandle TcpListen(const NetAddress& address, int backlog, OpenStep* failedAt) {
    int fd = NewSocket(SOCK_STREAM);
    if (fd < 0) {
        if (failedAt) *failedAt = OpenStep::Create;
        return kNoSocket;
    }
    int one = 1;
    // Lets bind succeed while old connections on the same port linger in TIME_WAIT, for example
    // after a restart.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in s = ToSockaddr(address);
    if (bind(fd, reinterpret_cast<sockaddr*>(&s), sizeof s) != 0)
        return Abandon(fd, OpenStep::Bind, failedAt);
    if (listen(fd, backlog) != 0) return Abandon(fd, OpenStep::Listen, failedAt);
    if (failedAt) *failedAt = OpenStep::Done;
    return fd;
}

SocketHandle TcpAccept(SocketHandle listener, NetAddress* peer) {
    sockaddr_in s{};
    socklen_t len = sizeof s;
    // The flags are passed again because on Linux an accepted socket does not inherit them from
    // the listener. With no connection waiting, a listener from TcpListen gives EAGAIN, reported
    // as WouldBlock.
    int fd = accept4(listener, reinterpret_cast<sockaddr*>(&s), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return Fail();
    if (peer) *peer = FromSockaddr(s);
    return fd;
}

SocketHandle TcpConnect(const NetAddress& address) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Fail();
    const int r = ConnectTo(fd, address);
    // If connect failed, the short circuit skips SetNonBlocking, so errno still holds the connect
    // error for Fail.
    if (r != 0 || !SetNonBlocking(fd)) {
        Fail();
        close(fd);
        return kNoSocket;
    }
    return fd;
}

SocketHandle TcpConnectStart(const NetAddress& address) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return Fail();
    const int r = ConnectTo(fd, address);
    // EINPROGRESS is the normal answer of a non-blocking connect: the handshake goes on and
    // TcpConnectPoll reports its end.
    if (r != 0 && errno != EINPROGRESS) {
        Fail();
        close(fd);
        return kNoSocket;
    }
    return fd;
}

// Returns 0 while the connection is pending, 1 once it is made and -1 when it failed. The socket
// turns writable in both final cases, so writability alone does not mean success.
int TcpConnectPoll(SocketHandle socket) {
    pollfd p{socket, POLLOUT, 0};
    int r = poll(&p, 1, 0);
    if (r < 0) return Fail();
    if (r == 0) return 0;
    int error = 0;
    socklen_t len = sizeof error;
    // Reading SO_ERROR also clears it, so the caller has to act on the first -1. The code arrives
    // in error, not in errno, hence the mapping without Fail below.
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &len) != 0) return Fail();
    if (error != 0) {
        lastError = FromErrno(error);
        return -1;
    }
    return 1;
}

bool ResolveIPv4(const char* name, uint32_t* ip) {
    if (!name || !name[0]) return false;
    // Numeric text is settled without a lookup, while a name may block on the resolver. A false
    // result leaves *ip untouched and does not update lastError.
    if (ParseIPv4(name, ip)) return true;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &list) != 0 || !list) return false;
    bool ok = list->ai_family == AF_INET; // the first address must be IPv4
    if (ok) *ip = ntohl(reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(list);
    return ok;
}

bool SetNoDelay(SocketHandle socket) {
    int one = 1;
    return setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) == 0 || Fail() == 0;
}

SocketHandle UdpOpen(const NetAddress& address, OpenStep* failedAt) {
    int fd = NewSocket(SOCK_DGRAM);
    if (fd < 0) {
        if (failedAt) *failedAt = OpenStep::Create;
        return kNoSocket;
    }
    sockaddr_in s = ToSockaddr(address);
    if (bind(fd, reinterpret_cast<sockaddr*>(&s), sizeof s) != 0)
        return Abandon(fd, OpenStep::Bind, failedAt);
    if (failedAt) *failedAt = OpenStep::Done;
    return fd;
}

SocketHandle UdpConnect(const NetAddress& peer, OpenStep* failedAt) {
    int fd = NewSocket(SOCK_DGRAM);
    if (fd < 0) {
        if (failedAt) *failedAt = OpenStep::Create;
        return kNoSocket;
    }
    sockaddr_in s = ToSockaddr(peer);
    // For a datagram socket connect sends nothing: it fixes the peer, so Send and Receive need no
    // address and datagrams from elsewhere are not delivered. A failure is reported under the Bind
    // step.
    if (connect(fd, reinterpret_cast<sockaddr*>(&s), sizeof s) != 0)
        return Abandon(fd, OpenStep::Bind, failedAt);
    if (failedAt) *failedAt = OpenStep::Done;
    return fd;
}

bool SetSendBuffer(SocketHandle socket, int bytes) {
    return setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes) == 0 || Fail() == 0;
}

int Send(SocketHandle socket, const void* data, size_t length) {
    // MSG_NOSIGNAL turns a write to a closed connection into EPIPE, seen as ConnectionReset,
    // instead of a SIGPIPE that would by default end the process. On TCP the count may be below
    // length, and the caller has to send the rest.
    ssize_t n = send(socket, data, length, MSG_NOSIGNAL);
    return n < 0 ? Fail() : static_cast<int>(n);
}

// On TCP, 0 for a non-empty buffer means the peer has closed its side; on UDP it can be an empty
// datagram.
int Receive(SocketHandle socket, void* buffer, size_t size) {
    ssize_t n = recv(socket, buffer, size, 0);
    return n < 0 ? Fail() : static_cast<int>(n);
}

int SendTo(SocketHandle socket, const void* data, size_t length, const NetAddress& to) {
    sockaddr_in s = ToSockaddr(to);
    ssize_t n =
        sendto(socket, data, length, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&s), sizeof s);
    return n < 0 ? Fail() : static_cast<int>(n);
}

int ReceiveFrom(SocketHandle socket, void* buffer, size_t size, NetAddress* from) {
    sockaddr_in s{};
    socklen_t len = sizeof s;
    // A datagram longer than size is cut to fit and its rest is lost, with no sign in the result.
    ssize_t n = recvfrom(socket, buffer, size, 0, reinterpret_cast<sockaddr*>(&s), &len);
    if (n < 0) return Fail();
    if (from) *from = FromSockaddr(s);
    return static_cast<int>(n);
}

void CloseSocket(SocketHandle socket) {
    if (socket >= 0) close(socket);
}

bool LocalAddress(SocketHandle socket, NetAddress* address) {
    sockaddr_in s{};
    socklen_t len = sizeof s;
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&s), &len) != 0) return Fail() == 0;
    *address = FromSockaddr(s);
    return true;
}

bool ParseIPv4(const char* text, uint32_t* ip) {
    in_addr a{};
    if (!text || inet_pton(AF_INET, text, &a) != 1) return false;
    *ip = ntohl(a.s_addr);
    return true;
}

void FormatIPv4(uint32_t ip, char out[16]) {
    // 0x01020304 prints as 1, 2, 3 and 4 with dots between. The longest text has 15 characters and
    // fills the 16 bytes with its terminator.
    std::snprintf(out, 16, "%u.%u.%u.%u", ip >> 24, (ip >> 16) & 255, (ip >> 8) & 255, ip & 255);
}

} // namespace platform
