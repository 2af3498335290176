// Connections leaving the session: the host notices a failed or flagged
// connection, tells every peer in lock step, and each peer removes it at the
// end of the same net frame.

#include "net/net.h"
#include "net/packets.h"
#include "net/session.h"
#include "net/session_votes.h"
#include "net/transport.h"
#include "race/game_session.h"
#include "race/outside_reports.h"
#include "race/race_join.h"

#include "core/base/game_state.h"
#include "core/base/log.h"
#include "core/base/message_colours.h"
#include "core/base/packet.h"
#include "core/base/ui_hooks.h"

#include <cstring>

namespace {

// Stores the reason in the connection as well as showing it, because RemoveGameConnection reports
// leaveReason later, when the removal takes effect. Reason 5 is stored without a message, and 0 or
// an unlisted value ends as a plain "disconnected". The name buffer has 33 bytes so that a name
// filling all 32 still ends in a zero.
void ShowDisconnectReason(NetSession& s, int c, int reason) {
    GameConnection& g = s.conns[c];
    g.leaveReason = uint8_t(reason);
    char name[33] = {};
    std::memcpy(name, g.name, 32);
    switch (reason) {
    case 1:
        UiMessageF(ColourInfo, "%s^8 timed out", name);
        break;
    case 2:
        UiMessageF(ColourInfo, "Lost connection to %s", name);
        break;
    case 3:
        UiMessageF(ColourInfo, "%s^8 was kicked", name);
        break;
    case 4:
        UiMessageF(ColourInfo, "%s^8 was banned", name);
        break;
    case 5:
        break;
    default:
        UiMessageF(ColourInfo, "%s^8 disconnected", name);
        break;
    }
}

} // namespace

// Host side of a departure, run from FlushFramePacket. It starts at 1 because entry 0 is the host
// itself. A connection is marked leaving here but stays in the table until its queued leave packet
// is applied in a net frame.
void CheckConnections(NetSession& s) {
    if (s.ended || s.leaveRequested || !s.link) return;
    for (int c = 1; c < s.connectionCount; ++c) {
        GameConnection& g = s.conns[c];
        if (g.leaving) continue;
        bool failed = s.link->Failed(c);
        int reason = 2;
        // A silent link counts as timed out once its frames trail the own count by more than 1000:
        // with 4000 received, a frameCounter of 5000 still passes and 5001 fails it.
        if (!failed && g.framesReceived + 1000 < s.frameCounter) {
            s.link->Fail(c);
            failed = true;
            reason = 1;
        }
        // A flagged connection waits while a guest is joining, whereas a failed link is handled at
        // once. States 3 to 5 double as the leave reason; state 1, set by a guest's bye, becomes
        // reason 0.
        if (g.state && !s.guestConnecting) {
            reason = g.state >= 3 && g.state <= 5 ? g.state : 0;
            if (!failed) {
                // A kicked or banned guest hears why before its link closes.
                const uint8_t told[4] = {ImmediateBye, g.id, uint8_t(reason), 0};
                if (reason == 3 || reason == 4) s.link->SendImmediate(c, told, 4);
                s.link->Fail(c);
            }
            failed = true;
        }
        if (!failed) continue;
        ShowDisconnectReason(s, c, reason);
        g.leaving = 1;
        g.state = 1;
        uint8_t bye[4];
        PacketWriter byeOut(bye);
        byeOut.U8(ImmediateBye);
        byeOut.U8(g.id);
        byeOut.U8(uint32_t(reason));
        byeOut.U8(0);
        // The immediate bye only makes the others mark the connection as leaving, so that they
        // stop waiting for its frames. The table itself changes through the frame packet queued
        // below, which takes effect in the same net frame everywhere.
        for (int o = 1; o < s.connectionCount; ++o)
            if (o != c && !s.conns[o].leaving) s.link->SendImmediate(o, bye, int(byeOut.Length()));
        uint8_t leaves[4];
        PacketWriter leavesOut(leaves);
        leavesOut.U8(FrameConnectionLeaves);
        leavesOut.U8(g.id);
        leavesOut.U8(uint32_t(reason));
        leavesOut.U8(0);
        QueueGamePacket(s, leaves, int(leavesOut.Length()));
    }
}

