#pragma once
// Session logic, votes and race control: requests from keys and menus go to
// the host as race control packets, come back to every peer in lock step as
// votes, and the session logic (once per net frame) turns the votes into an
// action (END, RESTART, QUALIFY) with a countdown. Offline the own
// connection is the only voter.
//
// Race control packet (type 17, 4 bytes): u8 17, u8 sub-kind, u8 player id,
//   u8 argument. Sub-kinds: 0 vote END, 1 vote RESTART, 2 vote QUALIFY, 7 a
//   player joins the spectators, 8 the votes are cancelled, 9 the host sends
//   a player to the spectators (argument: the reason), 10 a car back to the
//   pit lane, 11 every car back to the pit lane, 12 the host's text for a car
//   cleared.

#include <cstdint>

struct GameSession;

// kind: a GameRequest. From a key a request within 1000 ms of game clock of
// the last one is dropped; while a guest connects it waits as the pending
// request.
void IssuePendingRequest(int kind, bool fromKey);
// The vote keys: the host, or a guest with a player in the race, asks.
void VoteRequest(int kind);
void RunSessionLogic(GameSession& game);
// A race control packet of connection `connection`, in lock step.
void HandleRaceControl(GameSession& game, int connection, const uint8_t* packet);
