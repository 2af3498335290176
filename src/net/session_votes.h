#pragma once
// Kick and ban votes: a guest asks the host to put another guest out; the
// host counts the votes of the guests and acts when a majority is reached.
//
// VotePacket (immediate type 21, 4 bytes):
//   to the host:   1 kind (1 kick, 2 ban), 2 the target's connection id, 3 0
//   from the host: 1 the kind of a completed vote (0: the vote was cancelled),
//                  2 0, 3 the connection id of the voter that completed it
// VoteStatePacket (immediate type 37, 56 bytes): the vote record whole, from
// the host to every guest after each counted vote.

#include "net/session.h"

#include <cstdint>

constexpr int kVoteStateSize = 56;
constexpr int kVoteTimeMs = 16000;

// The running vote (session lifetime: ClearVoteState empties it, and every
// connection's voted mark, when a vote ends; NetSessionReset too).
struct KickVote {
    uint8_t kind;      ///< 0 none, 1 kick, 2 ban
    uint8_t target;    ///< the target's connection id
    uint8_t votes;     ///< guests that voted
    uint8_t needed;    ///< votes that complete it
    uint8_t lastVoter; ///< the connection id of the last voter
    char userName[24]; ///< the target's user name
    char name[24];     ///< the target's name
    uint32_t since;    ///< host: session clock ms of the start or the last counted vote
};
extern KickVote Vote;

// Votes that complete a vote among count connections (the host's included):
// half of them rounded up, at most 8.
int VotesNeeded(int connectionCount);

void ClearVoteState(NetSession& s);
// "%s^8 voted to kick %s^8 (%s^8) [%d/%d]" (or "to ban"), with " (press 1)"
// when this peer is neither the target nor the last voter.
void ShowVoteMessage(const NetSession& s);
// The key 1: the host completes the running vote at once, a guest joins it;
// "No vote in progress" when none runs.
void SendVote(NetSession& s);
// A guest's "kick" or "ban" on another guest's row: the vote goes to the host.
void StartKickVote(NetSession& s, int connection, int kind);
// Online host, no replay: "Vote cancelled" to every peer.
void CancelVote(NetSession& s);
// Host, each game frame while a vote runs: the vote lapses 16 s after its
// start or its last counted vote (by the session clock).
void ServiceVote(NetSession& s);
// Host: connection c is about to go; a vote against it ends.
void VoteTargetRemoved(NetSession& s, int c);

// The packet handlers (connection c sent them).
void ApplyVotePacket(NetSession& s, int c, const uint8_t* packet, int length);
void ApplyVoteStatePacket(NetSession& s, int c, const uint8_t* packet, int length);
