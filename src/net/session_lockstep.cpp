// Frame packets, the rings of committed frames and the stepping of net frames.

#include "net/mpr_session.h"
#include "net/net.h"
#include "net/session.h"
#include "race/outside_reports.h"

#include "core/base/message_colours.h"
#include "core/base/packet.h"
#include "core/base/ui_hooks.h"
#include "net/packets.h"
#include "net/session_game.h"
#include "net/session_join.h"
#include "net/session_skins.h"

#include <algorithm>
#include <cstring>

// Several functions below compare their argument with this one, since status file, outside reports
// and join handling belong to it alone and other NetSession objects must not trigger them.
NetSession Session;

namespace {

// One byte is kept unused so that equal positions can only mean an empty ring. With the read
// position at 10 and the write position at 7, 2 bytes are free; an empty ring has kRingSize - 1.
// The mask requires kRingSize to be a power of two.
uint32_t RingFree(const GameConnection& c) {
    return (c.ringRead - c.ringWrite - 1) & (kRingSize - 1);
}

void Overflow(NetSession& s, int c, const char* what) {
    UiMessageF(ColourInfo, "%.32s : OVERFLOW - %s", s.conns[c].name, what);
    if (s.link) s.link->Fail(c);
}

// The packets of a frame, each a length byte and that many bytes; a length
// of 0 or one that runs past the end stops the walk.
void ApplyFrame(NetSession& s, int c, const uint8_t* packets, int length) {
    PacketReader in(packets, size_t(length));
    while (in.Remaining() > 0) {
        size_t n = in.U8();
        if (n == 0 || n > in.Remaining()) return;
        const uint8_t* packet = in.Here();
        in.Skip(n);
        if (&s == &Session) StashSessionGamePacket(c, packet, int(n));
        if (s.apply)
            s.apply(s, c, packet, int(n));
        else
            HandleGamePacket(c, packet, int(n));
    }
}

// The packets of a received frame: every length byte chains to the end and
// every packet has its catalogue size and sender.
bool FramePacketsValid(const uint8_t* packets, int length, int c) {
    PacketReader in(packets, size_t(length));
    while (in.Remaining() > 0) {
        size_t n = in.U8();
        if (n == 0 || n > in.Remaining()) return false;
        // Checked for the whole frame before anything is stored, so a frame with one refused
        // packet is dropped entirely instead of being applied in part.
        if (CheckFramePacket(in.Here(), int(n), c) == PacketVerdict::Refuse) return false;
        in.Skip(n);
    }
    return true;
}

} // namespace

// Resets everything except the link, the two callbacks and the owner, which are saved around the
// memset. The count is held between 1 and kGameConnections, and an own index of 0 makes this the
// host.
void NetSessionClear(NetSession& s, int count, int own, uint32_t clock) {
    SessionLink* link = s.link;
    auto apply = s.apply;
    void* owner = s.owner;
    auto removed = s.connectionRemoved;
    std::memset(static_cast<void*>(&s), 0, sizeof s);
    s.link = link;
    s.apply = apply;
    s.owner = owner;
    s.connectionRemoved = removed;
    s.isHost = own == 0;
    s.connectionCount = count < 1 ? 1 : count > kGameConnections ? kGameConnections : count;
    s.ownIndex = own;
    s.sessionStart = clock;
    s.fill = kFrameHeadSize;
    s.timing.minLateness = s.timing.minReportedLateness = 0x7fff;
    for (int i = 0; i < kGameConnections; ++i) {
        s.conns[i].id = uint8_t(i);
        // The host's transports: one per guest.
        s.conns[i].numToForward = uint8_t(s.connectionCount - 1);
    }
    s.conns[0].admin = 1;
    SortConnectionsByName(s);
}

// Entry 0 stays in front and the rest follow by the first 24 bytes of their names. Equal names
// fall back to the index, which gives the sort a definite order.
void SortConnectionsByName(NetSession& s) {
    for (int i = 0; i < s.connectionCount; ++i) s.order[i] = uint8_t(i);
    std::sort(s.order + 1, s.order + s.connectionCount, [&](uint8_t a, uint8_t b) {
        int byName = std::strncmp(s.conns[a].name, s.conns[b].name, 24);
        return byName != 0 ? byName < 0 : a < b;
    });
}

void SetSessionOnline(NetSession& s, bool host, uint32_t frameLead) {
    s.online = true;
    s.isHost = host;
    s.frameLead = frameLead;
    s.timing.rateStep = 0;
    if (&s != &Session) return;
    if (NetWriteStatusFile) NetWriteStatusFile();
    ReportOutside(OutsideEvent::OnlineStarted, -1, host ? 1 : 0);
}

