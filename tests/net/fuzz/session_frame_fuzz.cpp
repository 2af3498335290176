// Feeds frame messages from the other connections into a session and steps
// its net frames: every packet applied must have its catalogue size, and the
// rings must stay in bounds whatever the frame numbers and lengths.
//
// Input: byte 0 bit 0 host, bits 1..2 the own connection, bits 3..4 the frame
// lead (0, 32, 64 or 128 frames); then messages,
// each a byte whose low 2 bits name the sending connection and whose upper 6
// bits count net frames to step after it, a length byte and that many bytes.

#include "net/packets.h"
#include "net/session.h"

#include <cstdlib>
#include <memory>

namespace {

struct CountingLink final : SessionLink {
    int fails = 0;
    bool SendFrame(int, const uint8_t*, int length) override { return length > 0; }
    void Relay(int, const uint8_t*, int length) override {
        if (length > 255) std::abort();
    }
    void Broadcast(const char*, int, uint8_t) override {}
    void Fail(int) override { ++fails; }
};

void CheckedApply(NetSession&, int, const uint8_t* packet, int length) {
    if (FramePacketRules[packet[0]].size != length) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static auto session = std::make_unique<NetSession>();
    static CountingLink link;
    NetSession& s = *session;
    s.link = &link;
    s.apply = CheckedApply;
    int own = (data[0] >> 1) & 3;
    NetSessionClear(s, 4, own, 0);
    SetSessionOnline(s, own == 0, (data[0] >> 3) & 3 ? 16u << ((data[0] >> 3) & 3) : 0u);
    s.isHost = data[0] & 1;
    size_t at = 1;
    while (at + 2 <= size) {
        int src = data[at] & 3;
        int steps = data[at] >> 2;
        int length = data[at + 1];
        at += 2;
        if (at + size_t(length) > size) break;
        ReceiveFramePacket(s, src, data + at, length);
        at += size_t(length);
        s.conns[own].framesReceived = s.netFrame + 64; // the own frames are not under test
        for (int i = 0; i < steps && CanStepNetFrame(s); ++i) StepNetFrame(s);
        for (int c = 0; c < 4; ++c)
            if (s.conns[c].ringRead >= kRingSize || s.conns[c].ringWrite >= kRingSize) std::abort();
    }
    return 0;
}
