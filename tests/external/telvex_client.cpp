/*
 * Builds packets byte by byte and carries them between a test and the control server over TCP or
 * UDP on loopback. Numbers are written and read low byte first at fixed offsets. What arrives on
 * either socket ends up as whole packets in one queue shared by the waiting calls, so a packet one
 * call takes is gone for the next. Connecting or opening must come before sending.
 */
#include "telvex_client.h"

#include "platform/time.h"

#include <cstring>

std::function<void()> TelvexClient::poll;

namespace {

constexpr uint32_t kLoopback = 0x7F000001;

void Put16(Packet& p, size_t at, uint32_t v) {
    p[at] = uint8_t(v);
    p[at + 1] = uint8_t(v >> 8);
}

// A longer text is cut at width and no zero is added: "SixteenCharsLong" fills the 16-byte name
// field to its end. A shorter text ends in the zeros MakePacket left.
void PutText(Packet& p, size_t at, const std::string& text, size_t width) {
    std::memcpy(p.data() + at, text.data(), std::min(text.size(), width));
}

} // namespace

Packet MakePacket(int size, int type, int reqI, int byte3) {
    Packet p(size_t(size), 0);
    p[0] = uint8_t(size);
    p[1] = uint8_t(type);
    p[2] = uint8_t(reqI);
    if (size > 3) p[3] = uint8_t(byte3);
    return p;
}

Packet MakeInit(const InitFields& f) {
    Packet p = MakePacket(44, 1, f.reqI);
    Put16(p, 4, f.udpPort);
    Put16(p, 6, f.flags);
    p[9] = uint8_t(f.prefix);
    Put16(p, 10, f.intervalMs);
    PutText(p, 12, f.password, 16);
    PutText(p, 28, f.name, 16);
    return p;
}

Packet MakeText(int type, int size, const std::string& text) {
    Packet p = MakePacket(size, type);
    PutText(p, 4, text, size_t(size - 4));
    return p;
}

// Bytes 0x2C 0x01 give 0x012C, or 300; at() throws on an offset past the packet's end.
uint16_t U16At(const Packet& p, size_t at) {
    return uint16_t(p.at(at) | p.at(at + 1) << 8);
}

uint32_t U32At(const Packet& p, size_t at) {
    return uint32_t(U16At(p, at)) | uint32_t(U16At(p, at + 2)) << 16;
}

int32_t S32At(const Packet& p, size_t at) {
    return int32_t(U32At(p, at));
}

float F32At(const Packet& p, size_t at) {
    uint32_t bits = U32At(p, at);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

std::string TextAt(const Packet& p, size_t at, size_t width) {
    std::string s(reinterpret_cast<const char*>(p.data() + at), width);
    return s.substr(0, s.find('\0'));
}

TelvexClient::~TelvexClient() {
    Close();
}

bool TelvexClient::ConnectTcp(int port) {
    serverPort_ = port;
    tcp_ = platform::TcpConnect({kLoopback, uint16_t(port)});
    // Each packet goes out at once, as a control program's should.
    return tcp_ != platform::kNoSocket && platform::SetNoDelay(tcp_);
}

bool TelvexClient::OpenUdp(int serverPort) {
    serverPort_ = serverPort;
    platform::OpenStep step;
    // Port 0 lets the system pick a free port, so the number has to be read back from the socket.
    udp_ = platform::UdpOpen({kLoopback, 0}, &step);
    platform::NetAddress bound;
    if (udp_ == platform::kNoSocket || !platform::LocalAddress(udp_, &bound)) return false;
    udpPort_ = bound.port;
    return true;
}

void TelvexClient::Send(const Packet& p) {
    SendBytes(p.data(), p.size());
}

void TelvexClient::SendBytes(const uint8_t* data, size_t size) {
    if (tcp_ != platform::kNoSocket)
        platform::Send(tcp_, data, size);
    else
        platform::SendTo(udp_, data, size, {kLoopback, uint16_t(serverPort_)});
}

// Reads what has come: datagrams whole, the stream cut by size bytes.
bool TelvexClient::ReadSome() {
    uint8_t buffer[4096];
    bool any = false;
    if (udp_ != platform::kNoSocket) {
        for (;;) {
            int n = platform::ReceiveFrom(udp_, buffer, sizeof buffer, nullptr);
            if (n <= 0) break;
            packets_.emplace_back(buffer, buffer + n);
            any = true;
        }
    }
    if (tcp_ != platform::kNoSocket && !closed_) {
        for (;;) {
            int n = platform::Receive(tcp_, buffer, sizeof buffer);
            if (n == 0) closed_ = true;
            if (n <= 0) break;
            stream_.insert(stream_.end(), buffer, buffer + n);
        }
        // A packet is cut only once all its bytes are there: from 4 3 9 4 8 the first four go and
        // the 8 waits for seven more. A zero size byte stops the loop, which would otherwise cut
        // nothing for ever.
        while (!stream_.empty() && stream_[0] != 0 && stream_[0] <= stream_.size()) {
            packets_.emplace_back(stream_.begin(), stream_.begin() + stream_[0]);
            stream_.erase(stream_.begin(), stream_.begin() + stream_[0]);
            any = true;
        }
    }
    return any;
}

bool TelvexClient::Next(Packet* out, int polls) {
    // A queued packet is returned without polling; otherwise the server gets up to polls + 1
    // rounds, so even 0 gives it one.
    for (int i = 0; i <= polls && packets_.empty(); ++i) {
        if (poll) poll();
        if (ReadSome() || closed_) break;
        platform::SleepMs(1);
    }
    if (packets_.empty()) return false;
    *out = packets_.front();
    packets_.pop_front();
    return true;
}

bool TelvexClient::NextOfType(int type, Packet* out, int polls) {
    // Packets of other types are dropped, and each one starts the count of polls afresh.
    while (Next(out, polls))
        if ((*out)[1] == type) return true;
    return false;
}

bool TelvexClient::ClosedByServer(int polls) {
    for (int i = 0; i <= polls && !closed_; ++i) {
        if (poll) poll();
        ReadSome();
        if (!closed_) platform::SleepMs(1);
    }
    return closed_;
}

std::vector<Packet> TelvexClient::Drain(int polls) {
    for (int i = 0; i < polls; ++i) {
        if (poll) poll();
        ReadSome();
    }
    // With polls at 0 this is the only read, so Drain(0) collects without running the server.
    ReadSome();
    std::vector<Packet> all(packets_.begin(), packets_.end());
    packets_.clear();
    return all;
}

void TelvexClient::Close() {
    platform::CloseSocket(tcp_);
    platform::CloseSocket(udp_);
    // Close runs again in the destructor; the reset keeps it from closing a handle the system may
    // have given to another socket.
    tcp_ = udp_ = platform::kNoSocket;
}

DatagramSink::DatagramSink() {
    platform::OpenStep step;
    socket_ = platform::UdpOpen({kLoopback, 0}, &step);
    platform::NetAddress bound;
    if (platform::LocalAddress(socket_, &bound)) port_ = bound.port;
}

DatagramSink::~DatagramSink() {
    platform::CloseSocket(socket_);
}

std::vector<Packet> DatagramSink::Drain() {
    std::vector<Packet> all;
    uint8_t buffer[512];
    for (;;) {
        int n = platform::ReceiveFrom(socket_, buffer, sizeof buffer, nullptr);
        // An empty datagram is kept as an empty packet; a negative result ends the reading.
        if (n < 0) break;
        all.emplace_back(buffer, buffer + n);
    }
    return all;
}