// Counts what is already waiting in the frame packet, plus this packet and its length byte. With
// 4000 bytes free and 1500 in fill, a size of 451 leaves exactly 2048 and passes, while 452 counts
// as nearly full. The signed arithmetic lets the result drop below zero.
bool IsSendRingNearlyFull(const NetSession& s, int size) {
    return int(RingFree(s.conns[s.ownIndex])) - s.fill - size - 1 < 2048;
}

// Adds a packet to the frame being built and returns the new fill; during replay or for a size out
// of range the fill comes back unchanged. The size limit guarantees that the packet fits an empty
// frame, so one flush is enough to make room.
int QueueGamePacket(NetSession& s, const uint8_t* packet, int size) {
    if (s.replayPlayback || size < 1 || size > kFramePacketLimit - kFrameHeadSize - 1)
        return s.fill;
    if (s.fill + size + 1 > kFramePacketLimit) {
        UiNetworkDebugF(ColourInfo, "Emergency send");
        FlushFramePacket(s);
    }
    PacketWriter out(s.framePacket + s.fill, size_t(kFramePacketLimit - s.fill));
    // The length byte is what ApplyFrame walks by, so a packet of 4 bytes raises fill by 5.
    out.U8(uint32_t(size));
    out.Bytes(packet, size_t(size));
    s.fill += int(out.Length());
    return s.fill;
}

// Returns 1 after handing the packet on and 0 when it is held back, which lets the caller try
// again later.
int QueueGamePacketChecked(NetSession& s, const uint8_t* packet, int size) {
    if (s.replayPlayback) return 0;
    if (IsSendRingNearlyFull(s, size)) {
        UiMessage("Avoiding buffer overflow", ColourError);
        return 0;
    }
    QueueGamePacket(s, packet, size);
    return 1;
}

bool RingAppend(NetSession& s, int c, const uint8_t* data, int length) {
    GameConnection& g = s.conns[c];
    // framesReceived is also the number of the next frame to come in. If that frame has already
    // been stepped, it is counted but its data dropped; stored, it would be taken out later as a
    // different frame.
    if (g.framesReceived < s.netFrame) {
        ++g.framesReceived;
        return true;
    }
    // Length byte and data must fit with one byte to spare: the write position
    // never reaches the read position.
    if (RingFree(g) < uint32_t(length) + 1) {
        Overflow(s, c, length == 0 ? "BLANK" : RingFree(g) == 0 ? "SIZE" : "STORE");
        return false;
    }
    // A blank frame still takes this one byte, so the ring holds one record for each frame and
    // RingTake stays in step with netFrame.
    g.ring[g.ringWrite] = uint8_t(length);
    g.ringWrite = (g.ringWrite + 1) & (kRingSize - 1);
    for (int i = 0; i < length; ++i) {
        g.ring[g.ringWrite] = data[i];
        g.ringWrite = (g.ringWrite + 1) & (kRingSize - 1);
    }
    ++g.framesReceived;
    return true;
}

// Returns 0 both for an empty ring and for a blank frame, so StepNetFrame checks framesReceived
// first. A length byte can ask for 255 bytes, and out must have room for them.
int RingTake(GameConnection& c, uint8_t* out) {
    if (c.ringRead == c.ringWrite) return 0;
    int length = c.ring[c.ringRead];
    c.ringRead = (c.ringRead + 1) & (kRingSize - 1);
    for (int i = 0; i < length; ++i) {
        out[i] = c.ring[c.ringRead];
        c.ringRead = (c.ringRead + 1) & (kRingSize - 1);
    }
    return length;
}

