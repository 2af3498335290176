// Kick and ban votes.

#include "net/session_votes.h"

#include "core/base/config.h"
#include "core/base/host_rules.h"
#include "core/base/message_colours.h"
#include "core/base/packet.h"
#include "core/base/packet_types.h"
#include "core/base/text.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "net/bans.h"
#include "net/net.h"
#include "net/net_local.h"
#include "net/transport.h"
#include "platform/time.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// The one vote that can run at a time; kind 0 means none, 1 a kick and 2 a ban. The host owns the
// record, and guests hold the copy it sends them.
KickVote Vote;

namespace {

// Votes name people by connection id, not by index; -1 means that the id is no longer in the
// session.
int IndexOfId(const NetSession& s, int id) {
    for (int c = 0; c < s.connectionCount; ++c)
        if (s.conns[c].id == id) return c;
    return -1;
}

const char* NameOfId(const NetSession& s, int id) {
    int c = IndexOfId(s, id);
    return c >= 0 ? s.conns[c].name : "?";
}

bool IsAdminConnection(const NetSession& s, int c) {
    return c == 0 || s.conns[c].admin || ConnectionIsAdmin(c);
}

// The user name the host knows a guest's link by; empty without one.
void UserNameOf(const NetSession& s, int c, char out[24]) {
    std::memset(out, 0, 24);
    // The user names come from the transport's table, which is consulted for the global Session
    // alone; another session gets an empty name.
    if (&s != &Session) return;
    int t = FindConnectionById(s.conns[c].id);
    if (t >= 0) BoundedCopy(out, NetConnections[t].userName, 24);
}

void SendVotePacket(NetSession& s, int kind, int target, int voter, int to) {
    uint8_t packet[4];
    PacketWriter out(packet);
    out.U8(ImmediateVote);
    out.U8(uint32_t(kind));
    out.U8(uint32_t(target));
    out.U8(uint32_t(voter));
    // The value of to only selects the direction: 0 or more sends to the host, negative sends from
    // the host to the guests that are not leaving.
    if (to >= 0) {
        SendToHost(s, packet, int(out.Length()));
        return;
    }
    if (!s.link) return;
    for (int c = 1; c < s.connectionCount; ++c)
        if (!s.conns[c].leaving) s.link->SendImmediate(c, packet, int(out.Length()));
}

// Counting starts at 1 because the host has no vote of its own; it completes a vote directly.
int GuestsVoted(const NetSession& s) {
    int n = 0;
    for (int c = 1; c < s.connectionCount; ++c) n += s.conns[c].kickVoted ? 1 : 0;
    return n;
}

// The record as it travels: type, kind, target, votes, needed, last voter,
// two zeros, the user name and the name.
void SendVoteState(NetSession& s) {
    if (!s.link) return;
    uint8_t packet[kVoteStateSize];
    PacketWriter out(packet);
    out.U8(ImmediateVoteState);
    out.U8(Vote.kind);
    out.U8(Vote.target);
    out.U8(Vote.votes);
    out.U8(Vote.needed);
    out.U8(Vote.lastVoter);
    out.Zeros(2);
    out.Bytes(Vote.userName, 24);
    out.Bytes(Vote.name, 24);
    for (int c = 1; c < s.connectionCount; ++c)
        if (!s.conns[c].leaving) s.link->SendImmediate(c, packet, int(out.Length()));
}

// Puts the target out (a ban also enters the ban list) and tells everyone
// which voter completed the vote.
void CompleteVote(NetSession& s, int voter) {
    int target = IndexOfId(s, Vote.target);
    // Index 0 is the host and -1 a target that has gone; neither is removed, but the vote is still
    // announced and cleared.
    if (target > 0) {
        // A ban without a known user name makes no list entry, yet the target is still put out.
        if (Vote.kind == 2 && Vote.userName[0]) AddBan(Vote.userName, 0, platform::FileTimeNow());
        s.conns[target].state = Vote.kind == 2 ? 4 : 3;
    }
    UiMessageF(ColourInfo, "%.32s^8 completed the vote", s.conns[voter].name);
    // The packet must go out before the record is cleared, since it takes its kind from there. A
    // kind other than 0 tells the guests that the vote succeeded.
    SendVotePacket(s, Vote.kind, 0, s.conns[voter].id, -1);
    ClearVoteState(s);
}

} // namespace

int VotesNeeded(int connectionCount) {
    // Half the connections, rounded up and at most 8, with the host counted in: 5 connections need
    // 3 votes, 20 need 8.
    return std::min((connectionCount + 1) / 2, 8);
}

void ClearVoteState(NetSession& s) {
    Vote = KickVote{};
    for (GameConnection& g : s.conns) g.kickVoted = 0;
}

void ShowVoteMessage(const NetSession& s) {
    // One byte more than the fields, so that names filling all 24 bytes are still ended.
    char name[25] = {}, userName[25] = {};
    std::memcpy(name, Vote.name, 24);
    std::memcpy(userName, Vote.userName, 24);
    char text[160];
    // The text from UiTexts serves as the format, so its placeholders must take three strings and
    // two numbers in this order.
    std::snprintf(text, sizeof text, UiTexts[Vote.kind == 2 ? TX_3h_vote_ban : TX_3h_vote_kic],
                  NameOfId(s, Vote.lastVoter), name, userName, Vote.votes, Vote.needed);
    // The hint to press the key is left out for the target and for the one who has just voted.
    uint8_t own = s.conns[s.ownIndex].id;
    if (own != Vote.target && own != Vote.lastVoter)
        std::strncat(text, " (press 1)", sizeof text - std::strlen(text) - 1);
    UiMessage(text, ColourInfo);
}

