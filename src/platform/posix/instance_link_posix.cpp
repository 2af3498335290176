/*
 * Lets one process listen on a Unix socket file for short requests from others and answer each
 * with a single byte. A request is a kind byte, a length byte and a name of up to 63 bytes. The
 * listening side opens the link, then calls InstanceLinkPoll regularly; its sockets do not block,
 * so unfinished requests wait in the link's pending list between calls. The sending side connects,
 * writes and waits, so it gets its reply only if the listener polls within the sender's timeout.
 */
#include "platform/instance_link.h"

#include "platform/files.h"
#include "platform/time.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

constexpr uint32_t kRequestTimeoutMs = 1000;
constexpr size_t kMaxName = 63;
constexpr size_t kMaxPending = 8;

// An accepted connection whose request has not fully arrived. It owns fd, and since is the time of
// acceptance, not of the last byte.
struct Pending {
    int fd;
    uint32_t since;
    std::vector<unsigned char> data;
};

// Fails when the native path and its terminating null do not fit into sun_path, rather than
// cutting the path short.
bool MakeAddress(std::string_view path, sockaddr_un& address) {
    std::string native = NativePath(path);
    if (native.size() >= sizeof address.sun_path) return false;
    memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    memcpy(address.sun_path, native.c_str(), native.size() + 1);
    return true;
}

// Returns a blocking socket that the caller must close, or -1. Connecting succeeds as soon as the
// listener's queue takes it, before InstanceLinkPoll accepts.
int Connect(std::string_view path) {
    sockaddr_un address;
    if (!MakeAddress(path, address)) return -1;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The kernel supplies the peer's user id, so the sender cannot choose it in the request.
bool SameUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == geteuid();
}

// True once data holds a whole request.
bool Complete(const std::vector<unsigned char>& data) {
    // With a length byte of 5 the request is whole at 7 bytes. The first test guards the read of
    // data[1].
    return data.size() >= 2 && data.size() >= 2u + data[1];
}

} // namespace

class InstanceLink {
public:
    int fd = -1;
    std::string socketFile; ///< removed when the link closes
    std::vector<Pending> pending;
};

InstanceLink* InstanceLinkListen(std::string_view path) {
    sockaddr_un address;
    if (!MakeAddress(path, address)) return nullptr;
    // Must come before the unlink, which would otherwise take the socket file away from a running
    // listener.
    if (InstanceLinkPeerRunning(path)) return nullptr;
    unlink(address.sun_path); // a stale socket of a copy that ended
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    // The socket file gets its permissions at bind, so the mask shuts out group and others there.
    // It applies to the whole process and is restored at once.
    mode_t old = umask(0077);
    bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    umask(old);
    if (!bound || listen(fd, 4) != 0) {
        close(fd);
        return nullptr;
    }
    auto* link = new InstanceLink;
    link->fd = fd;
    link->socketFile = address.sun_path;
    return link;
}

void InstanceLinkClose(InstanceLink* link) {
    if (!link) return;
    // Senders still waiting get no byte, so their InstanceLinkSend returns -1.
    for (auto& p : link->pending) close(p.fd);
    close(link->fd);
    unlink(link->socketFile.c_str());
    delete link;
}

void InstanceLinkPoll(InstanceLink* link,
                      const std::function<int(int kind, std::string_view name)>& answer) {
    if (!link) return;
    // The listening socket does not block: accept4 fails when the queue is empty, which ends the
    // loop.
    for (int fd; (fd = accept4(link->fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;) {
        if (SameUser(fd) && link->pending.size() < kMaxPending)
            link->pending.push_back({fd, TimeMs(), {}});
        else
            close(fd);
    }
    uint32_t now = TimeMs();
    for (size_t i = 0; i < link->pending.size();) {
        Pending& p = link->pending[i];
        unsigned char buf[2 + kMaxName + 1];
        ssize_t got = recv(p.fd, buf, sizeof buf, 0);
        // Zero means the sender closed its end; EAGAIN only means nothing has arrived yet, so the
        // entry stays.
        bool closed = got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
        if (got > 0) p.data.insert(p.data.end(), buf, buf + got);
        // Checked even when the sender has closed, so a request that arrived whole is still
        // answered.
        bool done = Complete(p.data);
        bool invalid = p.data.size() >= 2 && p.data[1] > kMaxName;
        if (done && !invalid) {
            // Points into p.data, which goes away with the entry below; answer must copy a name it
            // wants to keep.
            std::string_view name(reinterpret_cast<const char*>(p.data.data()) + 2, p.data[1]);
            // Only the low 8 bits reach the sender: an answer of 256 arrives as 0.
            unsigned char reply = static_cast<unsigned char>(answer(p.data[0], name));
            send(p.fd, &reply, 1, MSG_NOSIGNAL);
        }
        // The unsigned difference stays right when the clock wraps: from 0xFFFFFF00 to 0x100 is
        // 512 ms.
        if (done || invalid || closed || now - p.since > kRequestTimeoutMs) {
            close(p.fd);
            // The next entry moves into position i, so i must not advance here.
            link->pending.erase(link->pending.begin() + i);
        } else {
            ++i;
        }
    }
}

// Connects and closes without sending; the listener then reads end of data and drops the entry. A
// socket file with no listener behind it refuses the connection.
bool InstanceLinkPeerRunning(std::string_view path) {
    int fd = Connect(path);
    if (fd < 0) return false;
    close(fd);
    return true;
}

// Returns the reply, 0 to 255, or -1 for every kind of failure. A negative timeoutMs makes poll
// wait without limit.
int InstanceLinkSend(std::string_view path, int kind, std::string_view name, int timeoutMs) {
    if (name.size() > kMaxName) return -1;
    int fd = Connect(path);
    if (fd < 0) return -1;
    // Kind 2 with the name "abc" becomes the bytes 2, 3, 'a', 'b', 'c'.
    std::vector<unsigned char> request = {static_cast<unsigned char>(kind),
                                          static_cast<unsigned char>(name.size())};
    request.insert(request.end(), name.begin(), name.end());
    int reply = -1;
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
        pollfd p{fd, POLLIN, 0};
        unsigned char byte;
        // poll also reports a connection closed without a reply; recv then returns 0 and reply
        // stays -1.
        if (poll(&p, 1, timeoutMs) > 0 && recv(fd, &byte, 1, 0) == 1) reply = byte;
    }
    close(fd);
    return reply;
}

} // namespace platform