void ApplyByePacket(NetSession& s, int c, const uint8_t* packet, int length) {
    if (s.isHost) {
        // The content of a guest's bye is not read: the sender is known from the connection it
        // came in on, so a guest can only sign off itself.
        if (c > 0 && c < s.connectionCount) s.conns[c].state = 1; // the next check removes it
        return;
    }
    // A guest accepts a bye only from its host, connection 0.
    if (c != 0) return;
    PacketReader in(packet, size_t(length));
    in.Skip(1);
    uint8_t id = in.U8(), reason = in.U8();
    if (in.Overflowed()) return;
    // The search goes by id because RemoveGameConnection moves entries, after which an id need not
    // equal its index.
    for (int i = 0; i < s.connectionCount; ++i) {
        if (s.conns[i].id != id) continue;
        if (s.conns[i].leaving) return;
        ShowDisconnectReason(s, i, reason);
        s.conns[i].leaving = 1;
        // This guest was kicked or banned: that says why its link ends.
        if (i == s.ownIndex) s.lastTextCode = 1;
        return;
    }
    UiNetworkDebugF(ColourInfo, "Can't say bye - Unknown!");
}

// Only marks the connection. StepNetFrame removes it after applying the frames of all connections,
// so the indices stay put while that loop runs.
void ApplyConnectionLeavesPacket(NetSession& s, const uint8_t* packet, int length) {
    PacketReader in(packet, size_t(length));
    in.Skip(1);
    uint8_t id = in.U8(), reason = in.U8();
    if (in.Overflowed()) return;
    for (int c = 0; c < s.connectionCount; ++c) {
        if (s.conns[c].id != id) continue;
        if (NetworkDebug) UiMessageF(ColourInfo, "%u : %.32s leaves", s.netFrame, s.conns[c].name);
        s.conns[c].removeRequest = 1;
        if (s.replayPlayback && reason == 5)
            UiMessageF(ColourInfo, "%c %.32s^1 : OOS / CP", 155, s.conns[c].name);
        return;
    }
    UiMessage("Can't remove - Unknown!", ColourError);
}

// Takes entry c out and fills the hole with the last entry, so the table has no gaps. Connection 0
// cannot be removed. With 5 connections and c = 2, entry 4 is copied to 2, an ownIndex of 4
// becomes 2, and entry 4 is cleared. An index held across this call may then mean another
// connection.
void RemoveGameConnection(NetSession& s, int c) {
    if (c <= 0 || c >= s.connectionCount) return;
    VoteTargetRemoved(s, c);
    RestartSyncTimer(s);
    if (s.isHost) s.timing.syncNotBefore = s.netFrame + 800;
    if (&s == &Session)
        ReportOutside(OutsideEvent::ConnectionLeft, -1, c, s.connectionCount - 1,
                      s.conns[c].leaveReason);
    if (s.isHost) MasterReportLeave(s, s.conns[c].masterUserId);
    if (s.isHost && &s == &Session) RememberPlayerId(s.conns[c].id);
    if (&s == &Session)
        LogPrintf("session: %.32s left, %d connections", s.conns[c].name, s.connectionCount - 1);
    // The link and the callback must run before the move below, while c still means the leaving
    // connection.
    if (s.link) s.link->Removed(c);
    if (s.connectionRemoved) s.connectionRemoved(s, c);
    int last = s.connectionCount - 1;
    if (c != last) {
        std::memcpy(static_cast<void*>(&s.conns[c]), &s.conns[last], sizeof(GameConnection));
        if (s.ownIndex == last) s.ownIndex = c;
    }
    s.timing.syncHold = false;
    s.guestConnecting = false;
    s.connectionCount -= 1;
    std::memset(static_cast<void*>(&s.conns[last]), 0, sizeof(GameConnection));
    // The cleared entry gets its index back as id, as NetSessionClear sets it up.
    s.conns[last].id = uint8_t(last);
    int transports = s.link ? s.link->TransportCount() : 0;
    // Counted after the link dropped its transport, and capped at 255 to fit the byte.
    for (int i = 0; i < s.connectionCount; ++i)
        s.conns[i].numToForward = uint8_t(transports < 255 ? transports : 255);
    // The order table holds indices, which the move and the smaller count have made stale.
    SortConnectionsByName(s);
    if (&s == &Session && NetWriteStatusFile) NetWriteStatusFile();
}

void SayByeToHost() {
    NetSession& s = Session;
    if (s.isHost || Transport.connectionCount < 1) return;
    const uint8_t bye[4] = {ImmediateBye, 0, 0, 0};
    SendGamePacket(0, bye, sizeof bye);
    s.lastTextCode = 1;
}

// True means the bye has been issued; offline, on a host or during a join nothing happens and the
// result is false. The race is left before the bye goes out.
bool RequestLeaveHost() {
    NetSession& s = Session;
    if (!s.online || s.isHost) return false;
    if (s.guestConnecting || Transport.guestConnecting) {
        UiMessageF(ColourError, "Can't %s - a guest is connecting", "leave");
        return false;
    }
    if (CurrentGame) ExitGame(*CurrentGame);
    SayByeToHost();
    return true;
}

bool NetworkAsksToStop() {
    const NetSession& s = Session;
    return s.online && !s.isHost && s.ended != 0;
}