// The host completes the running vote at once, whatever the count. A guest sends its voice with
// voter 0, because the host identifies it by the connection the packet came from.
void SendVote(NetSession& s) {
    if (Vote.kind == 0) {
        UiMessage(UiTexts[TX_3a_novotepg], ColourInfo);
        return;
    }
    if (s.isHost)
        CompleteVote(s, s.ownIndex);
    else
        SendVotePacket(s, Vote.kind, Vote.target, 0, 0);
}

void StartKickVote(NetSession& s, int connection, int kind) {
    if (s.isHost || connection <= 0 || connection >= s.connectionCount) return;
    SendVotePacket(s, kind, s.conns[connection].id, 0, 0);
}

void CancelVote(NetSession& s) {
    if (!s.online || !s.isHost || s.replayPlayback || Vote.kind == 0) return;
    UiMessage(UiTexts[TX_3a_votecanc], ColourInfo);
    // Kind 0 tells the guests that the vote was cancelled rather than completed.
    SendVotePacket(s, 0, 0, 0, -1);
    ClearVoteState(s);
}

void ServiceVote(NetSession& s) {
    // The signed difference stays right when the clock wraps. Vote.since is renewed by accepted
    // votes, so the time runs from the last one, not from the start.
    if (s.isHost && Vote.kind != 0 && int32_t(s.clock - Vote.since) >= kVoteTimeMs) CancelVote(s);
}

// Must be called while conns[c] still holds the id of the leaving connection, as the match is made
// on it.
void VoteTargetRemoved(NetSession& s, int c) {
    if (s.isHost && Vote.kind != 0 && c > 0 && c < s.connectionCount &&
        s.conns[c].id == Vote.target)
        CancelVote(s);
}

// On a guest this packet ends the vote; on the host it is a guest's voice, which either starts a
// vote or adds to the running one. The host then sends the new state to the guests.
void ApplyVotePacket(NetSession& s, int c, const uint8_t* packet, int length) {
    PacketReader in(packet, size_t(std::max(length, 0)));
    in.Skip(1);
    uint8_t kind = in.U8(), target = in.U8(), voter = in.U8();
    if (in.Overflowed() || c < 0 || c >= s.connectionCount) return;
    if (!s.isHost) {
        // Only the host ends a vote.
        if (c != 0) return;
        if (kind)
            UiMessageF(ColourInfo, "%.32s^8 completed the vote", NameOfId(s, voter));
        else
            UiMessage(UiTexts[TX_3a_votecanc], ColourInfo);
        ClearVoteState(s);
        return;
    }
    // Guests vote when the host allows it; the host itself completes a vote
    // with the key instead.
    if (c == 0 || (kind != 1 && kind != 2) || s.conns[c].leaving) return;
    if (!IsAdminConnection(s, c) && !HostRule(HostFlagVote)) return;
    // Worked out anew for each voice, because connections may have come or gone since the vote
    // began.
    const int needed = VotesNeeded(s.connectionCount);
    if (Vote.kind != 0) {
        // While a vote runs, voices for another target or kind and second voices from the same
        // guest are ignored.
        if (kind != Vote.kind || target != Vote.target || s.conns[c].kickVoted) return;
        s.conns[c].kickVoted = 1;
        int votes = GuestsVoted(s);
        if (votes >= needed) {
            CompleteVote(s, c);
            return;
        }
        Vote.since = s.clock;
        Vote.votes = uint8_t(votes);
        Vote.needed = uint8_t(needed);
        Vote.lastVoter = s.conns[c].id;
    } else {
        int t = IndexOfId(s, target);
        // The host, an unknown id, an admin and a connection already leaving cannot be voted on.
        if (t <= 0 || IsAdminConnection(s, t) || s.conns[t].leaving) return;
        s.conns[c].kickVoted = 1;
        Vote.kind = kind;
        Vote.target = target;
        Vote.votes = 1;
        Vote.needed = uint8_t(needed);
        Vote.lastVoter = s.conns[c].id;
        Vote.since = s.clock;
        UserNameOf(s, t, Vote.userName);
        // 23 bytes are copied, so the last byte of the cleared record remains as terminator.
        std::memcpy(Vote.name, s.conns[t].name, 23);
    }
    ShowVoteMessage(s);
    SendVoteState(s);
}

void ApplyVoteStatePacket(NetSession& s, int c, const uint8_t* packet, int length) {
    if (s.isHost || c != 0) return;
    PacketReader in(packet, size_t(std::max(length, 0)));
    in.Skip(1);
    // The packet is read into a local record first, so a short or odd one leaves the running vote
    // untouched.
    KickVote v{};
    v.kind = in.U8();
    v.target = in.U8();
    v.votes = in.U8();
    v.needed = in.U8();
    v.lastVoter = in.U8();
    in.Skip(2);
    in.Bytes(v.userName, 24);
    in.Bytes(v.name, 24);
    if (in.Overflowed() || (v.kind != 1 && v.kind != 2)) return;
    v.userName[23] = v.name[23] = 0;
    Vote = v;
    ShowVoteMessage(s);
}

void SendKickVote() {
    SendVote(Session);
}

void VoteOutConnection(int connection, int kind) {
    StartKickVote(Session, connection, kind);
}

bool CancelRunningVote() {
    if (Vote.kind == 0 || !Session.online || !Session.isHost) return false;
    CancelVote(Session);
    return true;
}
