#pragma once
// A small master server on 127.0.0.1 for the tests: it listens on a port the
// system chooses, accepts the program's links and speaks the link's framing
// ([n][n bytes]) with them. The tests script what it answers.

#include "platform/sockets.h"
#include "platform/time.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline void PutU16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void PutU32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
inline uint32_t GetU32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}
inline uint16_t GetU16(const Bytes& b, size_t at) {
    return uint16_t(b[at] | b[at + 1] << 8);
}

class FakeMaster {
public:
    platform::SocketHandle listener = platform::kNoSocket;
    platform::SocketHandle link = platform::kNoSocket;
    uint16_t port = 0;
    Bytes pending;

    FakeMaster() {
        platform::OpenStep step;
        listener = platform::TcpListen({0x7F000001u, 0}, 5, &step);
        platform::NetAddress a;
        platform::LocalAddress(listener, &a);
        port = a.port;
    }
    ~FakeMaster() {
        if (link != platform::kNoSocket) platform::CloseSocket(link);
        platform::CloseSocket(listener);
    }
    // Takes the next link (a new one replaces the last); false when none came.
    // poll runs between tries (the program's side of the frame).
    template <typename Poll> bool Accept(Poll poll) {
        for (int i = 0; i < 3000; ++i) {
            platform::NetAddress peer;
            platform::SocketHandle s = platform::TcpAccept(listener, &peer);
            if (s != platform::kNoSocket) {
                if (link != platform::kNoSocket) platform::CloseSocket(link);
                link = s;
                pending.clear();
                return true;
            }
            poll();
            platform::SleepMs(1);
        }
        return false;
    }
    bool Accept() {
        return Accept([] {});
    }
    // The next whole message from the program; none when the link closed or
    // nothing came.
    template <typename Poll> std::optional<Bytes> Read(Poll poll) {
        for (int i = 0; i < 3000; ++i) {
            if (!pending.empty() && pending.size() >= size_t(pending[0]) + 1) {
                Bytes m(pending.begin() + 1, pending.begin() + 1 + pending[0]);
                pending.erase(pending.begin(), pending.begin() + 1 + pending[0]);
                return m;
            }
            uint8_t buffer[512];
            int n = platform::Receive(link, buffer, sizeof buffer);
            if (n == 0) return std::nullopt;
            if (n > 0) {
                pending.insert(pending.end(), buffer, buffer + n);
                continue;
            }
            poll();
            platform::SleepMs(1);
        }
        return std::nullopt;
    }
    std::optional<Bytes> Read() {
        return Read([] {});
    }
    void Send(const Bytes& m) {
        Bytes frame{uint8_t(m.size())};
        frame.insert(frame.end(), m.begin(), m.end());
        size_t sent = 0;
        for (int i = 0; i < 1000 && sent < frame.size(); ++i) {
            int n = platform::Send(link, frame.data() + sent, frame.size() - sent);
            if (n > 0)
                sent += size_t(n);
            else
                platform::SleepMs(1);
        }
    }
    void Close() {
        platform::CloseSocket(link);
        link = platform::kNoSocket;
    }
};

// One page of the host list: the total, the room's users, and the hosts
// (list flags, address, port) of this page.
struct FakeHost {
    uint8_t flags;
    uint32_t ip;
    uint16_t port;
};
inline Bytes ListPageBytes(int total, int users, const std::vector<FakeHost>& hosts) {
    Bytes b;
    PutU16(b, uint32_t(total));
    b.push_back(uint8_t(users));
    b.push_back(0);
    for (int i = 0; i < 16; ++i) b.push_back(i < int(hosts.size()) ? hosts[size_t(i)].flags : 0);
    for (int i = 0; i < 16; ++i) PutU32(b, i < int(hosts.size()) ? hosts[size_t(i)].ip : 0);
    for (int i = 0; i < 16; ++i) PutU16(b, i < int(hosts.size()) ? hosts[size_t(i)].port : 0);
    return b;
}