// Sends the frame built so far, commits the same bytes to the own ring and starts a new one. Own
// packets thus wait for their net frame just like those of the other peers instead of taking
// effect when queued.
void FlushFramePacket(NetSession& s, bool fromService) {
    // The head: a spare byte, the envelope, the frame number, then each
    // receiver's lateness as it goes out.
    uint8_t* f = s.framePacket;
    PacketWriter head(f + 1, kFrameHeadSize - 1);
    head.U8(EnvelopeFrame);
    head.U16(s.sendTarget);
    s.lastSentFrame = s.sendTarget & 0xFFFF;
    if (s.online && s.link && !s.ended && !s.leaveRequested) {
        if (s.isHost) PeriodicSyncRequest(s);
        for (int c = 0; c < s.connectionCount; ++c) {
            if (c == s.ownIndex) continue;
            if (!s.isHost && c != 0) continue; // a guest sends only to its host
            if (s.conns[c].leaving) {
                UiMessage("Won't send to leaving guest", ColourError);
                continue;
            }
            // The lateness differs per receiver, so it is patched into the shared buffer before
            // each send. It sits at offset 4, after the spare byte, the envelope and the two bytes
            // of frame number.
            PacketWriter lateness(f + 4, 2);
            lateness.S16(s.conns[c].lateness);
            s.link->SendFrame(c, f + 1, s.fill - 1);
        }
    }
    if (RingAppend(s, s.ownIndex, f + kFrameHeadSize, s.fill - kFrameHeadSize)) {
        s.frameCounter += 1;
        // Blank frames up to the frame lead; a full ring stops them.
        while (s.frameCounter < s.sendTarget + s.frameLead && RingAppend(s, s.ownIndex, nullptr, 0))
            s.frameCounter += 1;
    }
    // Must come before CheckConnections, which queues leave packets: these belong to the next
    // frame and would be lost if fill were reset after it.
    s.fill = kFrameHeadSize;
    if (!s.online || s.replayPlayback) return;
    if (s.isHost) {
        CheckConnections(s);
        if (fromService && s.leaveRequested) {
            // Going down from the end removes the last entry each time, so no other connection
            // changes its index during the loop.
            for (int c = s.connectionCount - 1; c > 0; --c) RemoveGameConnection(s, c);
            s.ended = 1;
        }
    }
    if (&s == &Session && !s.ended && !s.leaveRequested) ServiceSessionSkins(s);
}

void ReceiveFramePacket(NetSession& s, int src, const uint8_t* m, int length) {
    // 5 bytes are the envelope, the frame number and the lateness; a message of just that size is
    // a valid frame without packets.
    if (src < 0 || src >= s.connectionCount || src == s.ownIndex || length < 5) return;
    GameConnection& g = s.conns[src];
    if (g.leaving) return;
    PacketReader in(m, size_t(length));
    in.Skip(1); // the envelope
    uint16_t frame = in.U16();
    int16_t reportedLateness = in.S16();
    const uint8_t* packets = in.Here();
    int packetBytes = int(in.Remaining());
    if (!FramePacketsValid(packets, packetBytes, src)) {
        UiMessageF(ColourInfo, "Invalid (%d) - rejecting (%d)", packetBytes > 1 ? packets[1] : 0,
                   src);
        if (s.link) s.link->Fail(src);
        return;
    }
    // Only 16 bits of the frame number travel, so the difference is taken in 16 bits and read as
    // signed. Target 65540 and frame 65534 give 6 even though the counter wrapped between them.
    g.lateness = int16_t(uint16_t(s.sendTarget - frame));
    if (s.isHost && s.link) {
        int transports = s.link->TransportCount();
        if (g.numToForward > transports) {
            UiMessageF(ColourInfo, "Corrected %d's NumToForward", src);
            g.numToForward = uint8_t(transports);
        }
        // Relayed after the validity check, so a rejected frame does not reach the other guests,
        // and before storing, so a full ring here does not keep it from them.
        s.link->Relay(src, m, length);
    }
    g.reportedLateness = reportedLateness;
    // Before the first step, the count starts at the sender's own frame number. It has to be set
    // before RingAppend, or the frames would be counted from 0 and the gap below would be wrong.
    if (s.netFrame == 0 && g.framesReceived == 0) g.firstFrame = g.framesReceived = frame;
    if (!s.isHost && src == 0) GuestTimeCorrection(s, g);
    if (!RingAppend(s, src, packets, packetBytes)) return;
    // Blank frames for a gap up to the frame lead; a frame number behind what
    // is held adds none, and an overflow stops them.
    uint16_t target = uint16_t(frame + s.frameLead);
    // Frame 151 with a lead of 50 gives target 201; with 151 now counted the gap is 50 blanks. If
    // 210 are already held, the difference wraps to 65527, which the next line treats as being
    // behind.
    uint16_t gap = uint16_t(target - uint16_t(g.framesReceived));
    if (gap >= 0x8000) return;
    for (int i = 0; i < gap; ++i)
        if (!RingAppend(s, src, nullptr, 0)) return;
}

// A frame lasts ten clock units: clock 1250 with a start at 1000 gives target 25. A clock before
// the start gives 0 instead of a huge unsigned difference.
void UpdateSendFrameTarget(NetSession& s, uint32_t clock) {
    s.clock = clock;
    s.sendTarget = clock > s.sessionStart ? (clock - s.sessionStart) / 10 : 0;
}

// The lock step rule: the next net frame may run only when the frame of each connection, the own
// one included, is held. Leaving connections are excepted, since their frames may have stopped for
// good.
bool CanStepNetFrame(const NetSession& s) {
    for (int c = 0; c < s.connectionCount; ++c)
        if (!s.conns[c].leaving && s.conns[c].framesReceived <= s.netFrame) return false;
    return true;
}

void StepNetFrame(NetSession& s) {
    uint8_t frame[256];
    for (int c = 0; c < s.connectionCount; ++c) {
        GameConnection& g = s.conns[c];
        // Reached for a leaving connection that has run dry; the net frame goes on without it.
        if (g.framesReceived <= s.netFrame) continue;
        int n = RingTake(g, frame);
        if (n > 0) ApplyFrame(s, c, frame, n);
    }
    // Advanced before the removals and the join handling, so both already see the number of the
    // next frame.
    s.netFrame += 1;
    // Connections that left in this frame go on every peer at once; the own
    // one goes only with the whole session.
    for (int c = s.connectionCount - 1; c >= 0; --c)
        if (c != s.ownIndex && s.conns[c].removeRequest) RemoveGameConnection(s, c);
    if (&s == &Session && SessionGame.netFrameDone) SessionGame.netFrameDone();
    // A guest that joined in this frame starts from the state it left.
    if (&s == &Session && s.isHost) SendPendingStartInfo();
    if (&s == &Session) FlushSessionMprFrames();
}

int OnlineSessionFrame(NetSession& s, uint32_t clock, bool force) {
    UpdateSendFrameTarget(s, clock);
    // Flushing comes before stepping because CanStepNetFrame also needs the own frame in the ring.
    // Force sends even when the committed frames still cover the target.
    if (s.frameCounter < s.sendTarget || force) FlushFramePacket(s);
    int stepped = StepSessionFrames(s);
    EndSessionFrame(s);
    return stepped;
}

int StepSessionFrames(NetSession& s) {
    int stepped = 0;
    // Keeps the net frame netDelay frames behind the target to give packets time to arrive. With
    // target 100, delay 10 and net frame 88 it steps twice and stops at 90, or earlier if a frame
    // is missing.
    while (s.netFrame + s.netDelay < s.sendTarget && CanStepNetFrame(s)) {
        StepNetFrame(s);
        SendLagReport(s);
        ++stepped;
    }
    return stepped;
}

void EndSessionFrame(NetSession& s) {
    // Still being behind after the stepping loop means that some connection's frame was missing,
    // so this call counts as a stall.
    if (s.netFrame + s.netDelay < s.sendTarget) s.timing.stallCount += 1;
    UpdateLagStats(s);
}

// Offline the target moves by one frame per call and not by the clock, but packets take the same
// way through ring and step as online.
void OfflineSessionStep(NetSession& s) {
    s.sendTarget += 1;
    if (s.frameCounter < s.sendTarget) FlushFramePacket(s);
    if (CanStepNetFrame(s)) StepNetFrame(s);
}

// On a host or offline the packet is handled on the spot, so callers need not ask which side they
// are on.
void SendToHost(NetSession& s, const uint8_t* packet, int size) {
    if (s.replayPlayback || size < 1) return;
    if (!s.online || s.isHost)
        HandleOwnImmediatePacket(packet, size);
    else if (s.link)
        s.link->SendImmediate(0, packet, size);
}

void HostSendToConnection(NetSession& s, int c, const uint8_t* packet, int size) {
    if (s.replayPlayback || size < 1 || (s.online && !s.isHost)) return;
    if (c == s.ownIndex)
        HandleOwnImmediatePacket(packet, size);
    else if (s.link && c > 0 && c < s.connectionCount && !s.conns[c].leaving)
        s.link->SendImmediate(c, packet, size);
}

// The host handles the packet itself first and then sends it to the guests that are not leaving. A
// guest that is online does nothing here.
void HostBroadcast(NetSession& s, const uint8_t* packet, int size) {
    if (s.replayPlayback || size < 1 || (s.online && !s.isHost)) return;
    HandleOwnImmediatePacket(packet, size);
    if (!s.online || !s.link) return;
    for (int c = 1; c < s.connectionCount; ++c)
        if (!s.conns[c].leaving) s.link->SendImmediate(c, packet, size);
}
